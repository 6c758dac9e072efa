/*
 * Works out where the program finds its resources and where it may write. A writable folder is
 * chosen in a fixed order: the override variable, then the program folder if it is the user's own
 * copy, then an XDG folder created on the way. Nothing is cached, so each call looks at the
 * environment and the file system again.
 */
#include "platform/win/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fallback must bring its own trailing slash, since only the other branch adds one. An unset,
// empty or relative value such as "cfg" fails the test for a leading slash and gives, for example,
// "/home/u/.config/".
QString XdgHome(const char* variable, const char* fallback) {
  const QString value = qEnvironmentVariable(variable);
  if (value.startsWith(QLatin1Char('/'))) return IncludeTrailingPathDelimiter(value);
  return IncludeTrailingPathDelimiter(QDir::homePath()) + QLatin1String(fallback);
}

// The prefixes end in a slash so that "/optional/x/" does not pass for "/opt/"; the folder
// therefore has to end in one too, or "/opt" itself would be missed.
bool UnderSystemPrefix(const QString& folder) {
  for (const char* prefix : {"/usr/", "/opt/", "/app/", "/snap/", "/nix/store/"})
    if (folder.startsWith(QLatin1String(prefix))) return true;
  return false;
}

// An empty answer means that no override is set. A relative value is taken from the current
// directory.
QString OverrideFolder() {
  const QString env = qEnvironmentVariable("KELVARO_DATA_DIR");
  return env.isEmpty() ? QString() : IncludeTrailingPathDelimiter(QDir(env).absolutePath());
}

// mkpath also succeeds on a folder that already exists, so this can run on every call.
QString Made(const QString& folder) {
  QDir().mkpath(folder);
  return folder;
}

bool ProgramFolderIsInstalled() { return IsInstalledProgramFolder(ProgramFolder(), ::geteuid()); }

}  // namespace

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
  // applicationDirPath needs an application object; before there is one, the link /proc/self/exe
  // names the executable instead.
  QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  if (dir.isEmpty()) {
    char buf[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    dir = n > 0 ? QFileInfo(QString::fromLocal8Bit(buf, static_cast<int>(n))).absolutePath() : QDir::currentPath();
  }
  return IncludeTrailingPathDelimiter(dir);
}

bool IsInstalledProgramFolder(const QString& programFolder, uid_t user) {
  const QString folder = IncludeTrailingPathDelimiter(QFileInfo(programFolder).absoluteFilePath());
  if (QFileInfo::exists(folder + InstalledMarkerName)) return true;
  // Resolves symbolic links, so "/home/u/app" pointing to "/opt/app" counts as installed. The
  // result is empty when the folder does not exist.
  const QString real = QFileInfo(folder).canonicalFilePath();
  if (UnderSystemPrefix(folder) || (!real.isEmpty() && UnderSystemPrefix(IncludeTrailingPathDelimiter(real))))
    return true;
  const QByteArray path = QFile::encodeName(folder);
  struct stat st {};
  // A folder that cannot be examined counts as installed, which sends writes to the XDG folders.
  if (::stat(path.constData(), &st) != 0) return true;
  if (st.st_uid != user || !(st.st_mode & S_IWUSR)) return true;
  // A read-only mount.
  return ::access(path.constData(), W_OK) != 0;
}

QString XdgConfigHome() { return XdgHome("XDG_CONFIG_HOME", ".config/"); }
QString XdgCacheHome() { return XdgHome("XDG_CACHE_HOME", ".cache/"); }

QString SettingsFolder() {
  const QString override = OverrideFolder();
  if (!override.isEmpty()) return override;
  if (!ProgramFolderIsInstalled()) return ProgramFolder();
  return Made(XdgConfigHome() + QStringLiteral("kelvaro/"));
}

QString DataFolder() {
  const QString override = OverrideFolder();
  if (!override.isEmpty()) return override;
  if (!ProgramFolderIsInstalled()) return ProgramFolder();
  return Made(XdgCacheHome() + QStringLiteral("kelvaro/"));
}

QString UserVideosFolder() {
  const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (!videos.isEmpty() && QFileInfo(videos).isDir()) return videos;
  return QDir::homePath();
}
