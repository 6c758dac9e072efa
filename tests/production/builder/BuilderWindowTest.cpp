// The disc builder window without the tools: preparing, the working-folder checks, Start's
// refusals, the 500 ms progress, Stop, Close, and the end of a run on every path.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "frame/fsChooseFolder.h"
#include "platform/win/Volumes.h"
#include "production/AuthorXml.h"
#include "platform/forms/IniFile.h"
#include "tests/fixtures/main/CaptionsFit.h"
#include "tests/fixtures/main/EndedProcess.h"
#include "tests/fixtures/main/FolderHeldElsewhere.h"
#include "tests/production/builder/BuilderFixture.h"

namespace {

// Free space of every folder, in megabytes.
class ScopedFreeSpace {
 public:
  // A block is one megabyte, so FreeBlocks is the wanted number itself. The total is twice that,
  // which keeps the facts consistent. The folder is ignored: every path gets the same answer.
  explicit ScopedFreeSpace(std::uint64_t megabytes) {
    SetVolumeFactsProvider([megabytes](const QString& folder, TVolumeFacts& facts) {
      facts.MountPoint = QStringLiteral("/");
      facts.BlockSize = 1024 * 1024;
      facts.TotalBlocks = megabytes * 2;
      facts.FreeBlocks = megabytes;
      return true;
    });
  }
  // The provider is global, so the empty function takes the override away before the next test
  // asks for a volume.
  ~ScopedFreeSpace() { SetVolumeFactsProvider({}); }
};

using WindowTest = BuilderTest;

TEST_F(WindowTest, PrepareResetsTheWindowAndPicksAFreeVolumeName) {
  // Two names are taken, so the search has to go past the first suffix: DVD_DISC and DVD_DISC_1
  // exist, DVD_DISC_2 is free.
  Work.MakeFolder(QStringLiteral("DVD_DISC"));
  Work.MakeFolder(QStringLiteral("DVD_DISC_1"));
  // Leaves traces of an earlier run in the log, the file label, the progress bar and the menu
  // flag, so that the checks below show a reset and not just the initial values.
  Window->Memo1->Add(QStringLiteral("old line"));
  Window->Label_FileName->SetCaption(QStringLiteral("old clip"));
  Window->suiProgressBar1->SetPosition(40);
  Window->WithMenus = false;
  ASSERT_TRUE(Prepare(dtDvd));
  EXPECT_EQ(Window->suiEdit_VolumeName->Text(), QStringLiteral("DVD_DISC_2"));
  // The name without its number is kept apart, because the end of a run puts it back into the edit
  // field.
  EXPECT_EQ(Window->BaseVolumeName, QStringLiteral("DVD_DISC"));
  EXPECT_FALSE(Log().contains(QStringLiteral("old line")));
  EXPECT_EQ(Window->Label_FileName->Caption(), QString());
  EXPECT_EQ(Window->suiProgressBar1->Position(), 0);
  EXPECT_EQ(Window->Label_UsedTime->Caption(), QStringLiteral("00:00:00"));
  EXPECT_EQ(Window->Label_FPS->Caption(), QStringLiteral("0"));
  EXPECT_TRUE(Window->WithMenus);
  EXPECT_TRUE(Window->Stage->DeviceWatchActive);
  EXPECT_EQ(Window->suiEdit_WorkingFolder->Text(), Work.Path());
  // Exactly one of the two TV standards is checked; which one does not matter here.
  EXPECT_NE(Window->Label4->Checked(), Window->Label5->Checked());
  EXPECT_FALSE(Window->Timer->Enabled());

  // After a run the plain name comes back.
  Window->FinishRun(true);
  EXPECT_EQ(Window->suiEdit_VolumeName->Text(), QStringLiteral("DVD_DISC"));
  // Text 15 closes a successful run. The tests of failed and stopped runs look for text 16
  // instead.
  EXPECT_EQ(Log().last(), GetLangText(15));
}

TEST_F(WindowTest, VolumeNamesByTargetAndUnknownTarget) {
  const QString names[4] = {"DVD_DISC", "DVD_DISC", "SVCD_DISC", "VCD_DISC"};
  for (int target = 0; target < 2; ++target) {
    ASSERT_TRUE(Prepare(target));
    EXPECT_EQ(Window->suiEdit_VolumeName->Text(), names[target]);
    EXPECT_EQ(Window->TargetType, target);
  }
  ScopedMessageBoxAnswerer boxes;
  // A target outside the known ones is refused with a single box, text 40, and a false result.
  EXPECT_FALSE(Prepare(7));
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(40));
}

TEST_F(WindowTest, PalAndNtscAreExclusive) {
  ASSERT_TRUE(Prepare(dtDvd));
  // Clicking a checked box clears it and must check the other one, so there is no moment without a
  // TV standard.
  Window->Label4->click();  // PAL off
  EXPECT_FALSE(Window->Label4->Checked());
  EXPECT_TRUE(Window->Label5->Checked());
  Window->Label5->click();  // NTSC off
  EXPECT_TRUE(Window->Label4->Checked());
  EXPECT_FALSE(Window->Label5->Checked());
}

// One row of the table: a clip length and the free space go in, and the questions asked and the
// result come out.
struct SpaceCase {
  const char* Name;
  int Target;
  double Seconds;
  std::uint64_t FreeMB;
  // Quiet turns a shortage of space into a plain refusal: no question, result false.
  bool Quiet;
  // Answers are handed to the boxes in the order they open. AskedTexts holds the numbers of the
  // language texts expected, in the same order.
  std::vector<int> Answers;
  std::vector<int> AskedTexts;
  bool Result;
};
// Found by GoogleTest through the argument's type, so a failing case is shown by its name and not
// as raw bytes.
void PrintTo(const SpaceCase& c, std::ostream* out) { *out << c.Name; }

class WorkingFolderCheck : public BuilderTest, public ::testing::WithParamInterface<SpaceCase> {};

// The figures follow from the table: 5400 seconds giving 2700 MB is half a megabyte per second,
// and 5670 MB is 2.1 times the estimate. With 5670 MB free nothing is asked, with 5669 the space
// question comes. For a VCD the capacity question (11) comes before the space question (12), and a
// No to it ends the check.
TEST_P(WorkingFolderCheck, EstimatesAgainstCapacityAndFreeSpace) {
  const SpaceCase& c = GetParam();
  Prepare(c.Target);  // false for the CD targets: this machine has no CD writer
  // The length is set directly in the run, so no clips are needed for the estimate.
  Window->Run.TotalSeconds = c.Seconds;
  ScopedFreeSpace space(c.FreeMB);
  ScopedMessageBoxAnswerer boxes({c.Answers.begin(), c.Answers.end()});
  EXPECT_EQ(Window->CheckWorkingFolder(c.Quiet), c.Result);
  // Turns the texts of the boxes back into their numbers. Boxes with other texts are left out, so
  // the comparison covers only the three this check can raise.
  std::vector<int> asked;
  for (const TMessageBoxRecord& box : boxes.Boxes)
    for (int n : {11, 12, 21})
      if (box.Text == GetLangText(n)) asked.push_back(n);
  EXPECT_EQ(asked, c.AskedTexts);
}

// DVD 90 minutes: 2700 MB estimated, 5670 MB needed. VCD 60 minutes: 660 MB, above 600.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkingFolderCheck,
    ::testing::Values(SpaceCase{"ExactlyEnough", dtDvd, 5400, 5670, false, {}, {}, true},
                      SpaceCase{"OneMegabyteShortAsks", dtDvd, 5400, 5669, false, {mrYes}, {12}, true},
                      SpaceCase{"OneMegabyteShortNo", dtDvd, 5400, 5669, false, {mrNo}, {12}, false},
                      SpaceCase{"OneMegabyteShortQuiet", dtDvd, 5400, 5669, true, {}, {}, false},
                      SpaceCase{"VcdAboveCapacityAsksFirst", dtVcd, 3600, 100000, false, {mrYes}, {11}, true},
                      SpaceCase{"VcdAboveCapacityRefused", dtVcd, 3600, 100000, false, {mrNo}, {11}, false},
                      SpaceCase{"VcdBothQuestions", dtVcd, 3600, 10, false, {mrYes, mrYes}, {11, 12}, true}));

TEST_F(WindowTest, WorkingFolderMustBeAnAbsolutePath) {
  ASSERT_TRUE(Prepare(dtDvd));
  for (const QString& folder : {QString(), QStringLiteral("relative/folder/")}) {
    Window->suiEdit_WorkingFolder->SetText(folder);
    ScopedMessageBoxAnswerer boxes;
    // A path that is not absolute raises box 21 even in quiet mode, unlike a shortage of space.
    EXPECT_FALSE(Window->CheckWorkingFolder(true));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(21));
  }
}

TEST_F(WindowTest, StartRefusesWithoutClipsOrWithAnEmptyVolumeName) {
  ASSERT_TRUE(Prepare(dtDvd));
  ScopedFreeSpace space(100000);
  {
    ScopedMessageBoxAnswerer boxes;  // text 19: no writer selected
    Window->suiImageButton_Start->click();
    // The whole log is compared: text 4 is its only line, so Start wrote nothing about a run that
    // did not begin.
    EXPECT_EQ(Log(), QStringList{GetLangText(4)});
    EXPECT_FALSE(RunGoing());
  }
  AddClip(2);
  Window->suiEdit_VolumeName->SetText(QString());
  // The first answer is for the warning about the missing writer, which does not stop Start. The
  // second is a No to the question about the empty volume name, and that ends it.
  ScopedMessageBoxAnswerer boxes({mrOk, mrNo});
  Window->suiImageButton_Start->click();
  ASSERT_EQ(boxes.Boxes.size(), 2u);
  EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(19));
  EXPECT_EQ(boxes.Boxes[1].Text, GetLangText(20));
  EXPECT_FALSE(RunGoing());
  EXPECT_FALSE(Window->Timer->Enabled());
}

TEST_F(WindowTest, StartRefusesAVolumeNameThatIsNoPlainFolderName) {
  ASSERT_TRUE(Prepare(dtDvd));
  ScopedFreeSpace space(100000);
  AddClip(2);
  // The volume name becomes part of paths below the working folder, so a separator or ".." could
  // lead out of it.
  for (const QString& name : {QStringLiteral("../up"), QStringLiteral("a/b"), QStringLiteral("..")}) {
    Window->suiEdit_VolumeName->SetText(name);
    ScopedMessageBoxAnswerer boxes;
    Window->suiImageButton_Start->click();
    // The writer warning and one refusal. A single box would mean that the name went through
    // unnoticed.
    EXPECT_EQ(boxes.Boxes.size(), 2u) << name.toStdString();
    EXPECT_FALSE(RunGoing());
  }
  EXPECT_FALSE(QFileInfo::exists(Work("up")));
}

TEST_F(WindowTest, StartMakesTheWorkingFolderAndNamesTheOutputs) {
  ScopedFreeSpace space(100000);
  ASSERT_TRUE(Prepare(dtDvd));
  // Neither of these two folders exists yet, so Start has to create the whole path, and it has to
  // add the missing "/" before file names are appended to it.
  const QString work = Work("new/deeper");  // no trailing "/", as typed
  Window->suiEdit_WorkingFolder->SetText(work);
  AddClip(2, QStringLiteral("a.avi"));
  AddClip(3, QStringLiteral("b.avi"));
  {
    ScopedMessageBoxAnswerer boxes;
    Window->suiImageButton_Start->click();
  }
  EXPECT_TRUE(QFileInfo(work).isDir());
  EXPECT_EQ(s_WorkFolderPath, work + "/");
  // Outputs are numbered from 1 in the order of the clips, with the volume name in front.
  EXPECT_EQ(MyMovieImage[0]->OutputName, QStringLiteral("DVD_DISC_1.vob"));
  EXPECT_EQ(MyMovieImage[1]->OutputName, QStringLiteral("DVD_DISC_2.vob"));
  // The lengths of the two clips added up: 2 + 3 seconds.
  EXPECT_EQ(Window->Label_TotalTime->Caption(), QStringLiteral("00:00:05"));
  // The folder is stored with the "/" as well, so the next session reads it in the form the code
  // works with.
  EXPECT_EQ(TIniFile(ConfigFileName()).ReadString("Config", "Working Folder", ""), work + "/");
  // The sources do not exist: the encoder answers with a failure and the run ends through FinishRun,
  // and the next line says why.
  ASSERT_TRUE(WaitUntil([&] { return !RunGoing(); }, 20000));
  ASSERT_GE(Log().size(), 2);
  EXPECT_EQ(Log()[Log().size() - 2], GetLangText(16));
  // The reason names the first clip: the run ends there and does not go on to the second.
  EXPECT_EQ(Log().last(), GetLangText(652) + " " + MyMovieImage[0]->ClipName);
  EXPECT_TRUE(Window->suiGroupBox2->isEnabled());
  EXPECT_FALSE(Window->Timer->Enabled());
}

TEST_F(WindowTest, TimerShowsEncodingAndAuthoringProgress) {
  ASSERT_TRUE(Prepare(dtDvd));
  // Progress is seconds done against seconds in total, so 30 of 100 gives position 30.
  Window->Run.TotalSeconds = 100;
  Window->Run.DoneSeconds = 30;
  Window->Run.SetState(TRunState::Muxing);  // the position then counts 0
  // Used time is the run's clock in whole seconds, whatever the ticks counted.
  Window->Run.UsedMs = [] { return qint64(61999); };
  Window->TimerTimer();
  EXPECT_EQ(Window->Label_UsedTime->Caption(), QStringLiteral("00:01:01"));
  Window->Run.UsedMs = {};
  EXPECT_EQ(Window->Label_CurrentFame->Caption(), QStringLiteral("00:00:30"));
  EXPECT_EQ(Window->suiProgressBar1->Position(), 30);

  // Authoring: megabytes written against the total, text 32 once above 95 percent.
  Window->Run.SetState(TRunState::Authoring);
  Window->Run.TotalMB = 40;
  // The flag makes the notice a single one: two ticks above 95 percent follow below, and text 32
  // must be in the log once.
  Window->Run.AuthoringNoticePending = true;
  std::atomic<int> written{20};
  HandleMovieThread thread(false, 0);
  // The timer finds the authoring thread through this global. The thread gets no job; only its
  // pointer to the counter matters here.
  handleMovieThread = &thread;
  // 20 of 40 MB give 50. With 39 of 40 the result is 97.5, cut to 97, which is above the limit of
  // 95.
  thread.VobsMBCell = &written;
  Window->TimerTimer();
  EXPECT_EQ(Window->suiProgressBar1->Position(), 50);
  written = 39;
  Window->TimerTimer();
  Window->TimerTimer();
  EXPECT_EQ(Window->suiProgressBar1->Position(), 97);
  EXPECT_EQ(Log().count(GetLangText(32)), 1);
  // All VOBs below a megabyte: no division by zero.
  Window->Run.TotalMB = 0;
  Window->TimerTimer();
  EXPECT_EQ(Window->suiProgressBar1->Position(), 100);
  // A null pointer means that there is no counter to read, as after a finished job. The bar then
  // goes to 100, also from a position as low as 3.
  thread.VobsMBCell = nullptr;
  Window->suiProgressBar1->SetPosition(3);
  Window->TimerTimer();
  EXPECT_EQ(Window->suiProgressBar1->Position(), 100);
  // The thread lives on this test's stack, so the global must let go of it before it is destroyed.
  handleMovieThread = nullptr;
  thread.Terminate();

  // No clip time at all: the tick ends quietly.
  Window->Run.TotalSeconds = 0;
  Window->Run.SetState(TRunState::Encoding);
  Window->suiProgressBar1->SetPosition(7);
  Window->TimerTimer();
  EXPECT_EQ(Window->suiProgressBar1->Position(), 7);
}

TEST_F(WindowTest, StopAsksAndEndsTheRunOrRefusesWhileBurning) {
  ASSERT_TRUE(Prepare(dtDvd));
  Window->Run.SetState(TRunState::Encoding);
  Window->suiImageButton_Start->hide();
  Window->suiImageButton_Stop->show();
  // A running thread without a job, so the test can see whether Stop releases it.
  HandleMovieThread* thread = new HandleMovieThread(true, Window->Handle());
  thread->Resume();
  handleMovieThread = thread;
  {
    // With No everything stays as it was: the same thread, no line in the log.
    ScopedMessageBoxAnswerer boxes({mrNo});
    Window->suiImageButton_StopClick();
    EXPECT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(handleMovieThread, thread);
    EXPECT_TRUE(Log().isEmpty());
  }
  {
    ScopedMessageBoxAnswerer boxes({mrYes});
    Window->suiImageButton_StopClick();
    EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(13));
    // Stop releases the thread and clears the global, then the run ends like a failed one, with
    // text 16 as its last line.
    EXPECT_EQ(handleMovieThread, nullptr);
    EXPECT_EQ(Log().last(), GetLangText(16));
    EXPECT_FALSE(RunGoing());
  }
  // The burn stage: nothing stops.
  Window->Run.SetState(TRunState::Burning);
  Window->suiImageButton_Start->hide();
  // The question still comes first. Only after the Yes does the second box, text 18, say that a
  // burn cannot be stopped, and the run goes on.
  ScopedMessageBoxAnswerer boxes({mrYes, mrOk});
  Window->suiImageButton_StopClick();
  ASSERT_EQ(boxes.Boxes.size(), 2u);
  EXPECT_EQ(boxes.Boxes[1].Text, GetLangText(18));
  EXPECT_TRUE(RunGoing());
}

TEST_F(WindowTest, CloseAsksWhileRunningEmptiesResAndLogsTheFailure) {
  ASSERT_TRUE(Prepare(dtDvd));
  const QString res = ResFolder();
  // The subfolder shows how deep Close cleans: files directly in RES are deleted, those in folders
  // below it stay.
  QDir().mkpath(res + "sub");
  Data.Write("RES/Author.xml", "x");
  Data.Write("RES/sub/keep.txt", "x");
  Window->show();
  // No run state is set; the hidden Start button is what makes Close treat the window as busy and
  // ask.
  Window->suiImageButton_Start->hide();
  {
    // A No has to leave both the window and the files in RES alone, since the run still needs
    // them.
    ScopedMessageBoxAnswerer boxes({mrNo});
    Window->suiImageButton1->click();
    EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(17));
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(res + "Author.xml"));
  }
  ScopedMessageBoxAnswerer boxes({mrYes});
  Window->suiImageButton1->click();
  EXPECT_FALSE(Window->isVisible());
  EXPECT_FALSE(QFileInfo::exists(res + "Author.xml"));
  EXPECT_TRUE(QFileInfo::exists(res + "sub/keep.txt"));
  // The abandoned run is logged as failed once, not a second time while the window closes.
  EXPECT_EQ(Log().count(GetLangText(16)), 1);
  EXPECT_FALSE(Window->Stage->DeviceWatchActive);
}

TEST_F(WindowTest, BrowseStoresTheFolderAndRenamesTheVolume) {
  // The target is taken over despite the false result, which is why the volume name further down
  // begins with SVCD_DISC.
  Prepare(dtSvcd);  // false: this machine has no CD writer
  const QString chosen = Work.MakeFolder("chosen");
  // The plain name is taken inside the chosen folder, so the new name must have been looked up
  // there: SVCD_DISC_1 and not SVCD_DISC. The typed name MINE is replaced.
  Work.MakeFolder("chosen/SVCD_DISC");
  Window->suiEdit_VolumeName->SetText(QStringLiteral("MINE"));
  // Stands in for the folder dialog. It answers without the trailing "/", so the window has to add
  // it before storing the path.
  auto previous = TfsChooseFolder::SetDialogFunction([&](const TFolderDialogRequest&) {
    return TFolderDialogAnswer{true, ExcludeTrailingPathDelimiter(chosen), QStringLiteral("chosen")};
  });
  Window->suiImageButton_BrowseClick();
  // The dialog function is shared by all windows, so the earlier one is put back before the
  // checks.
  TfsChooseFolder::SetDialogFunction(previous);
  EXPECT_EQ(Window->suiEdit_WorkingFolder->Text(), chosen);
  EXPECT_EQ(s_WorkFolderPath, chosen);
  EXPECT_EQ(TIniFile(ConfigFileName()).ReadString("Config", "Working Folder", ""), chosen);
  EXPECT_EQ(Window->suiEdit_VolumeName->Text(), QStringLiteral("SVCD_DISC_1"));
}

// Every end of the chain goes through FinishRun; answers of a run that has ended are ignored.
TEST_F(WindowTest, EncoderFailureEndsTheRunAndLateAnswersAreIgnored) {
  ASSERT_TRUE(Prepare(dtDvd));
  AddClip(2);
  ScopedFreeSpace space(100000);
  ScopedMessageBoxAnswerer boxes;
  Window->suiImageButton_Start->click();
  ASSERT_TRUE(RunGoing());
  // Stops the encoder behind the window's back. The window learns of it only through the encoder's
  // answer, and that must lead to the same end as any other failure.
  DLL_Stop();
  ASSERT_TRUE(WaitUntil([&] { return !RunGoing(); }, 20000));
  // Counted after the end of the run. An answer that was still acted on would add a line or start
  // the next step.
  const int lines = Log().size();
  EXPECT_EQ(Log().last(), GetLangText(16));
  // One of each answer the chain listens to, all with 1 as WParam, the value a finished mux step
  // reports.
  for (UINT message : {WM_ENCODER_NOTIFY, WM_STEP_DONE, WM_AUTHORING_DONE, WM_SUBTITLE_MUX_DONE})
    PostMessage(Window->Handle(), message, 1, ENCODER_DONE);
  // Posted messages only wait in the queue, so they have to be served before the checks mean
  // anything.
  ServeMessagesFor(100);
  EXPECT_EQ(Log().size(), lines);
  EXPECT_FALSE(RunGoing());
}

TEST_F(WindowTest, MissingMenuFilesEndTheRunAsAFailure) {
  struct Case {
    const char* Name;
    bool Picture;  // RES/backbitmap_P.bmp
    bool Xml;      // RES/Menu_P.xml
    QString Box;
  };
  // A missing picture ends the run without a box, a missing menu file with text 34. Each case
  // supplies the one file the other lacks, so only one cause is left.
  for (const Case& c : {Case{"NoPicture", false, true, QString()}, Case{"NoMenuXml", true, false, GetLangText(34)}}) {
    SCOPED_TRACE(c.Name);
    // Removes the file the round before has supplied; otherwise the second case would have both.
    ClearFolderFiles(ResFolder(), false);
    // Prepare also empties the log, so the wait for text 16 below cannot be satisfied by the line
    // of the round before.
    ASSERT_TRUE(Prepare(dtDvdWithMenu));
    QDir().mkpath(ResFolder());
    if (c.Picture) {
      QImage still(720, 576, QImage::Format_RGB32);
      still.fill(Qt::darkBlue);
      ASSERT_TRUE(still.save(ResFolder() + "backbitmap_P.bmp", "BMP"));
    }
    if (c.Xml) Data.Write("RES/Menu_P.xml", "<subpictures/>");
    // PAL, because both files of this test carry the _P ending and the picture is 720 x 576.
    Window->Label4->SetChecked(true);
    Window->Run.LoadClips({});
    Window->Run.WithMenus = true;
    ScopedMessageBoxAnswerer boxes;
    // A run without clips to encode: the chain goes straight to the menu stage.
    Window->Run.Start();
    ASSERT_TRUE(WaitUntil([&] { return Log().contains(GetLangText(16)); }, 10000));
    if (c.Box.isEmpty()) {
      EXPECT_TRUE(boxes.Boxes.empty());
    } else {
      ASSERT_EQ(boxes.Boxes.size(), 1u);
      EXPECT_EQ(boxes.Boxes[0].Text, c.Box);
    }
  }
}

TEST_F(WindowTest, ChapterPagesWithoutTheIntroMenuFileNameTheMissingFile) {
  ASSERT_TRUE(Prepare(dtDvdWithMenu));
  Window->Label4->SetChecked(true);
  // A program folder with the language file but without the shipped intro menus.
  TestFolder program;
  ASSERT_TRUE(QDir().mkpath(program("Lang")));
  // The language file has to come along, since the message box takes its text from the program
  // folder too.
  ASSERT_TRUE(QFile::copy(LanguageFilePath(), program("Lang/") + s_LanguageFile));
  ScopedEnv noIntroMenus("KELVARO_PROGRAM_DIR", program.Path());
  ScopedMessageBoxAnswerer boxes;
  // Called directly, without a run: the result, the box with the full path in quotes and the
  // absence of a half-made Author.xml are all there is to check.
  EXPECT_FALSE(Window->Run.WriteAuthorXmlWithChapterMenus());
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(144) + " \"" + program("MainSubP.vob") + "\".");
  EXPECT_FALSE(QFileInfo::exists(AuthorXmlFileName()));
}

}  // namespace

namespace {

// Sibling controls of the window do not overlap and stay inside their parents; the picture is
// saved for a look when KELVARO_SCREENSHOT_DIR is set.
TEST_F(WindowTest, LayoutHasNoOverlapsAndRenders) {
  ASSERT_TRUE(Prepare(dtDvd));
  // Fills in long texts like those of a real run, so that the saved picture shows the window in
  // use.
  Window->Memo1->Add(QStringLiteral("Seeking to start point>>>Encoding:clip.avi >>> DVD_DISC_1.vob"));
  Window->Label_FileName->SetCaption(QStringLiteral("clip.avi -->>-->> DVD_DISC_1.vob"));
  Window->show();
  const QString shots = qEnvironmentVariable("KELVARO_SCREENSHOT_DIR");
  if (!shots.isEmpty()) Window->grab().save(shots + "/DiscBuilder.png");
  // Every caption fits its label in every language.
  for (const char* language : {"English", "German", "France", "Spain", "Italy", "Japanese", "ChineseSC"}) {
    // The language file is chosen through a global, which both the form's translation and the
    // later reading of the caption use. It must be set first.
    s_LanguageFile = QString::fromLatin1(language) + ".ini";
    ApplyLanguageToForm(Window.get(), "TKvr_Video_DVD_Disc_Builder_Form");
    // Label_FileName is left out because it shows clip names, which can have any length.
    for (TLabel* label : Window->findChildren<TLabel*>())
      if (!label->text().isEmpty() && label != Window->Label_FileName) {
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << language << " " << label->objectName().toStdString();
      }
    EXPECT_EQ(CaptionsThatDoNotFit(Window.get(), {"Label_FileName", "suiComboBox_Drive", "suiComboBox_WriteSpeed"})
                  .join("\n")
                  .toStdString(),
              "")
        << language;
    EXPECT_EQ(Window->suiSkinForm1->Caption(), TIniFile(LanguageFilePath()).ReadString(
                                                   "TKvr_Video_DVD_Disc_Builder_Form", "suiSkinForm1.Caption", ""));
    if (!shots.isEmpty()) Window->grab().save(shots + "/DiscBuilder_" + language + ".png");
  }
  // Puts the global back, as later tests in this process compare against the English texts.
  s_LanguageFile = "English.ini";
  // A std::function and not a plain lambda, because it calls itself for nested group boxes.
  std::function<void(QWidget*)> check = [&](QWidget* parent) {
    QList<QWidget*> children;
    // Hidden controls are skipped, since they may share a place with a visible one. Windows of
    // their own are skipped too, as their position is not relative to this parent.
    for (QObject* o : parent->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisibleTo(parent) && !w->isWindow()) children << w;
    for (QWidget* w : children) {
      // Only the form and group boxes arrange other controls. The inner parts of a compound
      // control may lie as they like, so they are neither checked nor entered.
      if (qobject_cast<TsuiGroupBox*>(parent) || parent == Window->suiSkinForm1) {
        EXPECT_TRUE(parent->rect().contains(w->geometry())) << w->objectName().toStdString();
      }
      if (qobject_cast<TsuiGroupBox*>(w) || parent == Window->suiSkinForm1) check(w);
    }
    if (parent != Window->suiSkinForm1 && !qobject_cast<TsuiGroupBox*>(parent)) return;
    // Each pair is compared once. Touching edges are no overlap: a control covering columns 10 to
    // 14 and one starting at 15 do not intersect.
    for (int i = 0; i < children.size(); ++i)
      for (int j = i + 1; j < children.size(); ++j)
        EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
            << children[i]->objectName().toStdString() << " / " << children[j]->objectName().toStdString();
  };
  check(Window->suiSkinForm1);
}

}  // namespace

namespace {

TEST_F(WindowTest, SubtitleControlFileLinesByStandardWithEscapedValues) {
  struct Case {
    const char* Name;
    bool Pal;
    int Region;
    QString Rate, Height;
  };
  // The standard sets frame rate and height together: 25 with 576 lines, 29.97 with 480. Region 99
  // has no entry, so the default font has to be used.
  for (const Case& c : {Case{"PalEnglish", true, 1, "\"25\"", "\"576\""}, Case{"NtscUnknownRegion", false, 99, "\"29.97\"", "\"480\""}}) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Prepare(dtDvd));
    MyMovieImage.clear();
    TKvr_MovieImage* clip = AddClip(2);
    clip->SubtitleLanguage = c.Region;
    clip->SubtitleFontSize = 30;
    Window->Run.LoadClips(ClipRecords(MyMovieImage));
    Window->Run.Pal = c.Pal;
    QDir().mkpath(ResFolder());
    // The ampersand and the quotes would break the attribute in the XML, so they must come out as
    // &amp; and &quot;. The folder is never created; only its name is written.
    const QString copy = ResFolder() + "Tom & \"Jerry\"/Subtitle.srt";
    ASSERT_TRUE(Window->Run.WriteSubtitleXml(0, copy));
    const QString font = c.Region == 1 ? ReadRegionFontFile(1) : DefaultRegionFontFile;
    // The copy is written in UTF-8 whatever the region's code page.
    const QString set = "UTF-8";
    // The last, empty entry stands for the line end after the closing tag: splitting a text that
    // ends in CR LF leaves an empty piece.
    const QStringList expected = {
        "<subpictures>",
        "   <stream>",
        "      <textsub filename=\"" + ResFolder() + "Tom &amp; &quot;Jerry&quot;/Subtitle.srt\" characterset=\"" + set + "\"",
        "         fontsize=\"30\" font=\"" + font + "\" horizontal-alignment=\"center\"",
        "         vertical-alignment=\"bottom\" left-margin=\"60\" right-margin=\"60\"",
        "         top-margin=\"20\" bottom-margin=\"30\"",
        "         subtitle-fps=" + c.Rate + " movie-fps=" + c.Rate,
        "         movie-width=\"720\" movie-height=" + c.Height,
        "      />",
        "   </stream>",
        "</subpictures>",
        ""};
    EXPECT_EQ(QString::fromUtf8(Data.Read("RES/subtitle.xml")).split("\r\n"), expected);
    // The list holds plain pointers and does not delete what they point to, so the clip is freed
    // here and the list emptied, before the next round adds its own.
    delete clip;
    MyMovieImage.clear();
  }
}

// ---- Start's checks before any long work ----

// The boxes after the no-writer warning every Start on this machine shows first.
std::vector<QString> AfterWriterWarning(const ScopedMessageBoxAnswerer& boxes) {
  // The order is kept, and callers compare the whole vector, so an additional box fails a test
  // just as a missing one does.
  std::vector<QString> texts;
  for (const TMessageBoxRecord& box : boxes.Boxes)
    if (box.Text != GetLangText(19)) texts.push_back(box.Text);
  return texts;
}

TEST_F(WindowTest, StartRefusesNamesTheToolsCannotTakeAndNamesThem) {
  struct Case {
    const char* What;
    int Target;
    QString Folder;  // relative to the working folder; empty: the working folder itself
    QString Volume;
    // How the message shows the character: what cannot be seen or is no text as its code point,
    // U+0007 or U+FFFE, what can be seen between quotes.
    QString Character;
  };
  // The DVD rows hold characters refused there. The tab, the umlaut and the double quote are tried
  // with the CD targets, where the names have to meet narrower rules.
  const Case cases[] = {
      {"a control character in the working folder", dtDvd, QString("bell\x07here"), "DVD_DISC", "U+0007"},
      {"no text in the volume name", dtDvd, QString(), "DISC" + QString(QChar(0xFFFE)), "U+FFFE"},
      {"a tab in a VideoCD's working folder", dtVcd, QString("tab\tonly"), "VCD_DISC", "U+0009"},
      {"non-ASCII in a VideoCD's working folder", dtSvcd, QString::fromUtf8("Übersee"), "SVCD_DISC", "\"Ü\""},
      {"a double quote in a VideoCD's volume name", dtVcd, QString(), "My \"best\"", "\"\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ScopedFreeSpace space(100000);
    Prepare(c.Target);  // false for the CD targets: this machine has no CD writer
    MyMovieImage.clear();
    AddClip(2);
    const QString folder = c.Folder.isEmpty() ? Work.Path() : Work.Path() + c.Folder + "/";
    Window->suiEdit_WorkingFolder->SetText(folder);
    Window->suiEdit_VolumeName->SetText(c.Volume);
    ScopedMessageBoxAnswerer boxes;
    Window->suiImageButton_Start->click();
    // The message quotes the name that holds the character, the full folder or the volume name, so
    // the user knows which field to change.
    const QString named = c.Folder.isEmpty() ? c.Volume : folder;
    EXPECT_EQ(AfterWriterWarning(boxes), std::vector<QString>{GetLangText(406).arg(named, c.Character)});
    EXPECT_FALSE(RunGoing());
    // The refusal has to come before encoding: either no output name was given yet or no such file
    // exists.
    EXPECT_TRUE(MyMovieImage[0]->OutputName.isEmpty() || !QFile::exists(folder + MyMovieImage[0]->OutputName));
    delete MyMovieImage[0];
    MyMovieImage.clear();
  }
}

TEST_F(WindowTest, StartNamesAMissingToolAndItsPackageBeforeAnyEncoding) {
  ScopedFreeSpace space(100000);
  ASSERT_TRUE(Prepare(dtDvd));
  // Without menus spumux would not be asked for, and the second half of this test would have
  // nothing to find.
  ASSERT_TRUE(Window->WithMenus);
  AddClip(2);
  TestFolder bin;
  // The search path consists of one empty folder, so no tool can be found, whatever is installed
  // on the machine.
  ScopedEnv path("PATH", bin.Path());
  {
    ScopedMessageBoxAnswerer boxes;
    Window->suiImageButton_Start->click();
    // The first argument is the tool, the second the package to install. They are the same here
    // and differ for spumux below.
    EXPECT_EQ(AfterWriterWarning(boxes), std::vector<QString>{GetLangText(407).arg("dvdauthor", "dvdauthor")});
    EXPECT_FALSE(RunGoing());
  }
  // dvdauthor is there, the menus need spumux of the same package.
  QFile::link("/usr/bin/dvdauthor", bin("dvdauthor"));
  ScopedMessageBoxAnswerer boxes;
  Window->suiImageButton_Start->click();
  EXPECT_EQ(AfterWriterWarning(boxes), std::vector<QString>{GetLangText(407).arg("spumux", "dvdauthor")});
  EXPECT_FALSE(RunGoing());
  // Hidden files are listed as well, because the encoder's part files begin with a dot and would
  // otherwise go unseen.
  EXPECT_EQ(QDir(Work.Path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(WindowTest, StartRefusesASubtitleFileSpumuxCannotReadWithItsLine) {
  ScopedFreeSpace space(100000);
  ASSERT_TRUE(Prepare(dtDvd));
  TKvr_MovieImage* clip = AddClip(2);
  clip->SubtitleFile = Data.Write("late.srt", "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:99:99,000 --> 01:00:00,000\nb\n");
  ScopedMessageBoxAnswerer boxes;
  Window->suiImageButton_Start->click();
  EXPECT_EQ(AfterWriterWarning(boxes),
            std::vector<QString>{GetLangText(127) + "\n" + GetLangText(401).arg(6) + "\n" + clip->SubtitleFile});
  EXPECT_FALSE(RunGoing());
}

TEST_F(WindowTest, AWorkingFolderAnotherRunHoldsIsRefusedAndARunHoldsItsOwn) {
  ScopedFreeSpace space(100000);
  ASSERT_TRUE(Prepare(dtDvd));
  AddClip(2);
  {
    // Holds the folder until the end of this block, so the second Start below finds it free again.
    const TFolderHeldElsewhere other(Work.Path());
    ASSERT_TRUE(other.Held());
    ScopedMessageBoxAnswerer boxes;
    Window->suiImageButton_Start->click();
    EXPECT_EQ(AfterWriterWarning(boxes), std::vector<QString>{GetLangText(405).arg(Work.Path())});
    EXPECT_FALSE(RunGoing());
  }

  // Now the run starts, holds the folder while it goes, and lets it go at its end.
  ScopedMessageBoxAnswerer boxes;
  Window->suiImageButton_Start->click();
  ASSERT_TRUE(RunGoing());
  // Asked from outside the run's own process, since a lock may look free to the process that holds
  // it.
  EXPECT_FALSE(AnotherProcessCouldTake(Work.Path()));
  ASSERT_TRUE(WaitUntil([&] { return !RunGoing(); }, 20000));
  // The hold has to end with the run, also with a failed one like this, where the source clip does
  // not exist.
  EXPECT_TRUE(AnotherProcessCouldTake(Work.Path()));
}

TEST_F(WindowTest, StartRemovesThePartFilesOfKilledRuns) {
  ScopedFreeSpace space(100000);
  ASSERT_TRUE(Prepare(dtDvd));
  AddClip(2);
  // The number of a process that has ended marks the first file as left behind; nobody will finish
  // it.
  const pid_t killed = EndedProcess();
  const QString orphan = QString(".DVD_DISC_1.vob.%1-3.part").arg(killed);
  // Process 1 is running on any Linux system. When the test itself has that number, as can happen
  // in a container, 2 is taken, so the file never carries the test's own number.
  const QString live = QString(".DVD_DISC_1.vob.%1-3.part").arg(::getpid() == 1 ? 2 : 1);
  Work.Write(orphan, "half a clip");
  Work.Write(live, "another copy's clip");
  ScopedMessageBoxAnswerer boxes;
  Window->suiImageButton_Start->click();
  // Checked straight after the click: the old file goes while Start is at work, not at the end of
  // the run. The file of the other process must stay, since it may still be written.
  EXPECT_FALSE(QFile::exists(Work(orphan)));
  EXPECT_TRUE(QFile::exists(Work(live)));
  // Lets the run come to its end, so that nothing is still working in the folders when the fixture
  // goes away.
  ASSERT_TRUE(WaitUntil([&] { return !RunGoing(); }, 20000));
}

}  // namespace
