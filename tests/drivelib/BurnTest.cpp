// Writing cue/bin images Disc-At-Once to the simulated writer, and how a burn ends when
// something goes wrong.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <cerrno>
#include <chrono>
#include <optional>
#include <set>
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
      EXPECT_GT(Drive->LongWriteAnswers(), 0) << "the writer waited for room in the drive's buffer";
      ExpectEndSequence();
      EXPECT_TRUE(Traced(QStringLiteral(">>> STARTING WRITE PROCESS ON %1 AT 48X ")
                             .arg(medium == Medium::BlankCdR ? QStringLiteral("CD-R") : QStringLiteral("CD-RW"))));
      EXPECT_TRUE(Traced(QStringLiteral(">>> BURN PROCESS STARTED")));
    }
  }
}

// The times of a cue file that vcdxbuild wrote: per track its index 0 and 1 (sectors of the
// image) and its DCP flag.
struct CueTrack {
  int Index0 = -1, Index1 = -1;
  bool Dcp = false;
};
std::vector<CueTrack> CueTracksOf(const QString& cue) {
  QFile f(cue);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  std::vector<CueTrack> tracks;
  static const QRegularExpression index(QStringLiteral("^\\s*INDEX\\s+(\\d+)\\s+(\\d\\d):(\\d\\d):(\\d\\d)"));
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(QStringLiteral("TRACK"))) tracks.emplace_back();
    if (tracks.empty()) continue;
    if (line.startsWith(QStringLiteral("FLAGS")) && line.contains(QStringLiteral("DCP"))) tracks.back().Dcp = true;
    const auto m = index.match(line);
    if (!m.hasMatch()) continue;
    const int sector = m.captured(2).toInt() * 4500 + m.captured(3).toInt() * 75 + m.captured(4).toInt();
    (m.captured(1).toInt() == 0 ? tracks.back().Index0 : tracks.back().Index1) = sector;
  }
  return tracks;
}

// One MMC cue-sheet entry: CTL/ADR, TNO, index, data form, SCMS, then the absolute time of a
// position counted from 00:00:00 (150 sectors before the image's first sector), all binary.
std::array<std::uint8_t, 8> SheetEntry(std::uint8_t ctl, std::uint8_t tno, std::uint8_t index, std::uint8_t form, int position) {
  return {ctl, tno, index, form, 0, std::uint8_t(position / 4500), std::uint8_t(position / 75 % 60), std::uint8_t(position % 75)};
}

// A VideoCD of ten clips made by vcdxbuild (eleven tracks with the ISO track): the cue sheet the
// writer takes, entry by entry, against the MMC layout of the cue file's own times, and every
// sector of the disc against the image.
TEST_F(BurnTest, ATenClipVideoCdWholeCueSheetAndEverySector) {
  const VideoCdImage& image = MadeVideoCd(false, 10);
  ASSERT_FALSE(image.Data.isEmpty());
  const int sectors = int(image.Data.size() / 2352);
  const auto tracks = CueTracksOf(image.Cue);
  ASSERT_EQ(tracks.size(), 11u);
  std::vector<std::array<std::uint8_t, 8>> expected;
  // Mode 2 (CD-ROM XA): data form 20h for the tracks, 24h (made by the drive) for lead-in and out.
  const auto ctl = [&](std::size_t t) { return std::uint8_t(0x41 | (tracks[t].Dcp ? 0x20 : 0)); };
  expected.push_back(SheetEntry(ctl(0), 0x00, 0x00, 0x24, 0));
  expected.push_back(SheetEntry(ctl(0), 0x01, 0x00, 0x20, 0));
  expected.push_back(SheetEntry(ctl(0), 0x01, 0x01, 0x20, 150));
  for (std::size_t t = 1; t < tracks.size(); ++t) {
    ASSERT_GE(tracks[t].Index0, 0);
    expected.push_back(SheetEntry(ctl(t), std::uint8_t(t + 1), 0x00, 0x20, tracks[t].Index0 + 150));
    expected.push_back(SheetEntry(ctl(t), std::uint8_t(t + 1), 0x01, 0x20, tracks[t].Index1 + 150));
  }
  expected.push_back(SheetEntry(ctl(10), 0xAA, 0x01, 0x24, sectors + 150));

  Prepare(Medium::BlankCdR);
  EXPECT_EQ(Burn(image.Cue), QString());
  const auto sheet = Drive->CueSheet();
  ASSERT_EQ(sheet.size(), expected.size() * 8);
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(std::memcmp(sheet.data() + 8 * i, expected[i].data(), 8), 0) << "entry " << i;
  std::vector<std::uint8_t> tnos;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (sheet[8 * i + 2] == 1 && sheet[8 * i + 1] != 0xAA) tnos.push_back(sheet[8 * i + 1]);
  EXPECT_EQ(tnos, (std::vector<std::uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B}));
  ExpectDiscHoldsImage(image.Data);
  EXPECT_EQ(Drive->DiscStatus(), 2);
  EXPECT_GT(Drive->LongWriteAnswers(), 0) << "the drive's buffer filled now and then and the writer waited";
  ExpectEndSequence();
}

// The session format of the write parameters: CD-ROM XA (20h) only for mode 2 tracks; CD-DA or
// CD-ROM (00h) for audio and mode 1, whose lead-in a strict writer would refuse under 20h.
TEST_F(BurnTest, TheSessionFormatFollowsTheTracks) {
  QTemporaryDir dir;
  WriteModeTwoImage(dir.path(), QStringLiteral("disc.bin"), 400);
  struct Row { const char* Keyword; std::uint8_t Session, LeadIn; } rows[] = {
      {"MODE2/2352", 0x20, 0x24}, {"MODE1/2352", 0x00, 0x14}, {"AUDIO", 0x00, 0x01}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Keyword);
    const QString cue = WriteText(dir.path() + QStringLiteral("/disc.cue"),
                                  QStringLiteral("FILE disc.bin BINARY\nTRACK 01 %1\nINDEX 01 00:00:00\n").arg(QLatin1String(row.Keyword)));
    Prepare(Medium::BlankCdR);
    EXPECT_EQ(Burn(cue), QString()) << Drive->CueRefusal().toStdString();
    const auto selects = Drive->Commands(0x55);
    const auto log = Drive->Log();
    // The page in force when the cue sheet came: the last MODE SELECT of page 05h before it.
    std::optional<std::uint8_t> session;
    for (const auto& r : log) {
      if (r.Opcode() == 0x5D) break;
      if (r.Opcode() == 0x55 && r.Status == 0 && r.DataOut.size() > 16 && (r.DataOut[8] & 0x3F) == 0x05) session = r.DataOut[16];
    }
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(*session, row.Session);
    ASSERT_GE(Drive->CueSheet().size(), 8u);
    EXPECT_EQ(Drive->CueSheet()[3], row.LeadIn);
    EXPECT_EQ(Drive->DiscStatus(), 2);
  }
}

// When the drive will not take the write parameters the burn ends before any cue sheet, with
// the device and the reason; a user allowed to open the writer only for reading is told the
// group that owns it. The end sequence runs either way.
TEST_F(BurnTest, RefusedWriteParametersEndTheBurnWithTheirReason) {
  const VideoCdImage& image = MadeVideoCd(false);
  struct Row { const char* Name; bool ReadOnly, Refuse; QString Error; } rows[] = {
      {"read-only", true, false, QStringLiteral("/dev/sr0: NO PERMISSION TO WRITE, THE USER MUST BE IN GROUP \"cdrom\"")},
      {"refused by the drive", false, true,
       QStringLiteral("/dev/sr0 REFUSED THE WRITE PARAMETERS: ILLEGAL REQUEST (INVALID FIELD IN PARAMETER LIST)")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    DriveConfig c;
    c.UserMayWrite = !row.ReadOnly;
    Prepare(Medium::BlankCdR, c);
    Drive->Fault.RefuseWriteParameters = row.Refuse;
    EXPECT_EQ(Burn(image.Cue), row.Error);
    EXPECT_TRUE(Drive->Commands(0x5D).empty()) << "no cue sheet";
    EXPECT_TRUE(Drive->Commands(0x2A).empty());
    EXPECT_TRUE(Traced(QStringLiteral(">>> BURN PROCESS START FAILED")));
    ExpectEndSequence();
    EXPECT_EQ(Drive->DiscStatus(), 0);
  }
}

// The burn opens the writer once, exclusively, and keeps that handle until its end sequence is
// done: another burning program cannot get in between, and a writer that one holds is left alone.
TEST_F(BurnTest, TheWriterIsHeldExclusivelyForTheWholeBurn) {
  const VideoCdImage& image = MadeVideoCd(false);
  Prepare(Medium::BlankCdR);
  std::set<int> opensSeen;
  int otherProgram = 0;
  mmcsim::SimDrive* drive = Drive;
  mmcsim::MmcSimulator* sim = Scope->Sim.get();
  Drive->OnCommand = [&, drive, sim](const mmcsim::CommandRecord& r) {
    if (r.Opcode() == 0x12) return;  // the re-initialised layer's probe after the burn
    opensSeen.insert(drive->Opens());
    if (r.Opcode() == 0x2A && otherProgram == 0) {
      const int h = sim->Open(QStringLiteral("/dev/sr0"), true, true, &otherProgram);
      if (h >= 0) sim->Close(h);
    }
  };
  EXPECT_EQ(Burn(image.Cue), QString());
  Drive->OnCommand = nullptr;
  EXPECT_EQ(opensSeen.size(), 1u) << "every command of the burn went through one handle";
  EXPECT_EQ(otherProgram, EBUSY);
  EXPECT_EQ(Drive->ExclusiveOpens(), 1);
  ExpectEndSequence();

  // Another program holds the writer: nothing is sent, and the burn says why.
  Prepare(Medium::BlankCdR);
  int error = 0;
  const int held = Scope->Sim->Open(QStringLiteral("/dev/sr0"), true, true, &error);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(Burner->LoadCueFile(image.Cue));
  Drive->ClearLog();
  EXPECT_FALSE(Burner->BurnCD());
  ASSERT_EQ(Done.Count(), 1);
  EXPECT_EQ(Done.Error(), QStringLiteral("/dev/sr0 IS IN USE BY ANOTHER PROGRAM"));
  EXPECT_TRUE(Drive->Log().empty());
  Scope->Sim->Close(held);
}

TEST_F(BurnTest, ABusyWriterIsWaitedForAndNothingIsLost) {
  const VideoCdImage& image = MadeVideoCd(false);
  Prepare(Medium::BlankCdR);
  Drive->Fault.BusyWrites = 3;
  Drive->Fault.BusyAfterWrites = 5;
  EXPECT_EQ(Burn(image.Cue), QString());
  ExpectDiscHoldsImage(image.Data);
  EXPECT_EQ(Drive->BusyAnswers(), 3);
  EXPECT_EQ(Drive->WriteAttempts(), Drive->AcceptedWrites() + 3 + Drive->LongWriteAnswers());
}

TEST_F(BurnTest, AMediumErrorEndsTheBurnAfterTheEndSequence) {
  const VideoCdImage& image = MadeVideoCd(false);
  Prepare(Medium::BlankCdR);
  Drive->Fault.MediumErrorAtLba = 300;
  EXPECT_EQ(Burn(image.Cue), QStringLiteral("WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]"));
  ExpectEndSequence();
  EXPECT_EQ(Drive->WriteAttempts(), Drive->AcceptedWrites() + 1 + Drive->LongWriteAnswers())
      << "a medium error is not retried";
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
  const QString bin = dir.path() + QLatin1Char('/') + QFileInfo(image.Bin).fileName();
  const QString cue = dir.path() + QLatin1Char('/') + QFileInfo(image.Cue).fileName();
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
