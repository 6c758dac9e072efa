#include "platform/win/SingleInstance.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/win/AppPaths.h"

QString TSingleInstanceLock::LockFileName(const QString& dataFolder) {
  return IncludeTrailingPathDelimiter(dataFolder) + QStringLiteral("Kelvaro.lock");
}

TSingleInstanceLock::~TSingleInstanceLock() { Release(); }

bool TSingleInstanceLock::Acquire(const QString& dataFolder) {
  Release();
  // Close-on-exec: the encoder and authoring programs we start must not keep the lock alive.
  const QByteArray lockFile = QFile::encodeName(LockFileName(dataFolder));
  int fd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    // A data folder we may not write to is locked all the same, through the lock file that is
    // there or, when none is, the folder itself (every copy that finds no file takes that one).
    fd = ::open(lockFile.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT)
      fd = ::open(QFile::encodeName(dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // The holder's process id, for a person who finds the file.
  const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.constData(), pid.size(), 0);
  }
  FHandle = fd;
  return true;
}

void TSingleInstanceLock::Release() {
  if (FHandle < 0) return;
  ::flock(FHandle, LOCK_UN);
  ::close(FHandle);
  FHandle = -1;
}
