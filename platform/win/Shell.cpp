#include "platform/win/Shell.h"

#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>

namespace {

QMutex g_lock;
QString g_program;

bool IsWebAddress(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  return scheme.match(text).hasMatch();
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

bool ShellOpen(const QString& fileOrUrl) {
  if (fileOrUrl.trimmed().isEmpty()) return false;
  return QProcess::startDetached(ShellOpenProgram(), {ShellOpenArgument(fileOrUrl)});
}
