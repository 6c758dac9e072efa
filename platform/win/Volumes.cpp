/*
 * Tells how much room folders have and which folders can hold work files. GetVolumeFacts asks the
 * installed provider, or else reads the mounts table and passes it to VolumeFactsFrom, which joins
 * the statvfs numbers with a mount on the same device. CandidateFolders answers the list that was
 * set, or filters the mounts table through IsWorkFileSystem and keeps one folder per device. The
 * device number from stat ties a folder, its mount and its removable flag together. g_lock guards
 * only the two overrides, which are copied out before use.
 */
#include "platform/win/Volumes.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/win/AppPaths.h"

namespace {

QMutex g_lock;
QStringList g_candidates;
TVolumeFactsProvider g_provider;

// In "/mnt/my\040disk" the octal digits 040 make 32, a space, and i skips past them. A backslash
// without three octal digits after it stays as it is. The conversion to QString waits until all
// bytes are gathered, so that multi-byte characters stay whole.
QString Decode(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (int i = 0; i < field.size(); ++i) {
    const QByteArray digits = field.mid(i + 1, 3);
    const bool octal = field[i] == '\\' && digits.size() == 3 &&
                       std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; });
    if (octal) {
      out += static_cast<char>(digits.toInt(nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return QString::fromLocal8Bit(out);
}

bool UnderSystemTree(const QString& mountPoint) {
  for (const char* tree : {"/boot", "/proc", "/sys", "/dev", "/run", "/snap", "/efi"}) {
    const QString t = QLatin1String(tree);
    // The added slash keeps similar names apart: "/dev/shm" lies under "/dev", "/development" does
    // not.
    if (mountPoint == t || mountPoint.startsWith(t + QLatin1Char('/'))) return true;
  }
  return false;
}

// A block device the kernel marks removable (a card or a stick), through its partition's parent.
bool IsRemovableDevice(dev_t device) {
  const QString base = QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device));
  const QString real = QFileInfo(base).canonicalFilePath();
  // A file system without a block device, such as tmpfs, has no entry here and counts as not
  // removable.
  if (real.isEmpty()) return false;
  // A whole disk has a removable file of its own; a partition such as sda1 has none, and its
  // parent folder sda answers. This needs the resolved path, where ".." leads to the disk.
  for (const QString& file : {real + QStringLiteral("/removable"), real + QStringLiteral("/../removable")}) {
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) return f.readAll().trimmed() == "1";
  }
  return false;
}

// The file system's name from its magic number, for folders whose mount is not listed.
QString FileSystemName(const struct statfs& fs) {
  // ext2 and ext3 share the magic number of ext4, so they are reported as "ext4" too.
  static const struct {
    unsigned long Magic;
    const char* Name;
  } names[] = {
      {0xEF53, "ext4"},         {0x58465342, "xfs"},      {0x9123683E, "btrfs"},    {0xF2F52010, "f2fs"},
      {0x3153464A, "jfs"},      {0x52654973, "reiserfs"}, {0x2FC12FC1, "zfs"},      {0x4D44, "vfat"},
      {0x2011BAB0, "exfat"},    {0x5346544E, "ntfs"},     {0x65735546, "fuseblk"},  {0x482B, "hfsplus"},
      {0xCA451A4E, "bcachefs"}, {0x01021994, "tmpfs"},    {0x794C7630, "overlay"},  {0x6969, "nfs"},
      {0x73717368, "squashfs"}, {0x9660, "iso9660"},      {0xFF534D42, "cifs"},     {0x858458F6, "ramfs"},
  };
  for (const auto& n : names)
    if (static_cast<unsigned long>(fs.f_type) == n.Magic) return QLatin1String(n.Name);
  return QStringLiteral("0x%1").arg(static_cast<unsigned long>(fs.f_type), 0, 16);
}

// The topmost folder above the given one that is still on its device: where that device is mounted.
QString MountPointByWalkingUp(const QString& folder, dev_t device) {
  QString current = QFileInfo(folder).canonicalFilePath();
  if (current.isEmpty()) return QString();
  // With /data on its own disk, /data/video climbs to /data and stops there, because / is on
  // another device; the answer is "/data/".
  while (current != QLatin1String("/")) {
    const QString parent = QFileInfo(current).absolutePath();
    struct stat ps {};
    if (::stat(QFile::encodeName(parent).constData(), &ps) != 0 || ps.st_dev != device) break;
    current = parent;
  }
  return IncludeTrailingPathDelimiter(current);
}

}  // namespace

bool VolumeFactsFrom(const QString& folder, const QByteArray& mounts, TVolumeFacts& facts) {
  facts = TVolumeFacts{};
  const QByteArray path = QFile::encodeName(folder);
  struct statvfs vfs {};
  if (::statvfs(path.constData(), &vfs) != 0) return false;
  facts.BlockSize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  facts.TotalBlocks = vfs.f_blocks;
  // f_bavail leaves out the blocks reserved for root, which f_bfree would include.
  facts.FreeBlocks = vfs.f_bavail;
  struct stat st {};
  // Size and free space are known by now, so a failed stat still answers true, with mount point,
  // device and type left empty.
  if (::stat(path.constData(), &st) != 0) return true;
  facts.Removable = IsRemovableDevice(st.st_dev);
  // The mount that holds the folder: the longest mount point on the same device.
  int best = -1;
  for (const TMountEntry& m : ParseMounts(mounts)) {
    struct stat ms {};
    // Comparing device numbers instead of path prefixes also finds the mount of a folder reached
    // through a symbolic link.
    if (::stat(QFile::encodeName(m.MountPoint).constData(), &ms) != 0 || ms.st_dev != st.st_dev) continue;
    // Only a strictly longer mount point replaces the best one, so among equal lengths the first
    // listed stays.
    if (m.MountPoint.size() > best) {
      best = static_cast<int>(m.MountPoint.size());
      facts.MountPoint = IncludeTrailingPathDelimiter(m.MountPoint);
      facts.Device = m.Device;
      facts.FileSystem = m.FileSystem;
    }
  }
  // A chroot or container lists no mount for its own root: ask the file system itself.
  if (best < 0) {
    // Device stays empty on this path, since only the mounts table names it.
    facts.MountPoint = MountPointByWalkingUp(folder, st.st_dev);
    struct statfs fs {};
    if (::statfs(path.constData(), &fs) == 0) facts.FileSystem = FileSystemName(fs);
  }
  return true;
}

namespace {

bool StatFacts(const QString& folder, TVolumeFacts& facts) {
  QFile mounts(QStringLiteral("/proc/self/mounts"));
  // An unreadable table becomes empty text, which sends VolumeFactsFrom to its fallback.
  const QByteArray text = mounts.open(QIODevice::ReadOnly) ? mounts.readAll() : QByteArray();
  return VolumeFactsFrom(folder, text, facts);
}

QStringList MountedCandidates() {
  QStringList folders;
  QSet<dev_t> devices;
  auto add = [&](const QString& folder) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(folder);
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (devices.contains(st.st_dev)) return;
    devices.insert(st.st_dev);
    folders << IncludeTrailingPathDelimiter(folder);
  };
  // Home skips the checks made below, so an existing home is offered whatever its file system.
  // With / and /home on one device, only the home folder is listed, because add drops the second
  // folder of a device.
  add(QDir::homePath());
  QFile mounts(QStringLiteral("/proc/self/mounts"));
  if (mounts.open(QIODevice::ReadOnly)) {
    for (const TMountEntry& m : ParseMounts(mounts.readAll())) {
      if (!IsWorkFileSystem(m)) continue;
      const QByteArray path = QFile::encodeName(m.MountPoint);
      // A mount that is read-write can still refuse this user, so its permissions are asked as
      // well.
      if (::access(path.constData(), W_OK) != 0) continue;
      struct stat st {};
      if (::stat(path.constData(), &st) != 0 || IsRemovableDevice(st.st_dev)) continue;
      add(m.MountPoint);
    }
  }
  return folders;
}

}  // namespace

QList<TMountEntry> ParseMounts(const QByteArray& text) {
  QList<TMountEntry> entries;
  for (const QByteArray& line : text.split('\n')) {
    // The split must come before the decoding, or a decoded "\040" would look like a gap between
    // fields.
    const QList<QByteArray> f = line.simplified().split(' ');
    // This also drops the empty piece after the last line break.
    if (f.size() < 4) continue;
    entries.append({Decode(f[0]), Decode(f[1]), Decode(f[2]), Decode(f[3]).split(QLatin1Char(','))});
  }
  return entries;
}

bool IsWorkFileSystem(const TMountEntry& mount) {
  // tmpfs lives in memory and would be filled by gigabytes of video; network and virtual file
  // systems are not the local fixed disks the choice is about.
  static const QSet<QString> local = {
      QStringLiteral("ext2"),  QStringLiteral("ext3"),  QStringLiteral("ext4"),    QStringLiteral("xfs"),
      QStringLiteral("btrfs"), QStringLiteral("f2fs"),  QStringLiteral("jfs"),     QStringLiteral("reiserfs"),
      QStringLiteral("zfs"),   QStringLiteral("vfat"),  QStringLiteral("exfat"),   QStringLiteral("ntfs"),
      QStringLiteral("ntfs3"), QStringLiteral("fuseblk"), QStringLiteral("hfsplus"), QStringLiteral("bcachefs")};
  if (!local.contains(mount.FileSystem)) return false;
  // The options are compared as whole words, so "errors=remount-ro" does not count as "ro".
  if (mount.Options.contains(QStringLiteral("ro"))) return false;
  if (!mount.MountPoint.startsWith(QLatin1Char('/'))) return false;
  return !UnderSystemTree(mount.MountPoint);
}

bool GetVolumeFacts(const QString& folder, TVolumeFacts& facts) {
  facts = TVolumeFacts{};
  TVolumeFactsProvider provider;
  {
    // The provider is copied under the lock and called outside it, so it may itself use functions
    // that take g_lock.
    QMutexLocker lock(&g_lock);
    provider = g_provider;
  }
  if (provider) return provider(folder, facts);
  return StatFacts(folder, facts);
}

// Either pointer may be null when that number is not wanted; on failure neither target is written.
bool GetDiskFreeSpaceEx(const QString& folder, std::uint64_t* freeBytesAvailable, std::uint64_t* totalBytes) {
  TVolumeFacts facts;
  if (!GetVolumeFacts(folder, facts)) return false;
  if (freeBytesAvailable) *freeBytesAvailable = facts.FreeBytes();
  if (totalBytes) *totalBytes = facts.TotalBytes();
  return true;
}

QStringList CandidateFolders() {
  {
    QMutexLocker lock(&g_lock);
    if (!g_candidates.isEmpty()) return g_candidates;
  }
  return MountedCandidates();
}

void SetCandidateFolders(const QStringList& folders) {
  QStringList normalised;
  for (const QString& f : folders) normalised << IncludeTrailingPathDelimiter(f);
  QMutexLocker lock(&g_lock);
  g_candidates = normalised;
}

void SetVolumeFactsProvider(TVolumeFactsProvider provider) {
  QMutexLocker lock(&g_lock);
  g_provider = std::move(provider);
}
