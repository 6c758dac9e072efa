#pragma once
// Free space and volume facts of folders, and the candidate folders that stand in for the fixed
// drive letters: the user's home first, then the mount points of local disk file systems that the
// user can write to, one per file system. Tests may set both the candidates and the facts.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

struct TVolumeFacts {
  QString MountPoint;  // ends in "/"
  QString Device;
  QString FileSystem;  // "ext4", "xfs" ...
  std::uint64_t BlockSize = 0;    // fragment size: the unit of the block counts
  std::uint64_t TotalBlocks = 0;
  std::uint64_t FreeBlocks = 0;   // blocks available to the user
  bool Removable = false;

  std::uint64_t FreeBytes() const { return FreeBlocks * BlockSize; }
  std::uint64_t TotalBytes() const { return TotalBlocks * BlockSize; }
};

// Facts of the file system that holds the folder; false when the folder cannot be examined.
bool GetVolumeFacts(const QString& folder, TVolumeFacts& facts);

// The same from a given mounts table (the text of /proc/self/mounts). A folder whose mount the
// table does not list (a chroot's root) gets the topmost folder on its device as mount point and
// the file system's own name for its type.
bool VolumeFactsFrom(const QString& folder, const QByteArray& mounts, TVolumeFacts& facts);

// Free bytes available to the user and total bytes of the folder's file system.
bool GetDiskFreeSpaceEx(const QString& folder, std::uint64_t* freeBytesAvailable, std::uint64_t* totalBytes);

// Candidate folders in order, each ending in "/".
QStringList CandidateFolders();

// Tests: a fixed candidate list (an empty list restores the mounted file systems) and a source of
// facts (an empty function restores statvfs).
void SetCandidateFolders(const QStringList& folders);
using TVolumeFactsProvider = std::function<bool(const QString& folder, TVolumeFacts& facts)>;
void SetVolumeFactsProvider(TVolumeFactsProvider provider);

// One line of /proc/self/mounts, with its octal escapes ("\040") decoded.
struct TMountEntry {
  QString Device;
  QString MountPoint;
  QString FileSystem;
  QStringList Options;
};
QList<TMountEntry> ParseMounts(const QByteArray& text);

// A mount that may hold work files: a local disk file system, mounted read-write, outside the
// system's own trees (/boot, /proc, /sys, /dev, /run, /snap).
bool IsWorkFileSystem(const TMountEntry& mount);
