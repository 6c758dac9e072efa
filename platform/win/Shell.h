#pragma once
// The shell's "open": hands a file or a web address to the desktop's opener (xdg-open) as one
// argument of an argument vector; no shell ever parses it.

#include <QString>
#include <QStringList>

// True when the opener could be started; what the opener then does is not looked at.
bool ShellOpen(const QString& fileOrUrl);

// The opener program and the argument that ShellOpen would pass it: web addresses (a scheme of two
// letters or more followed by ":") as they are, every other text as an absolute path, so that a
// name that begins with "-" is never read as an option.
QString ShellOpenArgument(const QString& fileOrUrl);

// Replaces the opener program (tests); an empty name restores xdg-open.
void SetShellOpenProgram(const QString& program);
QString ShellOpenProgram();
