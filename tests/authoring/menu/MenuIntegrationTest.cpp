// The designer with the windows and layers it calls: the text property window, the clip loading
// thread, the media graph and the disc builder's refusal.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include "authoring/Kvr_GraphGroupClass.h"
#include "authoring/Kvr_VideoDVDClipPropertyForm.h"
#include "authoring/Kvr_VideoDVDSetupChapterForm.h"
#include "authoring/Kvr_VideoDVDTextPropertyForm.h"
#include "app/ProductionWindows.h"
#include "production/Kvr_VideoDVDConvertProcessForm.h"
#include "frame/Burnpubfunction.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Timer.h"
#include "platform/skin/Skin.h"
#include "platform/skin/SkinControls.h"
#include "tests/authoring/menu/MenuTestSupport.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/fixtures/clips/Programs.h"

// The program's production windows, as main() installs them.
static TProgramProductionWindows g_productionWindows;
static const bool g_productionWindowsSet = (SetProductionWindows(&g_productionWindows), true);

namespace {

class MenuWithOthers : public MenuFixture {
 protected:
  // Waits until the clip loading thread has answered and the designer has taken the answer.
  bool WaitForLoader() {
    QElapsedTimer clock;
    clock.start();
    while (Form->Loader && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !Form->Loader;
  }
  // Next with a convert window that closes itself once shown.
  std::unique_ptr<TKvr_Video_DVD_Convert_Process_Form> NextIntoConvert(bool* shown) {
    auto convert = std::make_unique<TKvr_Video_DVD_Convert_Process_Form>();
    Kvr_Video_DVD_Convert_Process_Form = convert.get();
    TKvr_Video_DVD_Convert_Process_Form* window = convert.get();
    QTimer::singleShot(0, window, [window, shown] {
      *shown = window->isVisible();
      window->SetModalResult(mrCancel);
    });
    Form->suiImageButton_Next->click();
    Kvr_Video_DVD_Convert_Process_Form = nullptr;
    return convert;
  }
};

TEST_F(MenuWithOthers, TitleTextComesFromTheTextPropertyWindow) {
  Open();
  Form->PrepareMenuForm(true);
  auto textForm = std::make_unique<TKvr_Video_DVD_Text_Property_Form>();
  Kvr_Video_DVD_Text_Property_Form = textForm.get();
  QTimer::singleShot(0, textForm.get(), [&] {
    textForm->suiEdit_Sample->SetText("Summer 2026");
    textForm->suiImageButton2->click();
  });
  SendMouse(Form->Label_Title, QEvent::MouseButtonDblClick, {3, 3}, {10, 10});
  Kvr_Video_DVD_Text_Property_Form = nullptr;
  EXPECT_EQ(Form->Label_Title->text(), "Summer 2026");
  // A character of the font's size per character, or the text's own width when that is more.
  EXPECT_GE(Form->Label_Title->width(), 11 * Form->Label_Title->font().pointSize());
  EXPECT_EQ(Form->Label_Title->Lines(), QStringList{"Summer 2026"});
  // The press that came with the double click was swallowed, so is nothing else.
  EXPECT_FALSE(Form->SuppressNextPress);
  EXPECT_FALSE(Form->TitleDragging);

  // A title wider than the canvas wraps and stays on it, at once, without being dragged.
  const QString longTitle = "The wedding of Anna and Peter in the old town hall";
  QTimer::singleShot(0, textForm.get(), [&] {
    textForm->suiFontSizeComboBox->SetFontSize(28);
    textForm->suiEdit_Sample->SetText(longTitle);
    textForm->suiImageButton2->click();
  });
  Kvr_Video_DVD_Text_Property_Form = textForm.get();
  Form->SuppressNextPress = false;
  SendMouse(Form->Label_Title, QEvent::MouseButtonDblClick, {3, 3}, {10, 10});
  Kvr_Video_DVD_Text_Property_Form = nullptr;
  const QRect title = Form->Label_Title->geometry();
  EXPECT_GE(title.left(), 10);
  EXPECT_LE(title.right(), 458);
  EXPECT_GE(title.top(), 10);
  EXPECT_LE(title.bottom(), 352 - Form->NavStripHeight);
  EXPECT_GT(Form->Label_Title->Lines().size(), 1);
  EXPECT_EQ(Form->Label_Title->Lines().join(' '), longTitle);
}

TEST_F(MenuWithOthers, VobFilesAreAddedThroughTheLoadingThread) {
  Open();
  const QString vob = Data("Movie One.vob");
  ClipSpec spec;
  spec.container = "dvd";
  spec.videoCodec = "mpeg2video";
  spec.width = 176;
  spec.height = 144;
  spec.seconds = 2;
  ASSERT_TRUE(MakeClip(vob.toStdString(), spec));
  const QString broken = Data.Write("broken.vob", "no video here");
  Form->PrepareMenuForm(false);
  Form->show();
  ASSERT_TRUE(Form->IsShowing);

  Form->OpenDialog->OnExecute = [&](TOpenDialog& dialog) {
    EXPECT_TRUE(dialog.Filter.contains("*.vob"));
    dialog.FileName = vob;
    return true;
  };
  Form->suiImageButton_AddVOB->click();
  EXPECT_FALSE(Form->suiImageButton_Next->isEnabled());  // one load at a time
  ASSERT_TRUE(WaitForLoader());
  ASSERT_EQ(MyMovieImage.size(), 1u);
  ASSERT_TRUE(MyMovieImage[0]);
  EXPECT_EQ(Form->ClipLabels[0]->text(), "Movie One");
  EXPECT_EQ(MyMovieImage[0]->parentWidget(), Form->suiImagePanel_Preview);
  EXPECT_EQ(OldMovieImage, MyMovieImage[0]);
  EXPECT_TRUE(Form->suiImageButton_Next->isEnabled());
  EXPECT_TRUE(Form->OpenDialog->FileName.isEmpty());

  // A file that does not load, and sound without a picture, which loads but would show nothing on
  // a disc: both refused, the box naming the file.
  const QString sound = Data("sound.vob");
  const ProcessResult made = RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                                                   "-c:a", "mp2", "-f", "vob", "-y", sound});
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  for (const QString& refused : {broken, sound}) {
    Boxes->Boxes.clear();
    Form->OpenDialog->OnExecute = [&](TOpenDialog& dialog) {
      dialog.FileName = refused;
      return true;
    };
    Form->suiImageButton_AddVOB->click();
    ASSERT_TRUE(WaitForLoader());
    EXPECT_EQ(MyMovieImage.size(), 1u);
    EXPECT_EQ(Form->ClipLabels.size(), 1u);
    ASSERT_EQ(Boxes->Boxes.size(), 1u);
    EXPECT_EQ(Boxes->Boxes[0].Text, GetLangText(113) + "\n" + refused);
    EXPECT_TRUE(Form->suiImageButton_AddVOB->isEnabled());
  }
  Form->hide();
}

// Loader messages that arrive while the window is closed are dropped.
TEST_F(MenuWithOthers, LoaderMessagesAreIgnoredWhileHidden) {
  Open();
  Form->PrepareMenuForm(false);
  MyMovieImage.push_back(nullptr);
  PostMessage(Form->Handle(), WM_USER + 201, 0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(MyMovieImage.size(), 1u);
  EXPECT_TRUE(Boxes->Boxes.empty());
  MyMovieImage.clear();
}

TEST_F(MenuWithOthers, RealMediaChapterPicturesFallBackToTheGraph) {
  Open();
  TKvr_MovieImage* clip = AddRealClip(Data("clip.avi"), 2);
  ASSERT_TRUE(clip);
  clip->SetVideoCodecName("RV40");  // the encoder layer is not asked for these
  Form->PrepareMenuForm(true);
  Form->ChapterInterval = 600;
  Form->PlanChapters();
  ASSERT_EQ(MyDVDChapter[0].Times, (std::vector<double>{0, 1}));
  EXPECT_EQ(Form->SnapshotDone, 2);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(MyDVDChapter[0].Snapshots[k]->size(), QSize(160, 120)) << k;
  EXPECT_EQ(GRAPH, nullptr);
}

// The chapter pictures are made without the event loop; the screen shows the progress panel with
// its caption all the while, not a bare bar. What the display shows is read from outside the
// program, so this needs a display (KELVARO_TEST_ON_SCREEN under Xvfb).
TEST_F(MenuWithOthers, TheProgressPanelIsDrawnWithItsCaptionWhilePicturesAreMade) {
  if (qEnvironmentVariableIsEmpty("KELVARO_TEST_ON_SCREEN")) GTEST_SKIP() << "no display";
  ApplySkin(*qApp);  // as the program shows it
  Open();
  TKvr_MovieImage* clip = AddRealClip(Data("clip.avi"), 12);
  ASSERT_TRUE(clip);
  clip->SetVideoCodecName("RV40");  // the pictures come from the media graph
  AddClips(2, 60);
  Form->PrepareMenuForm(true);
  Form->ChapterInterval = 4;
  Form->show();
  QCoreApplication::processEvents();
  // At each step of the bar, the caption's line of the panel as the screen shows it: dark text on
  // the panel's light ground.
  const QRect caption(Form->Label13->mapTo(Form.get(), QPoint(0, 0)), Form->Label13->size());
  std::vector<int> ink;
  QObject::connect(Form->suiProgressBar1, &QProgressBar::valueChanged, Form.get(), [&] {
    QProcess import;
    import.start("import", {"-window", QString::number(Form->winId()), "png:-"});
    import.waitForFinished(10000);
    const QImage screen = QImage::fromData(import.readAllStandardOutput(), "PNG");
    if (screen.isNull()) return;
    int dark = 0, light = 0;
    for (int y = caption.top(); y <= caption.bottom(); ++y)
      for (int x = caption.left(); x <= caption.right(); ++x) {
        dark += qGray(screen.pixel(x, y)) < 100;
        light += qGray(screen.pixel(x, y)) > 200;
      }
    // Text on the ground, not the dark canvas under a missing panel.
    ink.push_back(light > caption.width() * caption.height() / 2 ? dark : 0);
  });
  Form->TimerTimer();
  Form->hide();
  qApp->setStyleSheet(QString());
  ASSERT_FALSE(ink.empty());
  for (std::size_t k = 0; k < ink.size(); ++k) EXPECT_GT(ink[k], 60) << "step " << k;
}

TEST_F(MenuWithOthers, NextWithoutADiscBuilderRendersNothing) {
  Open();
  AddClips(2);
  Form->PrepareMenuForm(true);
  Form->suiImageButton_Next->click();
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  EXPECT_EQ(Boxes->Boxes[0].Text, GetLangText(103));
  EXPECT_TRUE(QDir(Data("RES")).isEmpty());
}

}  // namespace

namespace {

TEST_F(MenuWithOthers, NextInCreatorModeRendersTheTitleMenuAndOpensTheConvertWindow) {
  Open();
  Form->PrepareMenuForm(false);
  ClearFolderFiles(Data("RES"), false);
  // Without a convert window: message 110, nothing rendered.
  Form->suiImageButton_Next->click();
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  EXPECT_EQ(Boxes->Boxes[0].Text, GetLangText(110));
  EXPECT_TRUE(QDir(Data("RES")).isEmpty());

  MyMovieImage.push_back(MakeClipRecord(0, "a.vob", 30));
  Form->AddLoadedClip();
  Form->suiComboBox_Language->addItems({"English", "Deutsch"});
  Form->suiComboBox_Language->SetItemIndex(1);
  bool shown = false;
  auto convert = NextIntoConvert(&shown);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(convert->MenuCreatorMode);
  EXPECT_EQ(convert->MenuLanguage, 1);
  EXPECT_FALSE(convert->suiComboBox_ConvertEngine->isVisibleTo(convert.get()));
  EXPECT_FALSE(convert->Label16->isVisibleTo(convert.get()));
  for (const char* name : {"backbitmap_P.bmp", "backbitmap_N.bmp", "highlight_P.png", "select_N.png", "Menu_P.xml", "Menu_N.xml"})
    EXPECT_TRUE(QFile::exists(Data("RES/") + name)) << name;
  EXPECT_TRUE(QDir(Data("RES")).entryList({"Chapter_*"}).isEmpty());
}

}  // namespace

namespace {

// A DVD menu takes at most 36 buttons: Next says how many clips are left without one, and goes
// on to production; the control file holds the 36.
TEST_F(MenuWithOthers, NextNamesTheClipsThatGetNoMenuButton) {
  struct Case {
    int clips;
    bool box;
  };
  for (const Case c : {Case{36, false}, Case{40, true}}) {
    SCOPED_TRACE(c.clips);
    Open();
    Form->PrepareMenuForm(false);
    ClearFolderFiles(Data("RES"), false);
    for (int i = 0; i < c.clips; ++i) {
      MyMovieImage.push_back(MakeClipRecord(i, QString("v%1.vob").arg(i), 30));
      Form->AddLoadedClip();
    }
    Boxes->Boxes.clear();
    bool shown = false;
    NextIntoConvert(&shown);
    EXPECT_TRUE(shown) << "production goes on";
    if (c.box) {
      ASSERT_EQ(Boxes->Boxes.size(), 1u);
      EXPECT_EQ(Boxes->Boxes[0].Type, TMsgDlgType::mtWarning);
      EXPECT_EQ(Boxes->Boxes[0].Text, GetLangText(450).arg(36).arg(4));
      EXPECT_TRUE(Boxes->Boxes[0].Text.contains(QStringLiteral(" 4 "))) << Boxes->Boxes[0].Text.toStdString();
    } else {
      EXPECT_TRUE(Boxes->Boxes.empty());
    }
    QFile control(Data("RES/Menu_P.xml"));
    ASSERT_TRUE(control.open(QIODevice::ReadOnly));
    EXPECT_EQ(control.readAll().count("<button "), 36);
  }
}

// A file of "RES" that cannot be written ends Next with the error; production is not opened.
TEST_F(MenuWithOthers, NextStopsWhenAMenuFileCannotBeWritten) {
  Open();
  Form->PrepareMenuForm(false);
  MyMovieImage.push_back(MakeClipRecord(0, "a.vob", 30));
  Form->AddLoadedClip();
  QDir().mkpath(Data("RES/highlight_N.png"));  // a folder where the mask should go
  auto convert = std::make_unique<TKvr_Video_DVD_Convert_Process_Form>();
  Kvr_Video_DVD_Convert_Process_Form = convert.get();
  bool shown = false;
  QTimer::singleShot(0, convert.get(), [&] {
    shown = true;
    convert->SetModalResult(mrCancel);
  });
  Form->suiImageButton_Next->click();
  QCoreApplication::processEvents();
  Kvr_Video_DVD_Convert_Process_Form = nullptr;
  EXPECT_FALSE(convert->isVisible());
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  EXPECT_EQ(Boxes->Boxes[0].Type, TMsgDlgType::mtError);
  EXPECT_TRUE(Boxes->Boxes[0].Text.contains("highlight_N.png"));
  EXPECT_FALSE(convert->MenuCreatorMode);
  (void)shown;
}

}  // namespace

namespace {

class MenuWithClipProperty : public MenuWithOthers {
 protected:
  void SetUp() override {
    Open();
    Clip = AddRealClip(Data("clip.avi"), 3);
    ASSERT_TRUE(Clip);
    Property = std::make_unique<TKvr_Video_DVD_Clip_Property_Form>();
    Kvr_Video_DVD_Clip_Property_Form = Property.get();
    Form->PrepareMenuForm(true);
    Form->SelectClip(Clip);
  }
  void TearDown() override {
    Kvr_Video_DVD_Clip_Property_Form = nullptr;
    MenuWithOthers::TearDown();
    Property.reset();
  }
  // Answers the property window with OK once it shows, after doing what the user does in it.
  void AnswerOk(std::function<void()> inDialog = {}) {
    QTimer::singleShot(0, Property.get(), [this, inDialog] {
      if (inDialog) inDialog();
      Property->suiImageButton2->click();
    });
  }
  TKvr_MovieImage* Clip = nullptr;
  std::unique_ptr<TKvr_Video_DVD_Clip_Property_Form> Property;
};

TEST_F(MenuWithClipProperty, ClipButtonTakesTheCaptionAndTheFramePickedThere) {
  Clip->Snapshot.fill(Qt::magenta);
  FitPictureToThumbnail(Clip);
  AnswerOk([this] { Property->suiEdit_Sample->SetText("Beach day"); });
  SendMouse(Clip, QEvent::MouseButtonDblClick, {40, 30}, {500, 500});
  EXPECT_EQ(Form->ClipLabels[0]->text(), "Beach day");
  EXPECT_EQ(Clip->Snapshot.size(), QSize(160, 120));
  EXPECT_NE(Clip->Snapshot.pixel(80, 60), QColor(Qt::magenta).rgb());
  EXPECT_EQ(GRAPH, nullptr);
  EXPECT_FALSE(Clip->Dragging);  // the press of the double click was swallowed
  EXPECT_FALSE(Form->SuppressNextPress);
}

TEST_F(MenuWithClipProperty, ChapterPicksChangeTheTimeExceptForTheFirstChapter) {
  Form->ChapterInterval = 600;
  Form->PlanChapters();
  Form->suiImageButton_NextChapterClick();
  DVDChapter& page = MyDVDChapter[0];
  ASSERT_EQ(page.Times, (std::vector<double>{0, 1.5}));
  for (int k : {1, 0}) {
    page.Snapshots[k]->fill(Qt::magenta);
    AnswerOk([this] { Property->PickedTime = 2.0f; });
    SendMouse(page.Thumbnails[k], QEvent::MouseButtonDblClick, {40, 30}, {500, 500});
    EXPECT_NE(page.Snapshots[k]->pixel(80, 60), QColor(Qt::magenta).rgb()) << k;
    EXPECT_EQ(GRAPH, nullptr);
  }
  EXPECT_EQ(page.Times, (std::vector<double>{0, 2}));
  EXPECT_EQ(page.TimeLabels[1]->text(), "00:00:02");
  EXPECT_EQ(page.TimeLabels[0]->text(), "00:00:00");
}

TEST_F(MenuWithClipProperty, CancelledDialogChangesNothing) {
  const QString caption = Form->ClipLabels[0]->text();
  QTimer::singleShot(0, Property.get(), [this] {
    Property->suiEdit_Sample->SetText("not taken");
    Property->suiImageButton1->click();
  });
  SendMouse(Clip, QEvent::MouseButtonDblClick, {40, 30}, {500, 500});
  EXPECT_EQ(Form->ClipLabels[0]->text(), caption);
  EXPECT_EQ(GRAPH, nullptr);
}

}  // namespace

namespace {

// Chapters typed into the chapter editor replace the shown page's chapters.
TEST_F(MenuWithClipProperty, ManualChaptersFromTheChapterEditor) {
  auto editor = std::make_unique<TKvr_Video_DVD_Setup_Chapter_Form>();
  Kvr_Video_DVD_Setup_Chapter_Form = editor.get();
  Form->ChapterInterval = 600;
  Form->PlanChapters();
  Form->suiImageButton_NextChapterClick();
  ASSERT_EQ(MyDVDChapter[0].Times.size(), 2u);
  // The user adds a chapter at 2 s to the 0 and 1 s the editor shows, then OK.
  QTimer::singleShot(0, editor.get(), [&] {
    editor->suiSpinEdit_Sec->setValue(2);
    editor->suiButton_InsertClick();
    editor->suiImageButton2->click();
  });
  Form->btn1->click();
  Kvr_Video_DVD_Setup_Chapter_Form = nullptr;
  const DVDChapter& page = MyDVDChapter[0];
  EXPECT_EQ(page.Times, (std::vector<double>{0, 1, 2}));
  ASSERT_EQ(page.Thumbnails.size(), 3u);
  EXPECT_EQ(page.TimeLabels[2]->text(), "00:00:02");
  EXPECT_EQ(page.Thumbnails[2]->parentWidget(), Form->suiImagePanel_Preview);
  EXPECT_EQ(page.Thumbnails[2]->pos(), QPoint(230, 45));
  EXPECT_EQ(Form->ShownPage, 0);
  EXPECT_EQ(Form->SnapshotTotal, 3);
  EXPECT_EQ(Form->SnapshotDone, 3);
  EXPECT_FALSE(Form->Panel_Progress->isVisibleTo(Form.get()));
  EXPECT_TRUE(Form->suiImageButton_Next->isEnabled());
}

}  // namespace

namespace {

TEST_F(MenuWithClipProperty, PreviewPlaysOverTheCanvasUntilStoppedOrAtTheEnd) {
  Form->suiImageButton_Preview->click();
  ASSERT_NE(GRAPH, nullptr);
  EXPECT_EQ(GRAPH->NotifyWindow, Form->Handle());
  Form->suiImageButton_Stop->click();
  EXPECT_EQ(GRAPH, nullptr);

  // The position poller's report at 100 % ends the preview.
  Form->suiImageButton_Preview->click();
  ASSERT_NE(GRAPH, nullptr);
  GRAPH->Percent = 100;
  TMessage position{WM_GRAPH_POSITION, 0, 0, 0};
  Form->WndProc(position);
  EXPECT_EQ(GRAPH, nullptr);

  // A clip whose file is gone does not play.
  Clip->FilePath = Data("gone.avi");
  Form->suiImageButton_Preview->click();
  EXPECT_EQ(GRAPH, nullptr);
}

}  // namespace
