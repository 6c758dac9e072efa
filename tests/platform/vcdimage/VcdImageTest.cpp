// The VideoCD image library against the real vcdxbuild on clips made by ffmpeg, read back by
// vcd-info; stand-in programs for partial images, overshooting progress and hanging builds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/vcdimage/VcdImageLibrary.h"
#include "tests/fixtures/clips/Programs.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/platform/dvdauthor/FakeTool.h"

namespace {

// Numbers the clips from 1 and uses the same id in both lists, so the first file is seq1-movie as
// an item and in the play-item that refers to it. The paths go into the XML as given, so a caller
// whose path holds a character such as & must escape it first.
QString ControlFile(const TestFolder& folder, bool svcd, const QStringList& mpegs,
                    const QString& name = QStringLiteral("Author.xml")) {
  QString items, plays;
  for (int k = 1; k <= mpegs.size(); ++k) {
    items += QString("  <sequence-item src=\"%1\" id=\"seq%2-movie\"/>\n").arg(mpegs[k - 1]).arg(k);
    plays += QString("   <play-item ref=\"seq%1-movie\"/>\n").arg(k);
  }
  return folder.Write(
      name,
      QString("<?xml version=\"1.0\"?>\n"
              "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" \"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n"
              "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" %1>\n"
              " <info>\n  <album-id/>\n  <volume-count>1</volume-count>\n  <volume-number>1</volume-number>\n"
              "  <restriction>0</restriction>\n </info>\n\n"
              " <pvd>\n  <volume-id>my movie d</volume-id>\n  <system-id>CD-RTOS CD-BRIDGE</system-id>\n"
              "  <application-id/>\n  <preparer-id/>\n  <publisher-id>Kelvaro</publisher-id>\n </pvd>\n\n"
              " <sequence-items>\n%2 </sequence-items>\n"
              " <pbc>\n  <playlist id=\"play-movie1\">\n   <wait>0</wait>\n%3  </playlist>\n </pbc>\n</videocd>\n")
          .arg(svcd ? "class=\"svcd\" version=\"1.0\"" : "class=\"vcd\" version=\"2.0\"", items, plays)
          .toUtf8());
}

// Makes two seconds of test picture and tone in the PAL size of the disc type, 480x576 for SVCD or
// 352x288 for VCD. A failure of ffmpeg is recorded but the path is still returned, so a test may
// go on to fail in the build as well.
QString MakeClip(const TestFolder& folder, const QString& name, bool svcd) {
  const QString path = folder(name);
  const ProcessResult r = RunProgram(
      "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                 svcd ? "testsrc=size=480x576:rate=25" : "testsrc=size=352x288:rate=25", "-f", "lavfi", "-i", "sine",
                 "-t", "2", "-target", svcd ? "pal-svcd" : "pal-vcd", path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return path;
}

// Clearing the structure first and copying at most one byte less than each field holds leaves a
// zero at the end of the three names. A longer path is cut short without notice.
VcdBuildParams Request(const QString& control, const QString& cue, const QString& bin) {
  VcdBuildParams params;
  std::memset(&params, 0, sizeof params);
  std::strncpy(params.ControlFile, control.toUtf8().constData(), sizeof params.ControlFile - 1);
  std::strncpy(params.CueFile, cue.toUtf8().constData(), sizeof params.CueFile - 1);
  std::strncpy(params.BinFile, bin.toUtf8().constData(), sizeof params.BinFile - 1);
  return params;
}

// The first number is the scanning part and the second the writing part, both in percent.
std::pair<int, int> Progress() {
  int a = 0, b = 0;
  GetSWP(&a, &b);
  return {a, b};
}

class VcdImageTest : public ::testing::Test {
 protected:
  QString Cue() const { return Folder("my movie d.cue"); }
  QString Bin() const { return Folder("my movie d.bin"); }
  bool ImageLeft() const { return QFileInfo::exists(Cue()) || QFileInfo::exists(Bin()); }

  TestFolder Folder;
};

TEST_F(VcdImageTest, LoaderFindsBothExportsWhenVcdxbuildExists) {
  vcdimage::TImageLibrary library = vcdimage::LoadImageLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(vcdimage::GetImageProc(library, "GetSWP"), reinterpret_cast<void*>(&GetSWP));
  EXPECT_EQ(vcdimage::GetImageProc(library, "OrvantaBuildVCD"), reinterpret_cast<void*>(&OrvantaBuildVCD));
  EXPECT_EQ(vcdimage::GetImageProc(library, "spumux_main"), nullptr);
  EXPECT_TRUE(vcdimage::FreeImageLibrary(library));
  EXPECT_FALSE(vcdimage::FreeImageLibrary(nullptr));

  // With an empty folder as PATH there is no vcdxbuild and loading fails. The fake one below does
  // nothing but exit, yet loading succeeds, so the program's presence is what counts.
  ScopedEnv path("PATH", Folder.MakeFolder("empty"));
  EXPECT_EQ(vcdimage::LoadImageLibrary(), nullptr);
  FakeTools fakes;
  fakes.Add("vcdxbuild", "exit 0");
  library = vcdimage::LoadImageLibrary();
  EXPECT_NE(library, nullptr);
  vcdimage::FreeImageLibrary(library);
}

TEST_F(VcdImageTest, BuildsAnImageThatVcdInfoReads) {
  struct Case {
    const char* name;
    bool svcd;
    int clips;
    const char* detected;
  };
  for (const Case& c : {Case{"VCD, two files", false, 2, "VCD 2.0 detected"}, Case{"SVCD", true, 1, "SVCD detected"}}) {
    SCOPED_TRACE(c.name);
    QStringList mpegs;
    for (int k = 0; k < c.clips; ++k) mpegs << MakeClip(Folder, QString("clip%1.mpg").arg(k), c.svcd);
    VcdBuildParams params = Request(ControlFile(Folder, c.svcd, mpegs), Cue(), Bin());
    // Starts outside the range of percents, so the 100 expected below must have been written by
    // the build.
    int cell = -1;
    EXPECT_EQ(OrvantaBuildVCD(0, "msg_KvrVCDimager", &params, &cell), VCD_BUILD_OK) << vcdimage::LastVcdLog().toStdString();
    EXPECT_EQ(Progress(), std::make_pair(100, 100));
    EXPECT_EQ(cell, 100);
    const ProcessResult info = RunProgram("vcd-info", {"--no-banner", "--cue-file", Cue()});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.out.contains(c.detected)) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("volume id: `my movie d'"));
    EXPECT_EQ(info.out.count("ENTRY["), c.clips) << "one entry per MPEG file";
  }
}

// vcdxbuild cannot open files named in UTF-8 in its control file: a working folder "Vidéos" (and
// a clip in another such folder) still gives an image, and nothing is left beside it.
TEST_F(VcdImageTest, BuildsInAFolderWithAnAccentedName) {
  const QString work = Folder.MakeFolder(QString::fromUtf8("Vidéos"));
  Folder.MakeFolder(QString::fromUtf8("Clips été"));
  const QStringList mpegs = {MakeClip(Folder, QString::fromUtf8("Vidéos/VOB_1.mpg"), true),
                             MakeClip(Folder, QString::fromUtf8("Clips été/Chât & co.mpg"), true)};
  QStringList escaped;
  // ControlFile inserts paths unchanged, and the & in the second name would make the XML invalid.
  for (const QString& m : mpegs) escaped << m.toHtmlEscaped();
  const QString control = ControlFile(Folder, true, escaped, QString::fromUtf8("Vidéos/Author.xml"));
  const QString cue = work + QString::fromUtf8("Mon film é.cue"), bin = work + QString::fromUtf8("Mon film é.bin");
  VcdBuildParams params = Request(control, cue, bin);
  ASSERT_EQ(OrvantaBuildVCD(0, "msg_KvrVCDimager", &params, nullptr), VCD_BUILD_OK)
      << vcdimage::LastVcdLog().toStdString();
  const ProcessResult info = RunProgram("vcd-info", {"--no-banner", "--cue-file", cue});
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_TRUE(info.out.contains("SVCD detected")) << info.out.toStdString();
  EXPECT_EQ(info.out.count("ENTRY["), 2);
  // Hidden files are listed too, so a working copy or link left by the build would show up. The
  // second clip lies in another folder and must not appear here.
  EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::Hidden),
            QStringList({"Author.xml", QString::fromUtf8("Mon film é.bin"), QString::fromUtf8("Mon film é.cue"), "VOB_1.mpg"}));
}

TEST_F(VcdImageTest, FailedBuildLeavesNeitherFile) {
  const QString clip = MakeClip(Folder, "clip.mpg", false);
  struct Case {
    const char* name;
    QString control;
  };
  const Case cases[] = {
      {"missing MPEG file", ControlFile(Folder, false, {clip, Folder("gone.mpg")})},
      {"not an MPEG file", ControlFile(Folder, false, {Folder.Write("text.mpg", QByteArray(100000, 't'))})},
      {"broken control file", Folder.Write("broken.xml", "<videocd")},
      {"missing control file", Folder("nothing.xml")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Old files under both names are put back on every pass, so ImageLeft() being false shows that
    // a failed build also removes what was there before it.
    Folder.Write("my movie d.cue", "older image");
    Folder.Write("my movie d.bin", "older image");
    VcdBuildParams params = Request(c.control, Cue(), Bin());
    EXPECT_EQ(OrvantaBuildVCD(0, "msg_KvrVCDimager", &params, nullptr), VCD_BUILD_FAILED);
    EXPECT_FALSE(ImageLeft());
    EXPECT_FALSE(vcdimage::LastVcdLog().isEmpty());
  }
}

TEST_F(VcdImageTest, PartialImageOfAFailingVcdxbuildIsDeleted) {
  FakeTools fakes;
  // The script takes the cue path from its second argument and the image path from its third,
  // cutting off the option names. It depends on the build passing them in that order.
  fakes.Add("vcdxbuild", "echo half > \"${2#--cue-file=}\"; echo half > \"${3#--bin-file=}\"\n"
                         "echo '**ERROR: out of space' >&2; exit 1");
  VcdBuildParams params = Request(Folder.Write("Author.xml", "<videocd/>"), Cue(), Bin());
  EXPECT_EQ(OrvantaBuildVCD(0, "msg_KvrVCDimager", &params, nullptr), VCD_BUILD_FAILED);
  EXPECT_FALSE(ImageLeft());
  EXPECT_TRUE(vcdimage::LastVcdLog().contains("out of space"));
}

TEST_F(VcdImageTest, ProgressIsClampedAndReadableWhileTheBuildRuns) {
  FakeTools fakes;
  // Two items scanned, then writing that overshoots as vcdxbuild's does.
  fakes.Add("vcdxbuild",
            "printf '#scan[seq1-movie]: 50/100 (50%%)   \\r'; sleep 0.3\n"
            "printf '#scan[seq1-movie]: 100/100 (100%%)   \\r#scan[seq2-movie]: 10/100 (10%%)   \\r'; sleep 0.3\n"
            "printf '      \\r#write[1/2]: 30/60 (50%%)   \\r'; sleep 0.3\n"
            "printf '#write[2/2]: 75/60 (125%%)   \\r'; sleep 0.3\n"
            "echo cue > \"${2#--cue-file=}\"; echo bin > \"${3#--bin-file=}\"");
  // The two sequence items set the scale for scanning: 50 percent of the first counts as 25, and
  // the whole first plus 10 percent of the second as (100 + 10) / 2 = 55. The first write line
  // takes scanning to 100, and its 30 of 60 gives 50 for writing; 75 of 60 is held at 100.
  const QString control = Folder.Write("Author.xml", "<videocd><sequence-item/><sequence-item/></videocd>");
  VcdBuildParams params = Request(control, Cue(), Bin());
  int cell = 0;
  OrvantaBuildVCD(0, nullptr, nullptr, nullptr);  // the counters of an earlier build back to 0
  std::vector<std::pair<int, int>> seen;
  std::atomic<bool> done{false};
  std::thread build([&] {
    EXPECT_EQ(OrvantaBuildVCD(0, "msg_KvrVCDimager", &params, &cell), VCD_BUILD_OK);
    done = true;
  });
  // The script pauses 0.3 seconds at each stage and this loop looks about every 10 milliseconds,
  // so a stage is hard to miss. Equal readings in a row are stored once.
  while (!done) {
    if (seen.empty() || seen.back() != Progress()) seen.push_back(Progress());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  build.join();
  // The build may finish between the last look and the test of done, so the final state is read
  // once more after the join.
  if (seen.back() != Progress()) seen.push_back(Progress());
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {25, 0}, {55, 0}, {100, 50}, {100, 100}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(cell, 100);
}

// The window given to the build hears its progress from the real vcdxbuild: rising whole
// percents ending at the full scale, delivered on the main thread.
TEST_F(VcdImageTest, RealBuildPostsRisingProgressToTheWindow) {
  const QStringList mpegs{MakeClip(Folder, "a.mpg", false), MakeClip(Folder, "b.mpg", false)};
  VcdBuildParams params = Request(ControlFile(Folder, false, mpegs), Cue(), Bin());
  TMessageReceiver window;
  std::vector<WPARAM> posted;
  // The handler runs in the event loop of the main thread, so this thread must keep processing
  // events while the build runs on another one. For the same reason posted needs no lock.
  window.SetMessageHandler(WM_IMAGE_PROGRESS, [&](TMessage& m) {
    EXPECT_TRUE(IsMainThread());
    EXPECT_EQ(m.LParam, 0);
    posted.push_back(m.WParam);
  });
  std::atomic<bool> done{false};
  std::thread build([&] {
    EXPECT_EQ(OrvantaBuildVCD(window.Handle(), "msg_KvrVCDimager", &params, nullptr), VCD_BUILD_OK)
        << vcdimage::LastVcdLog().toStdString();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  build.join();
  // Messages posted just before done was set may still be waiting in the queue; this delivers them
  // before the list is checked.
  QCoreApplication::processEvents();
  ASSERT_GE(posted.size(), 5u) << "progress while scanning and writing, not just the end";
  EXPECT_TRUE(std::is_sorted(posted.begin(), posted.end()));
  EXPECT_EQ(std::adjacent_find(posted.begin(), posted.end()), posted.end()) << "each step once";
  EXPECT_EQ(posted.back(), kProgressScale);
  EXPECT_LT(posted.front(), kProgressScale / 2);
}

TEST_F(VcdImageTest, BadRequestsAreRefused) {
  EXPECT_EQ(OrvantaBuildVCD(0, nullptr, nullptr, nullptr), VCD_BUILD_BAD_REQUEST);
  VcdBuildParams unterminated = Request(Folder.Write("Author.xml", "<videocd/>"), Cue(), Bin());
  // Fills the whole field, so no ending zero is left; the build must notice that instead of
  // reading past the field.
  std::memset(unterminated.BinFile, 'a', sizeof unterminated.BinFile);
  EXPECT_EQ(OrvantaBuildVCD(0, nullptr, &unterminated, nullptr), VCD_BUILD_BAD_REQUEST);
  // The control file exists from the request before, so the empty cue name is what is wrong here.
  VcdBuildParams empty = Request(Folder("Author.xml"), QString(), Bin());
  EXPECT_EQ(OrvantaBuildVCD(0, nullptr, &empty, nullptr), VCD_BUILD_BAD_REQUEST);
  EXPECT_FALSE(QFileInfo::exists(Folder.Path() + QString(260, 'a')));
}

TEST_F(VcdImageTest, StopKillsTheRunningBuild) {
  FakeTools fakes;
  // exec puts sleep in the place of the shell, so the process that gets killed is the one
  // sleeping. Without it the shell could die and leave sleep running for its 30 seconds.
  fakes.Add("vcdxbuild", "echo half > \"${2#--cue-file=}\"; exec sleep 30");
  VcdBuildParams params = Request(Folder.Write("Author.xml", "<videocd/>"), Cue(), Bin());
  int result = VCD_BUILD_OK;
  const auto start = std::chrono::steady_clock::now();
  std::thread build([&] { result = OrvantaBuildVCD(0, nullptr, &params, nullptr); });
  // Gives the script time to start and write its half cue file, so the stop meets a running build
  // with something to delete.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  vcdimage::StopVcdBuild();
  build.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // result started as VCD_BUILD_OK, so the failure must come from the build; after the join it can
  // be read here without a lock.
  EXPECT_EQ(result, VCD_BUILD_FAILED);
  EXPECT_FALSE(ImageLeft());
}

}  // namespace
