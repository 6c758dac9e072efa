/*
 * Keeps one open log file behind a single mutex and appends messages, commands and tool ends to
 * it. BeginRunLog starts a fresh file through BeginLocked; the writing functions go through
 * WriteLocked, which begins a log itself when none is open or the data folder has moved. The
 * helpers named Locked expect the caller to hold g_lock, which is not recursive.
 */
#include "platform/win/RunLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <mutex>

#include "platform/win/AppPaths.h"

namespace {

std::mutex g_lock;
QFile g_file;      // open while a run is logged
QString g_folder;  // the folder g_file lies in
QString g_last;    // the file of the run begun last
bool g_runOpen = false;

QString LogFolder() { return DataFolder() + QStringLiteral("Logs/"); }

// Oldest first: the names begin with the time of the run.
void PruneLogs(const QString& folder, int keep) {
  QDir dir(folder);
  QStringList logs = dir.entryList({QStringLiteral("run-*.log")}, QDir::Files, QDir::Name);
  while (logs.size() > keep) QFile::remove(folder + logs.takeFirst());
}

QString BeginLocked(const QString& what) {
  if (g_file.isOpen()) g_file.close();
  const QString folder = LogFolder();
  QDir().mkpath(folder);
  // One file per run; a name left over from this very second gets a number.
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]+"));
  QString label = what;
  label.replace(unsafe, QStringLiteral("_"));
  // The names sort in the order of the runs: never two with the same time in one process.
  static QDateTime last;
  QDateTime now = QDateTime::currentDateTime();
  // A clock that stands still or steps back is pushed past the last run: a second run at
  // 12:00:00.500 is named 12:00:00.501.
  if (last.isValid() && now <= last) now = last.addMSecs(1);
  last = now;
  const QString stem = QStringLiteral("run-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                       (label.isEmpty() ? QString() : QLatin1Char('-') + label);
  QString name = folder + stem + QStringLiteral(".log");
  for (int n = 2; QFileInfo::exists(name); ++n) name = folder + stem + QStringLiteral("-%1.log").arg(n);
  // Pruning to one below the limit makes room for the new file: with 10 kept, 9 old logs stay.
  PruneLogs(folder, KeptRunLogs - 1);
  g_file.setFileName(name);
  // After a failed open g_last still names the previous log, and the next write tries to begin one
  // again.
  if (!g_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return QString();
  g_folder = folder;
  g_last = name;
  g_file.write(QStringLiteral("== %1 %2\n").arg(now.toString(Qt::ISODate), what).toUtf8());
  g_file.flush();
  return name;
}

void WriteLocked(const QString& text) {
  if (!g_file.isOpen() || g_folder != LogFolder()) {
    BeginLocked(QStringLiteral("tools"));
    // A log begun here is not a run, so RunLogOpen turns false even when the folder changed in the
    // middle of one.
    g_runOpen = false;
  }
  if (!g_file.isOpen()) return;
  QByteArray bytes = text.toUtf8();
  if (!bytes.endsWith('\n')) bytes += '\n';
  g_file.write(bytes);
  // Flushing each entry keeps what was logged so far if the program crashes.
  g_file.flush();
}

QString Quoted(const QString& word) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
  if (plain.match(word).hasMatch()) return word;
  QString quoted = word;
  // Single quotes cannot hold a single quote, so it closes them, adds an escaped one and reopens:
  // it's becomes 'it'\''s'. An empty word does not match the plain pattern and becomes ''.
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

QString BeginRunLog(const QString& what) {
  std::lock_guard lock(g_lock);
  const QString file = BeginLocked(what);
  g_runOpen = !file.isEmpty();
  return file;
}

void EndRunLog() {
  std::lock_guard lock(g_lock);
  if (g_file.isOpen()) g_file.close();
  g_runOpen = false;
}

bool RunLogOpen() {
  std::lock_guard lock(g_lock);
  return g_runOpen;
}

QString RunLogFile() {
  std::lock_guard lock(g_lock);
  return g_last;
}

void RunLogWrite(const QString& text) {
  std::lock_guard lock(g_lock);
  WriteLocked(text);
}

QString QuotedCommandLine(const QString& program, const QStringList& arguments) {
  QStringList words{Quoted(program)};
  for (const QString& a : arguments) words << Quoted(a);
  return words.join(QLatin1Char(' '));
}

void RunLogCommand(const QString& program, const QStringList& arguments, const QStringList& environment) {
  QStringList words;
  for (const QString& e : environment) words << Quoted(e);
  words << QuotedCommandLine(program, arguments);
  std::lock_guard lock(g_lock);
  WriteLocked(QStringLiteral("$ ") + words.join(QLatin1Char(' ')));
}

void RunLogEnd(const QString& program, const QString& how) {
  std::lock_guard lock(g_lock);
  WriteLocked(QStringLiteral("= %1: %2").arg(QFileInfo(program).fileName(), how));
}
