#pragma once
// The run log: what a run of the program did that the windows do not show in full. Every external
// tool (command line, environment it is given, every line of output but progress, how it ended)
// and every burn message of a run go into one file per run in the data folder's "Logs" folder, so
// that a failure can be looked into afterwards; the newest KeptRunLogs files are kept. Safe on any
// thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

constexpr int KeptRunLogs = 10;

// Starts the log of a new run named after what it does ("DVD", "burn", ...), deletes the oldest
// logs beyond the kept number, and answers the file's path.
QString BeginRunLog(const QString& what);
// Ends the current run's log; its path stays the answer of RunLogFile.
void EndRunLog();
// The current or last run's log, or empty when none was begun.
QString RunLogFile();
// True between BeginRunLog and EndRunLog (not for a log begun by writes of their own).
bool RunLogOpen();

// Appends text as whole lines. With no run begun (or the data folder changed), a log is begun for
// the writes of their own ("tools").
void RunLogWrite(const QString& text);
// A command line as one would type it, quoted where needed, with the variables set for it.
void RunLogCommand(const QString& program, const QStringList& arguments, const QStringList& environment = {});
// A tool's end: "exit code n", "ended by signal n", "could not be started: why".
void RunLogEnd(const QString& program, const QString& how);

// The quoted form RunLogCommand writes.
QString QuotedCommandLine(const QString& program, const QStringList& arguments);
