// The authoring control file, line by line: each variant's lines against the hand-written file,
// chapter lists, the output folder's "_n" rule, escaping of hostile names, saving and the VOB
// check.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include "authoring/Kvr_MovieImage.h"
#include "frame/Burnpubfunction.h"
#include "production/AuthorXml.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// Blocks of the hand-written files: "@M@" the menu format block, "@T@" / "@T169@" the titles'
// block (4:3 or 16:9), PAL, language "en".
QString Expand(QString text) {
  // Closes the video element that each block opens and adds the audio element after it. The 42
  // spaces are part of the expected text, because the lines are compared character for character.
  const QString tail = QString(42, ' ') + "/>\n"
                       "         <audio format=\"ac3\"\n"
                       "                quant=\"16bps\" dolby=\"surround\"\n"
                       "                samplerate=\"48khz\" lang=\"en\"/>\n";
  const QString res = "                resolution=\"720x576\"\n";
  // Each marker is replaced together with its newline, since the block brings its own line ends;
  // otherwise a blank line would stay behind. "@T@" does not occur inside "@T169@", so the order
  // of the replacements does not matter.
  text.replace("@M@\n", "         <video format=\"pal\" aspect=\"4:3\"\n" + res + tail);
  text.replace("@T@\n", "         <video format=\"pal\" aspect=\"4:3\"\n" + res + tail);
  text.replace("@T169@\n", "         <video format=\"pal\" aspect=\"16:9\"\n" + res + tail);
  return text;
}

// HasSubtitle follows from the language: an empty code means a clip without subtitles. A test that
// needs any other pairing of the two has to set the fields itself.
TAuthorClip Clip(const QString& vob, int aspect = 1, const QString& subtitleLang = {}, double start = 0) {
  TAuthorClip c;
  c.Vob = vob;
  c.AspectRatio = aspect;
  c.HasSubtitle = !subtitleLang.isEmpty();
  c.SubtitleLang = subtitleLang;
  c.StartPoint = start;
  return c;
}

// Clips are numbered from 1, so Input(2) names DVD_DISC_1.vob and DVD_DISC_2.vob, and Input(0)
// leaves the list empty for tests that bring their own clips. WithMenus and Pages are left at
// their defaults, which the variants without menus rely on.
TAuthorXmlInput Input(int clips) {
  TAuthorXmlInput in;
  in.Dest = "/w/DVD_DISC";
  in.Pal = true;
  in.Lang = "en";
  in.WorkFolder = "/w/";
  in.ProgramFolder = "/p/";
  for (int k = 1; k <= clips; ++k) in.Clips.push_back(Clip(QString("/w/DVD_DISC_%1.vob").arg(k)));
  return in;
}

// The newline after the last line is needed because the raw strings below also end in one.
QString Joined(const QStringList& lines) { return lines.join('\n') + '\n'; }

// Playback is chained through the post commands: each title jumps to the next, and the last one
// calls the VMG menu. That call is written even though the vmgm element is empty here.
const char* const PlainNoMenus = R"(<dvdauthor dest="/w/DVD_DISC">
  <vmgm>
  </vmgm>
  <titleset>
      <titles>
@T@
        <pgc>
          <vob file="/w/DVD_DISC_1.vob" chapters="00:00:00.00" />
          <post>jump title 2;</post>
        </pgc>
        <pgc>
          <vob file="/w/DVD_DISC_2.vob" chapters="00:00:00.00" />
          <post>call vmgm menu;</post>
        </pgc>
      </titles>
  </titleset>
</dvdauthor>
)";

// Both menus carry the same buttons and the same TitleSub.vob; only the VMG's pgc has
// entry="title". The subtitle language is declared once for the whole title set, while the
// subtitle command stands only in the pgc of the clip that has subtitles, here the second.
const char* const PlainWithMenusAndSubtitle = R"(<dvdauthor dest="/w/DVD_DISC">
  <vmgm>
      <menus lang="en">
@M@
         <subpicture lang="en"/>
         <pgc entry="title">
         <pre> button = 1024; </pre>
        <vob file="/w/TitleSub.vob" pause="inf"/>
        <button> jump title 1 ; </button>
        <button> jump title 2 ; </button>
         </pgc>
      </menus>
  </vmgm>
  <titleset>
      <menus lang="en">
@M@
         <subpicture lang="en"/>
         <pgc>
         <pre> button = 1024; </pre>
        <vob file="/w/TitleSub.vob" pause="inf"/>
        <button> jump title 1 ; </button>
        <button> jump title 2 ; </button>
         </pgc>
      </menus>
      <titles>
@T@
          <subpicture lang="de"/>
        <pgc>
          <vob file="/w/DVD_DISC_1.vob" chapters="00:00:00.00" />
          <post>jump title 2;</post>
        </pgc>
        <pgc>
          <pre> subtitle=64; </pre>
          <vob file="/w/DVD_DISC_2.vob" chapters="00:00:00.00" />
          <post>call vmgm menu;</post>
        </pgc>
      </titles>
  </titleset>
</dvdauthor>
)";

// The title set's root menu is menu 1, so the page with index k is menu k + 2 and plays
// ChapterSub_k.vob: page 0 is menu 2, page 1 is menu 3. Each page starts with a button back to
// menu 1, followed by one button per chapter time. Unlike the VMG's menu, the title set's menus
// have no video and audio block. The spacing differs from the plain variant, as in "jump title 2
// ;", and counts in the comparison.
const char* const ChapterMenus = R"(<dvdauthor dest="/w/DVD_DISC">
  <vmgm>
      <menus lang="en">
@M@
         <subpicture lang="en"/>
         <pgc entry="title">
         <pre> button = 1024; </pre>
        <vob file="/p/MainSubP.vob" pause="10"/>
          <post> jump titleset 1 menu ; </post>
        <button> jump title 1 ;</button>
        <button> jump titleset 1 menu ;</button>
         </pgc>
      </menus>
  </vmgm>
  <titleset>
      <menus lang="en">
         <subpicture lang="en"/>
         <pgc entry="root">
         <pre> button = 2048; </pre>
        <vob file="/w/TitleSub.vob" pause="inf"/>
          <button> jump vmgm menu ; </button>
        <button> jump menu 2; </button>
        <button> jump menu 3; </button>
         </pgc>
         <pgc>
          <pre> button = 2048; </pre>
        <vob file="/w/ChapterSub_0.vob" pause="inf"/>
          <button> jump menu 1 ; </button>
        <button> jump title 1 chapter 1 ; </button>
         </pgc>
         <pgc>
          <pre> button = 2048; </pre>
        <vob file="/w/ChapterSub_1.vob" pause="inf"/>
          <button> jump menu 1 ; </button>
        <button> jump title 2 chapter 1 ; </button>
        <button> jump title 2 chapter 2 ; </button>
        <button> jump title 2 chapter 3 ; </button>
         </pgc>
      </menus>
      <titles>
@T169@
          <subpicture lang="fr"/>
        <pgc>
          <pre> subtitle=64; </pre>
          <vob file="/w/DVD_DISC_1.vob" chapters="00:00:00.00" />
          <post>jump title 2 ;</post>
        </pgc>
        <pgc>
          <vob file="/w/DVD_DISC_2.vob" chapters="0, 00:10:00.00, 00:20:00.00" />
          <post>call vmgm menu;</post>
        </pgc>
      </titles>
  </titleset>
</dvdauthor>
)";

// In this variant the menus have no pre command, and the title set's menu lists its buttons before
// the vob, jumping to "chapter  1" with two spaces. Order, indentation and double spaces are all
// part of what is compared.
const char* const Convert = R"(<dvdauthor dest="/w/DVD_DISC">
  <vmgm>
      <menus lang="en">
@M@
         <subpicture lang="en"/>
         <pgc entry="title">
        <vob file="/w/TitleSub.vob" pause="inf"/>
        <button> jump title 1 ; </button>
        <button> jump title 2 ; </button>
         </pgc>
      </menus>
  </vmgm>
  <titleset>
      <menus lang="en">
@M@
         <subpicture lang="en"/>
         <pgc>
        <button> jump title 1 chapter  1; </button>
        <button> jump title 2 chapter  1; </button>
       <vob file="/w/TitleSub.vob" pause="inf"/>
      </pgc>
    </menus>
      <titles>
@T@
        <pgc>
          <vob file="/w/DVD_DISC_1.vob" chapters="00:00:00.00" />
          <post>jump title 2;</post>
        </pgc>
        <pgc>
          <vob file="/w/DVD_DISC_2.vob" chapters="00:00:00.00" />
          <post>call vmgm menu;</post>
        </pgc>
      </titles>
  </titleset>
</dvdauthor>
)";

// One row of the variant table. The input is a function, so each test builds its own fresh one,
// and the expected text still holds the markers that Expand fills in.
struct VariantCase {
  const char* name;
  std::function<TAuthorXmlInput()> input;
  std::function<QStringList(const TAuthorXmlInput&)> writer;
  const char* expected;
};

class Variants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(Variants, WriteTheLinesAsTheHandWrittenFile) {
  const VariantCase& c = GetParam();
  const QStringList lines = c.writer(c.input());
  // Comparing the whole text as one std::string lets a failure show the lines that differ, and
  // catches missing, extra and reordered lines alike.
  EXPECT_EQ(Joined(lines).toStdString(), Expand(c.expected).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    AuthorXml, Variants,
    ::testing::Values(
        VariantCase{"PlainTwoClipsNoMenus", [] { return Input(2); }, AuthorXmlLinesPlain, PlainNoMenus},
        VariantCase{"PlainWithMenusSubtitleOnSecondClip",
                    [] {
                      TAuthorXmlInput in = Input(2);
                      in.WithMenus = true;
                      in.Clips[1].HasSubtitle = true;
                      in.Clips[1].SubtitleLang = "de";
                      return in;
                    },
                    AuthorXmlLinesPlain, PlainWithMenusAndSubtitle},
        VariantCase{"ChapterPagesWideFirstClip",
                    [] {
                      TAuthorXmlInput in = Input(2);
                      in.Clips[0] = Clip("/w/DVD_DISC_1.vob", 2, "fr");
                      in.Clips[1].AspectRatio = 2;  // one title set: both wide
                      // One page per clip, in clip order. A single time gives the long form
                      // "00:00:00.00", while three times give a list that starts with a plain "0";
                      // the expected file shows both.
                      in.Pages = {TAuthorPage{{0}}, TAuthorPage{{0, 600, 1200}}};
                      return in;
                    },
                    AuthorXmlLinesChapterMenus, ChapterMenus},
        VariantCase{"ConvertTwoClips", [] { return Input(2); }, AuthorXmlLinesConvert, Convert}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AuthorXmlPlain, TwoClipsWithoutMenusGiveTwentyTwoLines) {
  const QStringList lines = AuthorXmlLinesPlain(Input(2));
  // 5 lines open the file down to the titles element, 6 are the format block, each of the two
  // clips takes 4, and 3 close the file: 5 + 6 + 8 + 3 = 22.
  EXPECT_EQ(lines.size(), 22);
}

TEST(AuthorXmlPlain, ThreeClipsWithMenusGiveThreeButtonsInBothMenus) {
  TAuthorXmlInput in = Input(3);
  in.WithMenus = true;
  const QStringList lines = AuthorXmlLinesPlain(in);
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(lines.count(QString("        <button> jump title %1 ; </button>").arg(k)), 2) << k;
  // Three titles in two menus make six buttons, so no button other than the title jumps may
  // appear.
  EXPECT_EQ(lines.filter("<button>").size(), 6);
  // Title 2's way on to title 3. List counts match whole lines, so the menu buttons with their
  // different text are not included.
  EXPECT_EQ(lines.count("          <post>jump title 3;</post>"), 1);
}

// A title set has one aspect: clips of another shape go into a title set of their own, and the
// way from one set's title to the next set's goes through the VMG's title menu.
TEST(AuthorXmlPlain, EachRunOfOneAspectIsATitleSetOfItsOwn) {
  // The aspects run 1, 2, 2, 1, which makes three sets: title 1, titles 2 and 3, and title 4.
  // Clips 1 and 4 share an aspect but are not neighbours, so they are not joined and the play
  // order is kept.
  TAuthorXmlInput in = Input(4);
  in.Clips[1].AspectRatio = 2;
  in.Clips[2].AspectRatio = 2;
  for (const bool menus : {false, true}) {
    SCOPED_TRACE(menus);
    in.WithMenus = menus;
    const QStringList lines = AuthorXmlLinesPlain(in);
    EXPECT_EQ(lines.count("  <titleset>"), 3);
    EXPECT_EQ(lines.filter("<video format=\"pal\" aspect=\"16:9\"").size(), 1);
    // Without menus only the titles of sets 1 and 3 are 4:3. With menus, the VMG's menu and one
    // menu in each of the three sets add four more; menus stay 4:3 even in the wide set, which is
    // why the 16:9 count above is 1 either way.
    EXPECT_EQ(lines.filter("<video format=\"pal\" aspect=\"4:3\"").size(), menus ? 2 + 4 : 2);
    // Title 1 goes on to title 2 in the next set, title 2 to title 3 in its own set (its second).
    EXPECT_EQ(lines.count("          <post>g1 = 2; call vmgm menu;</post>"), 1);
    EXPECT_EQ(lines.count("          <post>jump title 2;</post>"), 1);
    // Title 3 is the last of its set, so it stores the disc-wide number of the next title in g1
    // and goes through the VMG.
    EXPECT_EQ(lines.count("          <post>g1 = 4; call vmgm menu;</post>"), 1);
    EXPECT_EQ(lines.count("          <post>call vmgm menu;</post>"), 1);
    // The VMG is written before the title sets, so the first pre line is its own. It tests g1 for
    // the titles that start a new set, 2 and 4, and clears it before jumping; a value left
    // standing would make the next visit to the menu jump again instead of showing it.
    const QString pre = lines.filter("<pre>").first();
    EXPECT_TRUE(pre.contains("if (g1 eq 2) { g1 = 0; jump title 2; }")) << pre.toStdString();
    EXPECT_TRUE(pre.contains("if (g1 eq 4) { g1 = 0; jump title 4; }")) << pre.toStdString();
    if (menus) {
      // The second set's menu plays its own titles by their number in the set, the others through the VMG.
      EXPECT_EQ(lines.count("        <button> g1 = 1; jump vmgm menu; </button>"), 2);  // from sets 2 and 3
      EXPECT_EQ(lines.count("        <button> jump title 2 ; </button>"), 2);  // the VMG's, and set 2's second
    }
  }
}

TEST(AuthorXmlPlain, NtscGivesItsFormatAndResolutionEverywhere) {
  TAuthorXmlInput in = Input(1);
  in.Pal = false;
  in.WithMenus = true;
  const QStringList lines = AuthorXmlLinesPlain(in);
  // One clip with menus has three format blocks: the VMG's menu, the title set's menu and the
  // titles.
  EXPECT_EQ(lines.count("                resolution=\"720x480\""), 3);
  EXPECT_EQ(lines.filter("format=\"ntsc\"").size(), 3);
  EXPECT_FALSE(Joined(lines).contains("pal"));
  EXPECT_EQ(IntroMenuFile(in), "/p/MainSubN.vob");
}

struct ChapterCase {
  const char* name;
  std::vector<double> times;
  double start;
  const char* expected;
};

class ChapterLists : public ::testing::TestWithParam<ChapterCase> {};

TEST_P(ChapterLists, CountFromTheTrimStart) {
  EXPECT_EQ(AuthorChapterList(TAuthorPage{GetParam().times}, GetParam().start).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(AuthorXml, ChapterLists,
                         ::testing::Values(ChapterCase{"OneTime", {0}, 0, "00:00:00.00"},
                                           ChapterCase{"EveryTenMinutes", {0, 600, 1200}, 0, "0, 00:10:00.00, 00:20:00.00"},
                                           ChapterCase{"TrimmedStart", {300, 900}, 300, "0, 00:10:00.00"},
                                           ChapterCase{"FractionsCut", {0, 59.9, 3725.5}, 0, "0, 00:00:59.00, 01:02:05.00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AuthorDestFolder, AppendsTheFirstFreeNumber) {
  TestFolder w;
  QString used;
  EXPECT_EQ(AuthorDestFolder(w.Path(), "DVD_DISC", &used), w("DVD_DISC"));
  EXPECT_EQ(used, "DVD_DISC");
  // The test creates the taken folders itself. With the plain name and "_1" both present, the next
  // free number is 2, and the name reported back must carry it too.
  QDir().mkpath(w("DVD_DISC"));
  QDir().mkpath(w("DVD_DISC_1"));
  EXPECT_EQ(AuthorDestFolder(w.Path(), "DVD_DISC", &used), w("DVD_DISC_2"));
  EXPECT_EQ(used, "DVD_DISC_2");
}

TEST(AuthorDestFolder, KeepsTheVolumeInsideTheWorkingFolder) {
  TestFolder w;
  QString used;
  // The volume name becomes a folder name, so a separator or ".." in it could lead out of the
  // working folder. Both dots turn into underscores, and an empty name falls back to DVD_DISC.
  AuthorDestFolder(w.Path(), "../../etc/x", &used);
  EXPECT_FALSE(used.contains('/'));
  AuthorDestFolder(w.Path(), "..", &used);
  EXPECT_EQ(used, "__");
  AuthorDestFolder(w.Path(), "", &used);
  EXPECT_EQ(used, "DVD_DISC");
}

TEST(AuthorXmlEscaping, HostileNamesReadBackAsTheyWere) {
  const QString folder = "/w/it's \"a\" <b> & c/";
  TAuthorXmlInput in = Input(0);
  in.WorkFolder = folder;
  in.ProgramFolder = "/p&q/";
  in.Dest = folder + "DVD<\"&'>";
  in.Lang = "e\"n";
  in.WithMenus = true;
  // Unescaped, the first name would close its attribute and add a second vob element. The second
  // already looks escaped: its ampersand must be escaped again, or it would read back as "y&.vob".
  in.Clips = {Clip(folder + "x\"/><vob file=\"evil.vob"), Clip(folder + "y&amp;.vob", 1, "d<e")};
  in.Pages = {TAuthorPage{{0}}, TAuthorPage{{0}}};
  using Writer = QStringList (*)(const TAuthorXmlInput&);
  for (Writer writer : {Writer(AuthorXmlLinesPlain), Writer(AuthorXmlLinesChapterMenus), Writer(AuthorXmlLinesConvert)}) {
    QXmlStreamReader xml(Joined(writer(in)));
    QStringList vobs, langs;
    QString dest;
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement()) continue;
      const auto a = xml.attributes();
      if (xml.name() == QLatin1String("dvdauthor")) dest = a.value("dest").toString();
      if (xml.name() == QLatin1String("vob")) vobs << a.value("file").toString();
      if (a.hasAttribute("lang")) langs << a.value("lang").toString();
    }
    // Checked before the lists are used, because the reader also stops at the first malformed spot
    // and would leave them incomplete.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(dest, in.Dest);
    EXPECT_TRUE(vobs.contains(in.Clips[0].Vob));
    EXPECT_TRUE(vobs.contains(in.Clips[1].Vob));
    EXPECT_TRUE(vobs.contains(folder + "TitleSub.vob"));
    EXPECT_FALSE(vobs.contains("evil.vob"));
    EXPECT_TRUE(langs.contains("e\"n"));
  }
  const QString b = Joined(AuthorXmlLinesChapterMenus(in));
  EXPECT_TRUE(b.contains("/p&amp;q/MainSubP.vob"));
  EXPECT_TRUE(b.contains("ChapterSub_1.vob"));
  EXPECT_TRUE(b.contains("<subpicture lang=\"d&lt;e\"/>"));
}

TEST(SaveAuthorXml, EndsEveryLineWithCrLfInUtf8AndReplacesAnOlderFile) {
  TestFolder w;
  // The older file is far longer than the new text, so any bytes left over from it would show up
  // when the file is read back.
  const QString file = w.Write("Author.xml", QByteArray(5000, 'x'));
  ASSERT_TRUE(SaveAuthorXml({"<dvdauthor dest=\"/w/Urlaub Übersee\">", "</dvdauthor>"}, file));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The literal is split after \x9C because the "be" that follows are hex digits too and would be
  // read as part of the escape.
  EXPECT_EQ(f.readAll(), QByteArray("<dvdauthor dest=\"/w/Urlaub \xC3\x9C"
                                    "bersee\">\r\n</dvdauthor>\r\n"));
  EXPECT_FALSE(SaveAuthorXml({"x"}, w("missing/Author.xml")));
}

TEST(CheckAuthorVobs, SumsWholeMegabytesAndReportsAMissingVob) {
  TestFolder w;
  TAuthorXmlInput in = Input(0);
  in.Clips = {Clip(w.Write("a.vob", QByteArray(3 * 1024 * 1024 + 10, 0))), Clip(w.Write("b.vob", QByteArray(1500000, 0)))};
  int mb = -1;
  EXPECT_TRUE(CheckAuthorVobs(in, mb));
  // The files hold 3145738 and 1500000 bytes, together about 4.43 megabytes of 1048576 bytes,
  // which is cut to 4.
  EXPECT_EQ(mb, 4);

  in.Clips.push_back(Clip(w("gone.vob")));
  // Has to be in place before the call, since the missing file is reported in a message box that
  // would otherwise wait for an answer.
  ScopedMessageBoxAnswerer boxes;
  EXPECT_FALSE(CheckAuthorVobs(in, mb));
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtError);
  EXPECT_TRUE(boxes.Boxes[0].Text.contains("\n" + w("gone.vob") + ". \n"));
}

TEST(AuthorXmlInputFromProject, TakesTheClipsVobsLanguagesAndPages) {
  // The work folder, the language codes and the chapter pages are globals that other tests in the
  // program share, so the first two are saved here and put back at the end, and the pages are
  // cleared.
  const QString oldWork = s_WorkFolderPath;
  const QStringList oldCodes = LanguageCode;
  s_WorkFolderPath = "/w/";
  LanguageCode = {"en", "de", ""};
  // Plain records: the writer needs no clip control.
  std::vector<TClipRecord> records(3);
  // Pointers into records, which already has its final size; growing it later would leave them
  // dangling.
  std::vector<TClipRecord*> clips;
  const char* paths[] = {"/src/a.avi", "/src/B.VOB", "/src/c.mpg"};
  for (int k = 0; k < 3; ++k) {
    records[k].FilePath = paths[k];
    records[k].OutputName = QString("VOB_%1.vob").arg(k + 1);
    clips.push_back(&records[k]);
  }
  clips[0]->AspectRatio = 2;
  clips[1]->SubtitleFile = "/src/b.srt";
  clips[1]->SubtitleLanguage = 1;
  clips[2]->SubtitleFile = "/src/c.srt";
  clips[2]->SubtitleLanguage = 2;  // a region without a code
  clips[2]->StartPoint = 12;
  MyDVDChapter.resize(1);
  MyDVDChapter[0].Times = {0, 60};

  const TAuthorXmlInput made = AuthorXmlInputFromProject(clips, false, 1, true);
  EXPECT_FALSE(made.Pal);
  EXPECT_TRUE(made.WithMenus);
  EXPECT_EQ(made.Lang, "de");
  EXPECT_EQ(made.WorkFolder, "/w/");
  ASSERT_EQ(made.Clips.size(), 3u);
  EXPECT_EQ(made.Clips[0].Vob, "/w/VOB_1.vob");
  EXPECT_EQ(made.Clips[0].AspectRatio, 2);
  EXPECT_FALSE(made.Clips[0].HasSubtitle);
  EXPECT_TRUE(made.Clips[1].HasSubtitle);
  EXPECT_EQ(made.Clips[1].SubtitleLang, "de");
  // Language 2 exists in the list but its code is empty, so the clip gets "en" and still counts as
  // subtitled.
  EXPECT_EQ(made.Clips[2].SubtitleLang, "en");
  EXPECT_DOUBLE_EQ(made.Clips[2].StartPoint, 12);
  ASSERT_EQ(made.Pages.size(), 1u);
  EXPECT_EQ(made.Pages[0].Times, (std::vector<double>{0, 60}));

  // The menu creator's own VOBs; a ".VOB" keeps its name; an unknown language falls back to "en".
  const TAuthorXmlInput own = AuthorXmlInputFromProject({clips[0], clips[1]}, true, 7, true, true);
  EXPECT_EQ(own.Lang, "en");
  ASSERT_EQ(own.Clips.size(), 2u);
  // With the last argument true, the VOB is looked for beside the source with its extension
  // changed, instead of under the output name in the working folder as above.
  EXPECT_EQ(own.Clips[0].Vob, "/src/a.vob");
  EXPECT_EQ(own.Clips[1].Vob, "/src/B.VOB");

  MyDVDChapter.clear();
  s_WorkFolderPath = oldWork;
  LanguageCode = oldCodes;
}

}  // namespace
