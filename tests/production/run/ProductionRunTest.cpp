// The production chain without a window: a plain message receiver hosts the run, plain clip
// records are its project. What the run writes is read back by lsdvd and ffprobe.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTimer>
#include <memory>

#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/Messages.h"
#include "platform/win/AppPaths.h"
#include "platform/win/RunLog.h"
#include "drivelib/DrvCueBurner.h"
#include "production/BurnStage.h"
#include "production/HandleMovieThread.h"
#include "production/ProductionRun.h"
#include "tests/drivelib/DrvTestSupport.h"
#include "tests/fixtures/clips/Programs.h"
#include "tests/fixtures/mmcsim/MmcSimulator.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/fixtures/main/WaitUntil.h"
#include "tests/fixtures/production/MenuFiles.h"
#include "tests/fixtures/production/ScopedProject.h"
#include "tests/fixtures/production/SourceClips.h"
#include "tests/platform/dvdauthor/FakeTool.h"
#include "tests/platform/encoder/EncoderCheck.h"

namespace {

class RunAlone : public ::testing::Test {
 protected:
  RunAlone() {
    ReadLanguageRegions();
    QDir().mkpath(ResFolder());
  }
  ~RunAlone() override {
    if (Run && Run->RunActive()) {
      Run->StopRunningJobs(true);
      Run->FinishRun(false);
    }
    ReleaseHandleMovieThread(true);
    ServeMessagesFor(150);
  }

  // A run hosted by a plain receiver, its log and its states kept.
  void Make(const TRunConfig& config, int target) {
    Run = std::make_unique<ProductionRun>(config);
    Run->SetHost(Host.Handle());
    Run->TargetType = target;
    Run->VolumeName = QStringLiteral("DVD_DISC");
    Host.SetMessageHandler(WM_ENCODER_NOTIFY, [this](TMessage& m) { Run->EncoderMessage(m); });
    Host.SetMessageHandler(WM_STEP_DONE, [this](TMessage& m) { Run->StepDone(m); });
    Host.SetMessageHandler(WM_AUTHORING_DONE, [this](TMessage& m) { Run->AuthoringDone(m); });
    Host.SetMessageHandler(WM_SUBTITLE_MUX_DONE, [this](TMessage& m) { Run->SubtitleMuxDone(m); });
    QObject::connect(Run.get(), &ProductionRun::LogLine, [this](const QString& line) { Log << line; });
    QObject::connect(Run.get(), &ProductionRun::StateChanged, [this](TRunState state) { States.push_back(state); });
  }

  // A real source clip of the given length.
  TClipRecord* AddSource(const QString& name, double seconds) {
    auto clip = std::make_unique<TClipRecord>();
    MakeSourceClip(*clip, Work(name), seconds);
    clip->ClipIndex = int(Records.size());
    Records.push_back(std::move(clip));
    return Records.back().get();
  }

  std::vector<TClipRecord*> Clips() const {
    std::vector<TClipRecord*> clips;
    for (const auto& clip : Records) clips.push_back(clip.get());
    return clips;
  }

  void StartRun(const QString& outputBase) {
    std::vector<TClipRecord*> clips = Clips();
    Run->LoadClips(clips);
    SetOutputFileNames<TClipRecord>(outputBase, Run->TargetType, clips);
    Run->Start();
  }
  // Stop, answered Yes, comes as the user's click would: from the event loop, once the run first
  // enters a state that `when` picks.
  void StopWhen(std::function<bool(const ProductionRun&, TRunState)> when, bool* stopped) {
    QObject::connect(Run.get(), &ProductionRun::StateChanged, Run.get(), [this, when, stopped](TRunState state) {
      if (*stopped || !when(*Run, state)) return;
      *stopped = true;
      QTimer::singleShot(0, Run.get(), [this] {
        ScopedMessageBoxAnswerer yes({mrYes});
        Run->Stop();
      });
    });
  }
  // A disc run with menus (and one chapter page when asked) to its end, stopped at its first
  // entry into `at`.
  void RunMenuDiscStoppedAt(TRunState at, bool chapterPage) {
    Make(TRunConfig::DiscBuilder(), dtDvdWithMenu);
    Run->WithMenus = true;
    MyDVDChapter.clear();
    if (chapterPage) {
      MyDVDChapter.resize(1);
      MyDVDChapter[0].Times = {0};
      WriteMenuFiles("Chapter_0_", 2);
    }
    WriteMenuFiles(QString(), 2);
    bool stopped = false;
    StopWhen([at](const ProductionRun&, TRunState state) { return state == at; }, &stopped);
    StartRun("DVD_DISC");
    ASSERT_TRUE(WaitForEnd(120000)) << LogText();
    ASSERT_TRUE(stopped) << LogText();
  }
  bool WaitForEnd(int ms = 180000) { return WaitUntil([&] { return !Run->RunActive(); }, ms); }
  bool Saw(TRunState state) const { return std::find(States.begin(), States.end(), state) != States.end(); }
  std::string LogText() const { return Log.join('\n').toStdString(); }

  TestFolder Data, Work;
  ScopedProject Project{Work.Path()};
  TMessageReceiver Host;
  std::unique_ptr<ProductionRun> Run;
  std::vector<std::unique_ptr<TClipRecord>> Records;
  QStringList Log;
  std::vector<TRunState> States;

 private:
  ScopedEnv FProgram{"KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR") + QLatin1Char('/')};
  ScopedEnv FData{"KELVARO_DATA_DIR", Data.Path()};
};

QString Lsdvd(const QString& folder) {
  const ProcessResult r = RunProgram("lsdvd", {"-x", folder});
  return r.exitCode == 0 ? QString::fromUtf8(r.out) : QString();
}

// DVD, with the title menu and chapter pages or without menus: the disc builder's chain to the
// authored folder. Without a burn stage the run ends after authoring with text 19.
TEST_F(RunAlone, DvdWithAndWithoutMenus) {
  struct Case {
    const char* Name;
    bool Menus;
    std::vector<TRunState> Steps;
  };
  const Case cases[] = {
      {"WithMenus", true, {TRunState::Encoding, TRunState::MenuStills, TRunState::ChapterMenus, TRunState::Authoring}},
      {"WithoutMenus", false, {TRunState::Encoding, TRunState::Authoring}},
  };
  AddSource("one.avi", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(Work("DVD_DISC")).removeRecursively();
    Log.clear();
    States.clear();
    Make(TRunConfig::DiscBuilder(), c.Menus ? dtDvdWithMenu : dtDvd);
    Run->WithMenus = c.Menus;
    if (c.Menus) {
      MyDVDChapter.resize(1);
      MyDVDChapter[0].Times = {0, 1};
      WriteMenuFiles(QString(), 2);
      WriteMenuFiles("Chapter_0_", 3);
    }
    ScopedMessageBoxAnswerer boxes;
    StartRun("DVD_DISC");
    ASSERT_TRUE(WaitForEnd()) << LogText();
    EXPECT_TRUE(boxes.Boxes.empty());
    ASSERT_GE(Log.size(), 2);
    EXPECT_EQ(Log.last(), GetLangText(15)) << LogText();
    EXPECT_EQ(Log[Log.size() - 2], GetLangText(19));
    for (TRunState step : c.Steps) EXPECT_TRUE(Saw(step)) << int(step);
    EXPECT_EQ(Saw(TRunState::MenuStills), c.Menus);
    EXPECT_FALSE(Saw(TRunState::Imaging));
    const QString dvd = Lsdvd(Work("DVD_DISC"));
    EXPECT_TRUE(dvd.contains("Title: 01")) << dvd.toStdString();
    EXPECT_TRUE(dvd.contains("Format: PAL")) << dvd.toStdString();
    const ProcessResult chapters = RunProgram("lsdvd", {"-c", Work("DVD_DISC")});
    EXPECT_EQ(QString::fromUtf8(chapters.out).contains("Chapter: 02"), c.Menus) << chapters.out.toStdString();
    // The encoded clip and the menu files are gone; the folder stays.
    for (const char* gone : {"DVD_DISC_1.vob", "Title.vob", "TitleSub.vob", "ChapterSub_0.vob"})
      EXPECT_FALSE(QFileInfo::exists(Work(gone))) << gone;
    MyDVDChapter.clear();
  }
}

// "Used Time" comes from the run's clock, not from timer ticks: this host runs no timer at all,
// yet each step's end and the run's end show the time taken so far.
TEST_F(RunAlone, UsedTimeIsShownAtTheStepsAndTheEndWithoutATick) {
  AddSource("one.avi", 1);
  Make(TRunConfig::DiscBuilder(), dtDvd);
  qint64 now = 0;
  Run->UsedMs = [&now] { return now; };
  QStringList used;
  QObject::connect(Run.get(), &ProductionRun::LabelChanged, [&used](TRunLabel label, const QString& text) {
    if (label == TRunLabel::UsedTime) used << text;
  });
  // By the time the clip is encoded a minute has gone; the authoring takes five seconds more.
  QObject::connect(Run.get(), &ProductionRun::StateChanged, [&now](TRunState state) {
    if (state == TRunState::Authoring) now = 60000;
    if (state == TRunState::Burning) now = 65000;
  });
  ScopedMessageBoxAnswerer boxes;
  StartRun("DVD_DISC");
  ASSERT_TRUE(WaitForEnd()) << LogText();
  Run->UsedMs = {};
  EXPECT_EQ(Log.last(), GetLangText(15)) << LogText();
  EXPECT_TRUE(used.contains(QStringLiteral("00:01:00"))) << used.join(' ').toStdString();
  ASSERT_FALSE(used.isEmpty());
  EXPECT_EQ(used.last(), QStringLiteral("00:01:05")) << used.join(' ').toStdString();
}

// SVCD and VCD in the convert window's configuration: each clip becomes its MPEG file within the
// format's limits (SVCD: MPEG-2 480 x 576; VCD: MPEG-1 352 x 288; both MPEG-1 layer II sound at
// 44.1 kHz), and the run ends without authoring or image.
TEST_F(RunAlone, SvcdAndVcdFiles) {
  struct Case {
    const char* Name;
    int Target;
    const char* Codec;
    int Width, Height;
  };
  AddSource("one.avi", 1);
  AddSource("two.avi", 1);
  for (const Case& c : {Case{"Svcd", dtSvcd, "mpeg2video", 480, 576}, Case{"Vcd", dtVcd, "mpeg1video", 352, 288}}) {
    SCOPED_TRACE(c.Name);
    Log.clear();
    States.clear();
    Make(TRunConfig::Convert(), c.Target);
    StartRun("VOB");
    ASSERT_TRUE(WaitForEnd()) << LogText();
    EXPECT_EQ(Log.first(), GetLangText(5));
    EXPECT_EQ(Log.last(), GetLangText(15)) << LogText();
    EXPECT_FALSE(Saw(TRunState::Authoring));
    EXPECT_FALSE(Saw(TRunState::Imaging));
    for (const char* name : {"VOB_1.mpg", "VOB_2.mpg"}) {
      const Probe probe = ProbeFile(Work(name));
      ASSERT_TRUE(probe.ok) << name;
      EXPECT_EQ(probe.video["codec_name"].toString(), c.Codec);
      EXPECT_EQ(probe.video["width"].toInt(), c.Width);
      EXPECT_EQ(probe.video["height"].toInt(), c.Height);
      EXPECT_EQ(probe.audio["codec_name"].toString(), "mp2");
      EXPECT_EQ(probe.audio["sample_rate"].toString(), "44100");
    }
    EXPECT_EQ(Run->MpegFiles(), QStringList({Work("VOB_1.mpg"), Work("VOB_2.mpg")}));
  }
}

// SVCD and VCD in the disc builder's configuration: after the clip stage the burn stage builds the
// VideoCD image and writes it Disc-At-Once to the simulated CD writer; the disc carries the ISO
// 9660 volume descriptor at sector 16 with the volume's name (mode 2 form 1: data after 24 bytes).
TEST_F(RunAlone, SvcdAndVcdThroughTheImageToTheWriter) {
  AddSource("one.avi", 4.5);  // a CD track lasts at least 4 seconds
  for (int target : {dtSvcd, dtVcd}) {
    SCOPED_TRACE(target);
    Log.clear();
    States.clear();
    ResetDriveLayer();
    auto scope = std::make_unique<mmcsim::SimulatorScope>();
    mmcsim::SimDrive& drive = scope->Sim->AddDrive({}, mmcsim::Medium::BlankCdR);
    {
      TCueBurner burner;
      ApplyCueBurnerSettings(&burner);
      TBurnStage stage(TBurnStageConfig::DiscBuilder(), &burner);
      ScopedMessageBoxAnswerer boxes({}, mrYes);
      ASSERT_TRUE(stage.InitBurnerForDiscType(target));
      burner.TestUnitReady(5000);  // the new disc's unit attention
      Make(TRunConfig::DiscBuilder(), target);
      Run->SetBurnStage(&stage);
      stage.InstallMessageHandlers(Host);
      stage.VolumeName = QStringLiteral("MY_DISC");
      QObject::connect(&stage, &TBurnStage::LogLine, [this](const QString& line) { Log << line; });
      QObject::connect(&stage, &TBurnStage::Finished, Run.get(), [this](bool ok) { Run->FinishRun(ok); });
      QObject::connect(&stage, &TBurnStage::ImageBuilt, Run.get(), [this] { Run->SetState(TRunState::Burning); });
      StartRun("MY_DISC");
      ASSERT_TRUE(WaitForEnd()) << LogText();
      for (const TMessageBoxRecord& box : boxes.Boxes) ADD_FAILURE() << box.Text.toStdString();
      for (int n : {42, 28, 29, 48, 51, 53}) EXPECT_TRUE(Log.contains(GetLangText(n))) << n << "\n" << LogText();
      EXPECT_EQ(Log.last(), GetLangText(15)) << LogText();
      for (TRunState step : {TRunState::Encoding, TRunState::Imaging, TRunState::Burning}) EXPECT_TRUE(Saw(step)) << int(step);
      EXPECT_FALSE(Saw(TRunState::Authoring));
      EXPECT_TRUE(QFileInfo::exists(Work("MY_DISC_1.mpg"))) << "the encoded clip stays";
      EXPECT_FALSE(QFileInfo::exists(stage.BinFilePath)) << "the image goes";
      Run.reset();
    }
    ASSERT_GT(drive.LeadOutLba(), 150);
    const auto pvd = drive.RawSector(16);
    ASSERT_EQ(pvd.size(), 2352u);
    const QByteArray data(reinterpret_cast<const char*>(pvd.data()) + 24, 2048);
    EXPECT_EQ(data.mid(1, 5), "CD001");
    EXPECT_EQ(QString::fromLatin1(data.mid(40, 32)).trimmed().toUpper(), QStringLiteral("MY_DISC"));
    scope.reset();
    ResetDriveLayer();
  }
}

// Stop in each step: the run ends at once as a failure, no later step starts, and nothing of
// the stopped jobs moves the run or its log afterwards.
TEST_F(RunAlone, StopAtEachStep) {
  TClipRecord* clip = AddSource("one.avi", 2);
  const QString subtitle = Work.Write("one.srt", "1\n00:00:00,100 --> 00:00:01,500\nHello\n");
  for (TRunState at : {TRunState::Encoding, TRunState::Subtitles, TRunState::MenuStills, TRunState::ChapterMenus,
                       TRunState::Authoring}) {
    SCOPED_TRACE(int(at));
    QDir(Work("DVD_DISC")).removeRecursively();
    Log.clear();
    States.clear();
    clip->SubtitleFile = at == TRunState::Subtitles ? subtitle : QString();
    ScopedMessageBoxAnswerer boxes;
    RunMenuDiscStoppedAt(at, at == TRunState::ChapterMenus);
    EXPECT_EQ(Log.last(), GetLangText(16)) << LogText();
    const size_t seen = States.size();
    const auto from = std::find(States.begin(), States.end(), at);
    ASSERT_NE(from, States.end());
    for (auto state = from + 1; state != States.end(); ++state)
      EXPECT_TRUE(*state == TRunState::ClipDone || *state == TRunState::Idle) << "a step after the stop: " << int(*state);
    EXPECT_EQ(States.back(), TRunState::Idle);
    EXPECT_EQ(handleMovieThread, nullptr);
    const int lines = Log.size();
    ServeMessagesFor(2500);
    EXPECT_EQ(Log.size(), lines) << LogText();
    EXPECT_EQ(States.size(), seen);
    EXPECT_FALSE(QFileInfo::exists(Work("DVD_DISC/VIDEO_TS/VIDEO_TS.IFO")));
  }
  MyDVDChapter.clear();
}

// Every file and folder below a folder, relative to it.
QStringList Entries(const QString& folder) {
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) entries << QDir(folder).relativeFilePath(it.next());
  entries.sort();
  return entries;
}

// A stopped disc run takes away what it made in the working folder (encoded clip, menu VOBs, the
// half-authored folder), at every step; the user's files and an earlier run's disc folder stay.
TEST_F(RunAlone, StopRemovesWhatTheRunMadeAndKeepsTheRest) {
  AddSource("one.avi", 2);
  Work.Write("notes.txt", "mine");
  Work.Write("DVD_DISC/VIDEO_TS/VIDEO_TS.IFO", "an earlier run's disc");
  for (TRunState at : {TRunState::MenuStills, TRunState::ChapterMenus, TRunState::Authoring}) {
    SCOPED_TRACE(int(at));
    const QStringList before = Entries(Work.Path());
    Log.clear();
    ScopedMessageBoxAnswerer boxes;
    RunMenuDiscStoppedAt(at, true);
    ServeMessagesFor(1500);  // the stopped tools are gone
    EXPECT_EQ(Entries(Work.Path()).join(' ').toStdString(), before.join(' ').toStdString());
  }
  MyDVDChapter.clear();
}

// The convert window's clips are its results: a stop keeps the finished ones and takes away the
// one being made.
TEST_F(RunAlone, StoppedConversionKeepsTheFinishedClips) {
  AddSource("one.avi", 1);
  AddSource("two.avi", 1);
  const QStringList before = Entries(Work.Path());
  Make(TRunConfig::Convert(), dtVcd);
  bool stopped = false;
  StopWhen([](const ProductionRun& run, TRunState state) {
    return state == TRunState::Encoding && run.CurrentClipIndex == 1;
  }, &stopped);
  StartRun("VOB");
  ASSERT_TRUE(WaitForEnd()) << LogText();
  ASSERT_TRUE(stopped);
  ServeMessagesFor(1000);
  QStringList expected = before + QStringList{"VOB_1.mpg"};
  expected.sort();
  EXPECT_EQ(Entries(Work.Path()).join(' ').toStdString(), expected.join(' ').toStdString());
  EXPECT_TRUE(ProbeFile(Work("VOB_1.mpg")).ok);
}

// Stop answered only after the run ended meanwhile: nothing is stopped or said (no text 18), the
// run's result stays, and the run is not ended a second time.
TEST_F(RunAlone, StopAnsweredAfterTheRunEndedDoesNothing) {
  AddSource("one.avi", 1);
  Make(TRunConfig::DiscBuilder(), dtDvd);
  std::vector<QString> texts;
  const TMessageBoxAnswerer previous = SetMessageBoxAnswerer([&](const TMessageBoxRecord& box) {
    texts.push_back(box.Text);
    // The user reads the question while the run goes on to its end.
    if (box.Text == GetLangText(13)) { EXPECT_TRUE(WaitUntil([&] { return !Run->RunActive(); })); }
    return int(mrYes);
  });
  bool asked = false;
  QObject::connect(Run.get(), &ProductionRun::StateChanged, Run.get(), [&](TRunState state) {
    if (state != TRunState::Encoding || asked) return;
    asked = true;
    QTimer::singleShot(0, Run.get(), [&] { Run->Stop(); });
  });
  StartRun("DVD_DISC");
  ASSERT_TRUE(WaitForEnd()) << LogText();
  ServeMessagesFor(500);
  SetMessageBoxAnswerer(previous);
  ASSERT_TRUE(asked);
  EXPECT_EQ(texts, std::vector<QString>{GetLangText(13)}) << "no text 18";
  EXPECT_EQ(Log.count(GetLangText(15)), 1) << LogText();
  EXPECT_EQ(Log.count(GetLangText(16)), 0) << LogText();
  EXPECT_TRUE(QFileInfo::exists(Work("DVD_DISC/VIDEO_TS/VIDEO_TS.IFO"))) << "the result stays";
}

// A run that fails says in its log lines where its run log is, and that file holds each tool's
// command line and output; the log closes with the run.
TEST_F(RunAlone, AFailedRunNamesItsLogWithTheToolsOutput) {
  AddSource("one.avi", 1);
  FakeTools fakes;
  fakes.Add("dvdauthor", "echo 'STAT: VOBU 1 at 1MB' >&2; echo 'ERR:  no room left on the disc' >&2; exit 1");
  fakes.Add("spumux", "exit 0");
  Make(TRunConfig::DiscBuilder(), dtDvd);
  ScopedMessageBoxAnswerer boxes;
  StartRun("DVD_DISC");
  ASSERT_TRUE(WaitForEnd()) << LogText();
  ASSERT_GE(Log.size(), 2);
  EXPECT_EQ(Log.last(), GetLangText(16)) << LogText();
  const QString named = Log[Log.size() - 2];
  const QString prefix = GetLangText(558) + QLatin1Char(' ');
  ASSERT_TRUE(named.startsWith(prefix)) << LogText();
  const QString file = named.mid(prefix.size());
  EXPECT_TRUE(file.startsWith(Data(QStringLiteral("Logs/run-")))) << file.toStdString();
  EXPECT_FALSE(RunLogOpen());
  QFile log(file);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  qsizetype at = 0;
  for (const QString& part : {QStringLiteral(" DVD\n"), QStringLiteral("/dvdauthor -x ") + ResFolder() + "Author.xml\n",
                              QStringLiteral("ERR:  no room left on the disc\n"), QStringLiteral("= dvdauthor: exit code 1\n")}) {
    const qsizetype found = text.indexOf(part, at);
    EXPECT_GE(found, 0) << "missing, in order: " << part.toStdString() << "\n" << text.toStdString();
    if (found >= 0) at = found + part.size();
  }
}

}  // namespace
