/*
 * Checks the platform helpers for mounts, files, the floating-point unit and the lock against a
 * second running copy. The volume tests go from parsing a mount table, through the choice of
 * mounts fit for work files, to the folders offered and the space on them. The search tests share
 * a fixture folder and go through FindFirst, FindNext and FindClose in that order. The candidate
 * folders, the facts provider and the control word outlive a call, so the tests that replace them
 * put them back before they end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <cfenv>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/FileSearch.h"
#include "platform/win/FloatControl.h"
#include "platform/win/SingleInstance.h"
#include "platform/win/Volumes.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// ---- Volumes ----

TEST(Volumes, ParsesMountsWithEscapes) {
  // A mount table writes a space in a path as \040, octal for 32, and the parser must turn it
  // back. The line with too few fields is dropped, which leaves three entries from four lines.
  const QList<TMountEntry> m = ParseMounts(
      "/dev/sda2 / ext4 rw,relatime 0 0\n"
      "/dev/sdb1 /media/My\\040Disk vfat rw,nosuid 0 0\n"
      "broken line\n"
      "tmpfs /tmp tmpfs rw 0 0\n");
  ASSERT_EQ(m.size(), 3);
  EXPECT_EQ(m[0].MountPoint, QStringLiteral("/"));
  EXPECT_EQ(m[1].MountPoint, QStringLiteral("/media/My Disk"));
  EXPECT_EQ(m[1].FileSystem, QStringLiteral("vfat"));
  EXPECT_EQ(m[1].Options, (QStringList{QStringLiteral("rw"), QStringLiteral("nosuid")}));
  EXPECT_EQ(m[2].Device, QStringLiteral("tmpfs"));
}

// A mount qualifies here if it is a writable file system on a local disk and lies outside the
// system trees. The type alone does not decide: ext4 fails when read-only or on /boot, and vfat
// passes on a stick but not on /boot/efi.
TEST(Volumes, WhichMountsMayHoldWorkFiles) {
  struct Case {
    const char* Line;
    bool Work;
  } cases[] = {
      {"/dev/sda2 / ext4 rw 0 0", true},
      {"/dev/sda3 /data xfs rw,noatime 0 0", true},
      {"/dev/sdc1 /mnt/big btrfs rw 0 0", true},
      {"/dev/sdd1 /media/u/STICK vfat rw 0 0", true},
      {"/dev/sda4 /srv ext4 ro,relatime 0 0", false},  // read-only
      {"tmpfs /tmp tmpfs rw 0 0", false},               // memory
      {"/dev/sda1 /boot ext4 rw 0 0", false},
      {"/dev/sda5 /boot/efi vfat rw 0 0", false},
      {"proc /proc proc rw 0 0", false},
      {"server:/x /net nfs4 rw 0 0", false},            // not local
      {"overlay /var/lib/x overlay rw 0 0", false},
      {"/dev/sde1 /runner ext4 rw 0 0", true},         // "/run" is a tree, "/runner" is not
  };
  for (const Case& c : cases) {
    const QList<TMountEntry> m = ParseMounts(c.Line);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(IsWorkFileSystem(m[0]), c.Work) << c.Line;
  }
}

TEST(Volumes, CandidatesBeginWithHomeAndAreDistinctFolders) {
  const QStringList folders = CandidateFolders();
  ASSERT_FALSE(folders.isEmpty());
  EXPECT_EQ(folders.first(), QDir::homePath() + (QDir::homePath().endsWith(QLatin1Char('/')) ? "" : "/"));
  for (const QString& f : folders) {
    EXPECT_TRUE(f.endsWith(QLatin1Char('/'))) << f.toStdString();
    EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
  }
  EXPECT_EQ(QSet<QString>(folders.begin(), folders.end()).size(), folders.size());
}

TEST(Volumes, TestsSetTheCandidatesAndTheFacts) {
  // Names that are set are taken as they are, apart from a slash added where the end lacks one. An
  // empty list ends the replacement.
  SetCandidateFolders({QStringLiteral("/a"), QStringLiteral("/b/")});
  EXPECT_EQ(CandidateFolders(), (QStringList{QStringLiteral("/a/"), QStringLiteral("/b/")}));
  SetCandidateFolders({});
  EXPECT_NE(CandidateFolders(), (QStringList{QStringLiteral("/a/"), QStringLiteral("/b/")}));

  // Sizes far beyond 32 bits.
  SetVolumeFactsProvider([](const QString& folder, TVolumeFacts& f) {
    if (folder != QLatin1String("/big/")) return false;
    f.BlockSize = 4096;
    // 3 * 2^30 blocks of 2^12 bytes are 12 * 2^40 bytes. The ull suffix matters, since 3 << 30
    // does not fit in a 32-bit int.
    f.FreeBlocks = 3ull << 30;  // 12 TiB
    f.TotalBlocks = 4ull << 30;
    return true;
  });
  std::uint64_t free = 0, total = 0;
  EXPECT_TRUE(GetDiskFreeSpaceEx(QStringLiteral("/big/"), &free, &total));
  EXPECT_EQ(free, 12ull << 40);
  EXPECT_EQ(total, 16ull << 40);
  EXPECT_FALSE(GetDiskFreeSpaceEx(QStringLiteral("/small/"), &free, &total));
  SetVolumeFactsProvider(nullptr);
}

TEST(Volumes, FactsOfARealFolder) {
  TestFolder dir;
  TVolumeFacts facts;
  ASSERT_TRUE(GetVolumeFacts(dir.Path(), facts));
  EXPECT_GT(facts.BlockSize, 0u);
  EXPECT_GT(facts.TotalBlocks, 0u);
  EXPECT_LE(facts.FreeBlocks, facts.TotalBlocks);
  EXPECT_TRUE(facts.MountPoint.endsWith(QLatin1Char('/')));
  EXPECT_TRUE(dir.Path().startsWith(facts.MountPoint)) << facts.MountPoint.toStdString();
  EXPECT_FALSE(facts.FileSystem.isEmpty());
  EXPECT_FALSE(GetVolumeFacts(dir(QStringLiteral("missing/")), facts));
}

// In a chroot /proc/self/mounts has no line for the root; other tables list only mounts elsewhere.
TEST(Volumes, AFolderWhoseMountIsNotListedStillGetsItsFacts) {
  TestFolder dir;
  TVolumeFacts real;
  ASSERT_TRUE(GetVolumeFacts(dir.Path(), real));
  // None of these tables has a mount that holds the folder, so its mount point has to be found
  // without their help.
  for (const QByteArray& mounts : {QByteArray(), QByteArray("proc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\n"),
                                   QByteArray("/dev/nowhere /no/such/mount ext4 rw 0 0\n")}) {
    SCOPED_TRACE(mounts.toStdString());
    TVolumeFacts facts;
    ASSERT_TRUE(VolumeFactsFrom(dir.Path(), mounts, facts));
    EXPECT_EQ(facts.TotalBlocks, real.TotalBlocks);
    EXPECT_TRUE(facts.MountPoint.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(dir.Path()).canonicalFilePath().startsWith(facts.MountPoint)) << facts.MountPoint.toStdString();
    // The mount point is on the folder's device and its parent is not (or it is the root).
    struct stat folder {}, mount {}, parent {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.Path()).constData(), &folder), 0);
    ASSERT_EQ(::stat(QFile::encodeName(facts.MountPoint).constData(), &mount), 0);
    EXPECT_EQ(mount.st_dev, folder.st_dev);
    // The parent of / is / itself, on the same device, so the comparison would fail there.
    if (facts.MountPoint != QLatin1String("/")) {
      ASSERT_EQ(::stat(QFile::encodeName(facts.MountPoint + QStringLiteral("..")).constData(), &parent), 0);
      EXPECT_NE(parent.st_dev, folder.st_dev);
    }
    EXPECT_FALSE(facts.FileSystem.isEmpty());
  }
}

// ---- File search and deletion ----

class FileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names mix upper and lower case and include a hidden file, one without a dot and one with
    // .vob in the middle, so that a pattern matched too loosely shows up.
    for (const char* name : {"VTS_01_1.VOB", "vts_01_0.vob", "VIDEO_TS.IFO", "noext", ".hidden.vob", "a.vob.txt"})
      Dir.Write(QLatin1String(name), "x");
    Dir.MakeFolder(QStringLiteral("SUB.VOB"));
  }
  QStringList Find(const QString& pattern, int attr) {
    QStringList names;
    TSearchRec rec;
    // A result of 0 means that rec holds a match, and the loop ends at the first other value.
    // FindClose follows even if nothing was found. A folder listing has no fixed order, hence the
    // sort.
    for (int r = FindFirst(Dir.Path() + pattern, attr, rec); r == 0; r = FindNext(rec)) names << rec.Name;
    FindClose(rec);
    names.sort();
    return names;
  }
  TestFolder Dir;
};

// The attribute adds kinds to ordinary files, which are found even with 0: faDirectory adds
// folders, and faAnyFile adds hidden files as well. *.* also matches noext, which has no dot, but
// with 0 it leaves out the hidden file.
TEST_F(FileSearch, PatternsAndAttributes) {
  struct Case {
    const char* Pattern;
    int Attr;
    QStringList Names;
  } cases[] = {
      {"*.vob", 0, {"VTS_01_1.VOB", "vts_01_0.vob"}},                      // without case
      {"*.VOB", faDirectory, {"SUB.VOB", "VTS_01_1.VOB", "vts_01_0.vob"}},  // folders when asked
      {"*.vob", faAnyFile, {".hidden.vob", "SUB.VOB", "VTS_01_1.VOB", "vts_01_0.vob"}},
      {"*.*", 0, {"VIDEO_TS.IFO", "VTS_01_1.VOB", "a.vob.txt", "noext", "vts_01_0.vob"}},
      {"VTS_??_1.*", 0, {"VTS_01_1.VOB"}},
      {"*.bup", faAnyFile, {}},
  };
  for (const Case& c : cases) {
    QStringList expected = c.Names;
    expected.sort();
    EXPECT_EQ(Find(QLatin1String(c.Pattern), c.Attr), expected) << c.Pattern;
  }
}

TEST_F(FileSearch, RecordsAndMisses) {
  TSearchRec rec;
  ASSERT_EQ(FindFirst(Dir.Path() + QStringLiteral("SUB.*"), faDirectory, rec), 0);
  EXPECT_EQ(rec.Name, QStringLiteral("SUB.VOB"));
  EXPECT_TRUE(rec.Attr & faDirectory);
  EXPECT_NE(FindNext(rec), 0);
  FindClose(rec);
  ASSERT_EQ(FindFirst(Dir.Path() + QStringLiteral("noext"), 0, rec), 0);
  EXPECT_EQ(rec.Size, 1);
  EXPECT_FALSE(rec.Attr & faDirectory);
  FindClose(rec);
  EXPECT_NE(FindFirst(Dir.Path() + QStringLiteral("missing/*.*"), faAnyFile, rec), 0);
  EXPECT_NE(FindFirst(Dir.Path(), faAnyFile, rec), 0);  // no pattern
  EXPECT_NE(FindNext(rec), 0);
}

TEST_F(FileSearch, DeleteFileDeletesFilesAndLinksOnly) {
  const QString target = Dir(QStringLiteral("noext"));
  const QString link = Dir(QStringLiteral("link"));
  ASSERT_TRUE(QFile::link(target, link));
  // Deleting the link must not follow it: the file it points to is still there.
  EXPECT_TRUE(DeleteFile(link));
  EXPECT_TRUE(QFile::exists(target));
  EXPECT_TRUE(DeleteFile(target));
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_FALSE(DeleteFile(target));
  EXPECT_FALSE(DeleteFile(Dir(QStringLiteral("SUB.VOB"))));
  EXPECT_TRUE(QFileInfo(Dir(QStringLiteral("SUB.VOB"))).isDir());
  EXPECT_FALSE(DeleteFile(QString()));
}

// ---- Floating-point control word ----

TEST(FloatControl, MasksEveryException) {
  const std::uint16_t original = Get8087CW();
  Set8087CW(0x1332);  // invalid, zero divide and overflow unmasked
  // 0x32 is 110010 in binary. A set bit masks an exception, so the clear bits 0, 2 and 3 are the
  // three left able to trap.
  EXPECT_EQ(Get8087CW() & MCW_EM, 0x32);
#if defined(__GLIBC__)
  EXPECT_EQ(fegetexcept() & (FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
  MaskFPUExceptions();
  EXPECT_EQ(Get8087CW() & MCW_EM, MCW_EM);
  EXPECT_EQ(Get8087CW() & ~MCW_EM, original & ~MCW_EM);  // precision and rounding kept
#if defined(__GLIBC__)
  EXPECT_EQ(fegetexcept(), 0);
#endif
  // volatile keeps the compiler from working out the division beforehand; it has to run on the
  // processor to show that nothing traps.
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));  // no trap once masked
  EXPECT_TRUE(std::isnan(zero / zero));
  Set8087CW(original);
}

// ---- One running copy per data folder ----

TEST(SingleInstance, SecondCopyOnTheSameFolderIsRefused) {
  TestFolder a, b;
  TSingleInstanceLock first, second, other;
  ASSERT_TRUE(first.Acquire(a.Path()));
  EXPECT_FALSE(second.Acquire(a.Path()));
  EXPECT_TRUE(other.Acquire(b.Path()));

  // Another process is refused as well.
  const QByteArray lockFile = QFile::encodeName(TSingleInstanceLock::LockFileName(a.Path()));
  const pid_t child = ::fork();
  // The child opens the file anew because flock belongs to the open file, and a descriptor
  // inherited from the parent would share its lock. It leaves through _exit so that the parent's
  // destructors and exit handlers do not run in the child too, which could delete the folders
  // still in use.
  if (child == 0) {
    const int fd = ::open(lockFile.constData(), O_RDWR);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 1);

  first.Release();
  EXPECT_TRUE(second.Acquire(a.Path()));
  EXPECT_FALSE(first.Acquire(a(QStringLiteral("missing/"))));
}

}  // namespace
