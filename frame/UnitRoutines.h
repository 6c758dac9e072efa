#pragma once
// Small naming and trace routines kept for the units that carry them; nothing in the program calls
// them yet.

#include <QString>
#include <ctime>

// Rewrites a file name into a short unique one: a base of at most 8 characters (its first 7 when
// longer), a running number (0, 1, 2 ... per call), the extension and a ";n" version suffix.
void MakeShortUniqueName(QString& name);

// Rewrites a file name into base + "_" + the local date and time + extension, with blanks, control
// characters and ":" after the base turned into "_".
void MakeTimeStampedName(QString& name, std::time_t when = std::time(nullptr));

// printf-style trace of at most 4096 bytes to the debug output (stderr).
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
