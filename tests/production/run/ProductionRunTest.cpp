// The production chain without a window: a plain message receiver hosts the run, plain clip
// records are its project. What the run writes is read back by lsdvd and ffprobe.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <memory>

#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/Messages.h"
#include "platform/win/AppPaths.h"
#include "production/HandleMovieThread.h"
#include "production/ProductionRun.h"
#include "tests/fixtures/clips/Programs.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/fixtures/main/WaitUntil.h"
#include "tests/fixtures/production/MenuFiles.h"
#include "tests/fixtures/production/ScopedProject.h"
#include "tests/fixtures/production/SourceClips.h"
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
    Make(TRunConfig::DiscBuilder(), dtDvdWithMenu);
    Run->WithMenus = true;
    clip->SubtitleFile = at == TRunState::Subtitles ? subtitle : QString();
    MyDVDChapter.clear();
    if (at == TRunState::ChapterMenus) {
      MyDVDChapter.resize(1);
      MyDVDChapter[0].Times = {0};
      WriteMenuFiles("Chapter_0_", 2);
    }
    WriteMenuFiles(QString(), 2);
    bool stopped = false;
    QObject::connect(Run.get(), &ProductionRun::StateChanged, Run.get(), [&](TRunState state) {
      if (state != at || stopped) return;
      stopped = true;
      // Stop comes as the user's click would: from the event loop, while the step runs.
      QTimer::singleShot(0, Run.get(), [&] {
        ScopedMessageBoxAnswerer yes({mrYes});
        Run->Stop();
      });
    });
    ScopedMessageBoxAnswerer boxes;
    StartRun("DVD_DISC");
    ASSERT_TRUE(WaitForEnd(120000)) << LogText();
    ASSERT_TRUE(stopped) << LogText();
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

}  // namespace
