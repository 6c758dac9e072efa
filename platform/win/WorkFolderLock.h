#pragma once
// A run's hold on its working folder: two runs that write the same output names into one folder
// (two copies of the program with other data folders, say) would overwrite each other's files.
// The lock is taken on the folder itself, so it leaves no file behind, and goes with the process,
// also when it ends abnormally.

#include <QString>

class TWorkFolderLock {
 public:
  enum class TResult { Held, InUse, NoFolder };

  TWorkFolderLock() = default;
  ~TWorkFolderLock();
  TWorkFolderLock(const TWorkFolderLock&) = delete;
  TWorkFolderLock& operator=(const TWorkFolderLock&) = delete;

  // InUse while another run (of this or another process) holds the folder; NoFolder when it
  // cannot be opened. Taking it again releases the folder held before.
  TResult Acquire(const QString& folder);
  void Release();
  bool Held() const { return FHandle >= 0; }

 private:
  int FHandle = -1;
};
