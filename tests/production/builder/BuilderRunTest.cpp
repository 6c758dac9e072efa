// Whole runs of the disc builder with the real encoder, spumux and dvdauthor on clips of a second
// or two: the VIDEO_TS folder is read back by lsdvd; stand-in tools for the failures.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSize>

#include "authoring/Kvr_LoadFileThread.h"
#include "drivelib/DrvCueBurner.h"
#include "tests/drivelib/DrvTestSupport.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/fixtures/clips/Programs.h"
#include "tests/fixtures/production/MenuFiles.h"
#include "tests/platform/dvdauthor/FakeTool.h"
#include "tests/production/builder/BuilderFixture.h"

namespace {

class RunTest : public BuilderTest {
 protected:
  // A real source clip of the given length in the project.
  TKvr_MovieImage* AddSource(const QString& name, double seconds) {
    TKvr_MovieImage* clip = AddClip(seconds, name);
    MakeSourceClip(*clip, Work(name), seconds);
    return clip;
  }

  // Start, answering the no-writer warning, and wait for the run's end.
  void Run() {
    ScopedMessageBoxAnswerer boxes;
    Window->suiImageButton_Start->click();
    ASSERT_TRUE(RunGoing());
    ASSERT_TRUE(WaitUntil([&] { return !RunGoing(); }, 180000));
    Boxes = boxes.Boxes;
  }

  QString Lsdvd(const QString& folder) const {
    const ProcessResult r = RunProgram("lsdvd", {"-x", folder});
    return r.exitCode == 0 ? QString::fromUtf8(r.out) : QString();
  }

  // A real source clip as the clip loading thread reads it, in the project.
  TKvr_MovieImage* AddLoaded(const QString& name, const ClipSpec& spec) {
    std::string why;
    EXPECT_TRUE(MakeClip(Work(name).toStdString(), spec, &why)) << why;
    QDir().mkpath(SnapshotFolder());
    TMessageReceiver owner;
    bool answered = false;
    for (UINT message : {WM_CLIP_LOAD_FAILED, WM_CLIP_NO_PICTURE, WM_CLIP_LOADED})
      owner.SetMessageHandler(message, [&answered](TMessage&) { answered = true; });
    const int slot = static_cast<int>(MyMovieImage.size());
    auto loader = std::make_unique<TKvr_LoadFile>(false, owner.Handle(), 0, slot, Work(name));
    EXPECT_TRUE(WaitUntil([&] { return answered; }, 60000));
    TKvr_MovieImage* clip = loader->Clip;
    loader.reset();
    if (clip) MyMovieImage.push_back(clip);
    return clip;
  }

  void WriteMenu(const QString& prefix, int buttons) { WriteMenuFiles(prefix, buttons); }
  void WriteTitleMenu() { WriteMenu(QString(), 2); }

  bool Failed() const { return Log().contains(GetLangText(16)) && !Log().contains(GetLangText(15)); }

  std::vector<TMessageBoxRecord> Boxes;
};

TEST_F(RunTest, DvdWithoutMenuEndsAsAVideoTsFolderThatLsdvdReads) {
  AddSource("one.avi", 1.5);
  AddSource("two.avi", 1);
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    QDir(Work("DVD_DISC")).removeRecursively();
    ASSERT_TRUE(Prepare(dtDvd));
    Window->WithMenus = false;
    Window->Label4->SetChecked(pal);
    Window->Label5->SetChecked(!pal);
    Run();
    const QStringList log = Log();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log.last(), GetLangText(15));
    EXPECT_EQ(log[log.size() - 2], GetLangText(19));
    EXPECT_TRUE(log.contains(GetLangText(33)));
    const QString dvd = Lsdvd(Work("DVD_DISC"));
    EXPECT_TRUE(dvd.contains("Title: 01")) << dvd.toStdString();
    EXPECT_TRUE(dvd.contains("Title: 02")) << dvd.toStdString();
    EXPECT_TRUE(dvd.contains(pal ? "Format: PAL" : "Format: NTSC")) << dvd.toStdString();
    // The working folder keeps the DVD-Video folder only.
    EXPECT_FALSE(QFileInfo::exists(Work("DVD_DISC_1.vob")));
    EXPECT_FALSE(QFileInfo::exists(Work("DVD_DISC_2.vob")));
    EXPECT_FALSE(QFileInfo::exists(Work("Title.vob")));
    EXPECT_EQ(Window->suiEdit_VolumeName->Text(), QStringLiteral("DVD_DISC"));
    EXPECT_EQ(Window->suiProgressBar1->Position(), 0);
    EXPECT_FALSE(Window->Run.Converting());
  }
}

TEST_F(RunTest, DvdWithTitleMenuAndSubtitles) {
  TKvr_MovieImage* first = AddSource("one.avi", 1.5);
  AddSource("two.avi", 1);
  first->SubtitleFile = Work.Write("Movie.SRT", "1\r\n00:00:00,200 --> 00:00:01,200\r\nHello & goodbye\r\n\r\n");
  first->SubtitleLanguage = 1;
  ASSERT_TRUE(Prepare(dtDvdWithMenu));
  Window->Label4->SetChecked(true);
  WriteTitleMenu();
  Run();
  const QStringList log = Log();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last(), GetLangText(15)) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains(GetLangText(93) + "one.avi >>>"));
  EXPECT_TRUE(log.contains(GetLangText(8)));
  // The subtitle copy keeps the extension as written; the control file names it.
  EXPECT_TRUE(QFileInfo::exists(ResFolder() + "Subtitle.SRT"));
  const QString xml = QString::fromUtf8(Data.Read("RES/subtitle.xml"));
  EXPECT_TRUE(xml.contains("subtitle-fps=\"25\" movie-fps=\"25\"\r\n"));
  const QString dvd = Lsdvd(Work("DVD_DISC"));
  EXPECT_TRUE(dvd.contains("Title: 02")) << dvd.toStdString();
  // The title menu lands in the manager's and the title set's menu VOBs.
  EXPECT_GT(QFileInfo(Work("DVD_DISC/VIDEO_TS/VIDEO_TS.VOB")).size(), 0);
  EXPECT_GT(QFileInfo(Work("DVD_DISC/VIDEO_TS/VTS_01_0.VOB")).size(), 0);
  const ProcessResult subs = RunProgram("lsdvd", {"-s", "-t", "1", Work("DVD_DISC")});
  EXPECT_TRUE(QString::fromUtf8(subs.out).contains("Subtitle: 01")) << subs.out.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Work("TitleSub.vob")));
  EXPECT_FALSE(QFileInfo::exists(Work("DVD_DISC_1subtitle.vob")));
}

TEST_F(RunTest, MissingSubtitleFileWarnsAndTheClipGoesOnWithout) {
  TKvr_MovieImage* clip = AddSource("one.avi", 1);
  clip->SubtitleFile = Work("gone.srt");
  ASSERT_TRUE(Prepare(dtDvd));
  Window->WithMenus = false;
  Run();
  bool warned = false;
  for (const TMessageBoxRecord& box : Boxes) warned |= box.Text == GetLangText(92);
  EXPECT_TRUE(warned);
  EXPECT_EQ(Log().last(), GetLangText(15));
}

// Failures of the tools end the run with the tool's account and text 16, never text 15.
TEST_F(RunTest, ToolFailuresEndTheRunAsAFailure) {
  struct Case {
    const char* Name;
    bool Menu;
    QByteArray Spumux, Dvdauthor;
    QString Subtitle;
    QString Line;
  };
  const QString authoringFailed = QStringLiteral("ERROR >> The DVD-Video folder could not be authored.");
  const Case cases[] = {
      {"AuthoringFails", false, "exec spumux \"$@\"", "echo 'ERR: no space left on device' >&2; exit 1", {},
       authoringFailed},
      {"TitleMenuMultiplexFails", true, "echo 'ERR: too many colors' >&2; exit 0", "exit 0", {}, authoringFailed},
      {"SubtitleMultiplexFails", false, "echo 'ERR: cannot open font' >&2; exit 0", "exit 0", "sub.srt",
       QStringLiteral("ERROR >> The subtitles could not be added to one.avi")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage.clear();
    TKvr_MovieImage* clip = AddSource("one.avi", 1);
    if (!c.Subtitle.isEmpty()) clip->SubtitleFile = Work.Write(c.Subtitle, "1\n00:00:00,100 --> 00:00:00,900\nHi\n");
    QDir(Work("DVD_DISC")).removeRecursively();
    ASSERT_TRUE(Prepare(c.Menu ? dtDvdWithMenu : dtDvd));
    Window->WithMenus = c.Menu;
    Window->Label4->SetChecked(true);
    if (c.Menu) WriteTitleMenu();
    FakeTools tools;
    // The stand-in spumux hands on to the real one by its full path.
    tools.Add("spumux", QByteArray(c.Spumux).replace("exec spumux", "exec /usr/bin/spumux"));
    tools.Add("dvdauthor", c.Dvdauthor);
    Run();
    EXPECT_TRUE(Failed()) << Log().join('\n').toStdString();
    EXPECT_TRUE(Log().contains(c.Line)) << Log().join('\n').toStdString();
    EXPECT_FALSE(RunGoing());
  }
}

// The whole road with a writer: the authored folder is burned to a libburn pseudo-drive and the
// written image reads as a DVD-Video disc.
TEST_F(RunTest, DvdBurnedToAPseudoDrive) {
  AddSource("one.avi", 1);
  const QString image = Work("drive.iso");
  ScopedEnv drive("KELVARO_BURNER_STDIO", image);
  ASSERT_TRUE(Prepare(dtDvd));
  ASSERT_EQ(Window->Stage->WriterCount, 1);
  Window->WithMenus = false;
  Run();
  for (const TMessageBoxRecord& box : Boxes) ADD_FAILURE() << box.Text.toStdString();
  const QStringList log = Log();
  EXPECT_EQ(log.last(), GetLangText(15)) << log.join('\n').toStdString();
  for (int n : {28, 29, 55, 57, 61}) EXPECT_TRUE(log.contains(GetLangText(n))) << n;
  EXPECT_FALSE(log.contains(GetLangText(19)));
  const ProcessResult r = RunProgram("lsdvd", {image});
  EXPECT_TRUE(QString::fromUtf8(r.out).contains("Disc Title: DVD_DISC")) << r.out.toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.out).contains("Title: 01"));
}

// VCD: the encoded clip goes to the VideoCD image stage and is written Disc-At-Once to the
// simulated CD writer; the encoded file stays, the image goes.
TEST_F(RunTest, VcdImageBuiltAndWrittenToTheSimulatedWriter) {
  AddSource("one.avi", 4.5);  // a CD track lasts at least 4 seconds
  ResetDriveLayer();
  auto scope = std::make_unique<mmcsim::SimulatorScope>();
  mmcsim::SimDrive& drive = scope->Sim->AddDrive({}, mmcsim::Medium::BlankCdR);
  {
    ASSERT_TRUE(Prepare(dtVcd));
    Window->CueBurnerDoburn->TestUnitReady(5000);  // the new disc's unit attention
    EXPECT_EQ(Window->suiEdit_VolumeName->Text(), QStringLiteral("VCD_DISC"));
    ScopedMessageBoxAnswerer boxes({}, mrYes);
    Window->suiImageButton_Start->click();
    ASSERT_TRUE(RunGoing());
    ASSERT_TRUE(WaitUntil([&] { return !RunGoing(); }, 180000));
    for (const TMessageBoxRecord& box : boxes.Boxes) ADD_FAILURE() << box.Text.toStdString();
    const QStringList log = Log();
    for (int n : {42, 28, 29, 48, 51, 53, 15}) EXPECT_TRUE(log.contains(GetLangText(n))) << n << "\n" << log.join('\n').toStdString();
    EXPECT_EQ(log.last(), GetLangText(15));
    EXPECT_TRUE(QFileInfo::exists(Work("VCD_DISC_1.mpg")));
    EXPECT_FALSE(QFileInfo::exists(Work("vcd_disc.bin")));
    EXPECT_EQ(Window->suiProgressBar->Position(), 100);
  }
  EXPECT_GT(drive.LeadOutLba(), 150);
  Window.reset();
  scope.reset();
  ResetDriveLayer();
}

// The smallest part of a VOB's frames that is not black bars, frame by frame as cropdetect finds
// it; an empty size when no frame was read.
QSize SmallestPicture(const QString& vob) {
  const ProcessResult r =
      RunProgram("ffmpeg", {"-hide_banner", "-i", vob, "-vf", "cropdetect=limit=24:round=2:reset=1", "-f", "null", "-"});
  QSize smallest;
  QRegularExpressionMatchIterator it = QRegularExpression("crop=(\\d+):(\\d+):").globalMatch(QString::fromUtf8(r.err));
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const QSize frame(m.captured(1).toInt(), m.captured(2).toInt());
    smallest = smallest.isEmpty() ? frame : smallest.boundedTo(frame);
  }
  return smallest;
}

// Clips of three shapes on one PAL disc, loaded as the clip list loads them: a 4:3 clip, a 16:9
// clip of square pixels the user marked 16:9, and a 720 x 576 clip whose pixels (64:45) make it
// 16:9, which starts out as 16:9. lsdvd reads each title's own aspect, dvdauthor has nothing to
// warn about, and every title fills its frame: no bars that would shrink the picture on a TV.
TEST_F(RunTest, TitlesOfThreeShapesEachPlayInTheirOwn) {
  ClipSpec square;
  square.container = "matroska";
  square.seconds = 1.5;
  square.width = 320;
  square.height = 240;
  ClipSpec wide = square;
  wide.width = 640;
  wide.height = 360;
  ClipSpec anamorphic = square;
  anamorphic.width = 720;
  anamorphic.height = 576;
  anamorphic.sarNum = 64;
  anamorphic.sarDen = 45;
  ASSERT_TRUE(AddLoaded("four-three.mkv", square));
  TKvr_MovieImage* marked = AddLoaded("wide.mkv", wide);
  ASSERT_TRUE(marked);
  marked->AspectRatio = 2;
  TKvr_MovieImage* flagged = AddLoaded("anamorphic.mkv", anamorphic);
  ASSERT_TRUE(flagged);
  EXPECT_EQ(flagged->AspectRatio, 2) << "taken as 16:9 from its pixels";
  ASSERT_TRUE(Prepare(dtDvd));
  Window->WithMenus = false;
  Window->Label4->SetChecked(true);
  Window->Label5->SetChecked(false);
  Run();
  const QStringList log = Log();
  EXPECT_EQ(log.last(), GetLangText(15)) << log.join('\n').toStdString();
  for (const QString& line : log) EXPECT_FALSE(line.startsWith(GetLangText(500))) << line.toStdString();

  const QString disc = Work("DVD_DISC");
  QStringList aspects;
  const ProcessResult r = RunProgram("lsdvd", {"-v", disc});
  for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
    const QRegularExpressionMatch m = QRegularExpression("Aspect ratio: (\\S+),").match(line);
    if (m.hasMatch()) aspects << m.captured(1);
  }
  EXPECT_EQ(aspects, (QStringList{"4/3", "16/9", "16/9"})) << r.out.toStdString();
  const QStringList vobs = QDir(disc + "/VIDEO_TS").entryList({"VTS_*_1.VOB"}, QDir::Files, QDir::Name);
  EXPECT_EQ(vobs, (QStringList{"VTS_01_1.VOB", "VTS_02_1.VOB"})) << "a title set for each aspect";
  // Every clip keeps 4 black lines at the top and bottom edge of the frame; beyond them, a 4:3
  // picture in a 16:9 frame or the reverse would show bars a quarter of the frame wide or high.
  for (const QString& vob : vobs) {
    const QSize area = SmallestPicture(disc + "/VIDEO_TS/" + vob);
    EXPECT_EQ(area.width(), 720) << vob.toStdString();
    EXPECT_GE(area.height(), 576 - 2 * 4) << vob.toStdString();
  }
}

// Without a CD writer the VideoCD image is the run's result: one box, at the end, says why it is
// not burned and where its .cue and .bin are; both stay, and vcd-info reads them as the disc type.
TEST_F(RunTest, VideoCdWithoutAWriterKeepsTheImageAndSaysWhere) {
  AddSource("one.avi", 4.5);  // a CD track lasts at least 4 seconds
  struct Case {
    int Target;
    const char *Cue, *Bin, *Mpeg, *Detected;
  };
  for (const Case& c : {Case{dtSvcd, "svcd_disc.cue", "svcd_disc.bin", "SVCD_DISC_1.mpg", "SVCD detected"},
                        Case{dtVcd, "vcd_disc.cue", "vcd_disc.bin", "VCD_DISC_1.mpg", "VCD 2.0 detected"}}) {
    SCOPED_TRACE(c.Target);
    ScopedMessageBoxAnswerer boxes;
    ASSERT_TRUE(Prepare(c.Target)) << "the window opens without a writer";
    Window->suiImageButton_Start->click();
    ASSERT_TRUE(RunGoing());
    ASSERT_TRUE(WaitUntil([&] { return !RunGoing(); }, 180000));
    QStringList texts;
    for (const TMessageBoxRecord& box : boxes.Boxes) texts << box.Text;
    ASSERT_EQ(boxes.Boxes.size(), 1u) << texts.join("\n---\n").toStdString();
    const TMessageBoxRecord& box = boxes.Boxes[0];
    EXPECT_EQ(box.Type, TMsgDlgType::mtInformation);
    for (const QString& part : {ExcludeTrailingPathDelimiter(Work.Path()), QString(c.Cue), QString(c.Bin)})
      EXPECT_TRUE(box.Text.contains(part)) << part.toStdString() << " in " << box.Text.toStdString();
    const QStringList log = Log();
    EXPECT_EQ(log.last(), GetLangText(15)) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(GetLangText(28)));
    EXPECT_EQ(Window->Label_CurrentFame->Caption(), QStringLiteral("00:00:04")) << "the clip's time, made";
    EXPECT_EQ(Window->Label_TotalTime->Caption(), QStringLiteral("00:00:04"));
    for (const char* kept : {c.Cue, c.Bin, c.Mpeg}) EXPECT_TRUE(QFileInfo(Work(kept)).size() > 0) << kept;
    const ProcessResult info = RunProgram("vcd-info", {"--no-banner", "--cue-file", Work(c.Cue)});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.out.contains(c.Detected)) << info.out.toStdString();
    EXPECT_EQ(info.out.count("ENTRY["), 1) << "the clip's track";
  }
}

// A trimmed clip counts with the span the encoder makes of it: "Total Time" is the trim's length,
// the encoder's position at the clip's end fills the bar and "Current Time", and lsdvd finds a
// title of that length.
TEST_F(RunTest, TimesFollowTheTrim) {
  TKvr_MovieImage* clip = AddSource("one.avi", 4);
  clip->CanSeek = true;
  clip->StartPoint = 1;
  clip->EndPoint = 3;
  ASSERT_TRUE(Prepare(dtDvd));
  Window->WithMenus = false;
  // A tick the moment the encoder answers, before the clip's time is counted as done.
  int barAtClipEnd = -1;
  QString timeAtClipEnd;
  TRunState last = TRunState::Idle;
  const QMetaObject::Connection tick =
      QObject::connect(&Window->Run, &ProductionRun::StateChanged, Window.get(), [&](TRunState state) {
        if (last == TRunState::Encoding && state == TRunState::ClipDone) {
          Window->TimerTimer();
          barAtClipEnd = Window->suiProgressBar1->Position();
          timeAtClipEnd = Window->Label_CurrentFame->Caption();
        }
        last = state;
      });
  Run();
  QObject::disconnect(tick);
  EXPECT_EQ(Log().last(), GetLangText(15)) << Log().join('\n').toStdString();
  EXPECT_EQ(Window->Label_TotalTime->Caption(), QStringLiteral("00:00:02"));
  EXPECT_EQ(barAtClipEnd, 100);
  EXPECT_EQ(timeAtClipEnd, QStringLiteral("00:00:02"));
  EXPECT_EQ(Window->Label_CurrentFame->Caption(), QStringLiteral("00:00:02"));
  const QRegularExpressionMatch length =
      QRegularExpression("Title: 01, Length: (\\d+):(\\d+):([\\d.]+)").match(Lsdvd(Work("DVD_DISC")));
  ASSERT_TRUE(length.hasMatch());
  const double seconds = length.captured(1).toInt() * 3600 + length.captured(2).toInt() * 60 + length.captured(3).toDouble();
  EXPECT_NEAR(seconds, 2, 0.25);
}

// Chapter pages: the title menu leads to one page per clip, each page's still is encoded and
// multiplexed, and the disc plays the clips with their chapters.
TEST_F(RunTest, DvdWithChapterPages) {
  TKvr_MovieImage* one = AddSource("one.avi", 2);
  TKvr_MovieImage* two = AddSource("two.avi", 1);
  MyDVDChapter.resize(2);
  MyDVDChapter[0].Clip = one;
  MyDVDChapter[0].Times = {0, 1};
  MyDVDChapter[1].Clip = two;
  MyDVDChapter[1].Times = {0};
  ASSERT_TRUE(Prepare(dtDvdWithMenu));
  Window->Label4->SetChecked(true);
  WriteMenu(QString(), 3);          // back to the intro menu, then one button per clip
  WriteMenu("Chapter_0_", 3);       // back, then two chapters
  WriteMenu("Chapter_1_", 2);
  Run();
  for (const TMessageBoxRecord& box : Boxes)
    if (box.Text != GetLangText(19)) ADD_FAILURE() << box.Text.toStdString();
  const QStringList log = Log();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last(), GetLangText(15)) << log.join('\n').toStdString();
  const ProcessResult r = RunProgram("lsdvd", {"-c", Work("DVD_DISC")});
  const QString dvd = QString::fromUtf8(r.out);
  EXPECT_TRUE(dvd.contains("Title: 02")) << dvd.toStdString();
  EXPECT_TRUE(dvd.contains("Chapter: 02")) << dvd.toStdString();
  for (const char* gone : {"Chapter_0.vob", "ChapterSub_0.vob", "ChapterSub_1.vob", "Title.vob", "TitleSub.vob"})
    EXPECT_FALSE(QFileInfo::exists(Work(gone))) << gone;
}

TEST_F(RunTest, MissingChapterPageControlFileStopsAfterTheStills) {
  TKvr_MovieImage* one = AddSource("one.avi", 1);
  MyDVDChapter.resize(1);
  MyDVDChapter[0].Clip = one;
  MyDVDChapter[0].Times = {0};
  ASSERT_TRUE(Prepare(dtDvdWithMenu));
  Window->Label4->SetChecked(true);
  WriteMenu(QString(), 2);
  WriteMenu("Chapter_0_", 2);
  QFile::remove(ResFolder() + "Chapter_0_P.xml");
  Run();
  bool asked90 = false;
  for (const TMessageBoxRecord& box : Boxes) asked90 |= box.Text == GetLangText(90);
  EXPECT_TRUE(asked90);
  EXPECT_TRUE(Failed());
  EXPECT_TRUE(QFileInfo::exists(Work("Chapter_0.vob"))) << "the still was encoded first";
}

// Stop while the encoder runs and while dvdauthor runs: the run ends at once as a failure, the
// job is stopped, and nothing of it answers later.
TEST_F(RunTest, StopEndsTheRunAndSilencesItsJobs) {
  for (bool duringAuthoring : {false, true}) {
    SCOPED_TRACE(duringAuthoring ? "authoring" : "encoding");
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage.clear();
    AddSource("one.avi", duringAuthoring ? 1 : 3);
    ASSERT_TRUE(Prepare(dtDvd));
    Window->WithMenus = false;
    FakeTools tools;
    TestFolder marks;
    if (duringAuthoring) {
      tools.Add("spumux", "exec /usr/bin/spumux \"$@\"");
      tools.Add("dvdauthor", "touch '" + marks("started").toUtf8() + "'; sleep 2; touch '" + marks("finished").toUtf8() + "'");
    }
    ScopedMessageBoxAnswerer boxes({}, mrYes);
    Window->suiImageButton_Start->click();
    ASSERT_TRUE(RunGoing());
    if (duringAuthoring) { ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(marks("started")); }, 60000)); }
    Window->suiImageButton_StopClick();
    EXPECT_FALSE(RunGoing());
    EXPECT_EQ(Log().last(), GetLangText(16));
    EXPECT_EQ(handleMovieThread, nullptr);
    const int lines = Log().size();
    ServeMessagesFor(1500);
    EXPECT_EQ(Log().size(), lines) << Log().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Work("DVD_DISC/VIDEO_TS/VIDEO_TS.IFO")));
    if (duringAuthoring) {
      ServeMessagesFor(1000);
      EXPECT_FALSE(QFileInfo::exists(marks("finished"))) << "dvdauthor was stopped";
    }
  }
}

}  // namespace
