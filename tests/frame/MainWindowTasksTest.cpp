/*
 * Runs the tasks behind the main window's buttons and compares the calls they make, in order, with
 * an expected log. FakeTaskWindows takes the place of the clip list, designer and burner windows:
 * it answers from values and queues that a test fills beforehand. The target selection window is
 * the real one, so its answer is put on a timer before the task starts, because the task then
 * waits in a modal loop. After a task the main window must be visible again and must have been
 * hidden behind the others.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <deque>
#include <memory>

#include "frame/Burnpubfunction.h"
#include "frame/Kvr_VideoDVDAuthorForm.h"
#include "frame/TKvr_VideoDVDSelectForm.h"
#include "platform/skin/SkinControls.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// The windows of the chains as stand-ins: each modal show is a real modal window, answered once it
// is up; every call the main window makes is logged.
class FakeTaskWindows : public TTaskWindows {
 public:
  explicit FakeTaskWindows(QWidget* main) : Main(main) {}

  bool PrepareClipsAnswer[2] = {true, true};  // by keep
  bool PrepareMenuAnswer[2] = {true, true};   // by builder mode
  std::deque<int> CloseReasons;               // one per clip list show; 3 once they run out
  std::deque<int> MenuResults;                // one per designer show; mrCancel once they run out
  std::deque<int> MenuSelections;             // the designer's selected clip as each show leaves it
  // No clip is selected at the start. Progress has a value that appears nowhere else, so
  // "menu.Progress=37" in the log proves it was carried from the clip list to the designer.
  int ClipsSelected = -1, MenuSelected = -1, CloseReason = 0, Progress = 37;
  bool Chapter = false;
  double Interval = 900;
  std::vector<std::string> Log;
  // Can only turn false and is not set back, so one window shown over a visible main window fails
  // every later check in the same test.
  bool MainHiddenWhileShown = true;

  bool PrepareSourceClipsForm(bool keep, int target) override {
    // Noted before answering, so a refused preparation is in the log too.
    Note("prepare clips keep=%1 target=%2", keep, target);
    return PrepareClipsAnswer[keep];
  }
  int ShowSourceClipsForm() override {
    // Set before the window is shown, so the task reads the reason of this very show. The modal
    // result is mrOk each time; it is the reason that steers the task: 1 leads on to the designer,
    // 3 ends it.
    CloseReason = Next(CloseReasons, 3);
    return Show("show clips", mrOk);
  }
  int SourceClipsSelectedClip() const override { return ClipsSelected; }
  void SetSourceClipsSelectedClip(int clip) override {
    ClipsSelected = clip;
    Note("clips.SelectedClip=%1", clip);
  }
  int SourceClipsCloseReason() const override { return CloseReason; }
  bool SourceClipsChapterChecked() const override { return Chapter; }
  double SourceClipsChapterInterval() const override { return Interval; }
  int SourceClipsProgressPosition() const override { return Progress; }

  bool PrepareMenuForm(bool builderMode) override {
    Note("prepare menu builder=%1", builderMode);
    return PrepareMenuAnswer[builderMode];
  }
  int ShowMenuForm() override {
    const int result = Next(MenuResults, mrCancel);
    // With no selections queued, the clip set last stays selected.
    if (!MenuSelections.empty()) MenuSelected = Next(MenuSelections, -1);
    return Show("show menu", result);
  }
  int MenuSelectedClip() const override { return MenuSelected; }
  void SetMenuSelectedClip(int clip) override {
    MenuSelected = clip;
    Note("menu.SelectedClip=%1", clip);
  }
  void SetMenuProgressPosition(int position) override { Note("menu.Progress=%1", position); }
  void EnableMenuTimer() override { Note("menu.Timer on"); }
  void SetMenuChapterInterval(double seconds) override { Note("menu.ChapterInterval=%1", seconds); }

  void SetTargetType(int target) override { Note("burner.SetTargetType %1", target); }
  int ShowDiscBurnerForm() override { return Show("show burner", mrOk); }

 private:
  template <class... Args>
  void Note(const char* format, Args... args) {
    // The arguments fill %1, %2 and so on in turn, and bools appear as 1 or 0. Without arguments
    // the text is logged as it is.
    QString line = QString::fromLatin1(format);
    ((line = line.arg(args)), ...);
    Log.push_back(line.toStdString());
  }
  static int Next(std::deque<int>& queue, int otherwise) {
    if (queue.empty()) return otherwise;
    const int value = queue.front();
    queue.pop_front();
    return value;
  }
  int Show(const char* what, int result) {
    Log.push_back(what);
    TForm window;
    // Has to be set up before ShowModal, which returns only after a result is set. The timer fires
    // inside the modal loop, once the window is up, and that is also the moment to see whether the
    // main window is hidden.
    QTimer::singleShot(0, &window, [&] {
      if (Main->isVisible()) MainHiddenWhileShown = false;
      window.SetModalResult(result);
    });
    return window.ShowModal();
  }
  QWidget* Main;
};

class MainWindowTasksTest : public ::testing::Test {
 protected:
  MainWindowTasksTest() {
    // The language file and its name are in place before the windows are made below.
    Program.Write(QStringLiteral("Lang/English.ini"), QByteArray("[LangText]\n"));
    s_LanguageFile = QStringLiteral("English.ini");
    Main = std::make_unique<TKvr_Video_DVD_Author_Form>();
    Select = std::make_unique<TKvr_Video_DVD_Select_Form>();
    Kvr_Video_DVD_Select_Form = Select.get();
    Windows = std::make_unique<FakeTaskWindows>(Main.get());
    SetTaskWindows(Windows.get());
    Main->show();
  }
  ~MainWindowTasksTest() override {
    // Both globals are cleared here because the objects they point to are destroyed right after
    // this body.
    SetTaskWindows(nullptr);
    Kvr_Video_DVD_Select_Form = nullptr;
  }

  // Answers the target selection window once it is up: a target, or 0 for its close button.
  void AnswerSelect(int target) {
    // Call this before starting the task, once for each run: the timer fires a single time, in the
    // selection window's own loop.
    QTimer::singleShot(0, Select.get(), [this, target] {
      SelectShownWithMode = Select->Mode;
      // Indexed by target, so the order matters: 0 is the close button, then DVD 1, SVCD 2 and VCD
      // 3, the same numbers that appear in the log.
      TsuiImageButton* buttons[4] = {Select->suiImageButton_Close, Select->suiImageButton_SelectDVD,
                                     Select->suiImageButton_SelectSVCD, Select->suiImageButton_SelectVCD};
      buttons[target]->click();
      // A chosen target needs a second button to finish the window, while the close button ends it
      // alone.
      if (target != 0) Select->suiImageButton2->click();
    });
  }
  void ExpectMainBack() {
    EXPECT_TRUE(Main->isVisible());
    EXPECT_TRUE(Windows->MainHiddenWhileShown);
  }
  using Log = std::vector<std::string>;

  // The order of these members matters. The folders come first because the environment entries
  // take their paths, and the windows come last so that they are destroyed while folders and
  // environment still exist.
  TestFolder Program;
  TestFolder Data;
  ScopedEnv FProgram{"KELVARO_PROGRAM_DIR", Program.Path()};
  ScopedEnv FData{"KELVARO_DATA_DIR", Data.Path()};
  ScopedEnv FRegistry{"KELVARO_REGISTRY_FILE", Program(QStringLiteral("Registry.ini"))};
  std::unique_ptr<TKvr_Video_DVD_Author_Form> Main;
  std::unique_ptr<TKvr_Video_DVD_Select_Form> Select;
  std::unique_ptr<FakeTaskWindows> Windows;
  int SelectShownWithMode = -1;
};

TEST_F(MainWindowTasksTest, MakeDiscGoesBackAndForthBetweenClipListAndDesigner) {
  Windows->Chapter = true;
  Windows->CloseReasons = {1, 1};
  // mrRetry is the designer's way back to the clip list, and mrOk ends the task, so there are
  // exactly two rounds.
  Windows->MenuResults = {mrRetry, mrOk};
  // The 2 must turn up in the second round, carried to the clip list and back to the designer. The
  // 4 belongs to the last show and is not passed on.
  Windows->MenuSelections = {2, 4};
  AnswerSelect(dtDvd);
  Main->Button_VideoDVDDiscBuilderClick();
  EXPECT_EQ(SelectShownWithMode, smMakeDisc);
  const Log round = {"clips.SelectedClip=%1", "prepare clips keep=1 target=1", "show clips", "menu.SelectedClip=%1",
                     "menu.Progress=37",      "prepare menu builder=1",        "menu.Timer on", "menu.ChapterInterval=900",
                     "show menu"};
  // Only the first preparation starts anew, with keep and builder mode off; within the rounds both
  // are on, so going back and forth keeps the work done so far.
  Log expected = {"prepare clips keep=0 target=1", "prepare menu builder=0"};
  // The first round starts from the designer's selection as preparing left it; the second from its Back.
  for (int selected : {-1, 2})
    for (std::string line : round) {
      // Only the two SelectedClip lines of a round hold a "%1"; the others are copied as they are.
      const auto at = line.find("%1");
      if (at != std::string::npos) line.replace(at, 2, std::to_string(selected));
      expected.push_back(line);
    }
  EXPECT_EQ(Windows->Log, expected);
  ExpectMainBack();
}

// Chapter is left false, so the timer and interval lines of the round above drop out. With no
// designer results queued, the first show returns mrCancel and ends the task.
TEST_F(MainWindowTasksTest, WithoutAutomaticChaptersTheDesignersTimerStaysOff) {
  Windows->CloseReasons = {1};
  AnswerSelect(dtDvd);
  Main->Button_VideoDVDDiscBuilderClick();
  const Log expected = {"prepare clips keep=0 target=1", "prepare menu builder=0", "clips.SelectedClip=-1",
                        "prepare clips keep=1 target=1", "show clips",           "menu.SelectedClip=-1",
                        "menu.Progress=37",              "prepare menu builder=1", "show menu"};
  EXPECT_EQ(Windows->Log, expected);
  ExpectMainBack();
}

TEST_F(MainWindowTasksTest, MakeDiscEndsWhereAWindowSaysSo) {
  struct Case {
    const char* what;
    int target;
    bool clipsFirst, menuFirst, menuAgain;
    std::deque<int> closeReasons;
    Log last;  // the tail of the log
  };
  // The three flags answer the first clip list preparation, the first designer preparation and the
  // later one in builder mode. Where the close reasons are empty, the task ends before the clip
  // list is shown.
  const Case cases[] = {
      {"clip list exits", dtSvcd, true, true, true, {3}, {"prepare clips keep=1 target=2", "show clips"}},
      {"clip list refuses", dtVcd, false, true, true, {}, {"prepare clips keep=0 target=3"}},
      {"designer refuses at first", dtDvd, true, false, true, {}, {"prepare menu builder=0"}},
      {"designer refuses later", dtDvd, true, true, false, {1}, {"menu.Progress=37", "prepare menu builder=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Windows->Log.clear();
    Windows->PrepareClipsAnswer[0] = c.clipsFirst;
    Windows->PrepareMenuAnswer[0] = c.menuFirst;
    Windows->PrepareMenuAnswer[1] = c.menuAgain;
    Windows->CloseReasons = c.closeReasons;
    AnswerSelect(c.target);
    Main->Button_VideoDVDDiscBuilderClick();
    // Without this, stepping back from the end of a shorter log would leave the vector.
    ASSERT_GE(Windows->Log.size(), c.last.size());
    EXPECT_EQ(Log(Windows->Log.end() - static_cast<long>(c.last.size()), Windows->Log.end()), c.last);
    for (const std::string& line : Windows->Log) EXPECT_NE(line, "show menu");
    ExpectMainBack();
  }
}

TEST_F(MainWindowTasksTest, NoTargetEndsTheTaskWithNothingPrepared) {
  // The three tasks that ask for a target; the menu creator does not ask and has its own test.
  for (auto task : {&TKvr_Video_DVD_Author_Form::Button_VideoDVDDiscBuilderClick,
                    &TKvr_Video_DVD_Author_Form::Button_ConvertVideoCliptovobClick,
                    &TKvr_Video_DVD_Author_Form::Button_DiscBurnerClick}) {
    AnswerSelect(0);
    (Main.get()->*task)();
    EXPECT_TRUE(Windows->Log.empty());
    EXPECT_TRUE(Main->isVisible());
  }
}

TEST_F(MainWindowTasksTest, ConvertShowsTheClipListForTheTarget) {
  AnswerSelect(dtSvcd);
  Main->Button_ConvertVideoCliptovobClick();
  EXPECT_EQ(SelectShownWithMode, smMakeFiles);
  EXPECT_EQ(Windows->Log, (Log{"prepare clips keep=0 target=2", "show clips"}));
  ExpectMainBack();

  Windows->Log.clear();
  // A refusal ends the task after the preparation, with no window shown but the main window back.
  Windows->PrepareClipsAnswer[0] = false;
  AnswerSelect(dtVcd);
  Main->Button_ConvertVideoCliptovobClick();
  EXPECT_EQ(Windows->Log, (Log{"prepare clips keep=0 target=3"}));
  ExpectMainBack();
}

TEST_F(MainWindowTasksTest, MenuCreatorAsksForNoTarget) {
  bool selectShown = false;
  // Should the selection window come up, it is the first modal loop: note it and close it.
  QTimer::singleShot(0, Select.get(), [&] {
    if (Select->isVisible()) {
      selectShown = true;
      Select->suiImageButton_Close->click();
    }
  });
  Main->Button_DVDMenuCreatorClick();
  EXPECT_FALSE(selectShown);
  EXPECT_EQ(Windows->Log, (Log{"prepare menu builder=0", "show menu"}));
  ExpectMainBack();

  Windows->Log.clear();
  Windows->PrepareMenuAnswer[0] = false;
  Main->Button_DVDMenuCreatorClick();
  EXPECT_EQ(Windows->Log, (Log{"prepare menu builder=0"}));
  EXPECT_TRUE(Main->isVisible());
}

TEST_F(MainWindowTasksTest, BurnExistingFilesHandsTheTargetOn) {
  for (int target : {dtDvd, dtSvcd, dtVcd}) {
    Windows->Log.clear();
    AnswerSelect(target);
    Main->Button_DiscBurnerClick();
    EXPECT_EQ(SelectShownWithMode, smBurnFiles);
    // The target has to reach the burner before its window is shown, and nothing is prepared
    // first.
    EXPECT_EQ(Windows->Log, (Log{"burner.SetTargetType " + std::to_string(target), "show burner"}));
    ExpectMainBack();
  }
}

TEST_F(MainWindowTasksTest, WithoutTheChainsWindowsATaskEndsAfterTheTarget) {
  // The fake still exists but is no longer connected, so its log must stay empty while the tasks
  // end quietly.
  SetTaskWindows(nullptr);
  AnswerSelect(dtDvd);
  Main->Button_VideoDVDDiscBuilderClick();
  // Needs no answer queued, since this task does not ask for a target.
  Main->Button_DVDMenuCreatorClick();
  EXPECT_TRUE(Windows->Log.empty());
  EXPECT_TRUE(Main->isVisible());
}

}  // namespace
