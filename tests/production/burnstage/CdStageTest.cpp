// The CD side of the burn stage against the MMC simulator: writer and speed lists, the checks
// before a write, and a real image from vcdxbuild over MPEG files made by the encoder layer,
// written Disc-At-Once and compared sector by sector.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstring>

#include "authoring/Kvr_MovieImage.h"
#include "frame/Burnpubfunction.h"
#include "platform/encoder/EncoderLibrary.h"
#include "production/EncoderSetup.h"
#include "tests/drivelib/DrvTestSupport.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/production/EncodeTestClip.h"
#include "tests/production/burnstage/BurnStageHost.h"

using mmcsim::DriveConfig;
using mmcsim::Medium;

namespace {

class CdStage : public BurnStageTest {
 protected:
  void SetUp() override {
    // Resetting the layer before the simulator attaches gives the test a start that does not
    // depend on the test before it.
    ResetDriveLayer();
    Scope = std::make_unique<mmcsim::SimulatorScope>();
  }
  void TearDown() override {
    // The window goes first because its burner works through the drive layer, and the simulator
    // goes last because the layer is still using it until the reset.
    Host.reset();
    ResetDriveLayer();
    Scope.reset();
  }
  // A fresh simulator with one writer, and a host window brought up for the target.
  mmcsim::SimDrive& Prepare(Medium medium, DriveConfig config = {}, TBurnStageConfig kind = TBurnStageConfig::DiscBuilder(),
                            int target = 3) {
    // The same order as in TearDown, so this can be called again and again in one test. The drive
    // returned by an earlier call belongs to the old simulator and must not be used after this
    // point.
    Host.reset();
    ResetDriveLayer();
    Scope.reset();  // its end takes the simulator out of the layer
    // Without the reset above, the assignment would build the new scope first and destroy the old
    // one afterwards, and the old one's end would detach the new simulator.
    Scope = std::make_unique<mmcsim::SimulatorScope>();
    mmcsim::SimDrive& drive = Scope->Sim->AddDrive(std::move(config), medium);
    Host = std::make_unique<BurnStageHost>(kind, target);
    // EXPECT is used because ASSERT needs a function that returns void, and this one returns the
    // drive.
    EXPECT_TRUE(Host->Stage->InitBurnerForDiscType(target));
    Host->CueBurnerDoburn->TestUnitReady(5000);  // the new disc's unit attention
    return drive;
  }
  // A copy of a vcdxbuild image in the working folder, as the image thread leaves it.
  void PlaceImage(bool svcd = false) {
    // Needs a host from Prepare, since the two paths are set on its stage by hand. With them in
    // place a test can call VcdImageDone directly and start at the checks, without building an
    // image first.
    const VideoCdImage& image = MadeVideoCd(svcd);
    Host->Stage->CueFilePath = Work(QStringLiteral("vcd_disc.cue"));
    Host->Stage->BinFilePath = Work(QStringLiteral("vcd_disc.bin"));
    QFile::remove(Host->Stage->CueFilePath);
    QFile::remove(Host->Stage->BinFilePath);
    QByteArray cue = [&] {
      QFile f(image.Cue);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The cue sheet names its bin file, so the copy has to name the copied bin; otherwise it would
    // still point at the name of the shared image.
    cue.replace(QFileInfo(image.Bin).fileName().toUtf8(), QByteArrayLiteral("vcd_disc.bin"));
    Work.Write(QStringLiteral("vcd_disc.cue"), cue);
    Work.Write(QStringLiteral("vcd_disc.bin"), image.Data);
  }
  bool ImageLeft() const {
    // One remaining file is enough for true. A false result therefore proves that both files are
    // gone, while a true one proves only that they were not both deleted.
    return QFileInfo::exists(Host->Stage->CueFilePath) || QFileInfo::exists(Host->Stage->BinFilePath);
  }
  // Compares the disc with the image in raw sectors of 2352 bytes, so an image of 2,352,000 bytes
  // must fill sectors 0 to 999 and have its lead-out at 1000. A failed ASSERT leaves this helper
  // only; the calling test goes on.
  void ExpectDiscHolds(mmcsim::SimDrive& drive, const QByteArray& image) {
    const int sectors = int(image.size() / 2352);
    ASSERT_GT(sectors, 0);
    for (int lba = 0; lba < sectors; ++lba) {
      // The size is checked before the bytes, because memcmp would otherwise read past a short
      // sector.
      const auto raw = drive.RawSector(lba);
      ASSERT_EQ(raw.size(), 2352u) << lba;
      ASSERT_EQ(std::memcmp(raw.data(), image.constData() + qsizetype(lba) * 2352, 2352), 0) << "sector " << lba;
    }
    EXPECT_EQ(drive.LeadOutLba(), sectors);
  }

  std::unique_ptr<mmcsim::SimulatorScope> Scope;
  std::unique_ptr<BurnStageHost> Host;
};

TEST_F(CdStage, WriterAndSpeedLists) {
  struct Case {
    const char* what;
    Medium medium;
    std::uint16_t maximum;
    int names;  // -1: the single disabled "no blank disc" item
  };
  // The maximum is in KB/s, with 176 for single speed: 7040 / 176 = 40 and 9152 / 176 = 52. The
  // 40x drive gets six speed names and the 52x drive eight. A drive that reaches only 176 is
  // listed just like a drive without a blank disc, even though a blank CD-R is in it.
  const Case cases[] = {{"x = 40", Medium::BlankCdR, 7040, 6},
                        {"x = 52", Medium::BlankCdRw, 9152, 8},
                        {"176 KB/s", Medium::BlankCdR, 176, -1},
                        {"no disc", Medium::None, 9152, -1},
                        {"written disc", Medium::CdRwWithData, 9152, -1}};
  for (TBurnStageConfig kind : {TBurnStageConfig::DiscBuilder(), TBurnStageConfig::BurningWindow()})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      DriveConfig config;
      config.MaxWriteSpeed = c.maximum;
      config.WriteSpeeds = {c.maximum};
      Prepare(c.medium, config, kind, 2);
      EXPECT_EQ(Host->Items(Host->suiComboBox_Drive), Host->CueBurnerDoburn->Devices);
      EXPECT_EQ(Host->suiComboBox_Drive->currentIndex(), 0);
      QStringList expected;
      // With names at -1 the loop does not run and the list is text 31 alone. With 6 it is six
      // names followed by text 30, seven items in all.
      for (int i = 0; i < c.names; ++i) expected << QString::fromLatin1(CdSpeedNames[i]);
      expected << Text(c.names < 0 ? 31 : 30);
      EXPECT_EQ(Host->Items(Host->suiComboBox_WriteSpeed), expected);
      // The last item is selected in both situations: index 6 of seven items for the 40x drive,
      // index 0 when there is just the "no blank disc" item.
      EXPECT_EQ(Host->suiComboBox_WriteSpeed->currentIndex(), expected.size() - 1);
      EXPECT_EQ(Host->suiComboBox_WriteSpeed->isEnabled(), c.names >= 0);
      // Only the disc builder sets the drive's maximum at once.
      EXPECT_EQ(Host->CueBurnerDoburn->WriteSpeed(),
                kind.SetMaxSpeedOnList && c.names >= 0 ? c.maximum : 0);
      // The handler has to be attached in the cases without a usable disc as well, not just when
      // speeds could be listed.
      ASSERT_TRUE(Host->CueBurnerDoburn->OnWriteDone);
    }
}

TEST_F(CdStage, ChoosingAnotherDriveRebuildsItsSpeeds) {
  // Prepare adds a single writer, so this test adds its two drives straight to the simulator that
  // SetUp attached. 1408 / 176 = 8 and 9152 / 176 = 52, which makes the two speed lists differ in
  // length.
  DriveConfig slow;
  slow.MaxWriteSpeed = 1408;
  slow.WriteSpeeds = {1408};
  DriveConfig fast;
  fast.Name = QStringLiteral("sr1");
  // The second drive needs a name and an address of its own to be told apart from the first.
  fast.Address = {1, 0, 1, 0};
  fast.MaxWriteSpeed = 9152;
  fast.WriteSpeeds = {9152};
  Scope->Sim->AddDrive(slow, Medium::BlankCdR);
  Scope->Sim->AddDrive(fast, Medium::BlankCdR);
  Host = std::make_unique<BurnStageHost>(TBurnStageConfig::DiscBuilder(), 3);
  ASSERT_TRUE(Host->Stage->InitBurnerForDiscType(3));
  ASSERT_EQ(Host->suiComboBox_Drive->count(), 2);
  EXPECT_EQ(Host->suiComboBox_WriteSpeed->count(), 5) << "four names up to 8x and the maximum";
  // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the speed list
  // still describes the first drive after this line.
  Host->suiComboBox_Drive->setCurrentIndex(1);
  EXPECT_EQ(Host->suiComboBox_WriteSpeed->count(), 5) << "a selection by the program changes nothing";
  // Emitting the signal by hand plays the user's choice. The list grows from five items to nine,
  // eight names and the maximum, and the burner takes over the new drive's speed.
  emit Host->suiComboBox_Drive->activated(1);
  EXPECT_EQ(Host->suiComboBox_WriteSpeed->count(), 9);
  EXPECT_EQ(Host->CueBurnerDoburn->WriteSpeed(), 9152);
}

// Without an optical drive the internal layer does not come up (text 38). The disc builder then
// makes the image alone and says so at the run's end, with no box now; the burning window, which
// has nothing to do without a writer, refuses with the box.
TEST_F(CdStage, NoWriterOrUnknownTarget) {
  struct Case {
    const char* what;
    TBurnStageConfig kind;
    bool prepared;
    std::vector<QString> boxes;
  };
  // Text 40 comes from the second call below, the one with target 4, so the disc builder's first
  // call shows no box. The burning window shows text 38 in the first call and text 40 in the
  // second.
  for (const Case& c : {Case{"disc builder", TBurnStageConfig::DiscBuilder(), true, {Text(40)}},
                        Case{"burning window", TBurnStageConfig::BurningWindow(), false, {Text(38), Text(40)}}}) {
    SCOPED_TRACE(c.what);
    Host = std::make_unique<BurnStageHost>(c.kind, 3);
    ScopedMessageBoxAnswerer boxes;
    // No drive was added to the simulator, so the result depends on the configuration alone: the
    // disc builder counts as prepared and switches to image-only, the burning window refuses and
    // records that it has said so.
    EXPECT_EQ(Host->Stage->InitBurnerForDiscType(3), c.prepared);
    EXPECT_EQ(Host->Stage->ImageOnly(), c.prepared);
    EXPECT_EQ(Host->Stage->RefusalShown, !c.prepared);
    EXPECT_EQ(Host->suiComboBox_Drive->count(), 0);
    // Target 4 is refused in both configurations, and the refusal also ends the image-only state
    // that the disc builder had just entered.
    EXPECT_FALSE(Host->Stage->InitBurnerForDiscType(4));
    EXPECT_FALSE(Host->Stage->ImageOnly());
    std::vector<QString> texts;
    for (const TMessageBoxRecord& box : boxes.Boxes) texts.push_back(box.Text);
    EXPECT_EQ(texts, c.boxes);
    EXPECT_EQ(boxes.Boxes.back().Type, TMsgDlgType::mtError);
  }
}

TEST_F(CdStage, ChecksBeforeTheWrite) {
  struct Case {
    const char* what;
    Medium medium;
    std::int32_t capacity;
    std::deque<int> answers;
    QStringList boxes;       // texts of the boxes shown
    QStringList lastLines;   // the log's last lines
  };
  // In the "written disc" case the answer Yes makes the stage look at the drive again; the disc is
  // unchanged, so the same question comes a second time and Cancel ends the run. The DVD case ends
  // without a question. In the last case the disc has room for 120 sectors, which is less than the
  // image needs.
  const Case cases[] = {
      {"no disc", Medium::None, 359849, {mrCancel}, {Text(44)}, {Text(28)}},
      {"written disc", Medium::AppendableCdR, 359849, {mrYes, mrCancel}, {Text(44), Text(44)}, {Text(29)}},
      {"a DVD in the writer", Medium::BlankDvdR, 359849, {}, {}, {Text(45), Text(46)}},
      {"image too big", Medium::BlankCdR, 120, {mrNo}, {Text(49) + "\n" + Text(50)}, {Text(48)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriveConfig config;
    config.CdCapacity = c.capacity;
    config.DvdWriter = c.medium == Medium::BlankDvdR;
    mmcsim::SimDrive& drive = Prepare(c.medium, config);
    // Has to follow Prepare, which replaces the host and with it the paths set for the case
    // before.
    PlaceImage();
    ScopedMessageBoxAnswerer boxes(c.answers);
    // These refusals are decided inside the call, before a write starts, so the results can be
    // checked straight away without waiting.
    Host->Stage->VcdImageDone(nullptr);
    EXPECT_EQ(Host->Ends, std::vector<bool>{false});
    QStringList texts;
    for (const TMessageBoxRecord& box : boxes.Boxes) texts << box.Text;
    EXPECT_EQ(texts, c.boxes);
    const QStringList lines = Host->MemoLines();
    // Only the tail of the log is compared. With two expected lines and a log of six, mid(4) takes
    // the last two.
    EXPECT_EQ(lines.mid(lines.size() - c.lastLines.size()), c.lastLines);
    EXPECT_FALSE(Host->Stage->CdBurnRunning);
    EXPECT_FALSE(drive.TrayOpen()) << "asked, ejected and loaded again";
    EXPECT_TRUE(ImageLeft()) << "a run that stops early keeps its image";
    EXPECT_EQ(drive.AcceptedWrites(), 0);
  }

  // A missing bin file.
  Prepare(Medium::BlankCdR);
  PlaceImage();
  // The stage still holds the path of the deleted file, and the box is expected to name that path
  // after text 47.
  QFile::remove(Host->Stage->BinFilePath);
  ScopedMessageBoxAnswerer boxes;
  Host->Stage->VcdImageDone(nullptr);
  EXPECT_EQ(Host->Ends, std::vector<bool>{false});
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, Text(47) + Host->Stage->BinFilePath);
}

TEST_F(CdStage, AWriterHeldByAnotherProgramSaysSo) {
  mmcsim::SimDrive& drive = Prepare(Medium::BlankCdR);
  PlaceImage();
  // The hold starts after Prepare, so the lists are already filled and the refusal meets the write
  // alone. It is released again as soon as the call returns.
  ++drive.FExclusiveHeld;  // another burning program has the writer open exclusively
  ScopedMessageBoxAnswerer boxes;
  Host->Stage->VcdImageDone(nullptr);
  --drive.FExclusiveHeld;
  EXPECT_EQ(Host->Ends, std::vector<bool>{false});
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  // The box puts text 52 on its first line and the reason after it; the log's last line ends with
  // the same reason.
  EXPECT_TRUE(boxes.Boxes[0].Text.startsWith(Text(52) + "\n")) << boxes.Boxes[0].Text.toStdString();
  EXPECT_TRUE(boxes.Boxes[0].Text.endsWith(QStringLiteral("IS IN USE BY ANOTHER PROGRAM"))) << boxes.Boxes[0].Text.toStdString();
  EXPECT_TRUE(Host->MemoLines().last().endsWith(QStringLiteral("IS IN USE BY ANOTHER PROGRAM")));
  EXPECT_EQ(drive.AcceptedWrites(), 0);
}

TEST_F(CdStage, PreBurnCheckAsksWhenTheDriveIsNotReady) {
  Prepare(Medium::None);
  // The check asks one question when the drive is not ready and leaves the decision to the user:
  // Yes lets the burn go on, Cancel does not.
  for (int answer : {mrYes, mrCancel}) {
    ScopedMessageBoxAnswerer boxes({answer});
    EXPECT_EQ(Host->Stage->PreBurnCheck(), answer == mrYes);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, Text(54));
  }
  // With a blank disc in the drive the check passes without a question, so no answer is prepared
  // here.
  Prepare(Medium::BlankCdR);
  EXPECT_TRUE(Host->Stage->PreBurnCheck());
}

TEST_F(CdStage, AWriteThatFailsEndsTheRunAsAFailureAndStillDropsTheImage) {
  mmcsim::SimDrive& drive = Prepare(Medium::BlankCdRw, {}, TBurnStageConfig::BurningWindow(), 2);
  PlaceImage(true);
  // The write starts normally and breaks off at sector 40, so the failure comes from the running
  // write and not from the checks before it.
  drive.Fault.MediumErrorAtLba = 40;
  Host->Stage->VcdImageDone(nullptr);
  // VcdImageDone has only started the write when it returns. The end comes later through the event
  // loop, which WaitUntil keeps running.
  ASSERT_TRUE(Host->Stage->CdBurnRunning);
  ASSERT_TRUE(WaitUntil([&] { return !Host->Ends.empty(); }));
  EXPECT_EQ(Host->Ends, std::vector<bool>{false});
  // Unlike a run that is stopped by the checks, a run whose write has begun deletes its image even
  // when it fails.
  EXPECT_FALSE(ImageLeft());
  EXPECT_TRUE(drive.TrayOpen());
  // The lock on the tray must be released after the error as well, or the disc could not be taken
  // out.
  EXPECT_FALSE(drive.RemovalPrevented());
  EXPECT_TRUE(Host->MemoHas(Text(147)));
  EXPECT_TRUE(Host->MemoHas(Text(45)));
  EXPECT_TRUE(Host->MemoHas(QStringLiteral("WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]")));
  EXPECT_FALSE(Host->MemoHas(Text(135)));
  EXPECT_EQ(Host->suiProgressBar->Position(), 100);
}

TEST_F(CdStage, BuildsTheImageFromEncodedClipsWritesItAndDeletesIt) {
  struct Case {
    int target, clips;
    Medium medium;
    QString detected;
    int speedItem;  // 3: CD-8 X; -1: the last item (the drive's maximum)
    int kbps, cdText;  // the speed the drive lists for the choice (its 8X is 1411, not 8 x 176)
  };
  // The two runs cover both image kinds: target 3 is a VCD from two clips at a chosen speed,
  // target 2 an SVCD from one clip at the maximum. The cdText column follows the medium, 146 for
  // the CD-R and 147 for the CD-RW.
  const Case cases[] = {{3, 2, Medium::BlankCdR, "VCD 2.0 detected", 3, 1411, 146},
                        {2, 1, Medium::BlankCdRw, "SVCD detected", -1, 9152, 147}};
  ClipSpec spec;
  spec.seconds = 1;
  const QString source = Work(QStringLiteral("source.avi"));
  std::string why;
  ASSERT_TRUE(MakeClip(source.toStdString(), spec, &why)) << why;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detected.toStdString());
    // The clips encoded and named as the disc builder names them.
    QStringList files;
    for (int k = 0; k < c.clips; ++k) {
      const QString name = QStringLiteral("My Movie Disc_%1.mpg").arg(k + 1);
      ASSERT_FALSE(EncodeTestClip(source, Work.Path(), name, c.target, true).isEmpty());
      files << Work(name);
    }
    int total = 0;
    // Each size is made a whole number before it is added, so fractions are dropped per file and
    // not once from the sum. RunTotal is compared with this figure below.
    for (int k = 1; k <= c.clips; ++k) total += int(GetFileSizeMB(Work(QStringLiteral("My Movie Disc_%1.mpg").arg(k))));

    DriveConfig config;
    config.MaxWriteSpeed = 9152;
    config.WriteSpeeds = {706, 1411, 2822, 5645, 8467, 9152};
    mmcsim::SimDrive& drive = Prepare(c.medium, config, TBurnStageConfig::DiscBuilder(), c.target);
    Host->Stage->MpegFiles = files;
    // The label has 12 characters, the most the edit field takes. The image files and the volume
    // id use its first ten in lower case, "my movie d", while the CD title keeps the full text.
    Host->suiEdit_VolumeName->SetText(QStringLiteral("My Movie Dis"));
    Host->suiComboBox_WriteSpeed->setCurrentIndex(c.speedItem < 0 ? Host->suiComboBox_WriteSpeed->count() - 1
                                                                  : c.speedItem);
    QByteArray image;
    QString info;
    // The image is read and examined at this moment because the run deletes both files after the
    // write. The lambda fills locals of this iteration by reference, so the run has to end before
    // the iteration does.
    Host->OnImageBuilt = [&] {
      QFile bin(Host->Stage->BinFilePath);
      if (bin.open(QIODevice::ReadOnly)) image = bin.readAll();
      RunProgram(QStringLiteral("vcd-info"), {QStringLiteral("--no-banner"), QStringLiteral("--cue-file"),
                                              Host->Stage->CueFilePath},
                 Work.Path(), &info);
    };
    // An older image of the same name goes first.
    Work.Write(QStringLiteral("my movie d.bin"), "old");
    ScopedMessageBoxAnswerer boxes;
    Host->StartRun();
    // Returns while the image is still being built; the totals and paths checked next are already
    // set by then.
    Host->Stage->BuildVcdXml();
    EXPECT_EQ(Host->Stage->RunTotal, total);
    EXPECT_EQ(Host->Stage->CueFilePath, Work(QStringLiteral("my movie d.cue")));
    EXPECT_EQ(Host->Stage->BinFilePath, Work(QStringLiteral("my movie d.bin")));
    // The old file holds the three bytes "old", so a size of 3 would mean that it is still there.
    // A missing file or one of another size passes.
    EXPECT_FALSE(QFileInfo::exists(Host->Stage->BinFilePath) && QFileInfo(Host->Stage->BinFilePath).size() == 3);
    EXPECT_NE(Host->Stage->ImageProgressPercent(), -1) << "the image library is loaded while the image is built";
    // Building the image and writing it both happen within this wait, hence the limit of two
    // minutes.
    ASSERT_TRUE(WaitUntil([&] { return !Host->Ends.empty(); }, 120000));
    EXPECT_EQ(Host->Ends, std::vector<bool>{true});
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_TRUE(info.contains(c.detected)) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("volume id: `my movie d'"))) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("ENTRY[")), c.clips) << "one entry per MPEG file";
    // The library, the function pointer taken from it and the thread must be cleared together at
    // the end of the run; a pointer into an unloaded library could not be called.
    EXPECT_EQ(Host->Stage->ImageLibrary, nullptr);
    EXPECT_EQ(Host->Stage->GetSWPProc, nullptr);
    EXPECT_EQ(Host->Stage->ImagerThread, nullptr);
    // The comparison uses the bytes captured in OnImageBuilt, since the files themselves no longer
    // exist.
    ExpectDiscHolds(drive, image);
    EXPECT_EQ(drive.DiscStatus(), 2);
    EXPECT_EQ(Host->CueBurnerDoburn->WriteSpeed(), c.kbps);
    EXPECT_EQ(Host->CueBurnerDoburn->CDTitle, QStringLiteral("My Movie Dis"));
    EXPECT_TRUE(drive.TrayOpen());
    EXPECT_FALSE(ImageLeft());
    EXPECT_EQ(Host->suiProgressBar->Position(), 100);
    // The whole log is compared, so an additional or repeated line fails the test as much as a
    // missing one.
    EXPECT_EQ(Host->MemoLines(),
              (QStringList{Text(42), Text(28), Text(29), Text(c.cdText), Text(48), Text(51), Text(53)}));
  }
}

}  // namespace
