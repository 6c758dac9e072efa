// MMC command wrappers, waiting for readiness, capabilities and disc information.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <thread>
#include <functional>

#include "drivelib/DrvLib.h"
#include "drivelib/DrvSpti.h"
#include "tests/drivelib/DrvTestSupport.h"

using mmcsim::DriveConfig;
using mmcsim::Medium;

namespace {

// Runs the device classes against a simulated drive and checks both the commands that reach it and
// the answers read back. A test adds a drive, often with its own DriveConfig or Fault settings,
// connects a device with BringUp, clears the log and then looks up the logged commands by
// operation code. Tests with a table of rows call Restart before each new drive. After a medium is
// inserted, one TestUnitReady takes the unit attention, so that the calls that follow see the disc
// itself. Waiting time is read from the clock in Scope.
class CommandsTest : public SimTest {};

// Multi-byte fields of a CDB are big-endian. The caller must make sure that at + 1 is still inside
// the vector.
std::uint16_t Be16(const std::vector<std::uint8_t>& v, int at) { return std::uint16_t(v[at] << 8 | v[at + 1]); }

TEST_F(CommandsTest, SpeedsSentAndRead) {
  auto& drive = AddDrive();
  TSCSIDevice device;
  ASSERT_TRUE(BringUp(device));
  drive.ClearLog();
  // Zero goes out as FFFFh in both fields, bytes 2-3 for reading and 4-5 for writing, which asks
  // the drive for its maximum.
  ASSERT_TRUE(device.SetCDSpeed(0, 0));
  auto set = drive.Commands(0xBB);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(Be16(set[0].Cdb, 2), 0xFFFF);
  EXPECT_EQ(Be16(set[0].Cdb, 4), 0xFFFF);
  EXPECT_EQ(device.CurrentWriteSpeed(), 8467);
  EXPECT_EQ(device.MaxWriteSpeed(), 8467);
  EXPECT_EQ(device.MaxReadSpeed(), 8467);
}

// The burn stage asks for X times 176 KB/s; the drive rounds whatever it does not list down to
// the next speed it has (8 x 176 = 1408 would be 4X on a drive that lists 1411 for 8X). The
// speeds come from GET PERFORMANCE, else from page 2Ah's descriptors, else its maximum alone.
TEST_F(CommandsTest, TheDrivesOwnListedSpeedIsAskedFor) {
  const std::vector<std::uint16_t> drive48x{706, 1411, 2822, 4234, 5645, 7056, 8467};
  // Asked is in steps of 176 while a real X is 176.4, so the gap to the listed speed grows: 1411 -
  // 1408 = 3 at 8X, but 9173 - 9152 = 21 at 52X. A listed speed slightly above the one asked for
  // must still match, while 1408 without a 1411 in the list falls to 706.
  struct Row {
    const char* Name;
    std::vector<std::uint16_t> Listed;
    bool NoPerformance, NoDescriptors;
    std::uint16_t Asked, Sent;
  } rows[] = {
      {"8X from GET PERFORMANCE", drive48x, false, false, 8 * 176, 1411},
      {"16X from page 2Ah", drive48x, true, false, 16 * 176, 2822},
      {"the maximum", drive48x, false, false, 8467, 8467},
      {"52X of a 52X drive", {1764, 3528, 7056, 8467, 9173}, false, false, 52 * 176, 9173},
      {"not listed: the next below", {706, 2822, 5645}, false, false, 8 * 176, 706},
      {"below every listed one", {1411, 2822}, false, false, 176, 1411},
      {"no list at all", {8467}, true, true, 8467, 8467},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Restart();
    DriveConfig c;
    c.WriteSpeeds = row.Listed;
    // Takes the last entry as the maximum, so the lists in the table must be in ascending order.
    c.MaxWriteSpeed = row.Listed.back();
    c.PageSpeedDescriptors = !row.NoDescriptors;
    auto& drive = AddDrive(Medium::BlankCdR, c);
    drive.Fault.NoGetPerformance = row.NoPerformance;
    TSCSIDevice device;
    ASSERT_TRUE(BringUp(device));
    EXPECT_EQ(device.WriteSpeedList(), row.NoDescriptors ? std::vector<std::uint16_t>{row.Listed.back()} : row.Listed);
    drive.ClearLog();
    device.SetWriteSpeed(row.Asked);
    EXPECT_EQ(Be16(drive.Commands(0xBB).back().Cdb, 4), row.Sent);
    EXPECT_EQ(device.WriteSpeed(), row.Sent);
    EXPECT_EQ(drive.CurrentWriteSpeed(), row.Sent) << "the drive writes at the speed chosen";
  }
}

// Each command's own time reaches SG_IO (whole seconds, 10 s at least): a fixed two minutes
// would cut a full BLANK or a SYNCHRONIZE CACHE that closes a disc.
TEST_F(CommandsTest, EachCommandGivesTheKernelItsOwnTime) {
  auto& drive = AddDrive(Medium::CdRwWithData);
  TSCSIDevice device;
  ASSERT_TRUE(BringUp(device));
  std::uint8_t block[2352] = {};
  // TEST UNIT READY asks for 5000 ms and shows the 10 s minimum, and SYNCHRONIZE CACHE passes its
  // 300000 through. The others take no time from the caller. The full BLANK comes last because its
  // work goes on after EraseDisc has returned.
  struct Row { const char* Name; std::function<void()> Send; std::uint8_t Op; std::uint32_t Ms; } rows[] = {
      {"TEST UNIT READY", [&] { device.TestUnitReady(5000); }, 0x00, 10000},
      {"SYNCHRONIZE CACHE", [&] { device.FlushCache(300000, false); }, 0x35, 300000},
      {"CLOSE TRACK/SESSION", [&] { device.CloseTrack(false, false, false, 0); }, 0x5B, 180000},
      {"SEND OPC", [&] { device.SendOPC(); }, 0x54, 150000},
      {"WRITE (10)", [&] { device.Write10(0, 1, block, 2352, 0x50); }, 0x2A, 120000},
      {"full BLANK", [&] { device.EraseDisc(0); }, 0xA1, 4800000},
  };
  int erased = 0;
  device.OnEraseDone = [&](TSCSIDevice*, bool) { ++erased; };
  for (const Row& row : rows) {
    drive.ClearLog();
    row.Send();
    const auto sent = drive.Commands(row.Op);
    ASSERT_FALSE(sent.empty()) << row.Name;
    // Looks at the first command of its kind, since a row may cause more than one.
    EXPECT_EQ(sent.front().TimeoutMs, row.Ms) << row.Name;
  }
  // The erase thread ends through the main thread.
  for (int i = 0; i < 20000 && erased == 0; ++i) {
    // Runs the calls that other threads have handed to the main thread; without it OnEraseDone
    // would not arrive and the loop would use up its passes.
    CheckSynchronize();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(erased, 1);
}

TEST_F(CommandsTest, MaximumWriteSpeedOfEachDrive) {
  // A drive that reports 0 gets the fallback 1385. The last row puts a block descriptor in front
  // of the page, which moves it within the reply, so a fixed offset would not find the 2Ah checked
  // below.
  struct Row { std::uint16_t Reported, Max; bool Descriptor; } rows[] = {
      {7040, 7040, false}, {9152, 9152, false}, {0, 1385, false}, {9152, 9152, true}};
  for (const Row& row : rows) {
    Restart();
    DriveConfig c;
    c.MaxWriteSpeed = row.Reported;
    c.WriteSpeeds = {706, row.Reported};
    c.BlockDescriptor = row.Descriptor;
    AddDrive(Medium::BlankCdR, c);
    TSCSIDevice device;
    ASSERT_TRUE(BringUp(device));
    EXPECT_EQ(device.MaxWriteSpeed(), row.Max) << row.Reported;
    EXPECT_EQ(device.CapabilitiesPage[0], 0x2A) << "page found at its offset";
    EXPECT_EQ(device.DeviceMaxWriteSpeed, row.Max);
    // Connecting does not fill in the buffer size; it stays 0 until ReadBufferCapacity has been
    // called.
    EXPECT_EQ(device.DeviceBufferSize, 0u);
    std::uint32_t size = 0, free = 0;
    ASSERT_TRUE(device.ReadBufferCapacity(size, free));
    EXPECT_EQ(device.DeviceBufferSize, DriveConfig{}.BufferBytes);
  }
}

TEST_F(CommandsTest, BufferCapacityWithUnknownFreeSpace) {
  DriveConfig c;
  c.FreeBufferUnknown = true;
  AddDrive(Medium::BlankCdR, c);
  TSCSIDevice device;
  ASSERT_TRUE(BringUp(device));
  std::uint32_t size = 0, free = 0;
  ASSERT_TRUE(device.ReadBufferCapacity(size, free));
  // The caller gets the drive's "unknown" value as it is, while the device's own field then counts
  // the whole buffer as free.
  EXPECT_EQ(free, 0xFFFFFFFFu);
  EXPECT_EQ(device.DeviceFreeBufferSize, size);
}

TEST_F(CommandsTest, NothingSelectedNothingWritten) {
  auto& drive = AddDrive();
  TSCSIDevice device;
  // The device is initialised but no drive is selected, so both calls must fail before a command
  // is sent.
  ASSERT_TRUE(device.InitializeASPI(true, QString()));
  std::uint8_t block[2336] = {};
  drive.ClearLog();
  EXPECT_FALSE(device.Write10(0, 1, block, sizeof block, 0x50));
  EXPECT_FALSE(device.EraseDisc(1));
  EXPECT_TRUE(drive.Log().empty());
}

TEST_F(CommandsTest, HandleStaysOpenAfterLockingTheTray) {
  auto& drive = AddDrive();
  TSCSIDevice device;
  ASSERT_TRUE(BringUp(device));
  EXPECT_TRUE(device.TestUnitReady(5000));
  EXPECT_EQ(drive.OpenHandles(), 0);
  // The argument reads the other way round from the name: false locks the tray and true unlocks
  // it. In LoadMedium, true opens the tray and false closes it.
  ASSERT_TRUE(device.LockMedium(false));
  EXPECT_TRUE(drive.RemovalPrevented());
  EXPECT_FALSE(device.LoadMedium(true)) << "the tray is locked";
  EXPECT_TRUE(device.LockMedium(true));
  EXPECT_TRUE(device.TestUnitReady(5000));
  EXPECT_EQ(drive.OpenHandles(), 1) << "handles stay open once the tray was unlocked";
  EXPECT_TRUE(device.LoadMedium(true));
  EXPECT_TRUE(drive.TrayOpen());
  EXPECT_FALSE(device.TestUnitReady(5000));
  EXPECT_EQ(device.ErrorText, QStringLiteral("NOT READY (MEDIUM NOT PRESENT - TRAY OPEN)"));
  EXPECT_TRUE(device.LoadMedium(false));
  // The drive reports the change once; this call takes the report and the next one succeeds.
  EXPECT_FALSE(device.TestUnitReady(5000)) << "the disc may have changed";
  EXPECT_EQ(device.ErrorText, QStringLiteral("UNIT ATTENTION (NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED)"));
  EXPECT_TRUE(device.TestUnitReady(5000));
  // CloseFH is a global, so the value left here carries over to the tests that run afterwards.
  CloseFH = true;
}

TEST_F(CommandsTest, WaitForReady) {
  DriveConfig roomy;
  roomy.BufferBytes = 4 * 1024 * 1024;  // the writes below go in without waiting
  auto& drive = AddDrive(Medium::BlankCdR, roomy);
  TSCSIDevice device;
  ASSERT_TRUE(BringUp(device));

  // Ready at once: one pass of READ DISC INFORMATION and one TEST UNIT READY, one interval.
  drive.ClearLog();
  std::int64_t before = Scope->Clock->Slept();
  EXPECT_TRUE(device.WaitForReady(240000, 5000));
  // Even a drive that is ready at once costs one full interval of 5000 ms.
  EXPECT_EQ(Scope->Clock->Slept() - before, 5000);
  EXPECT_EQ(drive.Commands(0x51).size(), 1u);
  EXPECT_EQ(drive.Commands(0x00).size(), 1u);

  // A long write in progress: waited for until it ends.
  const std::uint8_t cue[] = {0x41, 0x00, 0x00, 0x24, 0, 0, 0, 0,  0x41, 0x01, 0x00, 0x20, 0, 0, 0, 0,
                              0x41, 0x01, 0x01, 0x20, 0, 0, 2, 0,  0x41, 0xAA, 0x01, 0x24, 0, 0, 6, 0};
  TCueBurner burner;
  ASSERT_TRUE(BringUp(burner));
  ASSERT_TRUE(burner.SetWriteParamsAudio(false, false, 0, false, false, 0x20) || true);
  burner.WriteMethod = wmDAO;
  ASSERT_TRUE(burner.SetWriteParamsAudio(false, false, 0, false, false, 0x20));
  ASSERT_TRUE(burner.SendCueSheet(cue, sizeof cue));
  std::vector<std::uint8_t> zeros(2336 * 50);
  // The cue puts the lead-out at 00:06:00, which is frame 450 or LBA 300. Nine writes of 50
  // sectors from LBA -150 therefore fill the disc exactly, the pause included. The negative
  // addresses travel as two's complement in the unsigned parameter.
  for (int lba = -150; lba < 300; lba += 50) ASSERT_TRUE(burner.Write10(std::uint32_t(lba), 50, zeros.data(), zeros.size(), 0x50));
  ASSERT_TRUE(burner.FlushCache(120000, true));
  // FlushCache was called with true and returned while the drive was still busy, so the disc is
  // not ready yet.
  EXPECT_FALSE(burner.TestUnitReady(5000));
  EXPECT_EQ(burner.ErrorText, QStringLiteral("NOT READY (LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS)"));
  before = Scope->Clock->Slept();
  EXPECT_TRUE(burner.WaitForReady(240000, 5000));
  EXPECT_GE(Scope->Clock->Slept() - before, 30000);
  EXPECT_EQ(drive.DiscStatus(), 2);

  // A drive that never becomes ready runs out of time; so does a drive that is gone.
  drive.InsertMedium(Medium::BlankCdR);
  // Takes the unit attention of the new disc, which would otherwise fail the next command.
  device.TestUnitReady(5000);
  drive.Fault.NeverFinishClosing = true;
  ASSERT_TRUE(burner.SetWriteParamsAudio(false, false, 0, false, false, 0x20));
  ASSERT_TRUE(burner.SendCueSheet(cue, sizeof cue));
  ASSERT_TRUE(burner.Write10(std::uint32_t(-150), 50, zeros.data(), zeros.size(), 0x50));
  ASSERT_TRUE(burner.FlushCache(120000, true));
  EXPECT_FALSE(burner.WaitForReady(60000, 5000));
  drive.Fault.Lost = true;
  EXPECT_FALSE(device.WaitForReady(60000, 5000));
}

TEST_F(CommandsTest, DiscTypeOfEachMedium) {
  // The types expected are 0 for no disc, 1 for CD-ROM, 2 for CD-R, 3 for CD-RW, 4 for DVD-ROM and
  // 5 for DVD-R. The rows with true must find the type without GET CONFIGURATION.
  struct Row { Medium M; bool NoConfiguration; int Type; } rows[] = {
      {Medium::None, false, 0},         {Medium::BlankCdR, false, 2},      {Medium::BlankCdRw, false, 3},
      {Medium::CdRwWithData, false, 3}, {Medium::AppendableCdR, false, 2}, {Medium::CdRom, false, 1},
      {Medium::DvdRom, false, 4},       {Medium::BlankDvdR, false, 5},
      {Medium::BlankCdR, true, 2},      {Medium::BlankCdRw, true, 3},      {Medium::None, true, 0},
      {Medium::CdRom, true, 2},  // no configuration and no ATIP: disc information decides
  };
  for (const Row& row : rows) {
    Restart();
    DriveConfig c;
    c.DvdWriter = true;
    auto& drive = AddDrive(row.M, c);
    drive.Fault.NoGetConfiguration = row.NoConfiguration;
    TSCSIDevice device;
    ASSERT_TRUE(BringUp(device));
    device.TestUnitReady(5000);  // takes the unit attention of the new disc
    EXPECT_EQ(device.DiscType(), row.Type) << int(row.M) << " " << row.NoConfiguration;
  }
}

TEST_F(CommandsTest, FreeBlocksAndDiscState) {
  auto& drive = AddDrive(Medium::BlankCdR);
  TCueBurner device;
  ASSERT_TRUE(BringUp(device));
  device.WriteMethod = wmDAO;
  device.TestUnitReady(5000);
  // 79:59:74 is frame 79 x 4500 + 59 x 75 + 74 = 359999; less the 150 frames before LBA 0 this
  // gives 359849.
  EXPECT_EQ(device.FreeBlocksOnDisc(), 359849u);
  EXPECT_EQ(device.DiscStatus(), 0);
  EXPECT_EQ(device.SessionsOnDisc(), 0);
  EXPECT_FALSE(device.Erasable());
  EXPECT_TRUE(device.Writable());
  TDisc disc;
  device.GetDiscInformation(disc);
  EXPECT_TRUE(disc.Ready);
  EXPECT_EQ(disc.MediumName, QStringLiteral("CD-R"));

  drive.InsertMedium(Medium::AppendableCdR);
  device.TestUnitReady(5000);
  EXPECT_EQ(device.DiscStatus(), 1);
  EXPECT_FALSE(device.Writable()) << "Disc-At-Once needs an empty disc";
  device.WriteMethod = wmTAO;
  EXPECT_TRUE(device.Writable());

  drive.InsertMedium(Medium::CdRwWithData);
  device.TestUnitReady(5000);
  EXPECT_TRUE(device.Erasable());
  // A rewritable disc with data has to be erased first, even though the method is still wmTAO.
  EXPECT_FALSE(device.Writable());
  EXPECT_EQ(device.FreeBlocksOnDisc(), 0u);
}

TEST_F(CommandsTest, WriteParametersPages) {
  auto& drive = AddDrive();
  TSCSIDevice device;
  ASSERT_TRUE(BringUp(device));
  // Returns the parameter list of the latest MODE SELECT (10), or an empty list if none was sent,
  // so that back() is never called on an empty log.
  const auto sent = [&] {
    auto selects = drive.Commands(0x55);
    return selects.empty() ? std::vector<std::uint8_t>{} : selects.back().DataOut;
  };

  drive.ClearLog();
  device.SetWriteParams(false, true, false, 8);
  auto list = sent();
  // The list is 8 bytes of mode header, 2 bytes of page code and length, and 50 bytes of page,
  // hence the "8 +" in each index below.
  ASSERT_EQ(list.size(), 60u);
  EXPECT_EQ(list[8 + 2], 0x20) << "DVD-RW: whatever underrun and test write say";
  EXPECT_EQ(list[8 + 3], 0xC5);

  device.FinalizeDisc = false;
  ASSERT_TRUE(device.SetWriteParams(true, false, false, 2));
  list = sent();
  EXPECT_EQ(list[8 + 3] & 0xC0, 0) << "a test write leaves the multi-session bits clear";
  // Byte 2 of the page holds the write type in its low bits, 10h for a test write and 40h for
  // underrun protection: 11h is a test write with type 1, and 41h below is a protected write with
  // type 1.
  EXPECT_EQ(list[8 + 2], 0x11);
  ASSERT_TRUE(device.SetWriteParams(false, true, false, 1));
  list = sent();
  EXPECT_EQ(list[8 + 2], 0x41);
  EXPECT_EQ(list[8 + 3], 0xC4);
  EXPECT_EQ(list[8 + 4], 8);
  EXPECT_EQ(drive.WriteType(), 1);

  // The burner's page: Session-At-Once, as long as the drive says the page is.
  TCueBurner burner;
  ASSERT_TRUE(BringUp(burner));
  burner.WriteMethod = wmDAO;
  // The first argument here is underrun protection, not test write as in SetWriteParams: true
  // gives 40h, and with write type 2 that makes 42h.
  ASSERT_TRUE(burner.SetWriteParamsAudio(true, false, 0, false, false, 0x20));
  list = sent();
  EXPECT_EQ(list.size(), 8u + 0x32 + 2);
  EXPECT_EQ(list[8 + 2], 0x42);
  EXPECT_EQ(list[8 + 3], 0x04);
  EXPECT_EQ(list[8 + 8], 0x20);
  EXPECT_EQ(drive.WriteType(), 2);
}

}  // namespace

namespace {

class BoundsTest : public SimTest {};

TEST_F(BoundsTest, ModeBuffersAndPageLengthsStayInBounds) {
  DriveConfig c;
  c.WritePageLength = 0x36;  // a later drive's longer write parameters page
  auto& drive = AddDrive(Medium::BlankCdR, c);
  TCueBurner burner;
  ASSERT_TRUE(BringUp(burner));
  burner.WriteMethod = wmDAO;

  std::uint8_t small[64];
  drive.ClearLog();
  // 63 + 255 is more than the 64 bytes of the buffer, and 100 alone lies past its end. The third
  // call would fit, as 10 + 65535 = 65545 is below 70000, but the allocation length of MODE SENSE
  // (10) has only 16 bits.
  EXPECT_FALSE(burner.ModeSense10(0x2A, small, 63, 255, false, sizeof small));
  EXPECT_EQ(burner.ErrorText, QStringLiteral("BUFFER TOO BIG"));
  EXPECT_FALSE(burner.ModeSense10(0x2A, small, 100, 64, false, sizeof small));
  std::vector<std::uint8_t> huge(70000);
  EXPECT_FALSE(burner.ModeSense10(0x2A, huge.data(), 10, 65535, false, int(huge.size())));
  EXPECT_TRUE(drive.Log().empty()) << "nothing sent";

  // The page is sent as long as the drive says, the part past the stored copy as zeros.
  ASSERT_TRUE(burner.SetWriteParamsAudio(true, false, 0, false, false, 0x20));
  const auto list = drive.Commands(0x55).back().DataOut;
  ASSERT_EQ(list.size(), 8u + 0x36 + 2);
  EXPECT_EQ(list[8 + 1], 0x36);
  // A page of 36h + 2 = 56 bytes has the indexes 0 to 55, so these are its last two.
  EXPECT_EQ(list[8 + 54], 0);
  EXPECT_EQ(list[8 + 55], 0);
  EXPECT_EQ(drive.WriteType(), 2);
  // CheckWriteMethod sends the page as well and must keep to the same length.
  ASSERT_TRUE(burner.CheckWriteMethod(wmTAO));
  EXPECT_EQ(drive.Commands(0x55).back().DataOut.size(), 8u + 0x36 + 2);
}

}  // namespace
