#pragma once
// One running copy per data folder: the first start holds a lock on a file in the data folder for
// as long as it runs; a second start against the same folder cannot take it. The lock goes with the
// process, also when it ends abnormally.

#include <QString>

class TSingleInstanceLock {
 public:
  TSingleInstanceLock() = default;
  ~TSingleInstanceLock();
  TSingleInstanceLock(const TSingleInstanceLock&) = delete;
  TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

  // False when another copy holds the folder's lock, or the lock file cannot be made.
  bool Acquire(const QString& dataFolder);
  void Release();
  bool Held() const { return FHandle >= 0; }

  static QString LockFileName(const QString& dataFolder);

 private:
  int FHandle = -1;
};
