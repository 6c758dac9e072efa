// Rendering: stills, masks and subpicture control files in "RES", checked by size, colours, button
// lines and by spumux itself.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <set>

#include "frame/Burnpubfunction.h"
#include "platform/encoder/EncoderLibrary.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Timer.h"
#include "platform/skin/Skin.h"
#include "platform/skin/SkinControls.h"
#include "tests/authoring/menu/MenuTestSupport.h"
#include "tests/fixtures/main/CaptionsFit.h"
#include "tests/fixtures/clips/Programs.h"

namespace {

struct Button {
  int x0, y0, x1, y1;
  bool operator==(const Button& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

struct ControlFile {
  QString highlight, select, transparent;
  std::vector<Button> buttons;
  bool crlf = false;
};

ControlFile ReadControlFile(const QString& path) {
  ControlFile file;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  const QByteArray data = f.readAll();
  file.crlf = data.count("\r\n") == data.count('\n') && data.count('\n') > 0;
  QXmlStreamReader xml(data);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto a = xml.attributes();
    if (xml.name() == QLatin1String("spu")) {
      file.highlight = a.value("highlight").toString();
      file.select = a.value("select").toString();
      file.transparent = a.value("transparent").toString();
    } else if (xml.name() == QLatin1String("button")) {
      file.buttons.push_back({a.value("x0").toInt(), a.value("y0").toInt(), a.value("x1").toInt(), a.value("y1").toInt()});
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return file;
}

std::set<QRgb> Colours(const QImage& image) {
  std::set<QRgb> colours;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) colours.insert(line[x] | 0xFF000000u);
  }
  return colours;
}

const QRgb Transparent = qRgb(1, 1, 1), Black = qRgb(0, 0, 0), HighlightFrame = qRgb(105, 101, 194),
           SelectFrame = qRgb(255, 251, 240), Nav = qRgb(0, 0, 255);

// A still menu VOB from the encoder layer, then spumux over it with the control file.
void ExpectSpumuxAccepts(const QString& res, const QString& still, const QString& xml, bool pal) {
  QImage picture(res + still);
  ASSERT_FALSE(picture.isNull()) << still.toStdString();
  picture = picture.convertToFormat(QImage::Format_RGB888).mirrored(false, true).rgbSwapped();
  std::vector<unsigned char> pixels(std::size_t(720) * picture.height() * 3);
  for (int y = 0; y < picture.height(); ++y) memcpy(&pixels[std::size_t(y) * 720 * 3], picture.constScanLine(y), 720 * 3);
  const QString vob = res + "still.vob";
  ASSERT_EQ(MPEG2StillEncode(pixels.data(), 1, pal ? 2 : 1, vob.toUtf8().constData()), 0);
  const ProcessResult run = RunProgram("spumux", {xml}, res, {pal ? "VIDEO_FORMAT=PAL" : "VIDEO_FORMAT=NTSC"}, 60000, vob,
                                       res + "menu.vob");
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains("ERR:")) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains("odd")) << run.err.toStdString();
  EXPECT_GT(QFileInfo(res + "menu.vob").size(), QFileInfo(vob).size());
}

class MenuRender : public MenuFixture {
 protected:
  TestFolder Program;
  QString Res() const { return Data("RES/"); }
  // One clip button at (20, 216) 97 x 74, navigation shape 60 x 30, one preset.
  void OpenOneButton(bool withChapters) {
    WriteBackPng(Program, 60, 30);
    WriteBackPic(Program);
    WriteCatalogue(Program, Catalogue({{"A", {QPoint(20, 216)}}}), {"A"});
    Open(Program.Path());
    AddClips(1, 100);
    Form->PrepareMenuForm(true);
    if (withChapters) {
      Form->ChapterInterval = 30;
      Form->PlanChapters();
    }
  }
};

TEST_F(MenuRender, TitleMenuFilesAreNamedAndSizedForBothStandards) {
  OpenOneButton(false);
  ASSERT_TRUE(Form->RenderTitleBackground());
  ASSERT_TRUE(Form->RenderTitleMenuMasks());
  EXPECT_FALSE(Form->HasChapterMenus);
  const std::pair<const char*, QSize> files[] = {
      {"backbitmap_P.bmp", {720, 576}}, {"backbitmap_N.bmp", {720, 480}}, {"backbitmap_P.jpg", {720, 576}},
      {"backbitmap_N.jpg", {720, 480}}, {"highlight_P.png", {720, 576}},  {"highlight_N.png", {720, 480}},
      {"select_P.png", {720, 576}},     {"select_N.png", {720, 480}}};
  for (const auto& [name, size] : files) EXPECT_EQ(QImage(Res() + name).size(), size) << name;
  EXPECT_TRUE(QFile::exists(Res() + "Menu_P.xml"));
  EXPECT_TRUE(QFile::exists(Res() + "Menu_N.xml"));
  EXPECT_TRUE(QDir(Res()).entryList({"Chapter_*"}).isEmpty());

  // The button on the PAL still: drawn at (30, 353), 149 x 121, from the clip's snapshot.
  const QImage still(Res() + "backbitmap_P.bmp");
  const QRgb clipColour = MyMovieImage[0]->Snapshot.pixel(0, 0);
  EXPECT_EQ(still.pixel(30 + 74, 353 + 60), clipColour);
  EXPECT_NE(still.pixel(30 + 74, 353 - 4), clipColour);

  // Without chapter pages: no navigation button, the clip's line only.
  const ControlFile pal = ReadControlFile(Res() + "Menu_P.xml");
  const ControlFile ntsc = ReadControlFile(Res() + "Menu_N.xml");
  EXPECT_TRUE(pal.crlf);
  EXPECT_EQ(pal.highlight, Res() + "highlight_P.png");
  EXPECT_EQ(pal.select, Res() + "select_P.png");
  EXPECT_EQ(ntsc.highlight, Res() + "highlight_N.png");
  EXPECT_EQ(pal.transparent, "010101");
  // x0 29, x1 181; y from 352 and 475 (PAL), 293 and 396 (NTSC), moved out to even lines.
  EXPECT_EQ(pal.buttons, (std::vector<Button>{{29, 352, 181, 476}}));
  EXPECT_EQ(ntsc.buttons, (std::vector<Button>{{29, 292, 181, 396}}));
  ExpectSpumuxAccepts(Res(), "backbitmap_P.bmp", "Menu_P.xml", true);
  ExpectSpumuxAccepts(Res(), "backbitmap_N.bmp", "Menu_N.xml", false);
}

TEST_F(MenuRender, MasksHoldAtMostFourColoursAndTheFramesSitOnTheButtons) {
  OpenOneButton(true);
  Form->RenderTitleBackground();
  Form->RenderTitleMenuMasks();
  ASSERT_TRUE(Form->HasChapterMenus);
  EXPECT_EQ(Form->NavButtonRect, QRect(QPoint(5, 317), QPoint(64, 346)));  // (5, 317, 65, 347)
  struct Case {
    const char* file;
    std::set<QRgb> colours;
  };
  const Case cases[] = {{"highlight_P.png", {Transparent, Black, HighlightFrame, Nav}},
                        {"highlight_N.png", {Transparent, Black, HighlightFrame, Nav}},
                        {"select_P.png", {Transparent, Black, SelectFrame}},
                        {"select_N.png", {Transparent, Black, SelectFrame}}};
  for (const Case& c : cases) {
    const QImage mask(Res() + c.file);
    EXPECT_EQ(Colours(mask), c.colours) << c.file;
    EXPECT_EQ(mask.pixel(0, 0), Black) << c.file;
  }
  // The frame of the clip button in the NTSC highlight mask: on the canvas rows 214 .. 218 hold
  // the top frame, so 292 .. 297 at 480 / 352; the inside stays transparent.
  const QImage ntsc(Res() + "highlight_N.png");
  EXPECT_EQ(ntsc.pixel(100, 294), HighlightFrame);
  EXPECT_EQ(ntsc.pixel(100, 340), Transparent);
  EXPECT_EQ(ntsc.pixel(28, 340), HighlightFrame);
  // The select mask's outer frame is 2 pixels wide on the canvas, one in the highlight mask.
  const QImage selectP(Res() + "select_P.png");
  EXPECT_EQ(selectP.pixel(360, 2), Black);
  const QImage highlightP(Res() + "highlight_P.png");
  EXPECT_EQ(highlightP.pixel(360, 2), Transparent);

  // The navigation line comes first: x0 6, y0 431 (430 even), x1 101, y1 474 in the NTSC file.
  const ControlFile ntscFile = ReadControlFile(Res() + "Menu_N.xml");
  ASSERT_EQ(ntscFile.buttons.size(), 2u);
  EXPECT_EQ(ntscFile.buttons[0], (Button{6, 430, 101, 474}));
  ExpectSpumuxAccepts(Res(), "backbitmap_N.bmp", "Menu_N.xml", false);
}

TEST_F(MenuRender, ChapterPagesGetAStillFourMasksAndTwoControlFiles) {
  OpenOneButton(true);
  ASSERT_EQ(MyDVDChapter[0].Times.size(), 3u);  // 0, 30, 60 of 100 s
  MyDVDChapter[0].Times[0] = 12;                 // the first chapter is captioned 00:00:00 anyway
  Form->RenderTitleBackground();
  Form->RenderTitleMenuMasks();
  ASSERT_TRUE(Form->RenderChapterBackgrounds());
  ASSERT_TRUE(Form->RenderChapterMenuMasks());
  EXPECT_EQ(QImage(Res() + "Chapter_0_backbitmap.bmp").size(), QSize(720, 576));
  EXPECT_EQ(QImage(Res() + "Chapter_0_backbitmap.jpg").size(), QSize(720, 576));
  EXPECT_FALSE(QFile::exists(Res() + "Chapter_0_backbitmap_N.bmp"));
  for (const char* kind : {"highlight", "select"}) {
    EXPECT_EQ(QImage(Res() + QString("Chapter_0_%1_P.png").arg(kind)).size(), QSize(720, 576));
    const QImage ntsc(Res() + QString("Chapter_0_%1_N.png").arg(kind));
    EXPECT_EQ(ntsc.size(), QSize(720, 480));
    // Chapter masks draw the navigation shape in blue in both masks.
    EXPECT_TRUE(Colours(ntsc).count(Nav)) << kind;
    EXPECT_LE(Colours(ntsc).size(), 4u) << kind;
  }
  const ControlFile pal = ReadControlFile(Res() + "Chapter_0_P.xml");
  EXPECT_EQ(pal.highlight, Res() + "Chapter_0_highlight_P.png");
  EXPECT_EQ(pal.select, Res() + "Chapter_0_select_P.png");
  ASSERT_EQ(pal.buttons.size(), 4u);  // navigation and three chapters
  // Chapter 1 at canvas (140, 45) 80 x 60.
  EXPECT_EQ(pal.buttons[2], (Button{int(140 * 720.0 / 468 - 1), int(45 * 576.0 / 352 - 1) & ~1,
                                    int(220 * 720.0 / 468 + 1), (int(105 * 576.0 / 352 + 1) + 1) & ~1}));
  // The thumbnails are back at their canvas size after drawing.
  EXPECT_EQ(MyDVDChapter[0].Thumbnails[1]->size(), QSize(80, 60));
  EXPECT_EQ(MyDVDChapter[0].Thumbnails[1]->Picture().size(), QSize(80, 60));
  ExpectSpumuxAccepts(Res(), "Chapter_0_backbitmap.bmp", "Chapter_0_P.xml", true);
}

TEST_F(MenuRender, MissingNavigationPicturesDropTheButton) {
  WriteCatalogue(Program, Catalogue({{"A", {QPoint(20, 216)}}}), {"A"});
  Open(Program.Path());
  AddClips(1, 100);
  Form->PrepareMenuForm(true);
  Form->ChapterInterval = 30;
  Form->PlanChapters();
  Form->RenderTitleBackground();
  Form->RenderTitleMenuMasks();
  // Without "BackPic.bmp" there are no chapter menus to lead to.
  EXPECT_FALSE(Form->HasChapterMenus);
  EXPECT_EQ(ReadControlFile(Res() + "Menu_P.xml").buttons.size(), 1u);
  EXPECT_FALSE(Colours(QImage(Res() + "highlight_P.png")).count(Nav));
}

// The default row overlaps its buttons and stacks them from the tenth on; more than 36 buttons
// do not fit one menu. The control files keep the buttons apart and at most 36.
TEST_F(MenuRender, CrowdedMenusStayValidForSpumux) {
  Open(Program.Path());  // no presets: the default row
  AddClips(40, 10);
  Form->PrepareMenuForm(true);
  Form->RenderTitleBackground();
  Form->RenderTitleMenuMasks();
  for (const char* name : {"Menu_P.xml", "Menu_N.xml"}) {
    const ControlFile file = ReadControlFile(Res() + name);
    ASSERT_EQ(file.buttons.size(), 36u) << name;
    const int height = QString(name).contains("_P") ? 576 : 480;
    for (std::size_t i = 0; i < file.buttons.size(); ++i) {
      const Button& a = file.buttons[i];
      EXPECT_LE(a.x0, a.x1);  // a button squeezed between others may keep one column
      EXPECT_LT(a.y0, a.y1);
      EXPECT_GE(a.x0, 0);
      EXPECT_LT(a.x1, 720);
      EXPECT_LT(a.y1, height);
      for (std::size_t j = 0; j < i; ++j) {
        const Button& b = file.buttons[j];
        EXPECT_FALSE(a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1) << i << " overlaps " << j;
      }
    }
  }
  ExpectSpumuxAccepts(Res(), "backbitmap_P.bmp", "Menu_P.xml", true);
}

// Captions on the stills: where the canvas shows them, scaled with the picture, large enough for a
// TV and outlined, so that they read over a dark and over a light background.
TEST_F(MenuRender, CaptionsOnTheStillsAreInsideApartLargeAndOutlined) {
  const std::vector<QPoint> places = {{40, 80}, {186, 80}, {332, 80}, {40, 196}, {186, 196}, {332, 196}};
  for (const QColor background : {QColor(Qt::black), QColor(Qt::white)}) {
    TestFolder program;
    WriteBackPng(program, 62, 32);
    WriteCatalogue(program, Catalogue({{"Plain", places}}), {});
    QImage plain(720, 576, QImage::Format_RGB32);
    plain.fill(background);
    ASSERT_TRUE(plain.save(program("Background/Plain.jpg"), "JPG"));
    Answer();
    Open(program.Path());
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage.clear();
    AddClips(7);
    MyMovieImage[0]->ClipName = "HHHHHHHH.avi";  // capitals only: the letters' height shows
    for (int i = 1; i < 7; ++i) MyMovieImage[i]->ClipName = QString("Our summer holiday at the seaside, day %1.avi").arg(i);
    Form->PrepareMenuForm(true);
    Form->Label_Title->SetCaption(QString());
    ASSERT_TRUE(Form->RenderTitleBackground());
    const int bg = qGray(background.rgb());
    for (const auto& [file, fy] : {std::pair{"backbitmap_P.bmp", 576.0 / 352}, std::pair{"backbitmap_N.bmp", 480.0 / 352}}) {
      const std::string what = file + std::string(bg ? " on white" : " on black");
      const QImage still = QImage(Res() + file).convertToFormat(QImage::Format_RGB32);
      auto scaled = [&](const QRect& r) {
        return QRect(QPoint(int(r.left() * 720.0 / 468), int(r.top() * fy)),
                     QPoint(int((r.right() + 1) * 720.0 / 468), int((r.bottom() + 1) * fy)));
      };
      std::vector<QRect> buttons, boxes;
      for (TKvr_MovieImage* clip : MyMovieImage) buttons.push_back(scaled(clip->geometry()).adjusted(-1, -1, 1, 1));
      for (TMenuCaption* label : Form->ClipLabels) boxes.push_back(scaled(label->geometry()));
      std::vector<int> contrast(boxes.size(), 0);
      int top = still.height(), bottom = -1;  // the capitals of caption 0
      for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x) {
          const QPoint p(x, y);
          if (std::abs(qGray(still.pixel(p)) - bg) < 100) continue;
          if (std::any_of(buttons.begin(), buttons.end(), [&](const QRect& b) { return b.contains(p); })) continue;
          // Everything drawn beside the buttons is caption text, inside one caption's box, on the picture
          // and clear of its edges.
          const auto in = std::count_if(boxes.begin(), boxes.end(), [&](const QRect& b) { return b.contains(p); });
          ASSERT_EQ(in, 1) << what << " at " << x << "," << y;
          EXPECT_TRUE(x >= 12 && y >= 12 && x < 720 - 12 && y < still.height() - 6) << what << " at " << x << "," << y;
          for (std::size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].contains(p)) ++contrast[i];
          if (boxes[0].contains(p)) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
        }
      for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_GT(contrast[i], 150) << what << ": caption " << i;
      // Capitals about 3 % of the picture's height, in both standards.
      EXPECT_GE(bottom - top + 1, still.height() * 28 / 1000) << what;
    }
    TearDown();
  }
}

TEST_F(MenuRender, TextsAndPathsAreWrittenSafely) {
  // A data folder whose path needs escaping in XML.
  TestFolder odd;
  const QString dataPath = odd.MakeFolder("a&b <\"menu\">");
  DataEnv.reset();
  OpenOneButton(false);
  DataEnv.emplace("KELVARO_DATA_DIR", dataPath);
  QDir().mkpath(dataPath + "RES");
  Form->Label_Title->SetCaption(QString());
  Form->ClipLabels[0]->SetCaption(QString());
  ASSERT_TRUE(Form->RenderTitleBackground());
  ASSERT_TRUE(Form->RenderTitleMenuMasks());
  const ControlFile file = ReadControlFile(dataPath + "RES/Menu_P.xml");
  EXPECT_EQ(file.highlight, dataPath + "RES/highlight_P.png");
  ExpectSpumuxAccepts(dataPath + "RES/", "backbitmap_P.bmp", "Menu_P.xml", true);
}

TEST_F(MenuRender, NoResFolderWritesNothing) {
  OpenOneButton(false);
  const QString blocker = Data.Write("file");
  DataEnv.emplace("KELVARO_DATA_DIR", blocker + "/");
  EXPECT_FALSE(Form->RenderTitleBackground());
  EXPECT_FALSE(Form->RenderTitleMenuMasks());
  EXPECT_FALSE(Form->RenderChapterBackgrounds());
  EXPECT_FALSE(Form->RenderChapterMenuMasks());
}

// The window as the user sees it, saved for a look: title page, a chapter page and the stills.
TEST_F(MenuRender, WindowScreenshot) {
  Open();
  AddClips(7, 2000);
  for (int i = 0; i < 7; ++i) MyMovieImage[i]->ClipName = QString("Holiday %1.avi").arg(i + 1);
  MyMovieImage[1]->ClipName = "Our summer holiday at the seaside, day 3.avi";
  MyMovieImage[2]->ClipName = "our_summer_holiday_at_the_seaside_day_03.avi";
  Form->PrepareMenuForm(true);
  Form->SelectClip(MyMovieImage[1]);
  Form->suiProgressBar->SetPosition(35);
  Form->ChapterInterval = 300;
  Form->PlanChapters();
  Form->show();
  QCoreApplication::processEvents();
  const QString out = qEnvironmentVariable("KELVARO_BIN_DIR") + "/../tests/";
  EXPECT_TRUE(Form->grab().save(out + "menu_designer.png"));
  Form->RenderTitleBackground();
  Form->RenderChapterBackgrounds();
  QImage(Res() + "backbitmap_P.bmp").save(out + "menu_still.png");
  QImage(Res() + "Chapter_1_backbitmap.bmp").save(out + "menu_chapter_still.png");
  Form->suiImageButton_NextChapterClick();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Form->grab().save(out + "menu_designer_chapters.png"));
  Form->hide();
}

// On a display (KELVARO_TEST_ON_SCREEN under Xvfb): the designer as the screen shows it, with the
// skin, while it makes chapter pictures from a clip, and with seven long-named clips.
TEST_F(MenuRender, ScreenshotsOnTheDisplay) {
  if (qEnvironmentVariableIsEmpty("KELVARO_TEST_ON_SCREEN")) GTEST_SKIP() << "no display";
  ApplySkin(*qApp);
  Open();
  const QString out = qEnvironmentVariable("KELVARO_BIN_DIR") + "/../tests/";
  TKvr_MovieImage* clip = AddRealClip(Data("holiday_on_the_beach.avi"), 40);
  ASSERT_TRUE(clip);
  clip->VideoCodecName = "rv40";  // its pictures come from the media graph, which takes a while
  AddClips(6, 600);
  for (int i = 1; i < 7; ++i) MyMovieImage[i]->ClipName = QString("Our summer holiday at the seaside, day %1.avi").arg(i);
  Form->PrepareMenuForm(true);
  Form->ChapterInterval = 10;
  Form->show();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) QCoreApplication::processEvents();
  ASSERT_EQ(QProcess::execute("import", {"-window", "root", out + "screen_designer.png"}), 0);
  // The screen while the chapter pictures are made, taken from outside the program.
  QProcess grab;
  grab.start("sh", {"-c", "sleep 2; import -window root " + out + "screen_designer_progress.png"});
  Form->Timer->SetEnabled(false);
  Form->TimerTimer();
  grab.waitForFinished(10000);
  Form->hide();
  qApp->setStyleSheet(QString());
}

// Every caption of the designer fits its control in every shipped language, on the title page and
// on a chapter page.
TEST_F(MenuRender, CaptionsFitInEveryLanguage) {
  Open();
  AddClips(3, 2000);
  Form->PrepareMenuForm(true);
  Form->SelectClip(MyMovieImage[0]);
  Form->ChapterInterval = 300;
  Form->PlanChapters();
  const QString old = s_LanguageFile;
  for (const QString& language : ShippedLanguageFiles) {
    SCOPED_TRACE(language.toStdString());
    s_LanguageFile = language;
    Form->show();
    QCoreApplication::processEvents();
    // Clip captions and the title are the user's own names.
    EXPECT_EQ(CaptionsThatDoNotFit(Form.get(), {"Label_Title"}).join("\n").toStdString(), "");
    Form->suiImageButton_NextChapterClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(CaptionsThatDoNotFit(Form.get(), {"Label_Title"}).join("\n").toStdString(), "") << "chapter page";
    Form->suiImageButton_PreviousChapterClick();
    Form->hide();
  }
  s_LanguageFile = old;
}

}  // namespace
