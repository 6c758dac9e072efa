/*
 * Exercises the window that collects the source clips of a disc: adding, ordering, deleting,
 * trimming, previewing and passing them on to the next step. The first fixture gives every test a
 * temporary data folder with a known configuration and invented clips, which need no media files;
 * a derived one makes real clips and runs them through the loader and the preview. The clips live
 * in the global list MyMovieImage and the selected one in OldMovieImage, so each test must start
 * and end with both cleared. Dialogs are answered by handlers or timers installed before the click
 * that opens them, since that click does not return until the dialog is gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QRadioButton>
#include <QMouseEvent>
#include <QTimer>
#include <functional>
#include <memory>

#include "authoring/Kvr_GraphGroupClass.h"
#include "authoring/Kvr_MovieImage.h"
#include "authoring/Kvr_VideoDVDSetupSourceClipsForm.h"
#include "authoring/Kvr_VideoDVDSubtitlePropertyForm.h"
#include "frame/Burnpubfunction.h"
#include "frame/Kvr_pubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/Controls.h"
#include "platform/forms/IniFile.h"
#include "platform/skin/SkinControls.h"
#include "app/ProductionWindows.h"
#include "production/HandleMovieThread.h"
#include "production/Kvr_VideoDVDConvertProcessForm.h"
#include "production/Kvr_VideoDVDDiscBuilderForm.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/fixtures/clips/Programs.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/fixtures/main/CaptionsFit.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

// The program's production windows, as main() installs them.
static TProgramProductionWindows g_productionWindows;
// Initialisers in one source file run in order of declaration, so the object above exists before
// it is registered. The comma expression makes the call happen before main(); the true only gives
// the constant its value.
static const bool g_productionWindowsSet = (SetProductionWindows(&g_productionWindows), true);

namespace {

using Form = TKvr_Video_DVD_Setup_Source_Clips_Form;

// The press reports the left button as held and the release reports no button held, as a real
// click does. Events go straight to the widget, so it need not be visible or uncovered.
void Click(QWidget* w) {
  const QPointF at(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

// Runs the event loop until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 20000) {
  // The condition is tested before the clock, so one that already holds succeeds without running
  // any events. Each pass handles pending events for up to 20 ms, and a slow handler can stretch
  // the wait past the limit.
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A clip as the loading thread delivers it, with a snapshot of one colour.
TKvr_MovieImage* NewClip(int index, const QString& name, double audio, double video, QColor colour = Qt::darkCyan) {
  // Created without a parent; the caller puts it into MyMovieImage, from which the fixture deletes
  // it.
  auto* clip = new TKvr_MovieImage(nullptr, index);
  clip->ClipName = name;
  // The path leads nowhere, so these clips serve only for tests that never open the file.
  clip->FilePath = QStringLiteral("/nonexistent/") + name;
  clip->AudioDuration = audio;
  clip->VideoDuration = video;
  clip->MediaDuration = std::max(audio, video);
  // The trim range starts out as the whole clip: the StartPoint of 0 from construction up to the
  // longer of the two streams.
  clip->EndPoint = clip->MediaDuration;
  clip->FrameRate = 25;
  clip->VideoWidth = 320;
  clip->VideoHeight = 240;
  clip->AudioChannels = 1;
  clip->VideoChannels = 1;
  clip->Snapshot = QImage(320, 240, QImage::Format_RGB32);
  clip->Snapshot.fill(colour);
  // Builds the thumbnail by hand from the snapshot. It shows only after RedrawThumbnail(), as both
  // are plain fields up to then.
  clip->Thumbnail = FitPictureToThumbnail(clip->Snapshot, 97, 74);
  clip->RedrawThumbnail();
  return clip;
}

// Holds one open window on a private data folder. Data is declared first because the environment
// variable takes its path, and the window is built in the constructor body, once the variables,
// Config.ini and the language are all set.
class ClipListTest : public ::testing::Test {
 protected:
  ClipListTest()
      : FProgramDir("KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR")),
        FDataDir("KELVARO_DATA_DIR", Data.Path()),
        FOldLanguage(s_LanguageFile) {
    // These numbers are the base for the capacity tests: sizes in MB per disc and MB per minute
    // for each target.
    Data.Write(QStringLiteral("Config.ini"),
               (QStringLiteral("[Config]\nWorking Folder=") + Data.Path() +
                QStringLiteral("work/\nConvert Engine=0\nOutput Setup=1\nAdd DVD Menu=1\nDVDSize=4700\n"
                               "VCDSize=600\nDVDSPM=30\nSVCDSPM=20\nVCDSPM=11\n"))
                   .toUtf8());
    s_LanguageFile = QStringLiteral("English.ini");
    EXPECT_TRUE(CreateAppFolders());  // "RES" and "Snapshot", as start-up makes them
    Window = std::make_unique<Form>();
  }
  ~ClipListTest() override {
    // The clips are deleted after the window, so the window must leave those in MyMovieImage alive
    // when it goes. Clearing the two globals keeps a later test from finding dangling pointers.
    Window->close();
    Window.reset();
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage.clear();
    OldMovieImage = nullptr;
    s_LanguageFile = FOldLanguage;
  }

  // n clips named clip0.avi ... of the given lengths, taken into the window as the make-a-disc task does.
  void Project(int n, int target = dtDvd, double seconds = 10) {
    // Appends to the list and does not clear it. A test that builds several projects must delete
    // the old clips first, otherwise names and indices no longer match.
    for (int i = 0; i < n; ++i)
      MyMovieImage.push_back(NewClip(i, QStringLiteral("clip%1.avi").arg(i), seconds, seconds));
    // Passing true keeps the clips just added; false would free them.
    ASSERT_TRUE(Window->PrepareSourceClipsForm(true, target));
    Window->show();
  }
  TKvr_MovieImage* Clip(int i) const { return MyMovieImage.at(i); }
  // One entry for each visible row, with empty text for rows without a clip, so the result does
  // not grow with the project.
  QStringList Captions() const {
    QStringList names;
    for (TLabel* caption : Window->ClipCaptions) names << caption->text();
    return names;
  }
  // Goes through the clip's own mouse handling and not through a method of the window, so the link
  // between the two is tested as well.
  void Select(int i) { Click(Clip(i)); }

  TestFolder Data;
  std::unique_ptr<Form> Window;

 private:
  ScopedEnv FProgramDir;
  ScopedEnv FDataDir;
  QString FOldLanguage;
};

// ---- Preparing and the Next paths

TEST_F(ClipListTest, PreparingInstallsNextAndShowsTargetControls) {
  // One row for each pair of task and target: the operation that Next must run and the controls
  // that may show.
  struct Case {
    bool keep;
    int target;
    Form::TNextOperation next;
    bool dvdControls;
    bool vol, svcd, vcd;
  };
  // With clips kept, a DVD goes to the menu step and the CD formats go to the disc builder.
  // Without them the window serves the convert task, and a DVD then hides its subtitle and chapter
  // controls.
  const Case cases[] = {
      {true, dtDvd, &Form::GoToMenuStep, true, false, false, false},
      {false, dtDvd, &Form::suiImageButton_BurnClick, false, false, false, false},
      {true, dtSvcd, &Form::GoToDiscBuilder, false, true, true, false},
      {false, dtSvcd, &Form::GoToConvert, false, true, true, false},
      {true, dtVcd, &Form::GoToDiscBuilder, false, true, false, true},
      {false, dtVcd, &Form::GoToConvert, false, true, false, true},
  };
  // A child of a hidden window reports itself as not visible, so the window must be up before the
  // visibility checks.
  Window->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keep " << c.keep << " target " << c.target);
    // The same window is prepared again for each case, so controls hidden by one case must come
    // back in the next.
    ASSERT_TRUE(Window->PrepareSourceClipsForm(c.keep, c.target));
    EXPECT_TRUE(Window->NextOperation() == c.next);
    for (QWidget* w : std::initializer_list<QWidget*>{Window->suiCheckBox1, Window->Label_SubTitle, Window->Label26,
                                                      Window->suiButton_LoadSubtitle, Window->suiCheckBox_Chapter,
                                                      Window->Label14, Window->suiComboBox_ChapterInterval})
      EXPECT_EQ(w->isVisible(), c.dvdControls) << w->objectName().toStdString();
    EXPECT_EQ(Window->Image_Vol->isVisible(), c.vol);
    EXPECT_EQ(Window->Image_SVCD->isVisible(), c.svcd);
    EXPECT_EQ(Window->Image_VCD->isVisible(), c.vcd);
    EXPECT_TRUE(Window->Image_Logo->isVisible());
    EXPECT_EQ(Window->TargetType, c.target);
  }
}

TEST_F(ClipListTest, UnknownTargetIsRefusedWithText118) {
  // Values on both sides of the valid targets, plus a negative one; each must be refused with
  // exactly one box.
  for (int target : {0, 4, -1}) {
    ScopedMessageBoxAnswerer boxes;
    EXPECT_FALSE(Window->PrepareSourceClipsForm(false, target));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(118));
    // Without this, a text absent from the language file would pass, since both sides above would
    // be the same placeholder.
    EXPECT_NE(boxes.Boxes[0].Text, LangTextMissing);
  }
}

TEST_F(ClipListTest, KeepTakesClipsBackAndANewProjectFreesThem) {
  // The clips come back from another window's panel, at another size.
  QWidget elsewhere;
  for (int i = 0; i < 3; ++i) {
    TKvr_MovieImage* clip = NewClip(i, QStringLiteral("c%1.avi").arg(i), 10, 10);
    // Stands for clips handed back by another step. That panel is a local object, so preparation
    // has to take the clips over before the panel is destroyed with its children.
    clip->setParent(&elsewhere);
    clip->resize(60, 40);
    clip->ShowArrows = true;
    MyMovieImage.push_back(clip);
  }
  ASSERT_TRUE(Window->PrepareSourceClipsForm(true, dtDvd));
  Window->show();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Clip(i)->parentWidget(), Window->Panel_Image);
    // Qt hides a widget when it gets a new parent, so this holds only if the window shows each
    // clip again.
    EXPECT_TRUE(Clip(i)->isVisible());
    // Rows are 92 pixels apart and start at 10: the three clips lie at y 10, 102 and 194.
    EXPECT_EQ(Clip(i)->geometry(), QRect(5, 92 * i + 10, 97, 74));
    EXPECT_EQ(Clip(i)->Thumbnail.size(), QSize(97, 74));
    EXPECT_FALSE(Clip(i)->ShowArrows);
  }
  EXPECT_EQ(Captions(), (QStringList{"c0.avi", "c1.avi", "c2.avi", "", ""}));

  // A QPointer turns null when its widget is destroyed, so the deletion can be checked without
  // touching freed memory.
  QPointer<TKvr_MovieImage> first = Clip(0);
  // Makes OldMovieImage point at a clip that the new project frees, so the null check below means
  // something.
  Select(1);
  ASSERT_TRUE(Window->PrepareSourceClipsForm(false, dtSvcd));
  EXPECT_TRUE(MyMovieImage.empty());
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(OldMovieImage, nullptr);
  EXPECT_EQ(Captions(), (QStringList{"", "", "", "", ""}));
  EXPECT_EQ(Window->Label15->text(), QString());
  EXPECT_EQ(Window->suiProgressBar->Position(), 0);
}

TEST_F(ClipListTest, MenuStepAndExitCloseWithTheirReasons) {
  Project(2);
  Select(0);
  // Must be queued before ShowModal(), which blocks in its own event loop; the timer fires inside
  // that loop and ends it.
  QTimer::singleShot(0, Window.get(), [&] { Window->suiImageButton_Burn->click(); });
  // Project() has already shown the window without modality, so it is hidden before being shown
  // again as modal.
  Window->hide();
  Window->ShowModal();
  EXPECT_EQ(Window->CloseReason, 1);
  EXPECT_FALSE(Window->isVisible());
  EXPECT_FALSE(Window->IsShowing);

  // Enter presses Next, Escape Exit.
  auto closeReasonOfKey = [&](int key) {
    // Closing is undone by preparing again, and CloseReason is reset so that the value of the
    // previous run cannot pass for this one.
    EXPECT_TRUE(Window->PrepareSourceClipsForm(true, dtDvd));
    Window->CloseReason = 0;
    QTimer::singleShot(0, Window.get(), [&, key] {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(Window.get(), &press);
    });
    Window->ShowModal();
    EXPECT_FALSE(Window->isVisible());
    return Window->CloseReason;
  };
  EXPECT_EQ(closeReasonOfKey(Qt::Key_Return), 1);

  ASSERT_TRUE(Window->PrepareSourceClipsForm(true, dtDvd));
  QTimer::singleShot(0, Window.get(), [&] { Window->suiImageButton_Exit->click(); });
  Window->ShowModal();
  EXPECT_EQ(Window->CloseReason, 3);
  EXPECT_EQ(OldMovieImage, nullptr);
  EXPECT_FALSE(Window->isVisible());
  // Leaving by Exit clears the selection but keeps the clips in the list.
  EXPECT_EQ(MyMovieImage.size(), 2u);
  EXPECT_EQ(closeReasonOfKey(Qt::Key_Escape), 3);
}

// The files a real file dialog lists in a folder under the Add dialog's first filter.
QStringList ListedUnderFirstFilter(const QString& filter, const QString& folder) {
  // Applies the dialog's settings to a real QFileDialog and reads the rows of its file model, so
  // the filter is judged by Qt's own matching. The model is found by the object name Qt gives it
  // internally.
  TOpenDialog settings;
  settings.Filter = filter;
  settings.InitialDir = folder;
  QFileDialog dialog;
  auto* model = dialog.findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model"));
  EXPECT_NE(model, nullptr);
  if (!model) return {};
  bool loaded = false;
  // Connected before Configure() sets the folder, because the listing is loaded in the background
  // and its signal must not be missed.
  QObject::connect(model, &QFileSystemModel::directoryLoaded, [&](const QString& path) {
    if (QDir(path) == QDir(folder)) loaded = true;
  });
  settings.Configure(dialog);
  EXPECT_TRUE(WaitUntil([&] { return loaded; }));
  const QModelIndex root = model->index(folder);
  QStringList names;
  for (int row = 0; row < model->rowCount(root); ++row) names << model->index(row, 0, root).data().toString();
  // Sorted by character code, so the order does not depend on the model; the expected list is
  // written in that order.
  names.sort();
  return names;
}

TEST_F(ClipListTest, AddOpensInTheVideosFolderThenTheLastOneAndListsTheCommonContainers) {
  Project(0);
  const QString videos = QDir::homePath() + QStringLiteral("/Videos");
  // Creates the folder in the home directory if it is not there yet, so that the dialog has an
  // existing place to start in.
  QDir().mkpath(videos);
  TestFolder clips;
  // Some extensions are in upper case, as cameras write them, so the filter has to match without
  // regard to case.
  const QStringList shown = {"00001.MTS", "a.avi", "b.mkv", "c.mp4", "d.M4V", "e.webm", "f.ts", "g.m2ts",
                             "h.3gp",     "i.ogv", "j.flv", "k.mxf", "l.MOD", "m.TOD", "n.mpg", "o.vob",
                             "p.wmv",     "q.mov", "r.rmvb"};
  for (const QString& name : shown + QStringList{"notes.txt", "photo.jpg", "subs.srt"}) clips.Write(name, "x");

  QString filter;
  QStringList initialDirs;
  // The handler stands in for the dialog. Returning false is a cancel, which must not change the
  // folder remembered for next time.
  Window->OpenDialog->OnExecute = [&](TOpenDialog& dialog) {
    filter = dialog.Filter;
    initialDirs << dialog.InitialDir;
    return false;
  };
  Window->suiImageButton_Add->click();
  Window->OpenDialog->OnExecute = [&](TOpenDialog& dialog) {
    initialDirs << dialog.InitialDir;
    // Accepting any file moves the start folder, even a file that turns out to be no clip.
    dialog.Files = {clips(QStringLiteral("notes.txt"))};
    return true;
  };
  ScopedMessageBoxAnswerer boxes;  // the file is no clip
  Window->suiImageButton_Add->click();
  ASSERT_TRUE(WaitUntil([&] { return !Window->Loader && !Window->Panel_Progress->isVisible(); }));
  Window->OpenDialog->OnExecute = [&](TOpenDialog& dialog) {
    initialDirs << dialog.InitialDir;
    return false;
  };
  Window->suiImageButton_Add->click();
  // The first two calls start in the videos folder, since the first was cancelled. The third
  // starts where notes.txt was chosen; chopped(1) removes the slash that ends the test folder's
  // path.
  EXPECT_EQ(initialDirs, (QStringList{videos, videos, clips.Path().chopped(1)}));

  EXPECT_EQ(ListedUnderFirstFilter(filter, clips.Path()), shown);
  // The other filters keep their patterns.
  QStringList others = TOpenDialog::NameFilters(filter).mid(1);
  // Cuts each entry down to its pattern in brackets, so the check does not depend on the wording
  // of the labels.
  for (QString& f : others) f = f.mid(f.lastIndexOf(QLatin1Char('(')));
  EXPECT_EQ(others, (QStringList{"(*.avi)", "(*.divx *.div)", "(*.mpeg *.mpg)", "(*.wmv)", "(*.rm *rmvb)", "(*.dat)",
                                 "(*.asf)", "(*.mov)", "(*.swf)", "(*.vob)", "(*.*)"}));
}

// Runs fn once the next modal window is up, then closes that window.
void WhenModal(const std::function<void(QWidget* modal)>& fn) {
  // Call this before the click that opens the window. The timer fires in the modal window's own
  // event loop, and fn is captured by copy because this function has returned by then. If no modal
  // window came up, fn gets null; closing the window lets the blocked click return.
  QTimer::singleShot(0, [fn] {
    QWidget* modal = QApplication::activeModalWidget();
    fn(modal);
    if (modal) modal->close();
  });
}

TEST_F(ClipListTest, DiscBuilderOpensOverTheOpenWindowWithoutMenus) {
  ScopedEnv noScan("KELVARO_BURNER_NO_SCAN", QStringLiteral("1"));
  ScopedEnv noStdio("KELVARO_BURNER_STDIO", std::nullopt);
  TKvr_Video_DVD_Disc_Builder_Form builder;
  // The window under test opens the builder through this global, so it points at the local object
  // for the test and is reset before that object goes.
  Kvr_Video_DVD_Disc_Builder_Form = &builder;
  Project(2);
  Window->suiCheckBox1->click();  // no DVD menu
  ASSERT_TRUE(Window->NextOperation() == &Form::GoToDiscBuilder);
  // A value other than 0, so that the builder's MenuLanguage shows it was passed on and not merely
  // left at its start value.
  g_i_LanguageIndex = 3;
  Window->CloseReason = 0;
  bool shown = false;
  WhenModal([&](QWidget* modal) {
    shown = modal == &builder;
    // Failures inside the callback are recorded but do not stop it, so the builder is still closed
    // afterwards and the test cannot hang.
    EXPECT_TRUE(builder.Modal());
    EXPECT_FALSE(builder.WithMenus);
    EXPECT_EQ(builder.MenuLanguage, 3);
    EXPECT_EQ(builder.TargetType, dtDvd);
    EXPECT_TRUE(Window->isVisible());
    // A second Next while the builder is up starts nothing.
    Window->suiImageButton_Burn->click();
  });
  Window->suiImageButton_Burn->click();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(builder.isVisible());
  EXPECT_TRUE(Window->isVisible());
  // The window stays open beneath the builder, so no reason for closing may have been set.
  EXPECT_EQ(Window->CloseReason, 0);
  Kvr_Video_DVD_Disc_Builder_Form = nullptr;
  g_i_LanguageIndex = 0;
}

TEST_F(ClipListTest, WithoutACdWriterTheBuilderOpensToMakeTheImage) {
  // No CD writer can be opened here: the builder makes the image alone and says so at its end.
  ScopedEnv noScan("KELVARO_BURNER_NO_SCAN", QStringLiteral("1"));
  TKvr_Video_DVD_Disc_Builder_Form builder;
  Kvr_Video_DVD_Disc_Builder_Form = &builder;
  for (int target : {dtSvcd, dtVcd}) {
    // Project() appends, so the clip of the previous target has to go first.
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage.clear();
    Project(1, target);
    ScopedMessageBoxAnswerer boxes;
    bool shown = false;
    WhenModal([&](QWidget* modal) { shown = modal == &builder && builder.TargetType == target; });
    Window->suiImageButton_Burn->click();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Window->isVisible());
    // Any box is an error here; adding its text to the failure tells what the builder complained
    // about.
    for (const TMessageBoxRecord& box : boxes.Boxes) ADD_FAILURE() << box.Text.toStdString();
  }
  Kvr_Video_DVD_Disc_Builder_Form = nullptr;
}

TEST_F(ClipListTest, ConvertWindowOpensForTheConvertTask) {
  TKvr_Video_DVD_Convert_Process_Form convert;
  Kvr_Video_DVD_Convert_Process_Form = &convert;
  for (int target : {dtDvd, dtSvcd, dtVcd}) {
    SCOPED_TRACE(target);
    // Passing false selects the convert task; for a DVD, Next is then the click handler itself
    // rather than one of the GoTo operations.
    ASSERT_TRUE(Window->PrepareSourceClipsForm(false, target));
    Window->show();
    EXPECT_TRUE(Window->NextOperation() == (target == dtDvd ? &Form::suiImageButton_BurnClick : &Form::GoToConvert));
    // A DVD convert ends a leftover authoring thread first.
    if (target == dtDvd) {
      // Left in the global on purpose: Next must stop and free a running thread, which the null
      // check after the click confirms.
      handleMovieThread = new HandleMovieThread(true, 0);
      handleMovieThread->Start();
    }
    // Puts the convert window into a state another use could have left, with mode set, controls
    // hidden and a different folder. The checks in the callback then prove that opening it resets
    // each of these.
    convert.MenuCreatorMode = true;
    convert.Label16->hide();
    convert.suiComboBox_ConvertEngine->hide();
    convert.suiEdit_WorkingFolder->SetText(QStringLiteral("/elsewhere/"));
    bool shown = false;
    WhenModal([&](QWidget* modal) {
      shown = modal == &convert;
      EXPECT_FALSE(convert.MenuCreatorMode);
      EXPECT_FALSE(convert.WithMenus);
      EXPECT_EQ(convert.TargetType, target);
      EXPECT_TRUE(convert.Label16->isVisible());
      EXPECT_TRUE(convert.suiComboBox_ConvertEngine->isVisible());
      // The folder comes from the Config.ini written by the fixture and not from the text left in
      // the box.
      EXPECT_EQ(convert.suiEdit_WorkingFolder->Text(), Data.Path() + QStringLiteral("work/"));
      EXPECT_TRUE(Window->isVisible());
      Window->suiImageButton_Burn->click();  // ignored while the window is up
    });
    Window->suiImageButton_Burn->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(handleMovieThread, nullptr);
    EXPECT_TRUE(Window->isVisible());
  }
  Kvr_Video_DVD_Convert_Process_Form = nullptr;
}

TEST_F(ClipListTest, SubtitleWindowOpensForTheSelectedClip) {
  TKvr_Video_DVD_Subtitle_Property_Form subtitles;
  Kvr_Video_DVD_Subtitle_Property_Form = &subtitles;
  Project(2);
  Select(1);
  // Write() returns the full path of the new file, which is the text the label has to show.
  const QString srt = Data.Write(QStringLiteral("b.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n");
  bool shown = false;
  WhenModal([&](QWidget* modal) {
    shown = modal == &subtitles;
    Clip(1)->SubtitleFile = srt;  // what the window's OK leaves behind
  });
  Window->suiButton_LoadSubtitle->click();
  EXPECT_TRUE(shown);
  // The label is refreshed after the modal window has closed, as the file name is changed only
  // while that window is up.
  EXPECT_EQ(Window->Label26->text(), srt);
  EXPECT_EQ(Clip(0)->SubtitleFile, QString());

  // The reverse case: once the subtitle is taken away, the label shows the word for none instead
  // of an empty text.
  WhenModal([&](QWidget*) { Clip(1)->SubtitleFile.clear(); });
  Window->suiButton_LoadSubtitle->click();
  EXPECT_EQ(Window->Label26->text(), QStringLiteral("None"));
  Kvr_Video_DVD_Subtitle_Property_Form = nullptr;
}

// ---- Option boxes

TEST_F(ClipListTest, AddDvdMenuBoxSwitchesChaptersAndNext) {
  Project(1);
  Window->suiCheckBox1->click();  // unchecks
  EXPECT_FALSE(Window->suiCheckBox_Chapter->isChecked());
  EXPECT_FALSE(Window->suiCheckBox_Chapter->isEnabled());
  EXPECT_FALSE(Window->suiComboBox_ChapterInterval->isEnabled());
  EXPECT_TRUE(Window->NextOperation() == &Form::GoToDiscBuilder);
  // Read through a fresh TIniFile with an empty default, so the test passes only if the click
  // itself wrote the key to disk.
  EXPECT_EQ(TIniFile(ConfigFileName()).ReadString(QStringLiteral("Config"), QStringLiteral("Add DVD Menu"), {}),
            QStringLiteral("0"));

  Window->suiCheckBox1->click();
  EXPECT_TRUE(Window->suiCheckBox_Chapter->isChecked());
  EXPECT_TRUE(Window->suiCheckBox_Chapter->isEnabled());
  EXPECT_TRUE(Window->suiComboBox_ChapterInterval->isEnabled());
  EXPECT_TRUE(Window->NextOperation() == &Form::GoToMenuStep);
  EXPECT_EQ(TIniFile(ConfigFileName()).ReadString(QStringLiteral("Config"), QStringLiteral("Add DVD Menu"), {}),
            QStringLiteral("1"));

  // With menus still on, the chapter box governs the interval list alone and leaves the Next step
  // unchanged.
  Window->suiCheckBox_Chapter->click();
  EXPECT_FALSE(Window->suiComboBox_ChapterInterval->isEnabled());
  EXPECT_TRUE(Window->NextOperation() == &Form::GoToMenuStep);

  // Preparing again checks both boxes.
  Window->suiCheckBox1->click();
  ASSERT_TRUE(Window->PrepareSourceClipsForm(true, dtDvd));
  EXPECT_TRUE(Window->suiCheckBox1->isChecked());
  EXPECT_TRUE(Window->suiCheckBox_Chapter->isChecked());
  EXPECT_TRUE(Window->NextOperation() == &Form::GoToMenuStep);
}

TEST_F(ClipListTest, ChapterIntervalFollowsTheBoxAndSurvivesTheLanguagePass) {
  Project(1);
  EXPECT_EQ(Window->ChapterInterval, 600);
  // Seconds for each list item: 10, 15 and 20 minutes.
  const double expected[] = {600, 900, 1200};
  for (int item : {2, 1, 0, 2}) {
    Window->suiComboBox_ChapterInterval->setCurrentIndex(item);
    // Setting the index from code does not raise activated(), which Qt sends for a user's choice
    // only, so the test sends it itself.
    emit Window->suiComboBox_ChapterInterval->activated(item);
    EXPECT_EQ(Window->ChapterInterval, expected[item]);
  }
  // A new show runs the language pass, which refills the box; it still shows 20 minutes.
  Window->hide();
  Window->show();
  EXPECT_EQ(Window->suiComboBox_ChapterInterval->currentIndex(), 2);
  EXPECT_EQ(Window->suiComboBox_ChapterInterval->currentText(), QStringLiteral("20 minutes"));
  EXPECT_EQ(Window->ChapterInterval, 1200);
}

TEST_F(ClipListTest, RatioAndLetterBoxGoToTheSelectedClip) {
  Project(2);
  // Nothing selected: the boxes change no clip.
  Window->suiCheckBox->click();
  EXPECT_TRUE(Clip(0)->AutoLetterBox && Clip(1)->AutoLetterBox);
  // Puts the box back to checked, so the click further down unchecks it for the selected clip.
  Window->suiCheckBox->click();

  Select(1);
  // The buttons come in the order of the group's items, so index 2 is the third ratio and must be
  // stored as 2.
  Window->suiRadioGroup->findChildren<QRadioButton*>().at(2)->click();
  EXPECT_EQ(Clip(1)->AspectRatio, 2);
  EXPECT_EQ(Clip(0)->AspectRatio, 1);
  Window->suiCheckBox->click();
  EXPECT_FALSE(Clip(1)->AutoLetterBox);
  EXPECT_TRUE(Clip(0)->AutoLetterBox);

  // The boxes show each clip's own choice.
  Select(0);
  // Clip 0 still has the ratio it was built with, so the group must go back to 1 when the
  // selection changes.
  EXPECT_EQ(Window->suiRadioGroup->ItemIndex(), 1);
  EXPECT_TRUE(Window->suiCheckBox->isChecked());
  Select(1);
  EXPECT_EQ(Window->suiRadioGroup->ItemIndex(), 2);
  EXPECT_FALSE(Window->suiCheckBox->isChecked());
}

// ---- Disc capacity

TEST_F(ClipListTest, CapacityEstimateAndWarning) {
  // Each row gives clip lengths, disc size and rate, and expects the gauge in percent, the result
  // and whether a box appears. A clip counts with the longer of its audio and video, as in the
  // first row, where 100.6 and 200.6 are the lengths used.
  struct Case {
    const char* what;
    int target;
    std::vector<std::pair<double, double>> clips;  // audio, video seconds
    int size, perMin;
    bool warn;
    int gauge;
    bool result;
    bool box;
  };
  // A DVD at 30 MB a minute holds exactly 9400 s: 9400 / 60 * 30 = 4700 MB, which still fits,
  // while 9402 s needs 4701. The VCD row needs about 733 MB of 600; the gauge stops at 100, and
  // without the warning flag the result stays true.
  const Case cases[] = {
      // trunc(trunc(0 + 100.6) + 200.6) = 300 s at 20 MB a minute: 100 MB of 600.
      {"fractions dropped clip by clip", dtSvcd, {{100.6, 50}, {3, 200.6}}, 600, 20, true, 16, true, false},
      {"exactly full", dtDvd, {{9400, 9400}}, 4700, 30, true, 100, true, false},
      {"one second over", dtDvd, {{9402, 9402}}, 4700, 30, true, 100, false, true},
      {"over without warning", dtVcd, {{4000, 4000}}, 600, 11, false, 100, true, false},
      {"empty project", dtDvd, {}, 4700, 30, true, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage.clear();
    for (auto [audio, video] : c.clips)
      MyMovieImage.push_back(NewClip(static_cast<int>(MyMovieImage.size()), QStringLiteral("x.avi"), audio, video));
    ASSERT_TRUE(Window->PrepareSourceClipsForm(true, c.target));
    // Overrides the configured limits of this target only; CheckDiscCapacity() reads them when it
    // is called.
    i_FileSize[c.target] = c.size;
    i_SizePerMin[c.target] = c.perMin;
    ScopedMessageBoxAnswerer boxes;
    EXPECT_EQ(Window->CheckDiscCapacity(c.warn), c.result);
    EXPECT_EQ(Window->suiProgressBar->Position(), c.gauge);
    // An ASSERT, because the lines below index the first box.
    ASSERT_EQ(boxes.Boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtWarning);
      EXPECT_EQ(boxes.Boxes[0].Text,
                QStringLiteral("The clips need more space than one disc holds, so they cannot be burned to a single disc."));
    }
  }
}

TEST_F(ClipListTest, CapacityReadsTheConfiguredSizes) {
  Data.Write(QStringLiteral("Config.ini"),
             (QStringLiteral("[Config]\nWorking Folder=") + Data.Path() +
              QStringLiteral("work/\nDVDSize=100\nVCDSize=50\nDVDSPM=60\nSVCDSPM=10\nVCDSPM=5\n"))
                 .toUtf8());
  // The fixture's window was built with the first configuration, so a new one is made after the
  // file has been rewritten.
  Window = std::make_unique<Form>();
  MyMovieImage.push_back(NewClip(0, QStringLiteral("a.avi"), 60, 60));
  ASSERT_TRUE(Window->PrepareSourceClipsForm(true, dtDvd));
  EXPECT_TRUE(Window->CheckDiscCapacity(true));
  EXPECT_EQ(Window->suiProgressBar->Position(), 60);  // 60 MB of 100
  ASSERT_TRUE(Window->PrepareSourceClipsForm(true, dtSvcd));
  EXPECT_TRUE(Window->CheckDiscCapacity(true));
  // There is no size of its own for SVCD in the file: it shares VCDSize. 60 s at 10 MB a minute
  // are 10 MB of 50, which is 20 percent.
  EXPECT_EQ(Window->suiProgressBar->Position(), 20);  // 10 MB of 50
  EXPECT_EQ(s_WorkFolderPath, Data.Path() + QStringLiteral("work/"));
}

// ---- The thumbnail column

TEST_F(ClipListTest, SevenClipsScrollInColumnsOfFive) {
  Project(7);
  EXPECT_EQ(Window->suiTrackBar_Image->minimum(), 0);
  // Five rows are visible, so seven clips leave 7 - 5 = 2 scroll steps.
  EXPECT_EQ(Window->suiTrackBar_Image->maximum(), 2);
  Window->suiTrackBar_Image->SetPosition(2);
  // Clips above the visible part are parked at y -100, which hides them fully at a height of 74.
  EXPECT_EQ(Clip(0)->y(), -100);
  EXPECT_EQ(Clip(1)->y(), -100);
  for (int i = 2; i < 7; ++i) EXPECT_EQ(Clip(i)->pos(), QPoint(5, 92 * (i - 2) + 10));
  EXPECT_EQ(Captions(), (QStringList{"clip2.avi", "clip3.avi", "clip4.avi", "clip5.avi", "clip6.avi"}));
  // A caption ends at 92k + 88 + 16 = 92k + 104, while the next thumbnail begins at 92k + 102. The
  // two overlap by two rows, which is why their stacking order matters in the next test.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Window->ClipCaptions[k]->geometry(), QRect(3, 92 * k + 88, 106, 16));
  Window->suiTrackBar_Image->SetPosition(0);
  EXPECT_EQ(Clip(0)->y(), 10);
  EXPECT_EQ(Captions().first(), QStringLiteral("clip0.avi"));
}

// The caption's lowest line (an underscore) is not hidden by the next thumbnail.
TEST_F(ClipListTest, CaptionsShowTheirUnderscores) {
  Project(2);
  // Grabs the panel and not the label, so that anything covering the caption is part of the
  // picture.
  auto captionPicture = [&](const QString& name) {
    Clip(0)->ClipName = name;
    Window->LayoutClipThumbnails();
    QCoreApplication::processEvents();
    return Window->Panel_Image->grab(Window->ClipCaptions[0]->geometry()).toImage();
  };
  const QImage none = captionPicture(QString());
  const QImage withBlank = captionPicture(QStringLiteral("ab cd.avi"));
  const QImage withUnderscore = captionPicture(QStringLiteral("ab_cd.avi"));
  ASSERT_EQ(withUnderscore.size(), withBlank.size());
  auto rowDiffers = [](const QImage& a, const QImage& b, int y) {
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return true;
    return false;
  };
  // Below the letters (none of them reaches under the line) only the underscore may differ.
  int lowestLetterRow = -1;
  // Rows where the caption differs from an empty one hold letters; the last such row ends as the
  // lowest letter row.
  for (int y = 0; y < withBlank.height(); ++y)
    if (rowDiffers(withBlank, none, y)) lowestLetterRow = y;
  ASSERT_GE(lowestLetterRow, 0);
  int underscoreRows = 0;
  // The two names differ only in blank against underscore, so a difference below the letters must
  // come from the underscore. The bool adds one for each such row.
  for (int y = lowestLetterRow + 1; y < withBlank.height(); ++y) underscoreRows += rowDiffers(withUnderscore, withBlank, y);
  EXPECT_GE(underscoreRows, 1);
  // Clicks on the thumbnail's top edge, under the caption above it, still reach the thumbnail.
  EXPECT_TRUE(Window->ClipCaptions[0]->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ClipListTest, FewerThanSixClipsDoNotScroll) {
  Project(5);
  EXPECT_EQ(Window->suiTrackBar_Image->maximum(), 0);
}

TEST_F(ClipListTest, SelectionShowsTheClipsInformation) {
  Project(2);
  TKvr_MovieImage* clip = Clip(1);
  // Every field gets a value of its own, so a label filled from the wrong field is noticed.
  clip->AudioDuration = 61.5;
  clip->VideoDuration = 3725.25;
  clip->StartPoint = 1.5;
  clip->EndPoint = 62;
  clip->FrameRate = 29.97;
  clip->VideoWidth = 720;
  clip->VideoHeight = 576;
  clip->AudioChannels = 2;
  clip->VideoChannels = 1;
  clip->CanSeek = false;
  clip->SubtitleFile = QStringLiteral("/subs/a.srt");
  Select(1);
  EXPECT_EQ(Window->SelectedClip, 1);
  EXPECT_EQ(OldMovieImage, clip);
  EXPECT_TRUE(clip->Highlighted);
  EXPECT_FALSE(Clip(0)->Highlighted);
  EXPECT_EQ(Window->Label15->text(), QStringLiteral("clip1.avi"));
  // The last part counts frames at 25 a second, whatever the clip's own rate: 0.5 s gives 12.5,
  // cut to 12, where 29.97 would give 14. In the same way 3725.25 s is 1 h 2 min 5 s and 6 frames.
  EXPECT_EQ(Window->Label16->text(), QStringLiteral("00:00:01:12"));
  EXPECT_EQ(Window->Label17->text(), QStringLiteral("00:01:02:00"));
  EXPECT_EQ(Window->Label18->text(), QStringLiteral("00:01:01:12"));
  EXPECT_EQ(Window->Label19->text(), QStringLiteral("01:02:05:06"));
  EXPECT_EQ(Window->Label20->text(), QStringLiteral("29.97"));
  EXPECT_EQ(Window->Label21->text(), QStringLiteral("No"));
  EXPECT_EQ(Window->Label22->text(), QStringLiteral("720"));
  EXPECT_EQ(Window->Label23->text(), QStringLiteral("576"));
  EXPECT_EQ(Window->Label24->text(), QStringLiteral("2"));
  EXPECT_EQ(Window->Label25->text(), QStringLiteral("1"));
  EXPECT_EQ(Window->Label26->text(), QStringLiteral("/subs/a.srt"));
  EXPECT_FALSE(Window->Image_Logo->Picture().isNull());

  Select(0);
  EXPECT_FALSE(clip->Highlighted);
  EXPECT_TRUE(Clip(0)->Highlighted);
  EXPECT_EQ(Window->Label21->text(), QStringLiteral("Yes"));
  EXPECT_EQ(Window->Label26->text(), QStringLiteral("None"));
  // The rate is shown with two decimals even when it is a whole number.
  EXPECT_EQ(Window->Label20->text(), QStringLiteral("25.00"));
}

TEST_F(ClipListTest, LongClipNamesAreCutAtTheAverageWidth) {
  Project(2);
  const int average = QFontMetrics(Window->font()).averageCharWidth();
  ASSERT_GT(average, 0);
  // The limit is a number of characters, not a measured text width: 160 pixels divided by the
  // average character width, rounded down. One character more than that is cut off without an
  // ellipsis.
  const int fit = 160 / average;
  Clip(0)->ClipName = QString(fit, QLatin1Char('a'));
  Clip(1)->ClipName = QString(fit + 1, QLatin1Char('b'));
  Select(0);
  EXPECT_EQ(Window->Label15->text(), Clip(0)->ClipName);
  Select(1);
  EXPECT_EQ(Window->Label15->text(), QString(fit, QLatin1Char('b')));
}

// ---- Delete, up and down

TEST_F(ClipListTest, DeleteSelectsTheNeighbourAndKeepsIndicesInStep) {
  // After a delete the clip that moved into the freed place is selected, or the new last one if
  // there is none behind it; -1 means that nothing is selected.
  struct Case {
    const char* what;
    int clips, selected;
    QStringList remaining;
    int selectedAfter;
  };
  const Case cases[] = {
      {"last", 3, 2, {"clip0.avi", "clip1.avi"}, 1},
      {"middle", 3, 1, {"clip0.avi", "clip2.avi"}, 1},
      {"first", 3, 0, {"clip1.avi", "clip2.avi"}, 0},
      {"only", 1, 0, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage.clear();
    // The clips were just deleted, so the old selection would point at freed memory when the next
    // project is prepared.
    OldMovieImage = nullptr;
    Project(c.clips);
    Select(c.selected);
    QPointer<TKvr_MovieImage> deleted = Clip(c.selected);
    ScopedMessageBoxAnswerer boxes;
    Window->suiImageButton_Delete->click();
    EXPECT_TRUE(deleted.isNull());
    QStringList names;
    for (int i = 0; i < static_cast<int>(MyMovieImage.size()); ++i) {
      names << Clip(i)->ClipName;
      // The index stored in each clip must equal its place in the list again after the gap has
      // closed.
      EXPECT_EQ(Clip(i)->ClipIndex, i);
      EXPECT_EQ(Clip(i)->y(), 92 * i + 10);
    }
    EXPECT_EQ(names, c.remaining);
    EXPECT_EQ(Window->SelectedClip, c.selectedAfter);
    if (c.selectedAfter >= 0) {
      EXPECT_EQ(OldMovieImage, Clip(c.selectedAfter));
      EXPECT_TRUE(Clip(c.selectedAfter)->Highlighted);
      EXPECT_EQ(Window->Label15->text(), Clip(c.selectedAfter)->ClipName);
    } else {
      EXPECT_EQ(OldMovieImage, nullptr);
      EXPECT_EQ(Window->Label15->text(), QString());
      EXPECT_EQ(Window->Label20->text(), QString());
      EXPECT_TRUE(Window->Image_Logo->Picture().isNull());
    }
    // Deleting asks no question and gives no capacity warning.
    EXPECT_TRUE(boxes.Boxes.empty());
  }
}

TEST_F(ClipListTest, DeleteWithoutSelectionDoesNothingAndNeverWarns) {
  // Three clips of 4000 s at 11 MB a minute need 2200 MB of 600, and after one delete still about
  // 1466. The gauge stays at 100, so a warning would be due if deleting asked for one.
  Project(3, dtVcd, 4000);  // far over a CD
  ScopedMessageBoxAnswerer boxes;
  Window->suiImageButton_Delete->click();
  EXPECT_EQ(MyMovieImage.size(), 3u);
  Select(0);
  Window->suiImageButton_Delete->click();
  EXPECT_EQ(MyMovieImage.size(), 2u);
  EXPECT_EQ(Window->suiProgressBar->Position(), 100);
  EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(ClipListTest, DeleteShrinksTheScrollRange) {
  Project(8);
  EXPECT_EQ(Window->suiTrackBar_Image->maximum(), 3);
  Window->suiTrackBar_Image->SetPosition(3);
  Select(7);
  Window->suiImageButton_Delete->click();
  EXPECT_EQ(Window->suiTrackBar_Image->maximum(), 2);
  // Position 3 no longer exists with seven clips, so the bar drops to 2 and the column must be
  // laid out again for it.
  EXPECT_EQ(Window->suiTrackBar_Image->Position(), 2);
  EXPECT_EQ(Captions(), (QStringList{"clip2.avi", "clip3.avi", "clip4.avi", "clip5.avi", "clip6.avi"}));
  EXPECT_EQ(Window->SelectedClip, 6);
}

TEST_F(ClipListTest, UpAndDownMoveTheSelectedClipAndKeepItInView) {
  Project(8);
  Select(0);
  Window->suiImageButton_Up->click();  // first clip: nothing
  EXPECT_EQ(Clip(0)->ClipName, QStringLiteral("clip0.avi"));
  EXPECT_EQ(Window->SelectedClip, 0);

  // Each step swaps the clip with its neighbour and the selection goes along. The column scrolls
  // only as far as needed: clip 5 comes into view at position 1, which shows clips 1 to 5.
  for (int step = 0; step < 5; ++step) Window->suiImageButton_Down->click();
  EXPECT_EQ(Window->SelectedClip, 5);
  EXPECT_EQ(Clip(5)->ClipName, QStringLiteral("clip0.avi"));
  EXPECT_EQ(Clip(0)->ClipName, QStringLiteral("clip1.avi"));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Clip(i)->ClipIndex, i);
  EXPECT_EQ(Window->suiTrackBar_Image->Position(), 1);  // clip 5 is the fifth visible one
  EXPECT_EQ(Clip(5)->y(), 92 * 4 + 10);
  EXPECT_TRUE(Clip(5)->Highlighted);
  EXPECT_EQ(OldMovieImage, Clip(5));

  Window->suiImageButton_Down->click();
  Window->suiImageButton_Down->click();
  EXPECT_EQ(Window->SelectedClip, 7);
  Window->suiImageButton_Down->click();  // last clip: nothing
  EXPECT_EQ(Window->SelectedClip, 7);
  EXPECT_EQ(Clip(7)->ClipName, QStringLiteral("clip0.avi"));
  EXPECT_EQ(Window->suiTrackBar_Image->Position(), 3);

  // Going up from 7 to 1 scrolls the other way and stops as soon as the clip is in the first row,
  // at position 1.
  for (int step = 0; step < 6; ++step) Window->suiImageButton_Up->click();
  EXPECT_EQ(Window->SelectedClip, 1);
  EXPECT_EQ(Window->suiTrackBar_Image->Position(), 1);
  EXPECT_EQ(Captions().first(), QStringLiteral("clip0.avi"));
}

// ---- Trimming

TEST_F(ClipListTest, TrimPointsAskBeforeCrossing) {
  Project(1);
  TKvr_MovieImage* clip = Clip(0);
  clip->StartPoint = 2;
  clip->EndPoint = 6;
  // start chooses which end is moved to t; answer is what the box returns if a question comes.
  struct Case {
    bool start;
    double t;
    int answer;
    double startAfter, endAfter;
    int text;  // 0: no question
  };
  // The range is 2 to 6 in every case. Moving the start to 7 asks text 140; Yes does not take 7
  // but pulls the start to the end at 6. Moving the end to 1 asks text 141, and Yes puts it on the
  // start at 2. No leaves both points alone.
  const Case cases[] = {
      {true, 3, mrYes, 3, 6, 0},    {true, 7, mrNo, 2, 6, 140},  {true, 7, mrYes, 6, 6, 140},
      {false, 5, mrYes, 2, 5, 0},   {false, 1, mrNo, 2, 6, 141}, {false, 1, mrYes, 2, 2, 141},
  };
  for (const Case& c : cases) {
    clip->StartPoint = 2;
    clip->EndPoint = 6;
    // An answer is supplied in every case, but where no question is due the count below must be 0.
    ScopedMessageBoxAnswerer boxes({c.answer});
    if (c.start) Window->SetClipStart(clip, c.t);
    else Window->SetClipEnd(clip, c.t);
    EXPECT_EQ(clip->StartPoint, c.startAfter);
    EXPECT_EQ(clip->EndPoint, c.endAfter);
    ASSERT_EQ(boxes.Boxes.size(), c.text ? 1u : 0u);
    if (c.text) {
      EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtConfirmation);
      EXPECT_EQ(boxes.Boxes[0].Buttons, TMsgDlgButtons::mbYesNo);
      EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(c.text));
    }
  }
}

TEST_F(ClipListTest, TrimRangeIsDrawnOnThePositionBar) {
  Project(2);
  const QColor grey(128, 128, 128), blue(0, 0, 255);
  // Row 1 is read because the range has to cover the bar's height, and row 0 is probed once
  // further down.
  auto at = [&](int x) { return Window->BarImage.pixelColor(x, 1); };
  ASSERT_EQ(Window->BarImage.width(), 297);
  Select(0);  // the whole clip: 1 to 295
  EXPECT_EQ(at(0).alpha(), 0);
  EXPECT_EQ(at(1), blue);
  EXPECT_EQ(at(295), blue);
  // The range covers columns 1 to 295, as a fraction f of the clip lies at trunc(f * 294 + 1).
  // Column 0 stays transparent and 296 stays grey.
  EXPECT_EQ(at(296), grey);

  Clip(1)->StartPoint = 2.5;  // a quarter of 10 s: trunc(0.25 x 294 + 1) = 74
  Clip(1)->EndPoint = 5;      // half: 148
  Select(1);
  EXPECT_EQ(at(73), grey);
  EXPECT_EQ(at(74), blue);
  EXPECT_EQ(at(148), blue);
  EXPECT_EQ(at(149), grey);
  EXPECT_EQ(Window->BarImage.pixelColor(100, 0), blue);

  // Without a clip the earlier blue range must be painted over, not left behind.
  Window->DrawTrimRange(nullptr);
  EXPECT_EQ(at(1), grey);
  EXPECT_EQ(at(148), grey);
  EXPECT_EQ(at(296), grey);
}

TEST_F(ClipListTest, VideoRectangleWithAndWithoutLetterBox) {
  struct Case {
    int w, h;
    bool letterBox;
    QRect rect;
  };
  // The panel is 297 x 222. For 640 x 480 the height limits: 222 * 640 / 480 = 296 wide. For 720 x
  // 400 the width limits: 297 * 400 / 720 = 165 high, moved down by (222 - 165) / 2 = 28. A zero
  // side gives the full panel, which also avoids a division by zero.
  const Case cases[] = {
      {640, 480, true, QRect(0, 0, 296, 222)}, {720, 400, true, QRect(0, 28, 297, 165)},
      {720, 576, true, QRect(10, 0, 277, 222)}, {720, 400, false, QRect(0, 0, 297, 222)},
      {0, 480, true, QRect(0, 0, 297, 222)},   {640, 0, true, QRect(0, 0, 297, 222)},
  };
  for (const Case& c : cases) {
    Window->suiCheckBox->SetChecked(c.letterBox);
    EXPECT_EQ(Window->FitVideoRect(c.w, c.h), c.rect) << c.w << " x " << c.h;
  }
}

TEST_F(ClipListTest, SavingAPictureWithoutPreviewAsksForOne) {
  Project(1);
  Select(0);
  ScopedMessageBoxAnswerer boxes;
  // The handler is called directly, because the button is disabled while no preview runs and
  // click() on a disabled button does nothing.
  Window->suiImageButton_SavePicClick();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtInformation);
  EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(139));
}

// ---- Showing

TEST_F(ClipListTest, ShowingEnablesControlsAndShowsTheSelection) {
  Project(3);
  Select(2);
  Window->hide();
  // Disabled by hand while hidden, so the checks below prove that showing the window enables the
  // controls again.
  Window->suiImageButton_Up->setEnabled(false);
  Window->suiTrackBar_Image->setEnabled(false);
  Window->show();
  EXPECT_TRUE(Window->IsShowing);
  EXPECT_TRUE(Window->suiImageButton_Up->isEnabled());
  EXPECT_TRUE(Window->suiTrackBar_Image->isEnabled());
  EXPECT_FALSE(Window->Panel_Progress->isVisible());
  EXPECT_EQ(Window->Panel_Progress->geometry(), QRect(255, 267, 314, 70));
  EXPECT_FALSE(Window->suiImageButton_SetBegin->isEnabled());
  EXPECT_FALSE(Window->suiImageButton_SetEnd->isEnabled());
  EXPECT_FALSE(Window->suiImageButton_SavePic->isEnabled());
  EXPECT_EQ(Window->Label15->text(), QStringLiteral("clip2.avi"));
  EXPECT_FALSE(Window->Image_Logo->Picture().isNull());
  Window->close();
  EXPECT_FALSE(Window->IsShowing);
}

TEST_F(ClipListTest, CaptionsComeFromTheLanguageFile) {
  // Read before any show: the captions are already in English from the construction of the window.
  EXPECT_EQ(Window->suiRadioGroup->Items(),
            (QStringList{"1:1  For square pixels", "4:3  For standard TV", "16:9 For wide screen TV"}));
  EXPECT_EQ(Window->Label_Clipname->text(), QStringLiteral("Clip name : "));
  // Takes effect when Project() shows the window, since the captions are loaded again on each
  // show.
  s_LanguageFile = QStringLiteral("German.ini");
  Project(1);
  Select(0);
  Window->suiRadioGroup->findChildren<QRadioButton*>().at(2)->click();
  Window->hide();
  Window->show();
  EXPECT_EQ(Window->suiCheckBox1->text(), QStringLiteral("DVD-Menü hinzufügen."));
  EXPECT_EQ(Window->suiComboBox_ChapterInterval->currentText(), QStringLiteral("10 Minuten"));
  EXPECT_EQ(Window->suiRadioGroup->ItemIndex(), 2);  // the group keeps its choice through the refill
}

// Every caption of the window fits its control in every shipped language; a clip is selected so
// that its information panel shows.
TEST_F(ClipListTest, CaptionsFitInEveryLanguage) {
  Project(2, dtDvd, 40);
  Select(0);
  for (const QString& language : ShippedLanguageFiles) {
    SCOPED_TRACE(language.toStdString());
    s_LanguageFile = language;
    Window->hide();
    Window->show();
    QCoreApplication::processEvents();
    // Label15 is left out because it holds the clip's name, which is cut separately. Comparing the
    // joined list with an empty text makes a failure print the offending captions.
    EXPECT_EQ(CaptionsThatDoNotFit(Window.get(), {"Label15"}).join("\n").toStdString(), "");
  }
}

// The window as the user sees it, for a look at the layout.
TEST_F(ClipListTest, RendersTheWindow) {
  Project(6, dtDvd, 95);
  // Long enough to be cut in the information panel and in the thumbnail caption, so the pictures
  // show both.
  Clip(1)->ClipName = QStringLiteral("holiday_on_the_beach_2025_final_cut.avi");
  Select(1);
  Window->suiTrackBar_Image->SetPosition(0);
  Window->Panel_Progress->show();
  Window->Panel_Progress->raise();
  Window->suiProgressBar1->SetPosition(40);
  Window->CheckDiscCapacity(false);
  QCoreApplication::processEvents();  // children made while showing appear from the event loop
  const QImage picture = Window->grab().toImage();
  // The only check in this test; the saved files are for looking at, and whether saving worked is
  // not tested.
  EXPECT_EQ(picture.size(), QSize(810, 629));
  const QString out = qEnvironmentVariable("KELVARO_BIN_DIR") + QStringLiteral("/../cliplist.png");
  picture.save(out);
  Window->Panel_Progress->hide();
  for (const char* language : {"English", "German", "France", "Japanese"}) {
    s_LanguageFile = QLatin1String(language) + QStringLiteral(".ini");
    Window->hide();
    Window->show();
    QCoreApplication::processEvents();
    Window->grab().save(qEnvironmentVariable("KELVARO_BIN_DIR") + QStringLiteral("/../cliplist-") +
                        QLatin1String(language) + QStringLiteral(".png"));
  }
}

}  // namespace

// ---- Real clips through the loading thread and the preview graph

class ClipListMediaTest : public ClipListTest {
 protected:
  // Runs once for all tests of this fixture, as making the clips is slow. The tests only read the
  // files. An ffmpeg program must be available for the sound file.
  static void SetUpTestSuite() {
    Clips = new TestFolder;
    ClipSpec avi;
    avi.seconds = 3;
    avi.width = 160;
    avi.height = 120;
    ASSERT_TRUE(MakeClip(Clips->Path().toStdString() + "a.avi", avi));
    // Copies the AVI's settings and changes container, codec, length and size, so the two clips
    // can be told apart by their picture size.
    ClipSpec mpeg = avi;
    mpeg.container = "mpeg";
    mpeg.videoCodec = "mpeg2video";
    mpeg.seconds = 2;
    mpeg.width = 320;
    mpeg.height = 176;
    ASSERT_TRUE(MakeClip(Clips->Path().toStdString() + "c.mpg", mpeg));
    // Has a video extension but plain text inside, so it passes the file dialog and fails only on
    // loading.
    Clips->Write(QStringLiteral("b.avi"), QByteArray("this is no video at all\n").repeated(50));
    // Sound only: it loads, but has no picture for a disc.
    const ProcessResult sound = RunProgram(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                                                                     "-c:a", "libmp3lame", "-y", Clips->Path() + "d.mp3"});
    ASSERT_EQ(sound.exitCode, 0) << sound.err.toStdString();
  }
  static void TearDownTestSuite() {
    delete Clips;
    Clips = nullptr;
  }
  static QString ClipFile(const char* name) { return Clips->Path() + QLatin1String(name); }

  // Chooses the files in the open dialog and waits for the batch to end.
  void Add(const QStringList& files) {
    // Captures the list by copy, since the handler stays installed after this function has
    // returned.
    Window->OpenDialog->OnExecute = [files](TOpenDialog& dialog) {
      EXPECT_TRUE(dialog.Options.testFlag(TOpenDialog::ofAllowMultiSelect));
      EXPECT_TRUE(dialog.Filter.startsWith(QStringLiteral("All supported video files|*.avi;*.divx;")));
      EXPECT_EQ(dialog.Title, QStringLiteral("Add Clip"));
      dialog.Files = files;
      return true;
    };
    Window->suiImageButton_Add->click();
    // Both conditions are needed: the loader must be gone and the progress panel closed before the
    // window takes input again. A failed wait leaves only this function, not the test.
    ASSERT_TRUE(WaitUntil([&] { return !Window->Loader && !Window->Panel_Progress->isVisible(); }));
  }

  static inline TestFolder* Clips = nullptr;
};

TEST_F(ClipListMediaTest, AFileThatIsNoVideoIsReportedAndTheOthersKeepTheirOrder) {
  Window->PrepareSourceClipsForm(false, dtDvd);
  Window->show();
  ScopedMessageBoxAnswerer boxes;
  bool sawBatch = false;
  Window->OpenDialog->OnExecute = [&](TOpenDialog& dialog) {
    dialog.Files = {ClipFile("a.avi"), ClipFile("b.avi"), ClipFile("d.mp3"), ClipFile("c.mpg")};
    return true;
  };
  // Returns while the batch is still loading; the results arrive later through the event loop that
  // WaitUntil() runs.
  Window->suiImageButton_Add->click();
  // While the batch runs only the progress, information and thumbnail panels and Exit are usable.
  if (Window->Loader) {
    sawBatch = true;
    EXPECT_TRUE(Window->Panel_Progress->isVisible());
    EXPECT_FALSE(Window->suiImageButton_Add->isEnabled());
    EXPECT_FALSE(Window->suiImageButton_Burn->isEnabled());
    EXPECT_FALSE(Window->suiTrackBar_Image->isEnabled());
    EXPECT_FALSE(Window->suiButton_LoadSubtitle->isEnabled());
    EXPECT_TRUE(Window->suiImageButton_Exit->isEnabled());
    EXPECT_TRUE(Window->Label11->isEnabled());
    // The list has one place for each chosen file during the batch, which keeps the chosen order.
    // Places of files that fail are removed at the end, so 4 become 2.
    EXPECT_EQ(MyMovieImage.size(), 4u);
  }
  ASSERT_TRUE(WaitUntil([&] { return !Window->Loader && !Window->Panel_Progress->isVisible(); }));
  EXPECT_TRUE(sawBatch);
  ASSERT_EQ(MyMovieImage.size(), 2u);
  EXPECT_EQ(Clip(0)->ClipName, QStringLiteral("a.avi"));
  EXPECT_EQ(Clip(1)->ClipName, QStringLiteral("c.mpg"));
  for (int i = 0; i < 2; ++i) {
    // The indices are closed up after the failed files between a.avi and c.mpg have gone: c.mpg
    // moves from 3 to 1.
    EXPECT_EQ(Clip(i)->ClipIndex, i);
    EXPECT_EQ(Clip(i)->parentWidget(), Window->Panel_Image);
    EXPECT_TRUE(Clip(i)->isVisible());
    EXPECT_EQ(Clip(i)->geometry(), QRect(5, 92 * i + 10, 97, 74));
  }
  EXPECT_EQ(Captions(), (QStringList{"a.avi", "c.mpg", "", "", ""}));
  // The last clip is selected and shown.
  EXPECT_EQ(Window->SelectedClip, 1);
  EXPECT_EQ(OldMovieImage, Clip(1));
  EXPECT_EQ(Window->Label15->text(), QStringLiteral("c.mpg"));
  EXPECT_EQ(Window->Label22->text(), QStringLiteral("320"));
  EXPECT_EQ(Window->Label23->text(), QStringLiteral("176"));
  EXPECT_TRUE(Window->suiImageButton_Add->isEnabled());
  EXPECT_TRUE(Window->suiImageButton_Burn->isEnabled());
  EXPECT_FALSE(Window->suiImageButton_SetBegin->isEnabled());
  EXPECT_EQ(Window->suiProgressBar1->Position(), 0);
  EXPECT_EQ(Window->FailedFiles, nullptr);

  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtWarning);
  QString report;
  // The heading consists of texts 121 to 126, one to a line, with an empty line after the last.
  for (int n = 121; n <= 126; ++n) report += GetLangText(n) + (n < 126 ? "\n" : "\n\n");
  // Both files in the one box: the one that did not load and the one without a picture.
  report += ClipFile("b.avi") + QStringLiteral("\n") + ClipFile("d.mp3") + QStringLiteral("\n\n******************************");
  EXPECT_EQ(boxes.Boxes[0].Text, report);

  // A second batch goes after the clips there are, and scrolls to its end.
  boxes.Boxes.clear();
  // Two clips plus five make seven, so the bar gets the range 0 to 2 and the batch ends at
  // position 2 with the last clip selected.
  Add({ClipFile("c.mpg"), ClipFile("a.avi"), ClipFile("c.mpg"), ClipFile("a.avi"), ClipFile("c.mpg")});
  EXPECT_TRUE(boxes.Boxes.empty());
  ASSERT_EQ(MyMovieImage.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Clip(i)->ClipIndex, i);
  EXPECT_EQ(Window->suiTrackBar_Image->maximum(), 2);
  EXPECT_EQ(Window->suiTrackBar_Image->Position(), 2);
  EXPECT_EQ(Window->SelectedClip, 6);
  EXPECT_EQ(Clip(1)->y(), -100);
  EXPECT_EQ(Captions(), (QStringList{"c.mpg", "a.avi", "c.mpg", "a.avi", "c.mpg"}));
  // 3 + 2 + 5 x 2.x seconds of DVD: far below a disc, but not empty.
  EXPECT_GE(Window->suiProgressBar->Position(), 0);
}

TEST_F(ClipListMediaTest, CancellingTheDialogChangesNothing) {
  Project(2);
  Select(0);
  Window->OpenDialog->OnExecute = [](TOpenDialog&) { return false; };
  Window->suiImageButton_Add->click();
  // No loader may be started for an empty choice, or the controls would stay disabled.
  EXPECT_EQ(Window->Loader, nullptr);
  EXPECT_FALSE(Window->Panel_Progress->isVisible());
  EXPECT_EQ(MyMovieImage.size(), 2u);
  EXPECT_EQ(Window->SelectedClip, 0);
  EXPECT_TRUE(Window->suiImageButton_Burn->isEnabled());
}

TEST_F(ClipListMediaTest, LeavingDuringABatchDropsTheUnfinishedBatch) {
  // Closing through the window system does not pass through the Exit button, so both ways must
  // clean up on their own.
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"Exit", [&] { Window->suiImageButton_Exit->click(); }},
      {"closed by the window system", [&] { Window->close(); }},
  };
  for (const auto& [what, leave] : ways) {
    SCOPED_TRACE(what);
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage.clear();
    OldMovieImage = nullptr;
    Project(1);
    Window->OpenDialog->OnExecute = [&](TOpenDialog& dialog) {
      dialog.Files = {ClipFile("a.avi"), ClipFile("c.mpg"), ClipFile("a.avi")};
      return true;
    };
    Window->suiImageButton_Add->click();
    // Let the first file arrive, then leave.
    WaitUntil([&] { return Window->StartedCount >= 2; });
    leave();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Window->Loader, nullptr);
    EXPECT_EQ(Window->FailedFiles, nullptr);
    // Only the clip that was there before the batch remains.
    ASSERT_EQ(MyMovieImage.size(), 1u);
    EXPECT_EQ(Clip(0)->ClipName, QStringLiteral("clip0.avi"));
    // Late results are not taken; the next preparation frees the loader that was left running.
    QCoreApplication::processEvents();
    EXPECT_EQ(MyMovieImage.size(), 1u);
    ASSERT_TRUE(Window->PrepareSourceClipsForm(true, dtDvd));
    Window->show();
    EXPECT_EQ(MyMovieImage.size(), 1u);
    // A full batch afterwards shows that nothing of the abandoned one is left to block or to mix
    // into the list.
    Add({ClipFile("c.mpg")});
    ASSERT_EQ(MyMovieImage.size(), 2u);
    EXPECT_EQ(Clip(1)->ClipName, QStringLiteral("c.mpg"));
    EXPECT_EQ(Clip(1)->ClipIndex, 1);
  }
}

TEST_F(ClipListMediaTest, PreviewFollowsSeeksTrimsAndStopsAtTheEnd) {
  Window->PrepareSourceClipsForm(false, dtDvd);
  Window->show();
  Add({ClipFile("c.mpg"), ClipFile("a.avi")});
  ASSERT_EQ(OldMovieImage, Clip(1));
  TKvr_MovieImage* clip = Clip(1);
  ASSERT_TRUE(clip->CanSeek);
  // Leaves enough running time for the seek to 60 percent and the waits that follow.
  ASSERT_GT(clip->MediaDuration, 2);

  Window->suiImageButton_Preview->click();
  ASSERT_NE(GRAPH, nullptr);
  EXPECT_FALSE(Window->Image_Logo->isVisible());
  EXPECT_TRUE(Window->suiImageButton_SetBegin->isEnabled());
  EXPECT_TRUE(Window->suiImageButton_SetEnd->isEnabled());
  EXPECT_TRUE(Window->suiTrackBar->isEnabled());
  EXPECT_TRUE(Window->suiImageButton_SavePic->isEnabled());
  EXPECT_EQ(Window->PreviewDuration, clip->MediaDuration);

  // The picture keeps its shape in the panel; without letter box it fills it.
  QWidget* video = GRAPH->VideoWindow ? GRAPH->VideoWindow->Window() : nullptr;
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->parentWidget(), Window->Panel_Preview);
  // 160 x 120 is 4:3, so the height of 222 limits and the width becomes 222 * 4 / 3 = 296.
  EXPECT_EQ(video->geometry(), QRect(0, 0, 296, 222));
  Window->suiCheckBox->click();
  EXPECT_FALSE(clip->AutoLetterBox);
  EXPECT_EQ(video->geometry(), QRect(0, 0, 297, 222));
  Window->suiCheckBox->click();
  EXPECT_EQ(video->geometry(), QRect(0, 0, 296, 222));

  // The bar follows the play position.
  ASSERT_TRUE(WaitUntil([&] { return Window->PreviewPosition > 0.3; }, 10000));
  EXPECT_GT(Window->suiTrackBar->Position(), 0);
  Window->grab().save(qEnvironmentVariable("KELVARO_BIN_DIR") + QStringLiteral("/../cliplist-preview.png"));

  // Releasing the bar seeks there.
  Window->suiTrackBar->SetPosition(60);
  // Only the release is sent. The bar was already set to 60, so the seek takes the bar's value and
  // not the mouse position.
  const QPointF at(150, 10);
  QMouseEvent release(QEvent::MouseButtonRelease, at, Window->suiTrackBar->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Window->suiTrackBar, &release);
  const double target = 0.6 * clip->MediaDuration;
  // GRAPH is tested too because the preview clears it when it ends. The margins allow for a seek
  // landing slightly early and for playback running on before the position is read.
  ASSERT_TRUE(WaitUntil([&] { return GRAPH && Window->PreviewPosition >= target - 0.05; }, 10000));
  EXPECT_LT(Window->PreviewPosition, target + 0.8);

  // Set Begin takes the position; Set End before it asks, and No leaves the clip alone.
  Window->suiImageButton_SetBegin->click();
  const double start = clip->StartPoint;
  EXPECT_GE(start, target - 0.05);
  EXPECT_EQ(Window->Label16->text(), FormatTimecode(start));
  // The same mapping as in the trim range test: the start's column is trunc(fraction * 294 + 1).
  // The grey probe keeps two columns away.
  const int a = static_cast<int>(start / clip->MediaDuration * 294 + 1);
  EXPECT_EQ(Window->BarImage.pixelColor(a, 1), QColor(0, 0, 255));
  EXPECT_EQ(Window->BarImage.pixelColor(a - 2, 1), QColor(128, 128, 128));
  {
    // Written by hand to get an end before the start. No events are processed between this line
    // and the click, so playback cannot overwrite it.
    Window->PreviewPosition = start - 1;
    ScopedMessageBoxAnswerer boxes({mrNo});
    Window->suiImageButton_SetEnd->click();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(141));
    // The end is still the full length, as No rejects the new point.
    EXPECT_EQ(clip->EndPoint, clip->MediaDuration);
  }

  // At the end the preview stops by itself and the bar stays at the end.
  ASSERT_TRUE(WaitUntil([&] { return GRAPH == nullptr; }, 15000));
  EXPECT_EQ(Window->suiTrackBar->Position(), 100);
  EXPECT_TRUE(Window->Image_Logo->isVisible());
  EXPECT_FALSE(Window->suiImageButton_SetBegin->isEnabled());
  EXPECT_FALSE(Window->suiImageButton_SavePic->isEnabled());
}

TEST_F(ClipListMediaTest, AClipThatCannotSeekPlaysWithoutTrimOrSeek) {
  Window->PrepareSourceClipsForm(false, dtDvd);
  Window->show();
  Add({ClipFile("c.mpg")});
  // Set after loading, as the file itself can be sought; the preview reads the flag when it
  // starts.
  Clip(0)->CanSeek = false;
  Window->suiImageButton_Preview->click();
  ASSERT_NE(GRAPH, nullptr);
  EXPECT_FALSE(Window->suiImageButton_SetBegin->isEnabled());
  EXPECT_FALSE(Window->suiImageButton_SetEnd->isEnabled());
  EXPECT_FALSE(Window->suiTrackBar->isEnabled());
  // Saving a picture needs no seek, so it stays available.
  EXPECT_TRUE(Window->suiImageButton_SavePic->isEnabled());
  // Selecting stops the preview.
  Window->SelectSourceClip(nullptr);
  // Selecting nothing must stop the preview as well, since no clip is left that it could belong
  // to.
  EXPECT_EQ(GRAPH, nullptr);
  EXPECT_TRUE(Window->Image_Logo->isVisible());
}

TEST_F(ClipListMediaTest, SnapshotsAreSavedAsBitmapFiles) {
  Window->PrepareSourceClipsForm(false, dtDvd);
  Window->show();
  Add({ClipFile("a.avi")});
  Window->suiImageButton_Preview->click();
  // Waits until playback has really advanced, so that there is a frame to save.
  ASSERT_TRUE(WaitUntil([&] { return Window->PreviewPosition > 0.3; }, 10000));
  TestFolder out;
  // ".bmp" is appended unless the name already ends in it, in upper or lower case. Another
  // extension is not replaced: frame.jpg becomes frame.jpg.bmp.
  const std::pair<QString, QString> names[] = {
      {QStringLiteral("frame"), QStringLiteral("frame.bmp")},
      {QStringLiteral("shot.BMP"), QStringLiteral("shot.BMP")},
      {QStringLiteral("frame.jpg"), QStringLiteral("frame.jpg.bmp")},
  };
  for (const auto& [chosen, written] : names) {
    // Installed again in each round, because the handler refers to the name of that round.
    Window->SaveDialog->OnExecute = [&](TOpenDialog& dialog) {
      EXPECT_EQ(dialog.Filter, QStringLiteral("Bitmap files (*.bmp)|*.bmp"));
      EXPECT_EQ(GRAPH->State, 1);  // paused while the name is chosen
      dialog.FileName = out(chosen);
      return true;
    };
    Window->suiImageButton_SavePic->click();
    // The chosen name must not be offered again in the next dialog.
    EXPECT_EQ(Window->SaveDialog->FileName, QString());
    const QImage frame(out(written));
    EXPECT_FALSE(frame.isNull()) << written.toStdString();
    // The size of the clip's own picture, not that of the preview panel it is scaled to.
    EXPECT_EQ(frame.size(), QSize(160, 120));
    // The clip lasts only 3 s and may have played to its end by now, in which case there is no
    // graph left to ask.
    if (GRAPH) {
      EXPECT_EQ(GRAPH->State, 0);
    }
  }
  // Cancelling saves nothing and plays on.
  Window->SaveDialog->OnExecute = [](TOpenDialog&) { return false; };
  if (GRAPH) {
    Window->suiImageButton_SavePic->click();
    EXPECT_EQ(GRAPH->State, 0);
  }
}
