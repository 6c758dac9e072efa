#include "platform/win/WorkFolderLock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TWorkFolderLock::~TWorkFolderLock() { Release(); }

TWorkFolderLock::TResult TWorkFolderLock::Acquire(const QString& folder) {
  Release();
  // Close-on-exec: the programs a run starts must not keep the folder held after the run.
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return TResult::NoFolder;
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return TResult::InUse;
  }
  FHandle = fd;
  return TResult::Held;
}

void TWorkFolderLock::Release() {
  if (FHandle < 0) return;
  ::flock(FHandle, LOCK_UN);
  ::close(FHandle);
  FHandle = -1;
}
