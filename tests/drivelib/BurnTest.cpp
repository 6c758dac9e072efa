// Writing cue/bin images Disc-At-Once to the simulated writer, and how a burn ends when
// something goes wrong.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "drivelib/DrvConst.h"
#include "drivelib/DrvCueBurner.h"
#include "drivelib/DrvCueCache.h"
#include "drivelib/DrvSpti.h"
#include "tests/drivelib/DrvTestSupport.h"

using mmcsim::DriveConfig;
using mmcsim::Medium;

namespace {

class BurnTest : public SimTest {
 protected:
  void TearDown() override {
    Burner.reset();
    SimTest::TearDown();
  }
  // A burner set up as the burn windows set theirs, over one simulated writer.
  void Prepare(Medium medium, DriveConfig config = {}) {
    Burner.reset();
    Restart();
    Drive = &AddDrive(medium, config);
    Burner = std::make_unique<TCueBurner>();
    ASSERT_TRUE(BringUp(*Burner));
    Burner->WriteMethod = wmDAO;
    Burner->SetCacheSize(4194304);
    Burner->TestUnitReady(5000);  // the new disc's unit attention
    Burner->OnDebugMessage = [this](TSCSIDevice*, const QString& line, std::uint8_t) {
      std::lock_guard lock(DebugLock);
      Debug << line;
    };
    Debug.clear();
    Done.Errors.clear();
    Done.Attach(*Burner);
  }
  // Burns the image and waits for the end of the write.
  QString Burn(const QString& cue) {
    EXPECT_TRUE(Burner->LoadCueFile(cue)) << Burner->CueErrorText.toStdString();
    EXPECT_TRUE(Burner->BurnCD());
    EXPECT_TRUE(Done.WaitFor());
    Burner->WaitForWriteEnd();
    EXPECT_EQ(Done.Count(), 1);
    return Done.Error();
  }
  void ExpectDiscHoldsImage(const QByteArray& image) {
    const int sectors = static_cast<int>(image.size() / 2352);
    ASSERT_EQ(Drive->FirstWriteLba(), -150);
    const std::vector<std::uint8_t> silence(2336, 0);
    for (int lba = -150; lba < 0; ++lba) ASSERT_EQ(Drive->HostSector(lba), silence) << lba;
    for (int lba = 0; lba < sectors; ++lba) {
      const auto raw = Drive->RawSector(lba);
      ASSERT_EQ(raw.size(), 2352u) << lba;
      ASSERT_EQ(std::memcmp(raw.data(), image.constData() + qsizetype(lba) * 2352, 2352), 0) << "sector " << lba;
    }
    EXPECT_TRUE(Drive->HostSector(sectors).empty());
    EXPECT_EQ(Drive->LeadOutLba(), sectors);
  }
  // The drive as the end of every burn leaves it: flushed, write parameters back to TAO, tray free.
  void ExpectEndSequence() {
    const auto log = Drive->Log();
    const auto flush = std::find_if(log.rbegin(), log.rend(), [](const auto& r) { return r.Opcode() == 0x35; });
    ASSERT_NE(flush, log.rend()) << "SYNCHRONIZE CACHE was sent";
    EXPECT_EQ(flush->Cdb[1] & 0x02, 0x02) << "immediate";
    EXPECT_EQ(Drive->WriteType(), 1);
    EXPECT_FALSE(Drive->RemovalPrevented());
    EXPECT_FALSE(Burner->Burning());
    EXPECT_FALSE(CacheAdding);
    EXPECT_FALSE(CacheTaking);
    EXPECT_EQ(Drive->OpenHandles(), 0) << "the layer was re-initialised, its handles closed";
  }
  bool Traced(const QString& line) {
    std::lock_guard lock(DebugLock);
    return Debug.contains(line);
  }

  mmcsim::SimDrive* Drive = nullptr;
  std::unique_ptr<TCueBurner> Burner;
  WriteDoneRecorder Done;
  std::mutex DebugLock;
  QStringList Debug;
};

TEST_F(BurnTest, VideoCdsToBlankDiscs) {
  for (bool svcd : {false, true}) {
    for (Medium medium : {Medium::BlankCdR, Medium::BlankCdRw}) {
      SCOPED_TRACE(svcd ? "SVCD" : "VCD");
      SCOPED_TRACE(medium == Medium::BlankCdR ? "CD-R" : "CD-RW");
      const VideoCdImage& image = MadeVideoCd(svcd);
      Prepare(medium);
      EXPECT_EQ(Burn(image.Cue), QString());
      ExpectDiscHoldsImage(image.Data);
      EXPECT_EQ(Drive->DiscStatus(), 2);
      EXPECT_EQ(Burner->BytesWritten, Burner->TotalBytes);
      EXPECT_EQ(Burner->TotalBytes, (image.Data.size() / 2352 + 150) * 2352);
      const auto cue = Drive->CueSheet();
      ASSERT_EQ(cue.size(), std::size_t(CueIndex) * 8);
      EXPECT_EQ(std::memcmp(cue.data(), &CueSheet[0][0], cue.size()), 0);
      // 27 image sectors per WRITE(10), sent as 2336 bytes each, at consecutive addresses.
      const auto writes = Drive->Commands(0x2A);
      ASSERT_GE(writes.size(), 3u);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(writes[i].DataLength, 63072u);
        const std::int32_t lba = std::int32_t(writes[i].Cdb[2] << 24 | writes[i].Cdb[3] << 16 | writes[i].Cdb[4] << 8 | writes[i].Cdb[5]);
        EXPECT_EQ(lba, -150 + 27 * i);
        EXPECT_EQ((writes[i].Cdb[7] << 8 | writes[i].Cdb[8]), 27);
      }
      ExpectEndSequence();
      EXPECT_TRUE(Traced(QStringLiteral(">>> STARTING WRITE PROCESS ON %1 AT 8467X ")
                             .arg(medium == Medium::BlankCdR ? QStringLiteral("CD-R") : QStringLiteral("CD-RW"))));
      EXPECT_TRUE(Traced(QStringLiteral(">>> BURN PROCESS STARTED")));
    }
  }
}

TEST_F(BurnTest, ABusyWriterIsWaitedForAndNothingIsLost) {
  const VideoCdImage& image = MadeVideoCd(false);
  Prepare(Medium::BlankCdR);
  Drive->Fault.BusyWrites = 3;
  Drive->Fault.BusyAfterWrites = 5;
  EXPECT_EQ(Burn(image.Cue), QString());
  ExpectDiscHoldsImage(image.Data);
  EXPECT_EQ(Drive->WriteAttempts(), Drive->AcceptedWrites() + 3);
}

TEST_F(BurnTest, AMediumErrorEndsTheBurnAfterTheEndSequence) {
  const VideoCdImage& image = MadeVideoCd(false);
  Prepare(Medium::BlankCdR);
  Drive->Fault.MediumErrorAtLba = 300;
  EXPECT_EQ(Burn(image.Cue), QStringLiteral("WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]"));
  ExpectEndSequence();
  EXPECT_EQ(Drive->WriteAttempts(), Drive->AcceptedWrites() + 1) << "a medium error is not retried";
  EXPECT_NE(Drive->DiscStatus(), 2);
}

TEST_F(BurnTest, AnAbortBetweenBlocks) {
  const VideoCdImage& image = MadeVideoCd(true);
  Prepare(Medium::BlankCdRw);
  TCueBurner* burner = Burner.get();
  mmcsim::SimDrive* drive = Drive;
  Drive->OnCommand = [burner, drive](const mmcsim::CommandRecord& r) {
    if (r.Opcode() == 0x2A && drive->AcceptedWrites() == 3) burner->Abort();
  };
  EXPECT_EQ(Burn(image.Cue), QStringLiteral("OPERATION ABORTED BY USER"));
  Drive->OnCommand = nullptr;
  EXPECT_EQ(Drive->AcceptedWrites(), 3);
  ExpectEndSequence();
}

TEST_F(BurnTest, ARefusedCueSheetStillRunsTheEndSequence) {
  const VideoCdImage& image = MadeVideoCd(false);
  Prepare(Medium::BlankCdR);
  Drive->Fault.RefuseCueSheet = true;
  EXPECT_EQ(Burn(image.Cue), QStringLiteral("SEND CUE SHEET FAILED"));
  EXPECT_TRUE(Traced(QStringLiteral(">>> BURN PROCESS START FAILED")));
  EXPECT_EQ(Drive->AcceptedWrites(), 0);
  ExpectEndSequence();
  EXPECT_EQ(Drive->DiscStatus(), 0);

  // The same burner burns the disc next time.
  Drive->Fault.RefuseCueSheet = false;
  Done.Errors.clear();
  EXPECT_EQ(Burn(image.Cue), QString());
  ExpectDiscHoldsImage(image.Data);
}

TEST_F(BurnTest, DiscsThatAreNotWrittenDiscAtOnce) {
  struct Row { Medium M; bool Erasable; } rows[] = {{Medium::AppendableCdR, false}, {Medium::CdRwWithData, true}, {Medium::CdRom, false}};
  for (const Row& row : rows) {
    Prepare(row.M);
    ASSERT_TRUE(Burner->LoadCueFile(MadeVideoCd(false).Cue));
    EXPECT_FALSE(Burner->BurnCD()) << int(row.M);
    EXPECT_EQ(Done.Count(), 0) << "refused before anything started";
    EXPECT_TRUE(Drive->Commands(0x5D).empty());
    EXPECT_TRUE(Traced(QStringLiteral(">>> DISC IS NOT WRITABLE")));
    EXPECT_EQ(Traced(QStringLiteral(">>> BUT DISC IS ERASABLE, ERASE IT FIRST")), row.Erasable);
  }
  // A blank DVD-R takes no CD cue sheet.
  Prepare(Medium::BlankDvdR);
  EXPECT_EQ(Burn(MadeVideoCd(false).Cue), QStringLiteral("SEND CUE SHEET FAILED"));
  // Nothing loaded: nothing to write.
  Prepare(Medium::BlankCdR);
  Burner->ClearAll();
  EXPECT_FALSE(Burner->BurnCD());
  EXPECT_EQ(Done.Count(), 0);
}

TEST_F(BurnTest, ACacheThatFailsWhilePrimingEndsTheRunOnce) {
  QTemporaryDir dir;
  const VideoCdImage& image = MadeVideoCd(false);
  const QString bin = dir.path() + QStringLiteral("/vcd.bin");
  const QString cue = dir.path() + QStringLiteral("/vcd.cue");
  ASSERT_TRUE(QFile::copy(image.Bin, bin));
  ASSERT_TRUE(QFile::copy(image.Cue, cue));
  Prepare(Medium::BlankCdR);
  ASSERT_TRUE(Burner->LoadCueFile(cue));
  ASSERT_TRUE(QFile::remove(bin));
  EXPECT_FALSE(Burner->BurnCD());
  ASSERT_EQ(Done.Count(), 1);
  EXPECT_EQ(Done.Error(), QStringLiteral("CAN'T OPEN FILE \"%1\" OR FILE IS IN USES BY OTHER SOFTWARE").arg(bin));
  EXPECT_TRUE(Drive->Commands(0x5D).empty()) << "no writer was started";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Done.Count(), 1);
}

TEST_F(BurnTest, ALostDriveIsNotWaitedForAsBusy) {
  const VideoCdImage& image = MadeVideoCd(false);
  Prepare(Medium::BlankCdR);
  mmcsim::SimDrive* drive = Drive;
  Drive->OnCommand = [drive](const mmcsim::CommandRecord& r) {
    if (r.Opcode() == 0x2A && drive->AcceptedWrites() == 2) drive->Fault.Lost = true;
  };
  const std::int64_t before = Scope->Clock->Slept();
  EXPECT_EQ(Burn(image.Cue), QStringLiteral("WRITER ERROR [SELECTION TIMEOUT]"));
  Drive->OnCommand = nullptr;
  EXPECT_LT(Scope->Clock->Slept() - before, 300000) << "no minutes of retries";
}

TEST_F(BurnTest, AnEndSequenceThatFailsIsNoSuccess) {
  const VideoCdImage& image = MadeVideoCd(false);
  Prepare(Medium::BlankCdR);
  Drive->Fault.NeverFinishClosing = true;
  EXPECT_EQ(Burn(image.Cue), QStringLiteral("WRITER ERROR [NOT READY (LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS)]"));
}

TEST_F(BurnTest, ATestWriteLeavesTheDiscBlank) {
  const VideoCdImage& image = MadeVideoCd(false);
  Prepare(Medium::BlankCdR);
  Burner->TestWrite = true;
  EXPECT_EQ(Burn(image.Cue), QString());
  EXPECT_TRUE(Traced(QStringLiteral(">>> TEST/DUMMY WRITE")));
  EXPECT_EQ(Drive->DiscStatus(), 0);
  EXPECT_TRUE(Drive->HostSector(0).empty());
  EXPECT_EQ(Drive->BytesReceived(), (image.Data.size() / 2352 + 150) * 2336);
}

}  // namespace

namespace {

class BurnSizeTest : public BurnTest {};

TEST_F(BurnSizeTest, TheImageIsMeasuredInSectorsAgainstTheFreeBlocks) {
  const VideoCdImage& image = MadeVideoCd(false);
  const int sectors = static_cast<int>(image.Data.size() / 2352);
  for (int capacity : {sectors - 1, sectors}) {
    DriveConfig c;
    c.CdCapacity = capacity;
    Prepare(Medium::BlankCdR, c);
    ASSERT_TRUE(Burner->LoadCueFile(image.Cue));
    EXPECT_EQ(Burner->FreeBlocksOnDisc(), std::uint32_t(capacity));
    EXPECT_EQ(Burner->ImageFitsOnDisc(), capacity >= sectors) << capacity;
  }
  // A disc too small for the image: the writer refuses the cue sheet.
  EXPECT_TRUE(Burner->BurnCD());
  ASSERT_TRUE(Done.WaitFor());
  Burner->WaitForWriteEnd();
  EXPECT_EQ(Done.Error(), QString()) << "exactly full";
  DriveConfig small;
  small.CdCapacity = sectors - 1;
  Prepare(Medium::BlankCdR, small);
  EXPECT_EQ(Burn(image.Cue), QStringLiteral("SEND CUE SHEET FAILED"));
}

TEST_F(BurnSizeTest, TrackAtOnce) {
  const VideoCdImage& image = MadeVideoCd(false);
  Prepare(Medium::BlankCdR);
  Burner->WriteMethod = wmTAO;
  EXPECT_EQ(Burn(image.Cue), QString());
  EXPECT_EQ(Burner->BytesWritten, Burner->TotalBytes);
  EXPECT_TRUE(Drive->Commands(0x5D).empty()) << "no cue sheet";
  const auto writes = Drive->Commands(0x2A);
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes[0].DataLength, 27u * 2332);
  EXPECT_EQ(Drive->DiscStatus(), 1) << "closed as an appendable session";
  EXPECT_FALSE(Drive->Commands(0x5B).empty());
}

}  // namespace
