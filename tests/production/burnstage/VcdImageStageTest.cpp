// The VideoCD control file, its volume id and safe contents, and the start of the image build.
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include "authoring/Kvr_MovieImage.h"
#include "frame/Burnpubfunction.h"
#include "production/ThreadVCDImager.h"
#include "production/VcdImageStage.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/production/burnstage/BurnStageHost.h"

namespace {

QStringList Expected(bool svcd, const QString& volumeId, const QStringList& files) {
  QStringList lines{
      "<?xml version=\"1.0\"?>",
      "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" \"http://www.gnu.org/software/vcdimager/videocd.dtd\">",
      QString("<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" ") +
          (svcd ? "class=\"svcd\" version=\"1.0\">" : "class=\"vcd\" version=\"2.0\">"),
      " <info>", "  <album-id/>", "  <volume-count>1</volume-count>", "  <volume-number>1</volume-number>",
      "  <restriction>0</restriction>", " </info>", "", " <pvd>", "  <volume-id>" + volumeId + "</volume-id>",
      "  <system-id>CD-RTOS CD-BRIDGE</system-id>", "  <application-id/>", "  <preparer-id/>",
      "  <publisher-id>Kelvaro</publisher-id>", " </pvd>", "", " <sequence-items>"};
  for (int k = 1; k <= files.size(); ++k)
    lines << QString("  <sequence-item src=\"%1\" id=\"seq%2-movie\"/>").arg(files[k - 1]).arg(k);
  lines << " </sequence-items>" << " <pbc>" << "  <playlist id=\"play-movie1\">" << "   <wait>0</wait>";
  for (int k = 1; k <= files.size(); ++k) lines << QString("   <play-item ref=\"seq%1-movie\"/>").arg(k);
  lines << "  </playlist>" << " </pbc>" << "</videocd>";
  return lines;
}

// Target 2 must give the svcd class and target 3 the vcd class. The call with no files checks that
// the sequence and playlist elements are still written, with no items between their tags.
TEST(VcdControlFile, LinesForSvcdAndVcd) {
  const QStringList three{"/w/a_1.mpg", "/w/a_2.mpg", "/w/a_3.mpg"};
  EXPECT_EQ(VcdXmlLines(2, "svcd_disc", three), Expected(true, "svcd_disc", three));
  EXPECT_EQ(VcdXmlLines(3, "vcd_disc", three), Expected(false, "vcd_disc", three));
  EXPECT_EQ(VcdXmlLines(3, "x", {}), Expected(false, "x", {}));
}

// Each row is checked in two steps, from typed name to volume id and from id to image base name.
// "My Movie Dis" is cut to ten characters, "My Movie D", and put in lower case. "ABCDEFGHI JK" cut
// to ten ends in a blank, which is dropped too, leaving nine.
TEST(VcdControlFile, VolumeIdAndImageNames) {
  struct Case {
    QString name, id, base;
  };
  // The id keeps slashes, dots and tabs as typed, but the base name becomes part of a file name.
  // Separators and control characters therefore turn into underscores, and names that would be
  // empty or just ".." fall back to "disc".
  const Case cases[] = {
      {"My Movie Dis", "my movie d", "my movie d"},
      {"ABCDEFGHI JK", "abcdefghi", "abcdefghi"},  // the tenth character is a blank
      {"  VCD_DISC", "vcd_disc", "vcd_disc"},
      {"VCD_DISC", "vcd_disc", "vcd_disc"},
      {"", "", "disc"},
      {"..", "..", "disc"},
      {"../../etc", "../../etc", ".._.._etc"},
      {"a\\b\tc", "a\\b\tc", "a_b_c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VcdVolumeId(c.name), c.id) << c.name.toStdString();
    // The base name is taken from the expected id and not from the result above, so a wrong id
    // does not also fail this check.
    EXPECT_EQ(VcdImageBaseName(c.id), c.base) << c.name.toStdString();
  }
}

TEST(VcdControlFile, ValuesAreEscapedAndReadBackWhole) {
  // A parser turns a raw tab, CR or LF inside an attribute into a blank. The third name can
  // therefore come back whole only if those characters are written as character references.
  const QStringList files{"/w/Tom & Jerry <1>.mpg", "/w/say \"hi\" 'now'.mpg", "/w/tab\tcr\rlf\n.mpg"};
  const QStringList lines = VcdXmlLines(2, "a<b>&c", files);
  // Reading the lines back with a real XML parser tests what they mean, whichever valid spelling
  // of an escape is used.
  QXmlStreamReader xml(lines.join('\n'));
  QStringList sources;
  QString volume;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("sequence-item"))
      sources << xml.attributes().value("src").toString();
    if (xml.isStartElement() && xml.name() == QLatin1String("volume-id")) volume = xml.readElementText();
  }
  // The loop also ends when the parser meets an error, so this must hold before the collected
  // values say anything.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(volume, "a<b>&c");
  EXPECT_EQ(sources, files);
  // A character no XML document can hold never turns into another, existing name: the control file
  // keeps it as a reference (and Start refuses such a name before any control file is written).
  const QString bad = VcdXmlLines(2, "v", {QString("/w/bad\x01name.mpg")}).join('\n');
  EXPECT_TRUE(bad.contains("/w/bad&#1;name.mpg"));
}

TEST(VcdControlFile, SavedWithCrLfAfterEveryLine) {
  TestFolder folder;
  // The old file is far longer than the new content. If saving did not cut it off, the rest of the
  // x bytes would show in the comparison below.
  const QString path = folder.Write("Author.xml", QByteArray(5000, 'x'));
  ASSERT_TRUE(SaveVcdXml(path, {"<a>", "", "</a>"}));
  EXPECT_EQ(folder.Read("Author.xml"), QByteArray("<a>\r\n\r\n</a>\r\n"));
}

class VcdImageStage : public BurnStageTest {};

TEST_F(VcdImageStage, AMissingMpegFileStopsTheRunAfterTheControlFile) {
  // The ten bytes above 3 MB tell whole megabytes from rounding up, which would make the total 4.
  Work.Write("VCD_DISC_1.mpg", QByteArray(3 * 1024 * 1024 + 10, 0));
  BurnStageHost host(TBurnStageConfig::DiscBuilder(), 3);
  // The run's encoded clips, the second one missing.
  host.Stage->MpegFiles = {Work("VCD_DISC_1.mpg"), Work("VCD_DISC_2.mpg")};
  host.suiEdit_VolumeName->SetText("VCD_DISC");
  ScopedMessageBoxAnswerer boxes;
  host.Stage->BuildVcdXml();
  // Ends gathers the outcome of each finished run, so a single false means the run ended once and
  // as a failure.
  EXPECT_EQ(host.Ends, std::vector<bool>{false});
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Type, TMsgDlgType::mtError);
  EXPECT_EQ(boxes.Boxes[0].Text, Text(144) + "\n" + Work("VCD_DISC_2.mpg") + ". \n" + Text(145));
  EXPECT_EQ(host.Stage->RunTotal, 3) << "the first file's whole megabytes";
  const QStringList files{Work("VCD_DISC_1.mpg"), Work("VCD_DISC_2.mpg")};
  // The control file names both clips, the missing one included, which shows it is written before
  // the clips are looked up. The volume name typed above appears as its lower-case id.
  EXPECT_EQ(Data.Read("RES/Author.xml"), (Expected(false, "vcd_disc", files).join("\r\n") + "\r\n").toUtf8());
  EXPECT_EQ(host.Stage->ImagerThread, nullptr);
}

TEST_F(VcdImageStage, TheBurningWindowNeedsItsResFolder) {
  QDir(Data("RES")).removeRecursively();
  // A plain file under the folder's name keeps the folder from simply being made again.
  Data.Write("RES", "a file where the folder should be");
  BurnStageHost host(TBurnStageConfig::BurningWindow(), 2);
  host.Stage->MpegFiles = {Work("a.mpg")};
  ScopedMessageBoxAnswerer boxes;
  host.Stage->BuildVcdXml();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, Text(3));
  EXPECT_EQ(host.Ends, std::vector<bool>{false});
}

TEST_F(VcdImageStage, NoImageBuilderEndsTheRun) {
  Work.Write("a.mpg", "x");
  TestFolder empty;
  // With an empty folder as the whole search path, no external image builder can be found.
  ScopedEnv path("PATH", empty.Path());
  BurnStageHost host(TBurnStageConfig::BurningWindow(), 3);
  host.Stage->MpegFiles = {Work("a.mpg")};
  host.Stage->BuildVcdXml();
  EXPECT_EQ(host.Ends, std::vector<bool>{false});
  EXPECT_EQ(host.MemoLines(), QStringList{Text(41)});
  EXPECT_EQ(host.Stage->ImageLibrary, nullptr);
  EXPECT_EQ(host.Stage->GetSWPProc, nullptr);
  // With no build under way the progress is -1, which keeps it apart from a real 0 percent.
  EXPECT_EQ(host.Stage->ImageProgressPercent(), -1);
}

TEST_F(VcdImageStage, ImageMessagesOfTheLibrary) {
  struct Case {
    TBurnStageConfig kind;
    bool acts;  // the disc builder acts on done and notice; the burning window ignores them
  };
  for (const Case& c : {Case{TBurnStageConfig::DiscBuilder(), true}, Case{TBurnStageConfig::BurningWindow(), false}}) {
    BurnStageHost host(c.kind, 3);
    // A start value other than 0 and 49 shows that the posted message moved the bar.
    host.suiProgressBar->SetPosition(7);
    PostMessage(host.Handle(), WM_IMAGE_PROGRESS, 32767, 0);
    // PostMessage only queues. The condition is never true, so the wait uses its full time and
    // lets the window handle the message.
    WaitUntil([] { return false; }, 30);
    EXPECT_EQ(host.suiProgressBar->Position(), 49);
    // The notice is posted twice but text 27 is expected once, so a repeated notice must not add a
    // second line.
    for (int i = 0; i < 2; ++i) PostMessage(host.Handle(), WM_IMAGE_NOTICE, 0, 0);
    WaitUntil([] { return false; }, 30);
    EXPECT_EQ(host.MemoLines(), c.acts ? QStringList{Text(27)} : QStringList());
    PostMessage(host.Handle(), WM_IMAGE_DONE, 0, 0);
    WaitUntil([] { return false; }, 30);
    EXPECT_EQ(host.Ends, c.acts ? std::vector<bool>{true} : std::vector<bool>{});
    // Done fills the bar to 100 for the disc builder, while the burning window stays at the 49
    // reached before.
    EXPECT_EQ(host.suiProgressBar->Position(), c.acts ? 100 : 49);
    if (c.acts) { EXPECT_EQ(host.MemoLines().back(), Text(26)); }
  }
}

TEST(ThreadVCDImager, BuildAnswers) {
  int cell = 0;
  // The null library makes BuildVcdImage answer 0, and the test can call it directly without
  // running the thread.
  ThreadVCDImager none(true, &cell, "b", "c", "x", 0, nullptr);
  EXPECT_EQ(none.BuildVcdImage("x", "c", "b"), 0) << "no library";
  EXPECT_STREQ(none.MessageName, "msg_KvrVCDimager");

  vcdimage::TImageLibrary library = vcdimage::LoadImageLibrary();
  ASSERT_NE(library, nullptr);
  ThreadVCDImager thread(true, &cell, "b", "c", "x", 0, library);
  // A path too long for the record is refused by the library, not cut short.
  const QString longPath = "/tmp/" + QString(300, 'a');
  EXPECT_EQ(thread.BuildVcdImage(longPath, "/tmp/c.cue", "/tmp/b.bin"), VCD_BUILD_BAD_REQUEST);
  EXPECT_NE(thread.BuildProc, nullptr);
  EXPECT_NE(thread.ProgressCell, &cell) << "the build has a fresh cell of its own";
  vcdimage::FreeImageLibrary(library);
}

}  // namespace
