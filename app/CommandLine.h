#pragma once
// The command line: the program takes no arguments but "--help" and "--version", which print
// and end without opening a window, and the options Qt itself reads (left for QApplication).
// Anything else is named on the error output and ends the program.

#include <QString>
#include <QStringList>

struct TCommandLineAnswer {
  bool Run = true;    // false: print Text and end with ExitCode
  int ExitCode = 0;
  QString Text;
  bool ToError = false;  // Text goes to the error output
};

// The arguments after the program's own name.
TCommandLineAnswer ReadCommandLine(const QStringList& arguments);
