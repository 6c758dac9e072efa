/*
 * Drives the disc setup form through its buttons, popup menu and file lists, and checks the grid,
 * fill bar and message boxes that result. Files reach the form through a substituted dialog or
 * through direct Add calls, and after direct calls a test refreshes the grid itself before reading
 * it. The target type, 1 for DVD, 2 for SVCD and 3 for VCD, decides which add button is offered
 * and how large the disc is. The two check methods read the lists as they stand, so some tests
 * assign the lists outright. The last test follows the lists into the burning window, which the
 * form reaches through a global pointer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "frame/fsChooseFolder.h"
#include "platform/encoder/EncoderLibrary.h"
#include "platform/forms/Thread.h"
#include "production/EncoderSetup.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "production/Kvr_VideoDVDSetupDiscBurnerForm.h"
#include "production/TKvr_VideoDVDDiscBurningProcessForm.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/fixtures/clips/Programs.h"
#include "tests/drivelib/DrvTestSupport.h"
#include "tests/production/EncodeTestClip.h"
#include "tests/production/burnexisting/BurnExistingFixture.h"

namespace {

class SetupDiscBurnerTest : public BurnExistingTest {
 protected:
  ~SetupDiscBurnerTest() override {
    // The dialog function is static and would outlive the fixture, so without this reset a later
    // test would still be answered with this test's folder.
    TfsChooseFolder::SetDialogFunction({});
  }

  // The folder chooser answers this folder.
  void ChooseFolder(const QString& folder) {
    // The folder is captured by value because the function is called long after ChooseFolder has
    // returned.
    TfsChooseFolder::SetDialogFunction([folder](const TFolderDialogRequest&) {
      TFolderDialogAnswer answer;
      answer.Chosen = true;
      answer.Path = folder;
      return answer;
    });
  }
  // The open dialog answers these files with this filter index.
  void ChooseFiles(const QStringList& files, int filterIndex = 1) {
    // The answer stays installed until the next ChooseFiles call, so one call can serve several
    // clicks. Returning true stands for the user confirming the dialog, and the multi-select
    // option is checked at the moment the form opens it.
    Form.OpenDialog->OnExecute = [files, filterIndex](TOpenDialog& dialog) {
      EXPECT_TRUE(dialog.Options.testFlag(TOpenDialog::ofAllowMultiSelect));
      dialog.Files = files;
      dialog.FilterIndex = filterIndex;
      return true;
    };
  }
  // A DVD folder of small IFO, BUP and VOB files.
  QString FakeDvdFolder(const QString& relative, int titles = 1) {
    const QString folder = Files.MakeFolder(relative);
    SizedFile(folder + "VIDEO_TS.IFO", 12288);
    SizedFile(folder + "VIDEO_TS.BUP", 12288);
    SizedFile(folder + "VIDEO_TS.VOB", 2 * kMB);
    for (int t = 1; t <= titles; ++t) {
      // The title number is padded to two digits, so title 1 yields VTS_01_0.IFO, VTS_01_0.BUP and
      // VTS_01_1.VOB.
      const QString base = folder + QStringLiteral("VTS_%1_").arg(t, 2, 10, QLatin1Char('0'));
      SizedFile(base + "0.IFO", 20480);
      SizedFile(base + "0.BUP", 20480);
      SizedFile(base + "1.VOB", 3 * kMB);
    }
    // Drops the trailing slash, so callers can write expected names as folder + "/VIDEO_TS.IFO".
    return folder.chopped(1);
  }
  // Reads one column from row 1, below the titles, to the last file row. The blank rows that pad
  // the grid to its minimum are left out.
  QStringList GridColumn(int col) const {
    QStringList cells;
    for (int r = 1; r <= Form.BurnFileRows; ++r) cells << Form.GridCell(col, r);
    return cells;
  }
  // Sends a right-button press to the middle of a row, counted as in GridCell: 0 is the title row
  // and 1 the first file. The row must be scrolled into view, or the point falls outside the
  // viewport.
  void RightClickRow(int row) {
    TsuiStringGrid* grid = Form.suiStringGrid_BurnFileInfo;
    const int headerHeight = grid->horizontalHeader()->height();
    // The scroll bar counts rows, not pixels. Row 12 with the bar at 10 gives 12 - 1 - 10 = 1, so
    // the point lies one and a half row heights below the top of the viewport.
    const QPoint at(20, (row - 1 - grid->verticalScrollBar()->value()) * TKvr_Video_DVD_Setup_Disc_Burner_Form::GridRowHeight +
                            TKvr_Video_DVD_Setup_Disc_Burner_Form::GridRowHeight / 2);
    // The titles belong to a separate header widget with its own coordinates, so row 0 needs
    // another target and another point.
    QWidget* target = row == 0 ? static_cast<QWidget*>(grid->horizontalHeader()) : grid->viewport();
    const QPoint local = row == 0 ? QPoint(20, headerHeight / 2) : at;
    QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // sendEvent delivers before it returns, so callers can look at the menu at once, and the event
    // may live on the stack.
    QCoreApplication::sendEvent(target, &press);
  }

  // GoogleTest builds a new fixture for each test, so lists and target type start fresh there.
  // Within one test they persist, which is why stages are separated by DeleteAll1Click.
  TKvr_Video_DVD_Setup_Disc_Burner_Form Form;
};

TEST_F(SetupDiscBurnerTest, PreparingSetsFilterButtonsAndPictures) {
  struct Case {
    int target;
    QString filterStart;
    bool addFile, addDirectory, vol, svcd, vcd;
  } cases[] = {
      {1, "DVD Files (*.ifo, *.vob, *.bup)|*.ifo;*.vob;*.bup|IFO File", false, true, false, false, false},
      {2, "SVCD Files (*.mpg, *.mpeg)|*.mpg;*.mpeg", true, false, true, true, false},
      {3, "VCD Files (*.mpg, *.mpeg)|*.mpg;*.mpeg", true, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Form.SetTargetType(c.target);
    EXPECT_EQ(Form.TargetType, c.target);
    EXPECT_TRUE(Form.OpenDialog->Filter.startsWith(c.filterStart));
    // The form is never shown in this test, so isVisible would be false for every control;
    // isHidden tells only whether the control itself was hidden.
    EXPECT_EQ(!Form.suiImageButton_AddFile->isHidden(), c.addFile);
    EXPECT_EQ(!Form.suiImageButton2->isHidden(), c.addDirectory);
    EXPECT_EQ(!Form.Image_Vol->isHidden(), c.vol);
    EXPECT_EQ(!Form.Image_SVCD->isHidden(), c.svcd);
    EXPECT_EQ(!Form.Image_VCD->isHidden(), c.vcd);
    // An empty list still gives 19 rows, the title row included.
    EXPECT_EQ(Form.GridRowCount(), 19);
    EXPECT_EQ(Form.suiProgressBar1->Position(), 0);
  }
  EXPECT_EQ(Form.GridCell(0, 0), "File Name");
  EXPECT_EQ(Form.GridCell(1, 0), "Type");
  EXPECT_EQ(Form.GridCell(2, 0), "Size (MB)");
  EXPECT_EQ(Form.windowTitle(), "Setup Disc Burner");
  // The pipe-separated filter becomes one entry per pair in Qt's form, with the commas between
  // patterns removed because Qt expects spaces.
  EXPECT_EQ(TOpenDialog::NameFilters("DVD Files (*.ifo, *.vob, *.bup)|*.ifo;*.vob;*.bup|IFO File (*.ifo)|*.ifo"),
            QStringList({"DVD Files (*.ifo *.vob *.bup)", "IFO File (*.ifo)"}));
}

TEST_F(SetupDiscBurnerTest, AddDirectoryFindsTheVideoTsFolder) {
  Form.SetTargetType(1);
  const QString direct = FakeDvdFolder("A/video_TS");
  const QString parentWithSub = Files.Path() + "A";
  const QString plain = FakeDvdFolder("B");
  struct Case {
    // The three choices are the video folder itself, its parent, and a folder without such a
    // subfolder, which is then used directly. The name "video_TS" also shows that letter case does
    // not matter.
    QString chosen, expectedFolder;
  } cases[] = {{direct, direct}, {parentWithSub, direct}, {plain, plain}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    ChooseFolder(c.chosen);
    Form.suiImageButton2->click();
    // The last case expects B's files alone, so choosing a folder replaces what the previous
    // choice listed.
    EXPECT_EQ(Form.IFOFiles, QStringList({c.expectedFolder + "/VIDEO_TS.IFO", c.expectedFolder + "/VTS_01_0.IFO"}));
    EXPECT_EQ(Form.BUPFiles, QStringList({c.expectedFolder + "/VIDEO_TS.BUP", c.expectedFolder + "/VTS_01_0.BUP"}));
    EXPECT_EQ(Form.VOBFiles, QStringList({c.expectedFolder + "/VIDEO_TS.VOB", c.expectedFolder + "/VTS_01_1.VOB"}));
    // The grid runs through the IFO files, then VOB, then BUP, whatever order they were added in.
    // Row 3 is therefore the first VOB file, the one of 2 MB read below.
    EXPECT_EQ(GridColumn(1), QStringList({"IFO", "IFO", "VOB", "VOB", "BUP", "BUP"}));
    EXPECT_EQ(Form.GridCell(0, 1), c.expectedFolder + "/VIDEO_TS.IFO");
    EXPECT_EQ(Form.GridCell(2, 3), QLocale().toString(2.0, 'f', 2));
  }
  // SVCD and VCD take no folder.
  ScopedMessageBoxAnswerer boxes;
  Form.SetTargetType(2);
  Form.suiImageButton2->click();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(101));
  EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtInformation);
}

TEST_F(SetupDiscBurnerTest, AddFileSortsByExtensionOrFilterAndListsAFileOnce) {
  const QString a = SizedFile(Files("a.mpg"), kMB), b = SizedFile(Files("b.MPEG"), kMB);
  const QString ifo = SizedFile(Files("x.ifo"), 1000), other = SizedFile(Files("c.avi"), 10);
  Form.SetTargetType(2);
  // The list holds a file twice, an extension in capitals and an extension no list takes. With the
  // first filter the extension decides, so c.avi is dropped, and the second click below offers a
  // again.
  ChooseFiles({a, b, a, ifo, other});
  Form.suiImageButton_AddFile->click();
  ChooseFiles({a});
  Form.suiImageButton_AddFile->click();
  EXPECT_EQ(Form.MPGFiles, QStringList({a, b}));
  EXPECT_EQ(Form.IFOFiles, QStringList({ifo}));
  // The second filter takes every chosen file as an IFO file.
  ChooseFiles({other}, 2);
  Form.suiImageButton_AddFile->click();
  EXPECT_EQ(Form.IFOFiles, QStringList({ifo, other}));
  Form.DeleteAll1Click();
  EXPECT_EQ(Form.BurnFileRows, 0);

  ScopedMessageBoxAnswerer boxes;
  Form.SetTargetType(1);
  Form.suiImageButton_AddFile->click();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(100));
  EXPECT_TRUE(Form.MPGFiles.isEmpty());
}

TEST_F(SetupDiscBurnerTest, GridSizeAndFillBar) {
  Form.SetTargetType(1);
  // 18 files keep 19 rows and the wide column; 19 files narrow it.
  for (int i = 0; i < 18; ++i) Form.AddVOBFile(SizedFile(Files(QStringLiteral("v%1.vob").arg(i)), 1));
  Form.RefreshBurnFileGrid();
  EXPECT_EQ(Form.GridRowCount(), 19);
  EXPECT_EQ(Form.GridColumnWidth(0), 406);
  // A file of one byte would round to 0.00; the grid shows 0.01 as its smallest size.
  EXPECT_EQ(Form.GridCell(2, 1), QLocale().toString(0.01, 'f', 2));
  Form.AddVOBFile(SizedFile(Files("v18.vob"), 1));
  Form.RefreshBurnFileGrid();
  EXPECT_EQ(Form.GridRowCount(), 20);
  EXPECT_EQ(Form.GridColumnWidth(0), 388);
  Form.DeleteAll1Click();
  // No refresh is called here, so this also checks that DeleteAll1Click rebuilds the grid itself.
  EXPECT_EQ(Form.GridColumnWidth(0), 406);

  // The expected fill is the percentage of 4700 MB for DVD or 600 MB for the other two, with the
  // fraction cut off. 4652 of 4700 is 98.98 and shows 98, while 4653 is exactly 99. The message
  // comes once the files reach the full size, not only when they exceed it.
  struct Case {
    int target;
    qint64 megabytes;
    int fill;
    bool message;
  } cases[] = {{1, 4652, 98, false}, {1, 4653, 99, false}, {1, 4700, 100, true}, {1, 470, 10, false},
               {2, 300, 50, false},  {3, 600, 100, true},  {3, 594, 99, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " " << c.megabytes);
    ScopedMessageBoxAnswerer boxes;
    Form.SetTargetType(c.target);
    Form.DeleteAll1Click();
    // Every case writes the same file name with a new size, and the list is emptied first, so the
    // total comes from this one file.
    const QString big = SizedFile(Files("big.mpg"), c.megabytes * kMB);
    if (c.target == 1) Form.AddVOBFile(big);
    else Form.AddMPGFile(big);
    Form.RefreshBurnFileGrid();
    EXPECT_DOUBLE_EQ(Form.BurnFilesMB, double(c.megabytes));
    EXPECT_EQ(Form.suiProgressBar1->Position(), c.fill);
    EXPECT_EQ(BoxNumbers(boxes.Boxes, {102}), c.message ? std::vector<int>{102} : std::vector<int>{});
    EXPECT_EQ(Form.BurnFileRows, 1) << "nothing is removed";
  }
  // An unreadable file reads "Unknow" and counts nothing.
  ScopedMessageBoxAnswerer boxes;
  Form.DeleteAll1Click();
  // The file is never created; it still gets its row in the grid.
  Form.AddMPGFile(Files("gone.mpg"));
  Form.RefreshBurnFileGrid();
  EXPECT_EQ(Form.GridCell(2, 1), "Unknow");
  EXPECT_EQ(Form.BurnFilesMB, 0);
}

TEST_F(SetupDiscBurnerTest, RightClickDeletesThePointedRow) {
  Form.SetTargetType(1);
  Form.resize(Form.size());
  Form.show();
  for (QString n : {"a.IFO", "b.IFO"}) Form.AddIFOFile(SizedFile(Files(n), 10));
  for (QString n : {"a.VOB", "b.VOB", "c.VOB"}) Form.AddVOBFile(SizedFile(Files(n), 10));
  for (QString n : {"a.BUP", "b.BUP"}) Form.AddBUPFile(SizedFile(Files(n), 10));
  Form.RefreshBurnFileGrid();

  // Rows 1 and 2 are the IFO files and rows 3 to 5 the VOB files, so row 4 is b.VOB.
  RightClickRow(4);  // the second VOB file
  EXPECT_TRUE(Form.suiPopupMenu1->isVisible());
  // The menu is closed before Delete1 is triggered, so the form has to remember the row from the
  // right click.
  Form.suiPopupMenu1->hide();
  Form.Delete1->trigger();
  EXPECT_EQ(Form.VOBFiles, QStringList({Files("a.VOB"), Files("c.VOB")}));
  // One VOB file is gone, so the BUP files have moved up to rows 5 and 6. This holds only if
  // deleting also refreshed the grid.
  RightClickRow(6);  // the second BUP file
  Form.suiPopupMenu1->hide();
  Form.Delete1->trigger();
  EXPECT_EQ(Form.BUPFiles, QStringList({Files("a.BUP")}));
  RightClickRow(1);
  Form.suiPopupMenu1->hide();
  Form.Delete1->trigger();
  EXPECT_EQ(Form.IFOFiles, QStringList({Files("b.IFO")}));

  // The title row offers the menu, but Delete removes nothing; below the last file no menu opens.
  RightClickRow(0);
  EXPECT_TRUE(Form.suiPopupMenu1->isVisible());
  Form.suiPopupMenu1->hide();
  Form.Delete1->trigger();
  // Seven files were added and three deleted; the click on the title row leaves the remaining four
  // alone.
  EXPECT_EQ(Form.BurnFileRows, 4);
  RightClickRow(Form.BurnFileRows + 1);
  EXPECT_FALSE(Form.suiPopupMenu1->isVisible());

  // A scrolled grid deletes the row under the mouse.
  Form.DeleteAll1Click();
  for (int i = 0; i < 30; ++i) Form.AddMPGFile(SizedFile(Files(QStringLiteral("m%1.mpg").arg(i, 2, 10, QLatin1Char('0'))), 10));
  // Changing the target keeps the listed files, which the count of 29 below relies on.
  Form.SetTargetType(2);
  Form.RefreshBurnFileGrid();
  // The scroll bar gets its new range only when the pending layout events run; before that
  // setValue could be clamped below 10.
  QApplication::processEvents();
  Form.suiStringGrid_BurnFileInfo->verticalScrollBar()->setValue(10);
  // Row 1 holds m00, so row 12 holds m11. A form that ignored the scroll position would delete
  // m01, whose row number matches the place on the screen.
  RightClickRow(12);
  Form.suiPopupMenu1->hide();
  Form.Delete1->trigger();
  EXPECT_FALSE(Form.MPGFiles.contains(Files("m11.mpg")));
  EXPECT_EQ(Form.MPGFiles.size(), 29);
  Form.hide();
}

TEST_F(SetupDiscBurnerTest, DvdCheckPairsIfoAndBupFiles) {
  const QString f = Files.Path();
  const QString videoIfo = SizedFile(f + "VIDEO_TS.IFO", 12288), videoBup = SizedFile(f + "VIDEO_TS.BUP", 12288);
  const QString otherSizeBup = SizedFile(f + "x/VIDEO_TS.BUP", 40960);
  const QString vtsIfo = SizedFile(f + "VTS_01_0.IFO", 20480), vtsOtherBup = SizedFile(f + "VTS_01_1.BUP", 20480);
  // Each refused case breaks one rule: 104 for an empty list, 105 for lists of different length,
  // 106 for a pair of unequal size, 107 for a pair of equal size whose names differ.
  struct Case {
    QStringList ifo, bup;
    int text;  // 0: accepted
  } cases[] = {
      {{}, {videoBup}, 104},
      {{videoIfo}, {}, 104},
      {{videoIfo, vtsIfo}, {videoBup}, 105},
      {{videoIfo}, {videoBup}, 0},
      {{QString(f + "x/VIDEO_TS.IFO")}, {otherSizeBup}, 106},
      {{vtsIfo}, {vtsOtherBup}, 107},
  };
  // The table above holds only this path, so the file can be made afterwards. It must exist before
  // the check runs, so that the case compares 12288 with 40960 bytes.
  SizedFile(f + "x/VIDEO_TS.IFO", 12288);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScopedMessageBoxAnswerer boxes;
    // The lists are assigned directly, which passes by the dialogs and the grid; the check needs
    // neither.
    Form.IFOFiles = c.ifo;
    Form.BUPFiles = c.bup;
    EXPECT_EQ(Form.CheckDVDFiles(), c.text == 0);
    if (c.text == 0) {
      EXPECT_TRUE(boxes.Boxes.empty());
    } else {
      ASSERT_EQ(boxes.Boxes.size(), 1u);
      EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(c.text));
      EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtWarning);
    }
  }
}

// A VIDEO_TS folder authored by dvdauthor from a one-second clip passes the check as added.
TEST_F(SetupDiscBurnerTest, AuthoredDvdFolderPasses) {
  const QString clip = Files("a.mpg"), disc = Files("disc");
  ASSERT_EQ(RunProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=720x576:rate=25", "-f", "lavfi", "-i", "sine", "-t", "1", "-target",
                                  "pal-dvd", clip})
                .exitCode,
            0);
  // The title set must be written first: the second run, with -T, builds the disc's table of
  // contents from the title sets it finds. Together they leave two IFO files, VIDEO_TS.IFO and
  // VTS_01_0.IFO, and a BUP copy of each.
  ASSERT_EQ(RunProgram("dvdauthor", {"-o", disc, "-t", clip}, {}, {"VIDEO_FORMAT=PAL"}).exitCode, 0);
  ASSERT_EQ(RunProgram("dvdauthor", {"-o", disc, "-T"}, {}, {"VIDEO_FORMAT=PAL"}).exitCode, 0);
  Form.SetTargetType(1);
  // The disc folder is the parent of VIDEO_TS, so the form must find the subfolder as well.
  ChooseFolder(disc);
  Form.suiImageButton2->click();
  EXPECT_EQ(Form.IFOFiles.size(), 2);
  EXPECT_EQ(Form.BUPFiles.size(), 2);
  EXPECT_GE(Form.VOBFiles.size(), 1);
  ScopedMessageBoxAnswerer boxes;
  EXPECT_TRUE(Form.CheckDVDFiles());
  EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(SetupDiscBurnerTest, MpegCheckFrameSizeRateAndStandard) {
  auto clip = [&](const QString& name, int w, int h, int num, int den) {
    ClipSpec spec;
    spec.container = "vob";
    spec.videoCodec = "mpeg2video";
    spec.width = w;
    spec.height = h;
    spec.rateNum = num;
    spec.rateDen = den;
    spec.seconds = 0.5;
    spec.audioChannels = 0;
    const QString path = Files(name);
    std::string why;
    // ASSERT_TRUE cannot be used here, because it returns without a value and this lambda returns
    // the path.
    EXPECT_TRUE(MakeClip(path.toStdString(), spec, &why)) << why;
    return path;
  };
  const QString svcdPal = clip("svcd_pal.mpg", 480, 576, 25, 1);
  const QString svcdNtsc = clip("svcd_ntsc.mpg", 480, 480, 30000, 1001);
  const QString vcdPal = clip("vcd_pal.mpg", 352, 288, 25, 1);
  const QString vcdNtsc = clip("vcd_ntsc.mpg", 352, 240, 30000, 1001);
  // The frame size is right for PAL but the rate is not, so size and rate have to be checked
  // together.
  const QString vcdPalAt30 = clip("vcd_30.mpg", 352, 288, 30, 1);
  const QString svcdOddHeight = clip("svcd_400.mpg", 480, 400, 25, 1);
  const QString soundOnly = Files("tone.mpg");
  ASSERT_EQ(RunProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine", "-t", "0.5",
                                  "-f", "mpeg", soundOnly})
                .exitCode,
            0);
  std::string why;
  const QString text = Files("text.mpg");
  Files.Write("text.mpg", "not an MPEG file");

  // In the refused cases the offending file comes last, after files that are good in themselves.
  // In "pal then ntsc" both clips are valid SVCD, and the second is refused only because the first
  // has set the standard.
  struct Case {
    const char* what;
    int target;
    QStringList files;
    bool accepted;
  } cases[] = {
      {"svcd pal", 2, {svcdPal}, true},
      {"svcd ntsc", 2, {svcdNtsc, svcdNtsc}, true},
      {"vcd size on svcd", 2, {vcdPal}, false},
      {"pal then ntsc", 2, {svcdPal, svcdNtsc}, false},
      {"vcd pal and ntsc alone", 3, {vcdPal}, true},
      {"vcd ntsc", 3, {vcdNtsc}, true},
      {"pal height at 30 fps", 3, {vcdPalAt30}, false},
      {"height of no standard", 2, {svcdOddHeight}, false},
      {"not an mpeg file last", 2, {svcdPal, text}, false},
      {"missing file", 3, {Files("none.mpg")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedMessageBoxAnswerer boxes;
    Form.SetTargetType(c.target);
    // Direct assignment skips the duplicate test of the Add methods, so the same NTSC clip can
    // stand in the list twice.
    Form.MPGFiles = c.files;
    EXPECT_EQ(Form.CheckVCDFiles(), c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(boxes.Boxes.empty());
    } else {
      ASSERT_EQ(boxes.Boxes.size(), 1u);
      // The refused file (the last of each case) is named.
      EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(109) + "\n" + c.files.last());
      EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtInformation);
    }
  }
  {
    ScopedMessageBoxAnswerer boxes;
    Form.SetTargetType(2);
    Form.MPGFiles = {svcdPal, soundOnly};
    EXPECT_FALSE(Form.CheckVCDFiles()) << "a file without a picture is refused, the last one too";
  }
  // What the encoder layer makes for a disc passes for that disc and no other.
  ClipSpec source;
  source.seconds = 1;
  const QString avi = Files("source.avi");
  ASSERT_TRUE(MakeClip(avi.toStdString(), source, &why)) << why;
  const QString svcdFile = EncodeTestClip(avi, Files.Path(), "svcd.mpg", 2, true);
  const QString vcdFile = EncodeTestClip(avi, Files.Path(), "vcd.mpg", 3, false);
  ASSERT_FALSE(svcdFile.isEmpty());
  ASSERT_FALSE(vcdFile.isEmpty());
  struct Encoded {
    int target;
    QString file;
    bool accepted;
  } encoded[] = {{2, svcdFile, true}, {3, vcdFile, true}, {3, svcdFile, false}, {2, vcdFile, false}};
  for (const Encoded& e : encoded) {
    SCOPED_TRACE(e.file.toStdString());
    ScopedMessageBoxAnswerer boxes;
    Form.SetTargetType(e.target);
    Form.MPGFiles = {e.file};
    EXPECT_EQ(Form.CheckVCDFiles(), e.accepted);
  }

  ScopedMessageBoxAnswerer boxes;
  // An empty list has no file to name, so it gets its own text, and a warning instead of the
  // information box used for a refused file.
  Form.MPGFiles.clear();
  EXPECT_FALSE(Form.CheckVCDFiles());
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, GetLangText(108));
  EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtWarning);
}

TEST_F(SetupDiscBurnerTest, NextHandsTheListsOverAndStaysOnRefusal) {
  TKvr_Video_DVD_Disc_Burning_Process_Form burning;
  // The Next button finds the burning window through this global pointer. It refers to a local
  // object here, so it is cleared at the end of the test.
  Kvr_Video_DVD_Disc_Burning_Process_Form = &burning;
  Form.SetTargetType(1);
  const QString disc = FakeDvdFolder("D/VIDEO_TS");
  ChooseFolder(disc);
  Form.suiImageButton2->click();

  bool shown = false;
  // Queued before the click because Next does not return while the burning window is open. The
  // timer fires in that window's event loop, notes that it is visible and closes it.
  QTimer::singleShot(0, &burning, [&] {
    shown = burning.isVisible();
    burning.close();
  });
  {
    ScopedMessageBoxAnswerer boxes;
    Form.suiImageButton3->click();
    // Only text 103 is ruled out; other boxes may appear without failing the test.
    for (const TMessageBoxRecord& box : boxes.Boxes) EXPECT_NE(box.Text, GetLangText(103));
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(burning.IFOFiles, Form.IFOFiles);
  EXPECT_EQ(burning.VOBFiles, Form.VOBFiles);
  EXPECT_EQ(burning.BUPFiles, Form.BUPFiles);
  EXPECT_EQ(burning.MPGFiles, Form.MPGFiles);
  EXPECT_EQ(burning.TargetType, 1);

  // A refused check never reaches the burning window; Enter presses Next.
  Form.BUPFiles.removeLast();
  // Two IFO files now face one BUP file, which gives text 105. The burning window's list is
  // emptied first, so finding it still empty afterwards proves that nothing was handed over.
  burning.IFOFiles.clear();
  {
    ScopedMessageBoxAnswerer boxes;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&Form, &enter);
    EXPECT_EQ(BoxNumbers(boxes.Boxes, {105}), std::vector<int>{105});
  }
  EXPECT_TRUE(burning.IFOFiles.isEmpty());

  // A burning window that cannot be prepared (no CD writer) keeps the user here, with one box
  // that says why.
  Form.SetTargetType(2);
  ClipSpec spec;
  spec.container = "vob";
  spec.videoCodec = "mpeg2video";
  spec.width = 480;
  spec.height = 576;
  spec.seconds = 0.5;
  std::string why;
  // The clip has to pass the SVCD check, or Next would stop there with text 109 and never try to
  // prepare the burning window.
  ASSERT_TRUE(MakeClip(Files("svcd.mpg").toStdString(), spec, &why)) << why;
  Form.AddMPGFile(Files("svcd.mpg"));
  // The drive layer is reset before the scope without drives and again after it, so that drives
  // known on one side do not carry over to the other.
  ResetDriveLayer();
  {
    mmcsim::SimulatorScope noDrives;
    ScopedMessageBoxAnswerer boxes;
    bool shownAgain = false;
    QTimer::singleShot(0, &burning, [&] {
      shownAgain = burning.isVisible();
      burning.close();
    });
    Form.suiImageButton3->click();
    // If the click opened no window, the timer is still waiting. It has to run now, while
    // shownAgain, which it holds by reference, still exists.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shownAgain);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_NE(BoxNumbers({boxes.Boxes[0]}, {38, 39})[0], 0) << boxes.Boxes[0].Text.toStdString();
    EXPECT_EQ(burning.MPGFiles, QStringList{Files("svcd.mpg")}) << "the lists were handed over first";
  }
  ResetDriveLayer();

  // Close empties the lists.
  QTimer::singleShot(0, &Form, [&] { Form.suiImageButton4->click(); });
  EXPECT_EQ(Form.ShowModal(), mrOk);
  EXPECT_TRUE(Form.IFOFiles.isEmpty());
  EXPECT_TRUE(Form.VOBFiles.isEmpty());
  EXPECT_TRUE(Form.BUPFiles.isEmpty());
  EXPECT_TRUE(Form.MPGFiles.isEmpty());
  Kvr_Video_DVD_Disc_Burning_Process_Form = nullptr;
}

}  // namespace
