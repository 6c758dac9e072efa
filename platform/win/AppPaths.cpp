#include "platform/win/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

QString IncludeTrailingPathDelimiter(const QString& folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString ExcludeTrailingPathDelimiter(const QString& folder) {
  QString f = folder;
  while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
  return f;
}

QString ProgramFolder() {
  const QString env = qEnvironmentVariable("KELVARO_PROGRAM_DIR");
  if (!env.isEmpty()) return IncludeTrailingPathDelimiter(QDir(env).absolutePath());
  QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  if (dir.isEmpty()) {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    dir = n > 0 ? QFileInfo(QString::fromLocal8Bit(buf, static_cast<int>(n))).absolutePath() : QDir::currentPath();
  }
  return IncludeTrailingPathDelimiter(dir);
}

QString DataFolder() {
  const QString env = qEnvironmentVariable("KELVARO_DATA_DIR");
  if (!env.isEmpty()) return IncludeTrailingPathDelimiter(QDir(env).absolutePath());
  const QString program = ProgramFolder();
  if (::access(QFile::encodeName(program).constData(), W_OK) == 0) return program;
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  const QString data = base + QStringLiteral("/Kelvaro/");
  QDir().mkpath(data);
  return data;
}
