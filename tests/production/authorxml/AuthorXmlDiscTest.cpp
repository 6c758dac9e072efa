// dvdauthor takes each variant of the control file: two tiny encoded clips with their menus are
// authored, and the VIDEO_TS folder is read back by lsdvd (titles, chapters) and libdvdread
// (menus, their entries and the buttons of each menu).
#include <gtest/gtest.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include "frame/Burnpubfunction.h"
#include "platform/dvdauthor/DvdAuthorLibrary.h"
#include "platform/encoder/EncoderLibrary.h"
#include "platform/encoder/EncoderTesting.h"
#include "platform/win/AppPaths.h"
#include "production/AuthorXml.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/platform/encoder/EncoderCheck.h"

namespace {

QString BinFolder() { return IncludeTrailingPathDelimiter(qEnvironmentVariable("KELVARO_BIN_DIR")); }

// A menu VOB with the given number of buttons side by side.
bool MakeMenuVob(const QString& folder, const QString& name, int buttons, bool pal) {
  const int height = pal ? 576 : 480;
  std::vector<unsigned char> pixels(size_t(720) * height * 3 + 100, 90);
  const QString still = folder + "still.vob";
  if (MPEG2StillEncode(pixels.data(), 1, pal ? 2 : 1, QFile::encodeName(still).constData()) != 0) return false;
  QImage mask(720, height, QImage::Format_RGB888);
  mask.fill(Qt::black);
  QPainter p(&mask);
  QString xml = "<subpictures><stream><spu force=\"yes\" start=\"00:00:00.00\" highlight=\"mask.png\" "
                "transparent=\"000000\">";
  for (int b = 0; b < buttons; ++b) {
    const QRect r(40 + b * 110, 400, 100, 60);
    p.fillRect(r, Qt::white);
    xml += QString("<button x0=\"%1\" y0=\"%2\" x1=\"%3\" y1=\"%4\"/>")
               .arg(r.left()).arg(r.top()).arg(r.right() + 1).arg(r.bottom() + 1);
  }
  p.end();
  xml += "</spu></stream></subpictures>\n";
  if (!mask.save(folder + "mask.png")) return false;
  QFile f(folder + "menu.xml");
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(xml.toUtf8());
  f.close();
  try {
    spumux_main(QFile::encodeName(folder + "menu.xml").constData(), QFile::encodeName(still).constData(),
                QFile::encodeName(folder + name).constData());
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what() << dvdauthor::LastAuthorLog().toStdString();
    return false;
  }
  return QFile::exists(folder + name);
}

struct Menu {
  int entry;    // entry id of the menu (0 none, 2 title, 3 root)
  int buttons;  // buttons of its first picture
};

struct Disc {
  int titles = 0;
  std::vector<int> chapters;
  std::vector<Menu> vmgMenus, vtsMenus;
};

std::vector<Menu> MenusOf(dvd_reader_t* dvd, int set) {
  std::vector<Menu> menus;
  ifo_handle_t* ifo = ifoOpen(dvd, set);
  if (!ifo) return menus;
  if (ifo->pgci_ut && ifo->pgci_ut->nr_of_lus > 0) {
    pgcit_t* pgcit = ifo->pgci_ut->lu[0].pgcit;
    dvd_file_t* vob = DVDOpenFile(dvd, set, DVD_READ_MENU_VOBS);
    for (int i = 0; i < pgcit->nr_of_pgci_srp; ++i) {
      Menu m{pgcit->pgci_srp[i].entry_id & 0x0f, -1};
      const pgc_t* pgc = pgcit->pgci_srp[i].pgc;
      // dvdauthor adds menus of its own that have no picture: only the written ones count.
      if (!pgc || pgc->nr_of_cells == 0) continue;
      if (vob) {
        unsigned char block[DVD_VIDEO_LB_LEN];
        if (DVDReadBlocks(vob, pgc->cell_playback[0].first_sector, 1, block) == 1) {
          pci_t pci;
          navRead_PCI(&pci, block + 0x2d);
          m.buttons = pci.hli.hl_gi.btn_ns;
        }
      }
      menus.push_back(m);
    }
    if (vob) DVDCloseFile(vob);
  }
  ifoClose(ifo);
  return menus;
}

Disc ReadDisc(const QString& folder) {
  Disc disc;
  // lsdvd's XML carries the folder name unescaped: its plain listing is read instead.
  const ProcessResult r = RunProgram("lsdvd", {folder});
  for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
    const QRegularExpressionMatch m = QRegularExpression("^Title: \\d+, .*Chapters: (\\d+)").match(line);
    if (!m.hasMatch()) continue;
    ++disc.titles;
    disc.chapters.push_back(m.captured(1).toInt());
  }
  dvd_reader_t* dvd = DVDOpen(QFile::encodeName(folder).constData());
  if (dvd) {
    disc.vmgMenus = MenusOf(dvd, 0);
    disc.vtsMenus = MenusOf(dvd, 1);
    DVDClose(dvd);
  }
  return disc;
}

std::ostream& operator<<(std::ostream& o, const Menu& m) { return o << "{entry " << m.entry << ", buttons " << m.buttons << "}"; }

std::vector<int> Entries(const std::vector<Menu>& menus) {
  std::vector<int> e;
  for (const Menu& m : menus) e.push_back(m.entry);
  return e;
}
std::vector<int> Buttons(const std::vector<Menu>& menus) {
  std::vector<int> e;
  for (const Menu& m : menus) e.push_back(m.buttons);
  return e;
}

// Per standard, two encoded clips of 3 s (chapter pages may mark 1.5 s) in a working folder whose
// name needs escaping, down to a tab, a CR and an LF (which a parser reads as spaces unless they
// are character references); the program folder holds the shipped intro menus.
class AuthorXmlDisc : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    folder = new TestFolder;
    for (const bool pal : {true, false}) {
      QDir().mkpath(Work(pal));
      for (int k = 1; k <= 2; ++k) {
        ClipSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.seconds = 3;
        spec.keyInterval = 5;
        const std::string source = folder->Path().toStdString() + "clip" + std::to_string(k) + ".avi";
        if (pal) { ASSERT_TRUE(MakeClip(source, spec)); }
        const std::string vob = Work(pal).toStdString() + "VOB_" + std::to_string(k) + ".vob";
        const JobResult job = RunJob(ParamsFor(pal ? ::Disc::DvdPal : ::Disc::DvdNtsc), source, vob);
        ASSERT_EQ(job.code, ENCODER_DONE) << EncoderTesting::LastJobError();
      }
      // The first clip once more, for a wide screen.
      const JobResult wide = RunJob(ParamsFor(pal ? ::Disc::DvdPal : ::Disc::DvdNtsc, 2),
                                    folder->Path().toStdString() + "clip1.avi", Work(pal).toStdString() + "VOB_W.vob");
      ASSERT_EQ(wide.code, ENCODER_DONE) << EncoderTesting::LastJobError();
    }
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static QString Work(bool pal) { return folder->Path() + (pal ? "PAL" : "NTSC") + " Work & \"Co\" <1> Übersee\tTab\r\nLine/"; }

  bool Pal() const { return GetParam(); }
  QString work() const { return Work(Pal()); }
  bool Menu(const QString& name, int buttons) const { return MakeMenuVob(work(), name, buttons, Pal()); }

  TAuthorXmlInput Input() const {
    TAuthorXmlInput in;
    in.Dest = AuthorDestFolder(work(), "DVD_DISC");
    in.Pal = Pal();
    in.Lang = "en";
    in.WorkFolder = work();
    in.ProgramFolder = BinFolder();
    for (int k = 1; k <= 2; ++k) {
      TAuthorClip c;
      c.Vob = work() + QString("VOB_%1.vob").arg(k);
      in.Clips.push_back(c);
    }
    return in;
  }

  // Saves the lines, authors them and reads the disc back.
  Disc Author(const TAuthorXmlInput& in, const QStringList& lines) {
    const QString control = work() + "Author.xml";
    EXPECT_TRUE(SaveAuthorXml(lines, control));
    const int rc = author_main(QFile::encodeName(control).constData());
    EXPECT_EQ(rc, 0) << dvdauthor::LastAuthorLog().toStdString();
    EXPECT_FALSE(dvdauthor::LastAuthorLog().contains("ERR:")) << dvdauthor::LastAuthorLog().toStdString();
    EXPECT_TRUE(QFile::exists(in.Dest + "/VIDEO_TS/VIDEO_TS.IFO"));
    return ReadDisc(in.Dest);
  }

  static TestFolder* folder;
};
TestFolder* AuthorXmlDisc::folder = nullptr;

// The aspect of each title as lsdvd reads it from the disc: "4/3" or "16/9".
QStringList TitleAspects(const QString& folder) {
  QStringList aspects;
  const ProcessResult r = RunProgram("lsdvd", {"-v", folder});
  for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
    const QRegularExpressionMatch m = QRegularExpression("Aspect ratio: (\\S+),").match(line);
    if (m.hasMatch()) aspects << m.captured(1);
  }
  return aspects;
}

// 4:3, 16:9 and 4:3 titles on one disc, in every variant: each title plays in its own shape, in
// its clip's place, and dvdauthor has nothing to warn about.
TEST_P(AuthorXmlDisc, EveryTitleKeepsItsOwnAspect) {
  ASSERT_TRUE(Menu("TitleSubTitles.vob", 3));  // a button per title
  ASSERT_TRUE(Menu("TitleSubPages.vob", 4));   // back and a button per page
  for (int j = 0; j < 3; ++j) ASSERT_TRUE(Menu(QString("ChapterSub_%1.vob").arg(j), 2));
  TAuthorXmlInput in = Input();
  TAuthorClip wide;
  wide.Vob = work() + "VOB_W.vob";
  wide.AspectRatio = 2;
  in.Clips.insert(in.Clips.begin() + 1, wide);
  struct Case {
    const char* name;
    QStringList (*lines)(const TAuthorXmlInput&);
    bool menus, pages;
  };
  for (const Case& c : {Case{"plain", AuthorXmlLinesPlain, false, false}, Case{"plain with menus", AuthorXmlLinesPlain, true, false},
                        Case{"chapter pages", AuthorXmlLinesChapterMenus, true, true},
                        Case{"convert", AuthorXmlLinesConvert, true, false}}) {
    SCOPED_TRACE(c.name);
    TAuthorXmlInput disc = in;
    disc.Dest = AuthorDestFolder(work(), "ASPECTS");
    disc.WithMenus = c.menus;
    if (c.pages) disc.Pages = {TAuthorPage{{0}}, TAuthorPage{{0}}, TAuthorPage{{0}}};
    QFile::remove(work() + "TitleSub.vob");
    ASSERT_TRUE(QFile::copy(work() + (c.pages ? "TitleSubPages.vob" : "TitleSubTitles.vob"), work() + "TitleSub.vob"));
    const Disc d = Author(disc, c.lines(disc));
    EXPECT_EQ(d.titles, 3);
    EXPECT_EQ(TitleAspects(disc.Dest), (QStringList{"4/3", "16/9", "4/3"}));
    EXPECT_EQ(dvdauthor::UserWarnings(dvdauthor::LastAuthorLog()), QStringList());
    QDir(disc.Dest).removeRecursively();
  }
}

TEST_P(AuthorXmlDisc, PlainDiscWithoutMenusHasTwoTitlesAndNoMenus) {
  const TAuthorXmlInput in = Input();
  const Disc d = Author(in, AuthorXmlLinesPlain(in));
  EXPECT_EQ(d.titles, 2);
  EXPECT_EQ(d.chapters, (std::vector<int>{1, 1}));
  EXPECT_TRUE(d.vmgMenus.empty());
  EXPECT_TRUE(d.vtsMenus.empty());
}

TEST_P(AuthorXmlDisc, PlainDiscWithMenusHasATitleMenuInBothDomains) {
  ASSERT_TRUE(Menu("TitleSub.vob", 2));
  TAuthorXmlInput in = Input();
  in.WithMenus = true;
  const Disc d = Author(in, AuthorXmlLinesPlain(in));
  EXPECT_EQ(d.titles, 2);
  EXPECT_EQ(Entries(d.vmgMenus), (std::vector<int>{2}));
  EXPECT_EQ(Buttons(d.vmgMenus), (std::vector<int>{2}));
  EXPECT_EQ(Buttons(d.vtsMenus), (std::vector<int>{2})) << ::testing::PrintToString(d.vtsMenus);
}

TEST_P(AuthorXmlDisc, ChapterPageDiscHasIntroRootAndOnePagePerTitle) {
  ASSERT_TRUE(QFile::exists(IntroMenuFile(Input()))) << "the intro menus are built with the resources";
  ASSERT_TRUE(Menu("TitleSub.vob", 3));     // back + one button per title
  ASSERT_TRUE(Menu("ChapterSub_0.vob", 2)); // back + one chapter
  ASSERT_TRUE(Menu("ChapterSub_1.vob", 3)); // back + two chapters
  TAuthorXmlInput in = Input();
  in.Pages = {TAuthorPage{{0}}, TAuthorPage{{0, 1.5}}};
  const Disc d = Author(in, AuthorXmlLinesChapterMenus(in));
  EXPECT_EQ(d.titles, 2);
  EXPECT_EQ(d.chapters, (std::vector<int>{1, 2}));
  EXPECT_EQ(Entries(d.vmgMenus), (std::vector<int>{2}));
  EXPECT_EQ(Buttons(d.vmgMenus), (std::vector<int>{2}));
  EXPECT_EQ(Entries(d.vtsMenus), (std::vector<int>{3, 0, 0}));
  EXPECT_EQ(Buttons(d.vtsMenus), (std::vector<int>{3, 2, 3}));
}

TEST_P(AuthorXmlDisc, ConvertDiscHasATitleMenuInBothDomains) {
  ASSERT_TRUE(Menu("TitleSub.vob", 2));
  const TAuthorXmlInput in = Input();
  const Disc d = Author(in, AuthorXmlLinesConvert(in));
  EXPECT_EQ(d.titles, 2);
  EXPECT_EQ(d.chapters, (std::vector<int>{1, 1}));
  EXPECT_EQ(Entries(d.vmgMenus), (std::vector<int>{2}));
  EXPECT_EQ(Buttons(d.vmgMenus), (std::vector<int>{2}));
  EXPECT_EQ(Buttons(d.vtsMenus), (std::vector<int>{2})) << ::testing::PrintToString(d.vtsMenus);
  EXPECT_EQ(Entries(d.vtsMenus), (std::vector<int>{3}));  // the only titleset menu becomes its root
}

// A chapter page is drawn once at 720 x 576: NTSC stretches it. Top and bottom stay in place.
TEST(EncodeMenuStill, BringsThePictureToTheStandardsSizeTheRightWayUp) {
  TestFolder w;
  QImage page(720, 576, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter(&page).fillRect(0, 288, 720, 288, Qt::black);
  for (const bool pal : {true, false}) {
    const QString out = w(pal ? "pal.vob" : "ntsc.vob");
    ASSERT_TRUE(EncodeMenuStill(page, pal, out));
    const int height = pal ? 576 : 480;
    const Probe p = ProbeFile(out);
    EXPECT_EQ(p.video["height"].toInt(), height);
    const std::vector<QByteArray> frames = LumaFrames(out, 720, height);
    ASSERT_FALSE(frames.empty());
    const QImage first(reinterpret_cast<const uchar*>(frames[0].constData()), 720, height, 720,
                       QImage::Format_Grayscale8);
    EXPECT_GT(qGray(first.pixel(360, 20)), 200);
    EXPECT_LT(qGray(first.pixel(360, height - 20)), 60);
  }
  EXPECT_FALSE(EncodeMenuStill(QImage(), true, w("none.vob")));
}

INSTANTIATE_TEST_SUITE_P(Standards, AuthorXmlDisc, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Pal" : "Ntsc"); });

}  // namespace
