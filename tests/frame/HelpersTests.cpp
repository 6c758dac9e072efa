/*
 * Checks a set of free helper functions: texts for durations, timecodes, sizes and paths, a range
 * sort, output file names, file searches, clearing and creating work folders, thumbnails, and
 * enabling controls. Many tests walk a table of inputs and expected results, with the borderline
 * values among the rows. Helpers that depend on the program or data folder are steered by
 * environment variables, so these have to be set before the helper is called. The file tests share
 * a fixture that gives each test its own data folder, and they check what is left on disk as well
 * as the return value.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <algorithm>
#include <random>
#include <unistd.h>

#include "frame/Burnpubfunction.h"
#include "frame/Kvr_pubfunction.h"
#include "platform/win/AppPaths.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// Negative input counts as zero. Exactly 86400 seconds is still written as 24 hours, and one
// second more switches to the text.
TEST(Helpers, FormatDuration) {
  ScopedEnv program("KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR"));
  struct Case {
    int Seconds;
    const char* Text;
  } cases[] = {{0, "00:00:00"},      {-5, "00:00:00"},       {59, "00:00:59"},  {61, "00:01:01"},
               {3599, "00:59:59"},   {36000, "10:00:00"},    {86400, "24:00:00"}, {86401, "More than 1 day"}};
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.Seconds).toStdString(), c.Text) << c.Seconds;
}

// Only a single character is padded. Longer numbers are not cut, and a minus sign counts as a
// character, so -3 stays as it is.
TEST(Helpers, TwoDigits) {
  EXPECT_EQ(TwoDigits(0), QStringLiteral("00"));
  EXPECT_EQ(TwoDigits(9), QStringLiteral("09"));
  EXPECT_EQ(TwoDigits(10), QStringLiteral("10"));
  EXPECT_EQ(TwoDigits(123), QStringLiteral("123"));
  EXPECT_EQ(TwoDigits(-3), QStringLiteral("-3"));
}

// The last field counts frames at 24 per second, rounded down: 0.99 * 24 = 23.76 gives 23, and
// 0.25 * 24 gives 06. Negative values, NaN and anything above 86400 give all zeros, where
// FormatDuration would switch to a text for more than a day.
TEST(Helpers, FormatTimecode) {
  struct Case {
    double Seconds;
    const char* Text;
  } cases[] = {{1.5, "00:00:01:12"},      {86400.5, "00:00:00:00"}, {-1, "00:00:00:00"},
               {0.99, "00:00:00:23"},     {3661.25, "01:01:01:06"}, {86400, "24:00:00:00"},
               {std::nan(""), "00:00:00:00"}};
  for (const Case& c : cases) EXPECT_EQ(FormatTimecode(c.Seconds).toStdString(), c.Text) << c.Seconds;
}

// Only the last path component counts, in any letter case. A trailing slash makes it empty and the
// answer false, so callers have to strip it first.
TEST(Helpers, IsVideoTsFolder) {
  struct Case {
    const char* Path;
    bool Yes;
  } cases[] = {{"/media/disc/VIDEO_TS", true}, {"/media/disc/video_ts", true}, {"Video_Ts", true},
               {"/media/disc/VIDEO_TS/", false}, {"VIDEO_T", false},         {"", false},
               {"/media/disc/AUDIO_TS", false}};
  for (const Case& c : cases) EXPECT_EQ(IsVideoTsFolder(QLatin1String(c.Path)), c.Yes) << c.Path;
}

// GetFileNameOnly drops the folder but keeps the extension. RemoveFileExtension cuts at the last
// dot only, so clip.tar.gz becomes clip.tar, and it ignores a dot in a folder name such as
// /v.d/clip.
TEST(Helpers, PathTexts) {
  struct Case {
    const char* In;
    const char* NameOnly;
    const char* NoExtension;
  } cases[] = {
      {"/v/clip.avi", "clip.avi", "/v/clip"},   {"clip", "clip", "clip"},
      {"/v.d/clip", "clip", "/v.d/clip"},       {"/v/clip.tar.gz", "clip.tar.gz", "/v/clip.tar"},
      {"/v/dir/", "", "/v/dir/"},               {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileNameOnly(QLatin1String(c.In)).toStdString(), c.NameOnly) << c.In;
    EXPECT_EQ(RemoveFileExtension(QLatin1String(c.In)).toStdString(), c.NoExtension) << c.In;
  }
}

// Valid indexes run from 0 to size - 1. Any other index returns false and leaves the list
// unchanged, which also covers index 0 of an empty list.
TEST(Helpers, DeleteArrayItemChecksBounds) {
  struct Case {
    int Index;
    bool Done;
    QStringList After;
  } cases[] = {{0, true, {"b", "c"}}, {1, true, {"a", "c"}}, {2, true, {"a", "b"}},
               {3, false, {"a", "b", "c"}}, {-1, false, {"a", "b", "c"}}};
  for (const Case& c : cases) {
    QStringList list{"a", "b", "c"};
    EXPECT_EQ(DeleteArrayItem(c.Index, list), c.Done) << c.Index;
    EXPECT_EQ(list, c.After) << c.Index;
  }
  QStringList empty;
  EXPECT_FALSE(DeleteArrayItem(0, empty));
}

TEST(Helpers, QuickSortInts) {
  // The fixed seed gives the same numbers on each run. Values lie between -10 and 39, so 100 of
  // them must contain duplicates.
  std::mt19937 random(7);
  for (int n : {0, 1, 2, 3, 12, 100}) {
    std::vector<int> a(n);
    for (int& v : a) v = static_cast<int>(random() % 50) - 10;
    std::vector<int> expected = a;
    std::sort(expected.begin(), expected.end());
    // Both ends of the range are inclusive. For n = 0 the call is (0, -1), which must be accepted
    // as an empty range.
    QuickSortInts(a, 0, n - 1);
    EXPECT_EQ(a, expected) << n;
  }
  // Indexes 1 to 4 hold 5, 3, 7, 1 and come out as 1, 3, 5, 7. The 9 and the 0 outside the range
  // must not move, although a full sort would swap them.
  std::vector<int> part{9, 5, 3, 7, 1, 0};
  QuickSortInts(part, 1, 4);
  EXPECT_EQ(part, (std::vector<int>{9, 1, 3, 5, 7, 0}));
  // A range that leaves the array sorts nothing.
  for (auto [first, last] : {std::pair{0, 6}, std::pair{-1, 3}, std::pair{2, 100}}) {
    // With six elements the last index is 5, so even a range ending at 6 is refused. It is not
    // shortened to fit.
    std::vector<int> a{3, 2, 1, 0, 5, 4};
    QuickSortInts(a, first, last);
    EXPECT_EQ(a, (std::vector<int>{3, 2, 1, 0, 5, 4}));
  }
  // Sorted, reversed and equal values.
  for (auto make : {+[](int i) { return i; }, +[](int i) { return -i; }, +[](int) { return 4; }}) {
    // Such inputs can drive a quicksort to its deepest recursion. The unary plus turns the three
    // lambdas, each of its own type, into plain function pointers that fit one list.
    std::vector<int> a(50);
    for (int i = 0; i < 50; ++i) a[i] = make(i);
    std::vector<int> expected = a;
    std::sort(expected.begin(), expected.end());
    QuickSortInts(a, 0, 49);
    EXPECT_EQ(a, expected);
  }
}

// SetOutputFileNames is a template that works on pointers to a clip type, so a struct with just an
// OutputName is enough here.
struct FakeClip {
  QString OutputName;
};

TEST(Helpers, SetOutputFileNames) {
  FakeClip a, b, c;
  std::vector<FakeClip*> clips{&a, &b, nullptr, &c};
  SetOutputFileNames(QStringLiteral("VOB"), dtSvcd, clips);
  EXPECT_EQ(a.OutputName, QStringLiteral("VOB_1.mpg"));
  EXPECT_EQ(b.OutputName, QStringLiteral("VOB_2.mpg"));
  // The number is the position in the list plus one. The null entry at index 2 is skipped but
  // keeps its number, so c at index 3 gets 4.
  EXPECT_EQ(c.OutputName, QStringLiteral("VOB_4.mpg"));
  SetOutputFileNames(QStringLiteral("MY_DISC"), dtDvdWithMenu, clips);
  EXPECT_EQ(c.OutputName, QStringLiteral("MY_DISC_4.vob"));
  // The index is zero-based while the number in the name starts at 1. The DVD types give .vob, the
  // VCD and SVCD types .mpg.
  EXPECT_EQ(OutputFileName(QStringLiteral("V"), 0, dtDvd), QStringLiteral("V_1.vob"));
  EXPECT_EQ(OutputFileName(QStringLiteral("V"), 2, dtVcd), QStringLiteral("V_3.mpg"));
}

TEST(Helpers, ConstantsAndDefaults) {
  EXPECT_EQ(std::to_array(DefaultDiscSizes), (std::array<int, 5>{4700, 600, 30, 20, 11}));
  EXPECT_EQ(UNITS, 10000000);
  EXPECT_EQ(s_LanguageFile, QStringLiteral("English.ini"));
  // These are globals, so the checks hold only as long as no earlier test in the same process has
  // filled them.
  EXPECT_TRUE(MyMovieImage.empty());
  EXPECT_EQ(OldMovieImage, nullptr);
  EXPECT_EQ(GRAPH, nullptr);
  EXPECT_EQ(handleMovieThread, nullptr);
  // The result is true even for a path that does not exist, so it must not be taken as proof that
  // the file is there.
  EXPECT_TRUE(CheckMediaFile(QStringLiteral("/no/such/file")));
  DoNothing();
}

// ---- Files ----

class FileHelpers : public ::testing::Test {
 protected:
  // Data has to be declared before DataEnv: its path initialises the variable, and in reverse
  // order the variable is restored before the folder object is destroyed.
  TestFolder Data;
  ScopedEnv DataEnv{"KELVARO_DATA_DIR", Data.Path()};

  // The file is written first because truncate changes the size of an existing file but does not
  // create one.
  QString Sized(const QString& name, qint64 size) {
    const QString path = Data.Write(name);
    EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);  // sparse: no disk used
    return path;
  }
};

TEST_F(FileHelpers, SizesAre64Bit) {
  // The text is rounded and never below 0.01, while the MB value is cut down: 1048575 bytes, one
  // short of a megabyte, give "1.00" but 0. The last two sizes exceed 32 bits, where 4 GB would
  // shrink to 0 and 5 GB to 1 GB.
  struct Case {
    qint64 Size;
    const char* Text;
    std::int64_t MB;
  } cases[] = {{1000, "0.01", 0},
               {0, "0.01", 0},
               {5242880, "5.00", 5},
               {1048575, "1.00", 0},
               {4LL << 30, "4096.00", 4096},
               {5LL << 30, "5120.00", 5120}};
  for (const Case& c : cases) {
    const QString file = Sized(QStringLiteral("f.bin"), c.Size);
    EXPECT_EQ(GetFileSizeText(file).toStdString(), c.Text) << c.Size;
    EXPECT_EQ(GetFileSizeBytes(file), c.Size);
    EXPECT_EQ(GetFileSizeMB(file), c.MB) << c.Size;
  }
  // Only the text tells a missing file from an empty one: the numeric helpers return 0 for both. A
  // folder counts as unknown too.
  EXPECT_EQ(GetFileSizeText(Data(QStringLiteral("missing"))), QStringLiteral("Unknow"));
  EXPECT_EQ(GetFileSizeText(Data.Path()), QStringLiteral("Unknow"));
  EXPECT_EQ(GetFileSizeBytes(Data(QStringLiteral("missing"))), 0);
  EXPECT_EQ(GetFileSizeMB(Data(QStringLiteral("missing"))), 0);
}

TEST_F(FileHelpers, FileSizeTextUsesTheLocaleSeparator) {
  const QString file = Sized(QStringLiteral("f.bin"), 5LL << 30);
  const QLocale saved;
  // The default locale applies to the whole process, so it is restored right after the call and
  // before the check.
  QLocale::setDefault(QLocale(QLocale::German));
  const QString text = GetFileSizeText(file);
  QLocale::setDefault(saved);
  EXPECT_EQ(text, QStringLiteral("5120,00"));  // no thousands separator
}

TEST_F(FileHelpers, SearchHelpers) {
  const QString folder = Data.MakeFolder(QStringLiteral("DISC/VIDEO_TS"));
  for (const char* n : {"VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_01_1.VOB", "vts_01_2.vob", "VIDEO_TS.BUP"})
    Data.Write(QStringLiteral("DISC/VIDEO_TS/") + QLatin1String(n), "x");
  Data.MakeFolder(QStringLiteral("DISC/VIDEO_TS/X.VOB"));  // folders match too
  Data.MakeFolder(QStringLiteral("DISC/AUDIO_TS"));
  Data.Write(QStringLiteral("DISC/readme.txt"), "x");

  // The old entry shows that the list is replaced and not appended to.
  QStringList list{QStringLiteral("old")};
  GetFilesByExtension(ExcludeTrailingPathDelimiter(folder), QStringLiteral("VOB"), list);
  // The order of the results is not relied on. Sorting puts capitals before small letters, so
  // X.VOB comes before vts_01_2.vob, which also shows that the extension matches in any case.
  list.sort();
  EXPECT_EQ(list, (QStringList{folder + "VTS_01_1.VOB", folder + "X.VOB", folder + "vts_01_2.vob"}));
  GetFilesByExtension(ExcludeTrailingPathDelimiter(folder), QStringLiteral("IFO"), list);
  EXPECT_EQ(list.size(), 2);
  GetFilesByExtension(ExcludeTrailingPathDelimiter(folder), QStringLiteral("XYZ"), list);
  EXPECT_TRUE(list.isEmpty());

  list = QStringList{QStringLiteral("old")};
  // Unlike the file search, this returns bare names without the path, and it leaves out plain
  // files such as readme.txt.
  GetSubFolders(Data(QStringLiteral("DISC/")), list);
  list.sort();
  EXPECT_EQ(list, (QStringList{"AUDIO_TS", "VIDEO_TS"}));
  GetSubFolders(Data(QStringLiteral("DISC")), list);  // the missing "/" is added
  EXPECT_EQ(list.size(), 2);
  // A folder that does not exist empties the list, so results of an earlier search cannot be
  // mistaken for its own.
  GetSubFolders(Data(QStringLiteral("none/")), list);
  EXPECT_TRUE(list.isEmpty());
}

// The content decides and not the extension: PNG data named .bmp is refused, and so are an empty
// and a missing file.
TEST_F(FileHelpers, CanLoadBitmap) {
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(Data(QStringLiteral("p.bmp")), "BMP"));
  ASSERT_TRUE(picture.save(Data(QStringLiteral("p.png")), "PNG"));
  QFile::copy(Data(QStringLiteral("p.png")), Data(QStringLiteral("png.bmp")));
  EXPECT_TRUE(CanLoadBitmap(Data(QStringLiteral("p.bmp"))));
  EXPECT_FALSE(CanLoadBitmap(Data(QStringLiteral("png.bmp"))));  // not a bitmap inside
  EXPECT_FALSE(CanLoadBitmap(Data.Write(QStringLiteral("empty.bmp"))));
  EXPECT_FALSE(CanLoadBitmap(Data(QStringLiteral("missing.bmp"))));
}

TEST_F(FileHelpers, ClearFolderFilesDeletesOnlyFiles) {
  Data.Write(QStringLiteral("RES/a.xml"), "x");
  Data.Write(QStringLiteral("RES/.hidden"), "x");
  Data.Write(QStringLiteral("RES/sub/b.vob"), "x");
  Data.Write(QStringLiteral("RES/sub/deeper/c.vob"), "x");
  // The second argument asks for sub-folders as well. Without it only files directly in the folder
  // go, hidden ones included.
  EXPECT_TRUE(ClearFolderFiles(Data(QStringLiteral("RES")), false));
  EXPECT_FALSE(QFile::exists(Data(QStringLiteral("RES/a.xml"))));
  EXPECT_FALSE(QFile::exists(Data(QStringLiteral("RES/.hidden"))));
  EXPECT_TRUE(QFile::exists(Data(QStringLiteral("RES/sub/b.vob"))));  // sub-folders untouched
  EXPECT_TRUE(ClearFolderFiles(Data(QStringLiteral("RES/")), true));
  EXPECT_FALSE(QFile::exists(Data(QStringLiteral("RES/sub/deeper/c.vob"))));
  EXPECT_TRUE(QFileInfo(Data(QStringLiteral("RES/sub/deeper"))).isDir());  // no folder removed
}

// Only an existing folder strictly below the data folder may be cleared, given by an absolute path
// that is not a link. Clearing the data folder itself would take Config.ini with it.
TEST_F(FileHelpers, ClearFolderFilesRefusesWhatIsNotAWorkFolder) {
  TestFolder outside;
  const QString keep = outside.Write(QStringLiteral("keep.txt"), "x");
  const QString config = Data.Write(QStringLiteral("Config.ini"), "x");
  // Snapshot has to exist so that "Snapshot/../" leads somewhere. Such a path begins with the data
  // folder's own path, so comparing the beginning of the text would not be enough.
  Data.MakeFolder(QStringLiteral("Snapshot"));
  // By its name this lies inside the data folder, but its files are those of the outside folder.
  QFile::link(outside.Path(), Data(QStringLiteral("linked")));
  struct Case {
    QString Folder;
  } cases[] = {{QString()},
               {QStringLiteral("  ")},
               {Data.Path()},                                   // the data folder itself
               {Data(QStringLiteral("Snapshot/../"))},          // the same, spelt otherwise
               {outside.Path()},
               {Data(QStringLiteral("Snapshot/../../"))},
               {Data(QStringLiteral("linked"))},                // a symbolic link
               {Data(QStringLiteral("linked/"))},
               {Data(QStringLiteral("missing/"))},
               {QStringLiteral("relative/RES/")}};
  // Sub-folders are included on purpose: if one of these paths were accepted, a file checked below
  // could disappear.
  for (const Case& c : cases) EXPECT_FALSE(ClearFolderFiles(c.Folder, true)) << c.Folder.toStdString();
  EXPECT_TRUE(QFile::exists(keep));
  EXPECT_TRUE(QFile::exists(config));
}

// A link is removed as an entry of its own. If the recursion followed folder-link, it would reach
// sub and delete keep.txt there.
TEST_F(FileHelpers, ClearFolderFilesDeletesLinksNotTheirTargets) {
  TestFolder outside;
  const QString keep = outside.Write(QStringLiteral("sub/keep.txt"), "x");
  Data.MakeFolder(QStringLiteral("RES"));
  QFile::link(keep, Data(QStringLiteral("RES/file-link")));
  QFile::link(outside(QStringLiteral("sub")), Data(QStringLiteral("RES/folder-link")));
  EXPECT_TRUE(ClearFolderFiles(Data(QStringLiteral("RES/")), true));
  EXPECT_TRUE(QFile::exists(keep));
  EXPECT_FALSE(QFileInfo(Data(QStringLiteral("RES/file-link"))).isSymLink());
  EXPECT_FALSE(QFileInfo(Data(QStringLiteral("RES/folder-link"))).isSymLink());
}

TEST_F(FileHelpers, CreateAppFolders) {
  EXPECT_TRUE(CreateAppFolders());
  EXPECT_TRUE(QFileInfo(ResFolder()).isDir());
  EXPECT_TRUE(QFileInfo(SnapshotFolder()).isDir());
  // Both paths end with a slash, so a file name can be appended directly.
  EXPECT_EQ(ResFolder(), Data(QStringLiteral("RES/")));
  EXPECT_EQ(SnapshotFolder(), Data(QStringLiteral("Snapshot/")));
}

TEST_F(FileHelpers, CreateAppFoldersReportsAFolderThatCannotBeMade) {
  struct Case {
    const char* Blocked;
    const char* Box;
  } cases[] = {{"RES", "Cannot create the \"RES\" work folder."}, {"Snapshot", "Cannot create the \"Snapshot\" work folder."}};
  ScopedEnv program("KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR"));
  for (const Case& c : cases) {
    TestFolder data;
    // Replaces the fixture's data folder for this round, so each case starts without folders left
    // by the one before.
    ScopedEnv env("KELVARO_DATA_DIR", data.Path());
    // A plain file already using the name keeps the folder from being created.
    data.Write(QLatin1String(c.Blocked), "a file, not a folder");
    ScopedMessageBoxAnswerer answerer;
    EXPECT_FALSE(CreateAppFolders());
    // One blocked folder leads to exactly one message. ASSERT is needed here because the next
    // lines read Boxes[0].
    ASSERT_EQ(answerer.Boxes.size(), 1u);
    EXPECT_EQ(answerer.Boxes[0].Text.toStdString(), c.Box);
    EXPECT_EQ(answerer.Boxes[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(answerer.Boxes[0].Buttons, TMsgDlgButtons::mbOK);
  }
}

// ---- Pictures ----

struct FitCase {
  // w and h are the size of the snapshot, W and H that of the control it is drawn on.
  int w, h, W, H;
  QRect Drawn;
};

TEST(FitPictureToThumbnail, DrawsCentredAtTheSnapshotsAspect) {
  // The side that limits the picture is filled and the other is scaled and rounded down. 720x576
  // on 97x74 gives a width of 74 * 720 / 576 = 92.5, so 92, and a left margin of (97 - 92) / 2 =
  // 2. For 720x480 the height is 97 * 480 / 720 = 64, with 5 rows above. In the last row 74 * 10 /
  // 1000 comes to 0.
  const FitCase cases[] = {
      {720, 576, 97, 74, QRect(2, 0, 92, 74)},   // control wider: full height
      {720, 480, 97, 74, QRect(0, 5, 97, 64)},   // control narrower: full width
      {100, 100, 50, 50, QRect(0, 0, 50, 50)},
      {10, 1000, 97, 74, QRect(48, 0, 0, 74)},   // far taller than wide: nothing visible but black
  };
  for (const FitCase& c : cases) {
    QImage snapshot(c.w, c.h, QImage::Format_RGB32);
    snapshot.fill(Qt::white);
    const QImage thumb = FitPictureToThumbnail(snapshot, c.W, c.H);
    ASSERT_EQ(thumb.size(), QSize(c.W, c.H));
    // Grows to the bounding box of the white pixels. All others must be pure black, so blended
    // edges from smooth scaling would fail.
    QRect white;
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        const QRgb p = thumb.pixel(x, y);
        if (p == qRgb(255, 255, 255)) {
          white |= QRect(x, y, 1, 1);
        } else {
          ASSERT_EQ(p, qRgb(0, 0, 0)) << x << "," << y;
        }
      }
    // With a width of 0 there is no rectangle to compare: white would stay null, which does not
    // equal QRect(48, 0, 0, 74).
    if (c.Drawn.width() > 0) {
      EXPECT_EQ(white, c.Drawn) << c.w << "x" << c.h << " on " << c.W << "x" << c.H;
    }
  }
}

TEST(FitPictureToThumbnail, EdgeCases) {
  // A target size of zero or less gives a null image, while a null snapshot still gives a black
  // picture of the full size asked for.
  EXPECT_TRUE(FitPictureToThumbnail(QImage(10, 10, QImage::Format_RGB32), 0, 10).isNull());
  EXPECT_TRUE(FitPictureToThumbnail(QImage(10, 10, QImage::Format_RGB32), 10, -1).isNull());
  const QImage black = FitPictureToThumbnail(QImage(), 20, 10);
  ASSERT_EQ(black.size(), QSize(20, 10));
  EXPECT_EQ(black.pixel(10, 5), qRgb(0, 0, 0));
}

// ---- Controls ----

TEST(EnableChildControls, FollowsTheContainerRule) {
  EnableChildControls(false, nullptr);  // nothing happens
  QWidget window;
  auto* label = new QLabel(&window);
  auto* button = new QPushButton(&window);
  auto* panel = new QWidget(&window);
  auto* edit = new QLineEdit(panel);
  auto* spin = new QSpinBox(panel);  // made of inner widgets, still one control
  // Having no children, this plain widget counts as a control and is switched itself, unlike
  // panel, which only passes the change on to its children.
  auto* emptyPanel = new QWidget(&window);
  auto* check = new QCheckBox(panel);

  EnableChildControls(false, &window);
  // Qt reports a child as disabled when its parent is. Since window and panel stay enabled, the
  // checks below see each control's own state.
  EXPECT_TRUE(window.isEnabled());  // a container keeps its own state
  EXPECT_TRUE(panel->isEnabled());
  for (QWidget* w : std::initializer_list<QWidget*>{label, button, edit, spin, emptyPanel, check})
    EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();

  EnableChildControls(true, &window);
  for (QWidget* w : std::initializer_list<QWidget*>{label, button, edit, spin, emptyPanel, check})
    EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();

  // The rule holds for the widget passed in as well: without children it is switched itself.
  QWidget alone;
  EnableChildControls(false, &alone);
  EXPECT_FALSE(alone.isEnabled());
}

}  // namespace
