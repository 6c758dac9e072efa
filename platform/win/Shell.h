#pragma once
// The shell's "open": hands a file or a web address to the desktop's opener (xdg-open) as one
// argument of an argument vector; no shell ever parses it. The opener is not a child the program
// keeps: it lives on when the program ends.

#include <QString>
#include <QStringList>
#include <functional>

enum class TShellOpenFailure {
  OpenerMissing,  // the opener could not be started
  OpenerFailed,   // it ran and ended with a failure (no application for the page, ...)
};
using TShellOpenFailureHandler = std::function<void(TShellOpenFailure failure)>;

// True when the opener could be started. A failure, at once or when the opener ends, runs the
// handler on the thread of the caller's event loop.
bool ShellOpen(const QString& fileOrUrl, TShellOpenFailureHandler onFailure = {});

// The opener program and the argument that ShellOpen would pass it: web addresses (a scheme of two
// letters or more followed by ":") as they are, every other text as an absolute path, so that a
// name that begins with "-" is never read as an option.
QString ShellOpenArgument(const QString& fileOrUrl);

// Replaces the opener program (tests); an empty name restores xdg-open.
void SetShellOpenProgram(const QString& program);
QString ShellOpenProgram();
