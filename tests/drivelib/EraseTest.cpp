// Erasing a rewritable disc on the erase thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "drivelib/DrvLib.h"
#include "tests/drivelib/DrvTestSupport.h"

using mmcsim::Medium;

namespace {

class EraseTest : public SimTest {
 protected:
  // Serves the erase thread's calls to the main thread until its end event came.
  bool WaitForEraseDone(const int& calls) {
    // The counter is taken by reference because the handler raises it while this loop serves the
    // queued calls. The loop gives up after 20000 rounds of at least 1 ms, some 20 seconds.
    for (int i = 0; i < 20000 && calls == 0; ++i) {
      CheckSynchronize();
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more round delivers what is still queued, so a second end event would show up in the
    // count.
    QCoreApplication::processEvents();
    return calls > 0;
  }
};

TEST_F(EraseTest, QuickAndFullEraseOfACdRw) {
  // Byte 1 of the BLANK command holds the immediate bit, 10h, plus the blanking type: 1 for a
  // minimal blank, 0 for the whole disc.
  struct Row { std::uint8_t Quick; std::uint8_t Byte1; } rows[] = {{1, 0x11}, {0, 0x10}};
  for (const Row& row : rows) {
    Restart();
    auto& drive = AddDrive(Medium::CdRwWithData);
    TSCSIDevice device;
    ASSERT_TRUE(BringUp(device));
    device.TestUnitReady(5000);
    int calls = 0;
    // Starts as the opposite of the expected result, so only the handler can make the check pass.
    bool withError = true;
    device.OnEraseDone = [&](TSCSIDevice*, bool error) {
      ++calls;
      withError = error;
    };
    QStringList trace;
    device.OnDebugMessage = [&](TSCSIDevice*, const QString& line, std::uint8_t) { trace << line; };
    ASSERT_TRUE(device.EraseDisc(row.Quick));
    EXPECT_TRUE(device.QuickErase == row.Quick);
    const auto blank = drive.Commands(0xA1);
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_EQ(blank[0].Cdb[1], row.Byte1);
    // 48 x 75 sectors x 2352 bytes is 8,467,200 bytes a second, hence 8,467 KB/s.
    EXPECT_TRUE(trace.contains(QStringLiteral(">>> STARTING ERASE PROCESS ON CD-RW AT 48X(8,467 KB/s)")));
    ASSERT_TRUE(WaitForEraseDone(calls));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(withError);
    EXPECT_FALSE(device.Erasing);
    EXPECT_EQ(device.EraseProgress(), 0);
    EXPECT_EQ(drive.DiscStatus(), 0) << "blank again";
    EXPECT_EQ(drive.CurrentMedium(), Medium::BlankCdRw);
    EXPECT_EQ(drive.WriteType(), 1);
  }
}

TEST_F(EraseTest, ADiscThatCannotBeErased) {
  auto& drive = AddDrive(Medium::BlankCdR);
  TSCSIDevice device;
  ASSERT_TRUE(BringUp(device));
  device.TestUnitReady(5000);
  int calls = 0;
  bool withError = false;
  device.OnEraseDone = [&](TSCSIDevice*, bool error) {
    ++calls;
    withError = error;
  };
  EXPECT_FALSE(device.EraseDisc(1));
  // No events are served here: the handler has to run before EraseDisc returns. The one command
  // counted below shows that the drive was asked.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(withError);
  EXPECT_FALSE(device.Erasing);
  EXPECT_EQ(drive.Commands(0xA1).size(), 1u);
}

}  // namespace
