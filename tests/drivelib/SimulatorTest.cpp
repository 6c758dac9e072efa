// The simulated writer refuses what a real MMC writer refuses, with the sense a drive gives:
// cue sheets out of the MMC layout, session formats it does not know, writes without data. It
// answers track information by address and has a buffer that drains at the set speed.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drivelib/DrvLib.h"
#include "tests/drivelib/DrvTestSupport.h"

using mmcsim::DriveConfig;
using mmcsim::Medium;

namespace {

// The drive class with its raw command call open to the test.
class RawDevice : public TSCSIDevice {
 public:
  using TSCSIDevice::Run;
};

using Sheet = std::vector<std::array<std::uint8_t, 8>>;

// An entry at a position counted in sectors from 00:00:00.
std::array<std::uint8_t, 8> At(std::uint8_t ctl, std::uint8_t tno, std::uint8_t index, std::uint8_t form, int p) {
  return {ctl, tno, index, form, 0, std::uint8_t(p / 4500), std::uint8_t(p / 75 % 60), std::uint8_t(p % 75)};
}

// Ten mode 2 tracks of 20 seconds, track 1 with its pause: MMC's layout in binary.
Sheet TenTracks() {
  Sheet sheet{At(0x41, 0x00, 0x00, 0x24, 0), At(0x41, 0x01, 0x00, 0x20, 0), At(0x41, 0x01, 0x01, 0x20, 150)};
  for (int t = 2; t <= 10; ++t) sheet.push_back(At(0x41, std::uint8_t(t), 0x01, 0x20, 150 + 1500 * (t - 1)));
  sheet.push_back(At(0x41, 0xAA, 0x01, 0x24, 150 + 1500 * 10));
  return sheet;
}

class SimulatorTest : public SimTest {
 protected:
  // A blank CD-R in a writer set to Session-At-Once with the given session format.
  void Prepare(std::uint8_t session = 0x20) {
    Restart();
    Drive = &AddDrive(Medium::BlankCdR);
    ASSERT_TRUE(BringUp(Device));
    Device.TestUnitReady(5000);  // the disc's unit attention
    std::uint8_t answer[512];
    ASSERT_TRUE(Device.ModeSense10(0x05, answer, 511, 512, false, sizeof answer));
    std::uint8_t list[8 + 52] = {};
    std::memcpy(list + 8, answer + 8, 52);
    list[8 + 2] = 0x02;  // Session-At-Once
    list[8 + 4] = 0x00;
    list[8 + 8] = session;
    Selected = Device.ModeSelect10(list, 8 + 2 + list[8 + 1]);
  }
  bool Send(const Sheet& sheet) {
    std::vector<std::uint8_t> bytes;
    for (const auto& e : sheet) bytes.insert(bytes.end(), e.begin(), e.end());
    return Device.SendCueSheet(bytes.data(), int(bytes.size()));
  }
  mmcsim::SimDrive* Drive = nullptr;
  RawDevice Device;
  bool Selected = false;
};

TEST_F(SimulatorTest, CueSheetsAWriterRefuses) {
  struct Row { const char* Name; std::uint8_t Session; std::function<void(Sheet&)> Change; } rows[] = {
      {"as laid out", 0x20, [](Sheet&) {}},
      {"track 10 in BCD", 0x20, [](Sheet& s) { s[11][1] = 0x10; }},
      {"track 4 numbered 5", 0x20, [](Sheet& s) { s[5][1] = 0x05; }},
      {"index jumps from 0 to 2", 0x20, [](Sheet& s) { s[2][2] = 0x02; }},
      {"no pause before track 1", 0x20, [](Sheet& s) { s.erase(s.begin() + 1); }},
      {"XA lead-in under session format 00h", 0x00, [](Sheet&) {}},
      {"CD-ROM lead-in under session format 20h", 0x20, [](Sheet& s) { s[0][3] = 0x14; }},
      {"audio CTL with a data form", 0x20, [](Sheet& s) { s[4][0] = 0x01; }},
      {"data CTL with the audio form", 0x20, [](Sheet& s) { s[4][3] = 0x00; }},
      {"seconds past 59", 0x20, [](Sheet& s) { s[4][6] = 60; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Prepare(row.Session);
    ASSERT_TRUE(Selected);
    Sheet sheet = TenTracks();
    row.Change(sheet);
    const bool good = std::string(row.Name) == "as laid out";
    EXPECT_EQ(Send(sheet), good) << Drive->CueRefusal().toStdString();
    if (good) continue;
    EXPECT_EQ(Device.LastSense[2] & 0x0F, 0x05);
    EXPECT_EQ(Device.LastSense[12], 0x26) << "INVALID FIELD IN PARAMETER LIST";
  }
}

TEST_F(SimulatorTest, SessionFormatsItDoesNotKnow) {
  for (std::uint8_t session : {0x00, 0x10, 0x20, 0x30, 0xFF}) {
    Prepare(session);
    const bool known = session == 0x00 || session == 0x10 || session == 0x20;
    EXPECT_EQ(Selected, known) << int(session);
    if (known) continue;
    EXPECT_EQ(Device.LastSense[12], 0x26) << int(session);
    EXPECT_EQ(Device.LastSense[13], 0x02) << "PARAMETER VALUE INVALID";
  }
}

TEST_F(SimulatorTest, AWriteWithoutItsDataIsRefused) {
  Prepare();
  ASSERT_TRUE(Send(TenTracks()));
  std::vector<std::uint8_t> block(27 * 2336, 0x5A);
  // The blocks go the wrong way: the drive never gets their data.
  EXPECT_FALSE(Device.Write10(std::uint32_t(-150), 27, block.data(), std::uint32_t(block.size()), SRB_EVENT_NOTIFY | SRB_DIR_IN));
  EXPECT_EQ(Device.LastSense[2] & 0x0F, 0x05);
  EXPECT_EQ(Device.LastSense[12], 0x24);
  EXPECT_FALSE(Device.Write10(std::uint32_t(-150), 27, nullptr, 0, 0x50));
  EXPECT_EQ(Device.LastSense[12], 0x24);
  EXPECT_TRUE(Device.Write10(std::uint32_t(-150), 27, block.data(), std::uint32_t(block.size()), 0x50));
  EXPECT_TRUE(Drive->HostSector(-149) == std::vector<std::uint8_t>(2336, 0x5A));
}

TEST_F(SimulatorTest, TrackInformationByAddress) {
  Restart();
  Drive = &AddDrive(Medium::AppendableCdR);
  ASSERT_TRUE(BringUp(Device));
  Device.TestUnitReady(5000);
  struct Row { std::int32_t Lba; bool Answered; std::uint32_t Start; } rows[] = {
      {100, true, 0}, {19999, true, 0}, {40000, true, 20000 + 6750 + 4500 + 150}, {-5, false, 0}};
  for (const Row& row : rows) {
    std::uint8_t answer[36] = {};
    std::uint8_t cdb[10] = {0x52, 0x00};  // address type 00b: the LBA in bytes 2-5
    for (int i = 0; i < 4; ++i) cdb[2 + i] = std::uint8_t(std::uint32_t(row.Lba) >> (24 - 8 * i));
    cdb[8] = sizeof answer;
    EXPECT_EQ(Device.Run(cdb, 10, SRB_DIR_IN, answer, sizeof answer, 10000), row.Answered) << row.Lba;
    if (!row.Answered) continue;
    EXPECT_EQ(std::uint32_t(answer[8] << 24 | answer[9] << 16 | answer[10] << 8 | answer[11]), row.Start) << row.Lba;
  }
}

// READ BUFFER CAPACITY reports what is really in the buffer; it drains at the speed set, and a
// write that does not fit is answered LONG WRITE IN PROGRESS until there is room.
TEST_F(SimulatorTest, TheBufferDrainsAtTheSetSpeed) {
  Prepare();
  ASSERT_TRUE(Send(TenTracks()));
  Device.SetCDSpeed(0, 1411);  // 8X: 600 sectors a second
  std::uint32_t size = 0, free = 0;
  ASSERT_TRUE(Device.ReadBufferCapacity(size, free));
  EXPECT_EQ(free, size);
  std::vector<std::uint8_t> block(27 * 2336, 0);
  std::int32_t lba = -150;
  int accepted = 0;
  while (Device.Write10(std::uint32_t(lba), 27, block.data(), std::uint32_t(block.size()), 0x50)) {
    lba += 27;
    ++accepted;
  }
  EXPECT_EQ(Device.LastSense[2] & 0x0F, 0x02);
  EXPECT_EQ(Device.LastSense[12], 0x04);
  EXPECT_EQ(Device.LastSense[13], 0x08) << "LONG WRITE IN PROGRESS";
  EXPECT_EQ(accepted, int(size / block.size()));
  ASSERT_TRUE(Device.ReadBufferCapacity(size, free));
  EXPECT_LT(free, block.size());
  Scope->Clock->SleepMs(1000);  // 600 sectors of 2352 bytes drain in a second at 8X
  ASSERT_TRUE(Device.ReadBufferCapacity(size, free));
  EXPECT_NEAR(double(free), std::min<double>(size, 600.0 * 2352 + (size - accepted * 27.0 * 2336)), 2352.0 * 2);
  EXPECT_TRUE(Device.Write10(std::uint32_t(lba), 27, block.data(), std::uint32_t(block.size()), 0x50));
}

}  // namespace
