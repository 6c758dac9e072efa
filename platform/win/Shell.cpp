/*
 * Starts the opener without waiting for it and learns later how it ended. ShellOpen makes one
 * argument of the text, spawns the program and gives its process id to WatchOpener, whose timer
 * polls on the event loop until the child ends. Without a QCoreApplication there is no watching,
 * and a failed start is reported directly.
 */
#include "platform/win/Shell.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTimer>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

QMutex g_lock;
QString g_program;

constexpr int PollMs = 100;

bool IsWebAddress(const QString& text) {
  // "C:\x" has a single letter before the colon and is taken as a file; "mailto:a" is an address.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  return scheme.match(text).hasMatch();
}

// Reaps the opener when it ends and reports a failed end; the program's own end does not wait.
void WatchOpener(pid_t pid, TShellOpenFailureHandler onFailure) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(PollMs);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, onFailure] {
    int status = 0;
    // WNOHANG keeps the event loop from blocking: 0 means the opener still runs, and a negative
    // answer counts as a failure below.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0) return;
    timer->stop();
    // The timer is still inside its own timeout signal, so its deletion waits for the event loop.
    timer->deleteLater();
    const bool failed = done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (failed && onFailure) onFailure(TShellOpenFailure::OpenerFailed);
  });
  timer->start();
}

}  // namespace

QString ShellOpenArgument(const QString& fileOrUrl) {
  if (IsWebAddress(fileOrUrl)) return fileOrUrl;
  return QFileInfo(fileOrUrl).absoluteFilePath();
}

void SetShellOpenProgram(const QString& program) {
  QMutexLocker lock(&g_lock);
  g_program = program;
}

QString ShellOpenProgram() {
  QMutexLocker lock(&g_lock);
  return g_program.isEmpty() ? QStringLiteral("xdg-open") : g_program;
}

bool ShellOpen(const QString& fileOrUrl, TShellOpenFailureHandler onFailure) {
  if (fileOrUrl.trimmed().isEmpty()) return false;
  const QByteArray program = QFile::encodeName(ShellOpenProgram());
  const QByteArray argument = QFile::encodeName(ShellOpenArgument(fileOrUrl));
  char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0) {
    if (!onFailure) return false;
    // Posting the call lets ShellOpen return false before the handler runs.
    if (QCoreApplication::instance())
      QTimer::singleShot(0, QCoreApplication::instance(), [onFailure] { onFailure(TShellOpenFailure::OpenerMissing); });
    else
      onFailure(TShellOpenFailure::OpenerMissing);
    return false;
  }
  if (QCoreApplication::instance()) WatchOpener(pid, std::move(onFailure));
  return true;
}
