#pragma once
// The folders "beside the program". The program folder (the shipped resources) is only read. What
// the program writes goes beside it in the user's own copy (a build tree or an unpacked folder);
// an installed copy keeps its settings in $XDG_CONFIG_HOME/kelvaro and its throw-away files in
// $XDG_CACHE_HOME/kelvaro instead. All folders end in "/".

#include <QString>
#include <sys/types.h>

// KELVARO_PROGRAM_DIR, else the executable's folder.
QString ProgramFolder();

// The file the install step puts into an installed program folder.
inline const QString InstalledMarkerName = QStringLiteral("INSTALLED");

// True when the folder is not the user's own copy: it carries the install marker, lies under a
// system prefix, is not owned by the user with owner write permission (the mode bits, not the
// access check, so that root too counts a mode 555 folder as read-only), or cannot be written.
bool IsInstalledProgramFolder(const QString& programFolder, uid_t user);

// Where Config.ini lives: KELVARO_DATA_DIR; else the program folder of the user's own copy; else
// $XDG_CONFIG_HOME/kelvaro (made when missing).
QString SettingsFolder();
// Where "RES", "Snapshot", the instance lock and the run logs live: KELVARO_DATA_DIR; else the
// program folder of the user's own copy; else $XDG_CACHE_HOME/kelvaro (made when missing).
QString DataFolder();

// The XDG base folders, as freedesktop.org defines them: a value that is not an
// absolute path is ignored in favour of the default under the home folder.
QString XdgConfigHome();
QString XdgCacheHome();

// The user's videos folder (XDG_VIDEOS_DIR of user-dirs.dirs), or the home folder when it is missing.
QString UserVideosFolder();

// Adds the trailing "/" a folder path is expected to carry.
QString IncludeTrailingPathDelimiter(const QString& folder);
QString ExcludeTrailingPathDelimiter(const QString& folder);
