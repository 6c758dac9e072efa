#pragma once
// A small authored DVD-Video folder for burn tests: 2 s of PAL test pattern and tone.

#include <QString>

// Authors into folder (made if missing); answers the folder holding VIDEO_TS, or an empty text
// with *error filled.
QString MakeDvdVideoFolder(const QString& folder, QString* error);

// Runs a program with an argument vector; answers its standard output, or an empty text with
// *error filled when it does not start or exits with a failure.
QString RunProgram(const QString& program, const QStringList& arguments, QString* error,
                   const QStringList& extraEnvironment = {});
