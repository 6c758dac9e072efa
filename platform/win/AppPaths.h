#pragma once
// The two folders "beside the program": the program folder (read: the shipped resources) and the
// data folder (Config.ini, "RES", "Snapshot"). Both end in "/".

#include <QString>

// KELVARO_PROGRAM_DIR, else the executable's folder.
QString ProgramFolder();
// KELVARO_DATA_DIR, else the program folder when it is writable, else $XDG_DATA_HOME/Kelvaro.
QString DataFolder();
// Adds the trailing "/" a folder path is expected to carry.
QString IncludeTrailingPathDelimiter(const QString& folder);
QString ExcludeTrailingPathDelimiter(const QString& folder);
