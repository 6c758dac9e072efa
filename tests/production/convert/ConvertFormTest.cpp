// The convert window driven through its buttons: real conversions for DVD, SVCD and VCD, the menu
// creator authoring given VOB files with the title menu, a stalled clip skipped, stop and close,
// and a look at the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>
#include <atomic>

#include "authoring/Kvr_MovieImage.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/IniFile.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Thread.h"
#include "platform/forms/Timer.h"
#include "platform/skin/Skin.h"
#include "platform/skin/SkinControls.h"
#include "platform/win/AppPaths.h"
#include "platform/win/Volumes.h"
#include "production/HandleMovieThread.h"
#include "platform/encoder/EncoderTesting.h"
#include "production/Kvr_VideoDVDConvertProcessForm.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/fixtures/main/CaptionsFit.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/fixtures/main/WaitUntil.h"
#include "tests/fixtures/production/ScopedProject.h"
#include "tests/fixtures/production/SourceClips.h"
#include "tests/platform/encoder/EncoderCheck.h"

namespace {

// Runs the real window against temporary folders and a project of its own. The tests add clips,
// start the window as a user would, and then read the outcome from its log, its run state and the
// files left in the folders.
class ConvertWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings and the RES folder are in place before the window is created, so anything it
    // reads while being built comes from the test's folders.
    Data.Write("Config.ini", QString("[Config]\nWorking Folder=%1\nConvert Engine=1\nOutput Setup=1\n")
                                 .arg(Work.Path())
                                 .toUtf8());
    QDir().mkpath(ResFolder());
    Form = new TKvr_Video_DVD_Convert_Process_Form;
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave a run going. It is ended through the window's
    // own Stop handler, with its question answered Yes, because the window must not be deleted
    // under a live run.
    if (Form->Run.RunActive()) {
      ScopedMessageBoxAnswerer yes({mrYes});
      Form->suiImageButton_StopClick();
    }
    // Messages still queued for the window are handled while it exists.
    ServeMessagesFor(200);
    delete Form;
  }

  // A test clip in the source folder, added to the project.
  TKvr_MovieImage* AddClip(const QString& name, double seconds = 2, const QString& path = {}) {
    // The clip gets its position in the project list as its index, so it must be created before
    // the push_back below.
    auto* clip = new TKvr_MovieImage(nullptr, static_cast<int>(MyMovieImage.size()));
    // Without a path a real clip is made in the source folder. With a path only the record is
    // filled in and the file need not exist, which the failed authoring test relies on.
    if (path.isEmpty()) MakeSourceClip(*clip, Sources(name), seconds);
    else FillClipRecord(*clip, path, seconds, 160, 120);
    MyMovieImage.push_back(clip);
    return clip;
  }

  QStringList LogLines() const { return Form->Memo1->Lines(); }
  // Judges by the button the user sees, whereas Run.RunActive() asks the run itself. The tests use
  // both.
  bool Running() const { return Form->suiImageButton_Stop->isVisible(); }

  // Prepared as the clip list window does it, shown, started.
  void Start(int target, bool menuCreator = false) {
    Form->PrepareConvert(menuCreator, target);
    Form->MenuCreatorMode = menuCreator;
    Form->MenuLanguage = 0;
    // Qt reports a child as visible only while its window is shown, so without this Running() and
    // the button checks would be false whatever the run does.
    Form->show();
    Form->suiImageButton_Start->click();
  }

  // Members are built in this order and destroyed in reverse. The folders must come before the
  // project and the environment entries that use their paths, so that they also outlive them.
  TestFolder Data, Work, Sources;
  ScopedProject Project{Work.Path()};
  ScopedEnv FData{"KELVARO_DATA_DIR", Data.Path()};
  ScopedEnv FProgram{"KELVARO_PROGRAM_DIR", IncludeTrailingPathDelimiter(qEnvironmentVariable("KELVARO_BIN_DIR"))};
  // Created in SetUp and deleted in TearDown, so the window lives only while the folders and
  // environment above are in place.
  TKvr_Video_DVD_Convert_Process_Form* Form = nullptr;
};

// One disc kind with the file, codec and picture size expected of it. The file name is that of the
// first clip; names for further clips are derived from it.
struct TargetCase {
  const char* name;
  int target;
  const char* file;
  const char* codec;
  int width, height;
  int clips = 1;
};

class ConvertTargets : public ConvertWindow, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(ConvertTargets, EncodeEachClipIntoItsDiscFileAndEmptyRes) {
  const TargetCase& c = GetParam();
  for (int k = 0; k < c.clips; ++k) AddClip(QString("clip %1.avi").arg(k + 1));
  // A file left over in RES, to show at the end that a finished run empties the folder.
  const QString leftover = Data.Write("RES/Menu_P.xml", "x");
  ScopedMessageBoxAnswerer boxes;
  Start(c.target);
  EXPECT_TRUE(Running());
  EXPECT_FALSE(Form->suiGroupBox2->isEnabled());
  ASSERT_TRUE(WaitUntil([&] { return !Form->Run.RunActive(); })) << LogLines().join('\n').toStdString();
  EXPECT_TRUE(boxes.Boxes.empty());
  ASSERT_FALSE(LogLines().isEmpty());
  EXPECT_EQ(LogLines().first(), GetLangText(5));
  EXPECT_EQ(LogLines().last(), GetLangText(15)) << LogLines().join('\n').toStdString();
  for (int k = 0; k < c.clips; ++k) {
    // Puts the clip's own number into the expected name: for the third SVCD clip, k is 2 and
    // VOB_1.mpg becomes VOB_3.mpg.
    const QString file = QString(c.file).replace("_1.", QString("_%1.").arg(k + 1));
    EXPECT_EQ(MyMovieImage[k]->OutputName, file);
    // The finished file is examined on disk, so a run that only claims success in the log would
    // fail here.
    const Probe p = ProbeFile(Work(file));
    ASSERT_TRUE(p.ok) << file.toStdString();
    EXPECT_EQ(p.video["codec_name"].toString(), c.codec);
    EXPECT_EQ(p.video["width"].toInt(), c.width);
    EXPECT_EQ(p.video["height"].toInt(), c.height);
    EXPECT_EQ(p.audioStreams, 1);
  }
  EXPECT_FALSE(QFile::exists(leftover));
  EXPECT_EQ(Form->suiProgressBar->Position(), 100);
  // All of the clips' time is made, however few ticks the run saw.
  EXPECT_EQ(Form->Label_TotalTime->Caption(), FormatDuration(2 * c.clips));
  // Each clip lasts 2 seconds, so in the case with three clips both labels must show 6 seconds.
  EXPECT_EQ(Form->Label_CurrentFame->Caption(), Form->Label_TotalTime->Caption());
  EXPECT_TRUE(Form->suiImageButton_Start->isVisible());
  EXPECT_TRUE(Form->suiGroupBox2->isEnabled());
}

// Targets 1, 2 and 3 are DVD, SVCD and VCD. The case name becomes part of the test name, so it
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Convert, ConvertTargets,
                         ::testing::Values(TargetCase{"Dvd", 1, "VOB_1.vob", "mpeg2video", 720, 576},
                                           TargetCase{"SvcdThreeClips", 2, "VOB_1.mpg", "mpeg2video", 480, 576, 3},
                                           TargetCase{"Vcd", 3, "VOB_1.mpg", "mpeg1video", 352, 288}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertWindow, NoClipsLogsTextFourAndStaysIdle) {
  ScopedMessageBoxAnswerer boxes;
  Start(1);
  EXPECT_EQ(LogLines(), QStringList{GetLangText(4)});
  EXPECT_FALSE(Form->Run.RunActive());
  EXPECT_FALSE(Form->Timer->Enabled());
}

TEST_F(ConvertWindow, RelativeWorkingFolderIsRefusedWithTextTen) {
  // With a clip in the project, the refusal can't be put down to an empty list.
  AddClip("a.avi");
  Form->PrepareConvert(false, 1);
  Form->suiEdit_WorkingFolder->SetText("relative/folder");
  ScopedMessageBoxAnswerer boxes;
  Form->suiImageButton_StartClick();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(10));
  EXPECT_FALSE(Form->Run.RunActive());
}

// One call of the free space check. The answers are given to the boxes in turn, and the asked list
// names the boxes expected. Quiet drops the question about too little space (12) and simply fails,
// but the question about the size of a CD (11) is put even then.
struct SpaceCase {
  const char* name;
  int target;
  double seconds;
  std::uint64_t freeMB;
  std::deque<int> answers;
  bool quiet;
  bool passes;
  std::vector<int> asked;  // numbered texts of the boxes shown
};

class FreeSpace : public ConvertWindow, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(FreeSpace, NeedsOnePointOneTimesTheEstimate) {
  const SpaceCase& c = GetParam();
  // Replaces the real volume facts. With blocks of 1 MB the number of free blocks is the number of
  // free megabytes.
  SetVolumeFactsProvider([&](const QString&, TVolumeFacts& facts) {
    facts.BlockSize = 1024 * 1024;
    facts.FreeBlocks = c.freeMB;
    return true;
  });
  Form->PrepareConvert(false, c.target);
  // The folder does not exist yet, so the check must also work for a path that still has to be
  // made.
  Form->suiEdit_WorkingFolder->SetText(Work.Path() + "not/made/yet/");
  // The length is set directly, so an hour of film can be tested without any clip.
  Form->Run.TotalSeconds = c.seconds;
  ScopedMessageBoxAnswerer boxes(c.answers);
  EXPECT_EQ(Form->CheckWorkingFolder(c.quiet), c.passes);
  // The provider is shared by the whole program and refers to this test's locals, so it must be
  // removed before the test returns.
  SetVolumeFactsProvider({});
  std::vector<int> asked;
  // Turns the box texts back into their numbers, in the order shown, so that a failure prints 11
  // or 12 and not a translated sentence.
  for (const TMessageBoxRecord& box : boxes.Boxes)
    for (int n : {11, 12})
      if (box.Text == GetLangText(n)) asked.push_back(n);
  EXPECT_EQ(asked, c.asked);
}

// DVD: 30 MB a minute, so 10 minutes are 300 MB and need 330 MB free; VCD: 60 minutes are 660 MB,
// above the 600 MB of a CD.
INSTANTIATE_TEST_SUITE_P(
    Convert, FreeSpace,
    ::testing::Values(SpaceCase{"ExactlyEnough", 1, 600, 330, {}, false, true, {}},
                      SpaceCase{"OneMegabyteShortQuiet", 1, 600, 329, {}, true, false, {}},
                      SpaceCase{"OneMegabyteShortAsksAndGoesOn", 1, 600, 329, {mrYes}, false, true, {12}},
                      SpaceCase{"OneMegabyteShortAsksAndStops", 1, 600, 329, {mrNo}, false, false, {12}},
                      SpaceCase{"AboveTheCdAsksFirst", 3, 3600, 100000, {mrYes}, true, true, {11}},
                      SpaceCase{"AboveTheCdRefused", 3, 3600, 100000, {mrNo}, false, false, {11}}),
    [](const auto& info) { return std::string(info.param.name); });

// Title menu files as the menu designer leaves them in RES: the still and a two-button menu.
void WriteTitleMenu(const TestFolder& data, int buttons) {
  QImage still(720, 576, QImage::Format_RGB888);
  still.fill(QColor(20, 40, 90));
  // An ASSERT in a helper ends only the helper. The calling test goes on with the failure
  // recorded.
  ASSERT_TRUE(still.save(data("RES/backbitmap_P.bmp"), "BMP"));
  // The buttons are white on black. Black is declared transparent in the control file, so only the
  // button areas show as highlight.
  QImage mask(720, 576, QImage::Format_RGB888);
  mask.fill(Qt::black);
  QPainter p(&mask);
  QString xml = "<subpictures><stream><spu force=\"yes\" start=\"00:00:00.00\" highlight=\"" + data("RES/mask_P.png") +
                "\" transparent=\"000000\">";
  // Buttons stand side by side, 200 pixels apart. QRect's right() and bottom() are the last pixels
  // inside, so 1 is added to get the outer edge: for b = 1 the rectangle starts at 260, is 160
  // wide, has right() 419 and is written as x1 = 420.
  for (int b = 0; b < buttons; ++b) {
    const QRect r(60 + b * 200, 300, 160, 80);
    p.fillRect(r, Qt::white);
    xml += QString("<button x0=\"%1\" y0=\"%2\" x1=\"%3\" y1=\"%4\"/>")
               .arg(r.left()).arg(r.top()).arg(r.right() + 1).arg(r.bottom() + 1);
  }
  // The painter must be finished with the image before it is saved.
  p.end();
  ASSERT_TRUE(mask.save(data("RES/mask_P.png")));
  data.Write("RES/Menu_P.xml", (xml + "</spu></stream></subpictures>\n").toUtf8());
}

TEST_F(ConvertWindow, MenuCreatorAuthorsTheGivenVobsWithTheTitleMenu) {
  // The user's own VOB files, one of them named in capitals, in a folder with hostile characters.
  const QString own = Sources.Path() + "My \"DVD\" & <clips>/";
  QDir().mkpath(own);
  const QString vobs[2] = {own + "First.VOB", own + "second.vob"};
  // Makes each VOB with the real encoder from a small source clip, then adds the VOB itself to the
  // project. The source clip is not part of it.
  for (int k = 0; k < 2; ++k) {
    const QString source = Sources(QString("s%1.avi").arg(k));
    ClipSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.seconds = 3;
    ASSERT_TRUE(MakeClip(source.toStdString(), spec));
    ASSERT_EQ(RunJob(ParamsFor(::Disc::DvdPal), source.toStdString(), vobs[k].toStdString()).code, ENCODER_DONE);
    AddClip(QString(), 3, vobs[k]);
  }
  // One button for each of the two titles.
  WriteTitleMenu(Data, 2);
  QDir().mkpath(Work("DVD_DISC"));  // taken: the disc goes to DVD_DISC_1

  ScopedMessageBoxAnswerer boxes;
  Start(0, true);
  ASSERT_TRUE(WaitUntil([&] { return !Form->Run.RunActive(); })) << LogLines().join('\n').toStdString();
  EXPECT_TRUE(boxes.Boxes.empty());
  const QStringList log = LogLines();
  // The whole log is compared, so any further line, such as one about encoding, would fail the
  // test.
  EXPECT_EQ(log.join('\n').toStdString(),
            QStringList({GetLangText(8), GetLangText(9), GetLangText(15)}).join('\n').toStdString());
  // The sizes are added first and the sum is then cut to whole megabytes.
  EXPECT_EQ(Form->Run.TotalMB, int(GetFileSizeMB(vobs[0]) + GetFileSizeMB(vobs[1])));

  const QString disc = Work("DVD_DISC_1");
  ASSERT_TRUE(QFile::exists(disc + "/VIDEO_TS/VIDEO_TS.IFO"));
  // An independent tool reads the finished disc. Its output has one line starting with "Title:"
  // for each title, and two are expected, one for each VOB.
  const ProcessResult lsdvd = RunProgram("lsdvd", {disc});
  EXPECT_EQ(QString::fromUtf8(lsdvd.out).count(QRegularExpression("(^|\n)Title: \\d+")), 2) << lsdvd.out.toStdString();
  EXPECT_TRUE(QFile::exists(disc + "/VIDEO_TS/VIDEO_TS.VOB"));  // the title menu
  // The title menu's working files must be gone once the disc is made.
  EXPECT_FALSE(QFile::exists(Work("Title.vob")));
  EXPECT_FALSE(QFile::exists(Work("TitleSub.vob")));
  EXPECT_TRUE(QDir(ResFolder()).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QFile::exists(vobs[0]));  // the user's files stay
  EXPECT_EQ(Form->suiProgressBar1->Position(), 100);
  EXPECT_EQ(Form->suiProgressBar->Position(), 100) << "Total Process";
}

// The menu creator encodes no clips: its "Total Process" rises with the authoring.
TEST_F(ConvertWindow, MenuCreatorTotalFollowsTheAuthoring) {
  // No run is started here. The state, the total size and the thread's counter are set by hand,
  // and the timer handler is called directly.
  Form->PrepareConvert(true, 0);
  Form->Run.MenuCreatorMode = true;
  Form->Run.TotalSeconds = Form->Run.ClipSeconds = 6;
  Form->Run.SetState(TRunState::Authoring);
  Form->Run.TotalMB = 40;
  // Takes the place of the count of megabytes written: 10 of 40 must show as 25 percent and 30 of
  // 40 as 75.
  std::atomic<int> written{10};
  HandleMovieThread thread(false, 0);
  handleMovieThread = &thread;
  thread.VobsMBCell = &written;
  Form->TimerTimer();
  EXPECT_EQ(Form->suiProgressBar->Position(), 25);
  written = 30;
  Form->TimerTimer();
  EXPECT_EQ(Form->suiProgressBar->Position(), 75);
  // The cell and the thread are locals of this test, so the pointers to them are cleared before
  // they go out of scope.
  thread.VobsMBCell = nullptr;
  handleMovieThread = nullptr;
  thread.Terminate();
  // Without this, TearDown would find an active run and press Stop on it.
  Form->Run.SetState(TRunState::Idle);
}

// dvdauthor's refusal is a failed run, with the tool's account in the log, not a success.
TEST_F(ConvertWindow, MenuCreatorReportsAFailedAuthoring) {
  AddClip(QString(), 3, Sources("gone.vob"));  // the VOB was removed after it was added
  WriteTitleMenu(Data, 1);
  ScopedMessageBoxAnswerer boxes;
  Start(0, true);
  ASSERT_TRUE(WaitUntil([&] { return !Form->Run.RunActive(); })) << LogLines().join('\n').toStdString();
  // The failure text must come last and the success text must not appear anywhere in the log.
  EXPECT_EQ(LogLines().last(), GetLangText(16)) << LogLines().join('\n').toStdString();
  EXPECT_FALSE(LogLines().contains(GetLangText(15)));
  EXPECT_FALSE(QFile::exists(Work("DVD_DISC/VIDEO_TS/VIDEO_TS.IFO")));
  EXPECT_FALSE(QDir(ResFolder()).entryList(QDir::Files).isEmpty());  // kept for another try
}

TEST_F(ConvertWindow, MenuCreatorWithoutTitleMenuControlFileEndsTheRun) {
  AddClip("a.avi");
  QImage still(720, 576, QImage::Format_RGB888);
  still.fill(Qt::blue);
  // The still is there but Menu_P.xml is not, so the run gets past its start and ends later with
  // the box of text 7. Without the still, as in the next test, it ends at once.
  ASSERT_TRUE(still.save(Data("RES/backbitmap_P.bmp"), "BMP"));
  ScopedMessageBoxAnswerer boxes;
  Start(0, true);
  ASSERT_TRUE(WaitUntil([&] { return !Form->Run.RunActive(); }, 20000));
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(7));
  EXPECT_EQ(LogLines().last(), GetLangText(16));
  EXPECT_TRUE(Form->suiImageButton_Start->isVisible());
}

TEST_F(ConvertWindow, MenuCreatorWithoutStillFailsAtOnce) {
  AddClip("a.avi");
  ScopedMessageBoxAnswerer boxes;
  Start(0, true);
  // There is no wait before this check: the run must already be over when the click on Start
  // returns.
  EXPECT_FALSE(Form->Run.RunActive());
  EXPECT_EQ(LogLines().last(), GetLangText(16));
}

// The speed and position the encoder is made to report on every tick, and whether that counts as a
// stall.
struct StallCase {
  const char* name;
  float fps;
  double position;
  bool skips;
};

class StallWatch : public ConvertWindow, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallWatch, SkipsAClipOnTheTwentyFirstUnchangedTick) {
  const StallCase& c = GetParam();
  AddClip("stalls.avi", 3);
  AddClip("next.avi", 2);
  ScopedMessageBoxAnswerer boxes;
  Start(1);
  ASSERT_TRUE(Form->Run.RunActive());
  // The encoder now reports the same figures each time, however far the real job gets.
  Form->Run.GetEncoderInfo = [&](EncoderProgress* p) {
    p->FramesPerSecond = c.fps;
    p->Position = c.position;
  };
  // The first tick has nothing to compare with; 21 unchanged ticks follow it.
  for (int tick = 0; tick < 21; ++tick) Form->TimerTimer();
  // 21 calls so far: the first only sets the values to compare with, so there have been 20
  // unchanged ticks, one too few to skip.
  EXPECT_EQ(Form->Run.CurrentClipIndex, 0);
  // The 22nd call is the 21st unchanged tick, the one that skips the clip.
  Form->TimerTimer();
  const QString skipped = GetLangText(136) + "stalls.avi ...";
  // In these cases the first clip is still being encoded on return, and TearDown stops it.
  if (!c.skips) {
    EXPECT_EQ(Form->Run.CurrentClipIndex, 0);
    EXPECT_FALSE(LogLines().contains(skipped));
    return;
  }
  EXPECT_EQ(Form->Run.CurrentClipIndex, 1);
  EXPECT_TRUE(LogLines().contains(skipped));
  // The skipped clip counts with its full 3 seconds, so the total still adds up to all the clips.
  EXPECT_DOUBLE_EQ(Form->Run.DoneSeconds, 3);
  // The real figures come back, since with the fixed ones the second clip would be taken for
  // stalled as well.
  Form->Run.GetEncoderInfo = DLL_GetInfo;
  ASSERT_TRUE(WaitUntil([&] { return !Form->Run.RunActive(); })) << LogLines().join('\n').toStdString();
  EXPECT_EQ(LogLines().last(), GetLangText(15));
  // The second clip keeps its number 2 although no first file was completed.
  EXPECT_TRUE(ProbeFile(Work("VOB_2.vob")).ok);
}

// Only the first case may skip. A position of 0.3 counts as zero while 1.4 does not, so a clip
// that has barely begun is never taken for stalled.
INSTANTIATE_TEST_SUITE_P(Convert, StallWatch,
                         ::testing::Values(StallCase{"SameSpeedAndPosition", 20.f, 1.4, true},
                                           StallCase{"ZeroSpeedNeverStalls", 0.f, 1.4, false},
                                           StallCase{"ZeroPositionNeverStalls", 20.f, 0.3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertWindow, StopAsksAndEndsTheRunOnYesOnly) {
  // The clip is longer than in most tests, so that the run is still going after the first question
  // is answered No.
  AddClip("long.avi", 8);
  {
    // The block ends this answerer before the one that says Yes is set up.
    ScopedMessageBoxAnswerer no({mrNo});
    Start(1);
    Form->suiImageButton_Stop->click();
    ASSERT_EQ(no.Boxes.size(), 1u);
    EXPECT_EQ(no.Boxes[0].Text, GetLangText(13));
    EXPECT_TRUE(Form->Run.RunActive());
  }
  // If the clip had finished by now, the second click would test nothing.
  ASSERT_TRUE(Form->Run.RunActive()) << LogLines().join("\n").toStdString();
  ScopedMessageBoxAnswerer yes({mrYes});
  Form->suiImageButton_Stop->click();
  EXPECT_EQ(yes.Boxes.size(), 1u);
  EXPECT_FALSE(Form->Run.RunActive());
  EXPECT_FALSE(Form->Run.EncoderRunning());
  EXPECT_EQ(LogLines().last(), GetLangText(16));
  EXPECT_TRUE(Form->suiImageButton_Start->isVisible());
  EXPECT_FALSE(Form->suiImageButton_Stop->isVisible());
  // The stopped job's answer changes nothing.
  ServeMessagesFor(1500);
  EXPECT_EQ(LogLines().last(), GetLangText(16));
  // A second text 16 would mean that the stopped job's late answer had ended the run once more.
  EXPECT_EQ(LogLines().count(GetLangText(16)), 1) << LogLines().join("\n").toStdString();
}

// A failed encode keeps its message (text 16) and says why on the next line.
TEST_F(ConvertWindow, AFailedEncodeSaysWhy) {
  // The text is the number of the line that gives the reason. The fault is a function because each
  // one strikes at a different place: the encoder's output or the source file.
  struct Case {
    const char* name;
    int text;
    bool named;  // the line ends with the clip's name
    std::function<void(const QString& source)> fault;
  };
  const Case cases[] = {
      {"disk full", 650, false, [](const QString&) { EncoderTesting::SetWriteLimit(20000); }},
      {"source deleted", 652, true, [](const QString& source) { QFile::remove(source); }},
      {"source cut", 654, true, [](const QString& source) { QFile::resize(source, QFileInfo(source).size() / 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clips are deleted by hand because the list holds plain pointers. Each case then starts
    // with a single clip of its own.
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage.clear();
    TKvr_MovieImage* clip = AddClip(QString("fault-%1.avi").arg(c.text), 4);
    // The fault comes after the clip is made and before the run starts, so the record is good and
    // only the encoding meets the damage.
    c.fault(clip->FilePath);
    Form->Memo1->Clear();
    Start(1);
    ASSERT_TRUE(WaitUntil([&] { return !Form->Run.RunActive(); })) << LogLines().join('\n').toStdString();
    // The limit holds for the encoder as a whole, so it is lifted before the next case.
    EncoderTesting::SetWriteLimit(-1);
    const QStringList lines = LogLines();
    // The next check reads the line before the last, which needs at least two lines.
    ASSERT_GE(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[lines.size() - 2], GetLangText(16)) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), GetLangText(c.text) + (c.named ? " " + clip->ClipName : QString()));
  }
}

TEST_F(ConvertWindow, CloseWhileConvertingAsksFirst) {
  AddClip("long.avi", 8);
  Start(2);
  {
    ScopedMessageBoxAnswerer no({mrNo});
    Form->suiImageButton1->click();
    ASSERT_EQ(no.Boxes.size(), 1u);
    EXPECT_EQ(no.Boxes[0].Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(no.Boxes[0].Text, GetLangText(17));
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->Run.RunActive());
  }
  // The second half is about closing during a live encode, so the encoder must still be at work
  // here.
  ASSERT_TRUE(Form->Run.EncoderRunning()) << LogLines().join("\n").toStdString();
  ScopedMessageBoxAnswerer yes({mrYes});
  Form->suiImageButton1->click();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(Form->Run.RunActive());
  // Closing must also stop the timer, or it would go on ticking for a hidden window.
  EXPECT_FALSE(Form->Timer->Enabled());
  EXPECT_EQ(LogLines().last(), GetLangText(16));
  ServeMessagesFor(1000);
  EXPECT_EQ(LogLines().count(GetLangText(16)), 1) << LogLines().join("\n").toStdString();
}

TEST_F(ConvertWindow, RendersWithItsControlsInPlace) {
  ApplySkin(*qApp);  // as the program shows it
  Form->PrepareConvert(false, 1);
  Form->show();
  // Sample text and bar positions, so that the picture shows the window as it looks during a run.
  Form->Memo1->Add("Seeking to start point>>>Encoding clip one.avi >>> VOB_1.vob");
  Form->Label_FileName->SetCaption("clip one.avi -->>-->> VOB_1.vob");
  Form->suiProgressBar1->SetPosition(40);
  Form->suiProgressBar->SetPosition(20);
  ServeMessagesFor(100);
  const QImage picture = Form->grab().toImage();
  // The picture is saved only if this variable names a folder. The checks below run either way.
  const QString out = qEnvironmentVariable("KELVARO_SCREENSHOT_DIR");
  if (!out.isEmpty()) picture.save(out + "/ConvertWindow.png");
  EXPECT_EQ(picture.size(), QSize(560, 476));
  // Every control lies inside the window and the visible ones do not overlap.
  std::vector<QRect> placed;
  for (QWidget* w : Form->findChildren<QWidget*>()) {
    // Only direct children of the skin form are compared, since a control inside a group box lies
    // over its parent by design.
    if (!w->isVisible() || w->parentWidget() != Form->suiSkinForm1) continue;
    const QRect r(w->mapTo(Form, QPoint(0, 0)), w->size());
    EXPECT_TRUE(Form->rect().contains(r)) << w->objectName().toStdString();
    // Each control is compared with those placed before it, so every pair is checked once.
    for (const QRect& other : placed) EXPECT_FALSE(r.intersects(other)) << w->objectName().toStdString();
    placed.push_back(r);
  }
}

TEST_F(ConvertWindow, CaptionsFitInEveryLanguage) {
  // The language file is a global setting. It is put back at the end so that later tests don't run
  // in the last language of the list.
  const QString old = s_LanguageFile;
  for (const char* language : {"English", "German", "France", "Italy", "Spain", "Japanese", "ChineseSC"}) {
    s_LanguageFile = QString(language) + ".ini";
    // Called again for each language, after the file name has changed, and the checks below read
    // the captions that result.
    Form->PrepareConvert(false, 1);
    Form->show();
    ServeMessagesFor(50);
    EXPECT_EQ(Form->suiGroupBox2->Caption().isEmpty(), false) << language;
    for (QWidget* w : Form->findChildren<QWidget*>()) {
      auto* label = qobject_cast<QLabel*>(w);
      if (!label || !label->isVisible() || label->text().isEmpty()) continue;
      // sizeHint gives the width the text needs in the current font; a larger value than the
      // label's width means the caption would be cut.
      EXPECT_LE(label->sizeHint().width(), label->width()) << language << " " << w->objectName().toStdString() << ": "
                                                         << label->text().toStdString();
    }
    // Label_FileName is left out of this check by name.
    EXPECT_EQ(CaptionsThatDoNotFit(Form, {"Label_FileName"}).join("\n").toStdString(), "") << language;
    // The image buttons and the engine list speak the file's language too.
    EXPECT_EQ(Form->suiImageButton_Start->Caption(),
              TIniFile(LanguageFilePath()).ReadString("TKvr_Video_DVD_Convert_Process_Form", "suiImageButton_Start.Caption", ""));
    // The first entry of the engine list is compared with numbered text 342, looked up in the
    // language now set.
    EXPECT_EQ(Form->suiComboBox_ConvertEngine->itemText(0), GetLangText(342));
    const QString out = qEnvironmentVariable("KELVARO_SCREENSHOT_DIR");
    if (!out.isEmpty()) Form->grab().toImage().save(out + "/ConvertWindow_" + language + ".png");
    Form->hide();
  }
  s_LanguageFile = old;
}

}  // namespace
