// The pass-through layer: drive letters and dense addresses over the backend, the direct call
// with its sense bytes, the SG_IO backend over a sysfs tree, and the ASPI library lookup.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <grp.h>
#include <unistd.h>

#include "platform/scsi/AspiLibrary.h"
#include "platform/scsi/ScsiPassThrough.h"
#include "tests/fixtures/mmcsim/MmcSimulator.h"

using mmcsim::DriveConfig;
using mmcsim::Medium;

namespace {

DriveConfig At(const char* name, int host, int channel, int target, int lun, bool known = true) {
  DriveConfig c;
  c.Name = QString::fromLatin1(name);
  c.Address = {host, channel, target, lun};
  c.AddressKnown = known;
  return c;
}

class PassThroughTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scsi::SetDriveLetterSetting(QString());
    // The drives go in out of name order, so the letters expected below come from sorting and not
    // from the order of adding. sr10 also tells number order from text order, which would put it
    // before sr2.
    Sim.Sim->AddDrive(At("sr10", 3, 0, 0, 0));
    Sim.Sim->AddDrive(At("sr0", 5, 0, 1, 0));
    Sim.Sim->AddDrive(At("sr2", 5, 1, 0, 0), Medium::None);
    Sim.Sim->AddDrive(At("sr3", 5, 0, 1, 2));
    Sim.Sim->AddDrive(At("sr4", 0, 0, 0, 0, false));
  }
  void TearDown() override { scsi::SetDriveLetterSetting(QString()); }
  // The result points into the vector passed in, so it must not be used after that vector is gone.
  // Null means there is no drive of that name.
  static const scsi::TOpticalDrive* Find(const std::vector<scsi::TOpticalDrive>& drives, const char* name) {
    for (const auto& d : drives)
      if (d.Name == QLatin1String(name)) return &d;
    return nullptr;
  }
  mmcsim::SimulatorScope Sim;
};

TEST_F(PassThroughTest, LettersFromDInDeviceOrderAndDenseAddresses) {
  scsi::RefreshDrives();
  const auto drives = scsi::OpticalDrives();
  ASSERT_EQ(drives.size(), 5u);
  // Worked through: the hosts with known addresses are 3 and 5, which become ports 0 and 1. On
  // host 5, channel 0 target 1 and channel 1 target 0 become targets 0 and 1, and sr3's LUN 2
  // becomes 1 because it follows LUN 0. sr4 names host 0, but its address is unknown, so it takes
  // no port number.
  struct Row { const char* Name; char Letter; int Port, Target, Lun; } rows[] = {
      {"sr0", 'D', 1, 0, 0}, {"sr2", 'E', 1, 1, 0}, {"sr3", 'F', 1, 0, 1}, {"sr4", 'G', 0, 0, 0}, {"sr10", 'H', 0, 0, 0}};
  for (const Row& row : rows) {
    const auto* d = Find(drives, row.Name);
    ASSERT_NE(d, nullptr) << row.Name;
    EXPECT_EQ(d->Letter, row.Letter) << row.Name;
    EXPECT_TRUE(scsi::IsOpticalDrive(row.Letter));
    scsi::HANDLE h = scsi::OpenDrive(row.Letter, true);
    ASSERT_NE(h, scsi::INVALID_HANDLE_VALUE) << row.Name;
    scsi::SCSI_ADDRESS a{};
    const bool known = scsi::GetScsiAddress(h, a);
    scsi::CloseDrive(h);
    EXPECT_EQ(known, d->AddressKnown) << row.Name;
    // sr4 ends here: it has a letter and opens, but has no address to compare, so the zeros in its
    // row are not used.
    if (!known) continue;
    EXPECT_EQ(a.PortNumber, row.Port) << row.Name;
    EXPECT_EQ(a.TargetId, row.Target) << row.Name;
    EXPECT_EQ(a.Lun, row.Lun) << row.Name;
  }
  EXPECT_FALSE(scsi::IsOpticalDrive('C'));
  EXPECT_EQ(scsi::OpenDrive('C', true), scsi::INVALID_HANDLE_VALUE);
}

TEST_F(PassThroughTest, TheLetterSettingFixesLetters) {
  // Both separators and the /dev/ prefix are accepted, and the entry without a letter is passed
  // over. The first claim on D holds, so sr0 and sr2, whose entries fail, share the free letters
  // with sr4 in device order: E, F and G.
  scsi::SetDriveLetterSetting(QStringLiteral("sr3=D; /dev/sr10=Z, sr0=A, junk, sr2=D"));
  scsi::RefreshDrives();
  const auto drives = scsi::OpticalDrives();
  EXPECT_EQ(Find(drives, "sr3")->Letter, 'D');
  EXPECT_EQ(Find(drives, "sr10")->Letter, 'Z');
  EXPECT_EQ(Find(drives, "sr0")->Letter, 'E') << "A is no drive letter for a CD drive";
  EXPECT_EQ(Find(drives, "sr2")->Letter, 'F') << "D is taken";
  EXPECT_EQ(Find(drives, "sr4")->Letter, 'G');

  qputenv("KELVARO_DRIVE_LETTERS", "sr4=K");
  scsi::SetDriveLetterSetting(QStringLiteral("sr4=M"));
  scsi::RefreshDrives();
  EXPECT_EQ(Find(scsi::OpticalDrives(), "sr4")->Letter, 'M') << "the setting given wins";
  qunsetenv("KELVARO_DRIVE_LETTERS");
}

TEST_F(PassThroughTest, DirectCallCopiesSenseWhereTheBlockSays) {
  scsi::RefreshDrives();
  scsi::HANDLE h = scsi::OpenDrive('E', false);  // sr2, no disc
  ASSERT_NE(h, scsi::INVALID_HANDLE_VALUE);
  scsi::SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER b{};
  b.Spt.Length = sizeof b.Spt;
  // The command block was zeroed by b{}, and six zero bytes are the SCSI command TEST UNIT READY,
  // which moves no data.
  b.Spt.CdbLength = 6;
  b.Spt.SenseInfoLength = 24;
  b.Spt.DataIn = scsi::SCSI_IOCTL_DATA_UNSPECIFIED;
  b.Spt.TimeOutValue = 120;
  b.Spt.SenseInfoOffset = scsi::kSenseBufOffset;
  scsi::TPassThroughStatus st;
  // True means that the call went through. The drive's refusal is in ScsiStatus, where 2 is CHECK
  // CONDITION, and the sense bytes give key 2, not ready, with code 3A, medium not present.
  ASSERT_TRUE(scsi::PassThroughDirect(h, b, &st));
  EXPECT_EQ(b.Spt.ScsiStatus, 2);
  // The length goes in as the room for sense data, 24, and comes back as the number of bytes
  // copied, 18.
  EXPECT_EQ(b.Spt.SenseInfoLength, 18);
  EXPECT_EQ(b.SenseBuf[0], 0x70);
  EXPECT_EQ(b.SenseBuf[2], 0x02);
  EXPECT_EQ(b.SenseBuf[12], 0x3A);

  // An offset past the block copies nothing rather than writing beyond it.
  b.Spt.SenseInfoOffset = 4096;
  ASSERT_TRUE(scsi::PassThroughDirect(h, b, &st));
  EXPECT_EQ(b.Spt.SenseInfoLength, 0);
  scsi::CloseDrive(h);

  Sim.Sim->Drive(2).Fault.Lost = true;
  EXPECT_FALSE(scsi::PassThroughDirect(h, b, &st)) << "closed handle";
  EXPECT_EQ(st.Errno, EBADF);
}

// Builds a small tree in place of /sys/block and /dev: sr0 has a device link and a node, sr1 has
// neither, and sda must not be listed. The link leads to a folder named 2:0:0:0, which agrees with
// the address expected for sr0.
TEST(SgIoBackend, FindsOpticalDevicesThroughSysBlock) {
  QTemporaryDir root;
  QDir dir(root.path());
  ASSERT_TRUE(dir.mkpath(QStringLiteral("sys/devices/pci0/ata2/host2/target2:0:0/2:0:0:0")));
  ASSERT_TRUE(dir.mkpath(QStringLiteral("sys/block/sr0")));
  ASSERT_TRUE(dir.mkpath(QStringLiteral("sys/block/sr1")));
  ASSERT_TRUE(dir.mkpath(QStringLiteral("sys/block/sda")));
  ASSERT_TRUE(dir.mkpath(QStringLiteral("dev")));
  ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/sys/devices/pci0/ata2/host2/target2:0:0/2:0:0:0"),
                          root.path() + QStringLiteral("/sys/block/sr0/device")));
  QFile node(root.path() + QStringLiteral("/dev/sr0"));
  ASSERT_TRUE(node.open(QIODevice::WriteOnly));
  node.close();

  auto backend = scsi::MakeSgIoBackend(root.path() + QStringLiteral("/sys/block"), root.path() + QStringLiteral("/dev"));
  auto devices = backend->ListDevices();
  std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].Name, QStringLiteral("sr0"));
  EXPECT_EQ(devices[0].Path, root.path() + QStringLiteral("/dev/sr0"));
  EXPECT_TRUE(devices[0].AddressKnown);
  EXPECT_EQ(devices[0].Address, (scsi::KernelAddress{2, 0, 0, 0}));
  EXPECT_FALSE(devices[1].AddressKnown);

  int error = 0;
  EXPECT_LT(backend->Open(root.path() + QStringLiteral("/dev/sr1"), true, false, &error), 0);
  EXPECT_EQ(error, ENOENT);
  const int h = backend->Open(devices[0].Path, true, true, &error);
  ASSERT_GE(h, 0);
  // The group that owns the node, by name: the text for a user who may not write to it.
  struct group* own = getgrgid(getegid());
  ASSERT_NE(own, nullptr);
  // A new file normally takes the group of the process that made it, so the effective group is the
  // one expected for the node.
  EXPECT_EQ(backend->Group(devices[0].Path), QString::fromLocal8Bit(own->gr_name));
  EXPECT_EQ(backend->Group(root.path() + QStringLiteral("/dev/sr1")), QString());
  scsi::KernelAddress a;
  EXPECT_TRUE(backend->Address(h, a));
  EXPECT_EQ(a.Host, 2);
  // Not a SCSI device: the call itself fails, and says why.
  const std::uint8_t cdb[6] = {0};
  scsi::SgCommand c;
  c.Cdb = cdb;
  c.CdbLength = 6;
  // The node is an ordinary file, so it opens but cannot carry out SG_IO.
  EXPECT_FALSE(backend->Execute(h, c));
  EXPECT_NE(c.Errno, 0);
  backend->Close(h);

  // The same through the layer: the letter D, and a failed call with its errno.
  scsi::SetBackend(backend);
  scsi::RefreshDrives();
  ASSERT_EQ(scsi::OpticalDrives().size(), 2u);
  scsi::HANDLE handle = scsi::OpenDrive('D', true);
  ASSERT_NE(handle, scsi::INVALID_HANDLE_VALUE);
  scsi::SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER b{};
  b.Spt.CdbLength = 6;
  b.Spt.SenseInfoOffset = scsi::kSenseBufOffset;
  scsi::TPassThroughStatus st;
  // False here, unlike the CHECK CONDITION in the direct call test, since this call did not reach
  // a drive.
  EXPECT_FALSE(scsi::PassThroughDirect(handle, b, &st));
  EXPECT_NE(st.Errno, 0);
  scsi::CloseDrive(handle);
  // Takes the backend out before its temporary tree is deleted, so that later tests do not look
  // for devices there.
  scsi::SetBackend(nullptr);
}

TEST(AspiLibrary, NormallyAbsent) {
  const QString folder = QDir::currentPath();
  EXPECT_EQ(scsi::LoadAspiLibrary(QString(), folder), nullptr);
  EXPECT_EQ(scsi::LoadAspiLibrary(QStringLiteral("WNASPI32.DLL"), folder), nullptr);
  EXPECT_EQ(scsi::LoadAspiLibrary(QStringLiteral("./WNASPI32.DLL"), folder), nullptr);
  EXPECT_EQ(scsi::AspiEntryPoint(nullptr, "SendASPI32Command"), nullptr);
  EXPECT_FALSE(scsi::FreeAspiLibrary(nullptr));
}

TEST(ScsiClock, RealAndVirtual) {
  const std::int64_t start = scsi::NowMs();
  scsi::SleepMs(5);
  EXPECT_GE(scsi::NowMs() - start, 5);
  auto clock = std::make_shared<mmcsim::VirtualClock>();
  scsi::SetClock(clock);
  const std::int64_t v = scsi::NowMs();
  // Four minutes of waiting, which must show as exactly 240000 on the virtual clock, while the
  // real one above is held to a lower limit.
  scsi::SleepMs(240000);
  EXPECT_EQ(scsi::NowMs() - v, 240000);
  scsi::SetClock(nullptr);
}

}  // namespace
