#include "platform/win/SingleInstance.h"

#include <QFile>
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
  const int fd = ::open(QFile::encodeName(LockFileName(dataFolder)).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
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
