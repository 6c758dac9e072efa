// The authoring library against the real dvdauthor and spumux on clips made by ffmpeg, read back
// by lsdvd and ffprobe; stand-in tools for slow, hanging and environment-reading children.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/dvdauthor/DvdAuthorLibrary.h"
#include "platform/dvdauthor/PathBuffer.h"
#include "platform/dvdauthor/SpumuxCall.h"
#include "platform/win/RunLog.h"
#include "tests/fixtures/clips/Programs.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/platform/dvdauthor/FakeTool.h"

namespace {

// Makes a 2-second clip with a test picture and a tone. Picture size, frame rate and -target have
// to agree on one television standard: 720x576 at 25 for PAL, 720x480 at 30000/1001 (about 29.97)
// for NTSC.
bool MakeDvdClip(const QString& path, bool pal, bool busy) {
  QStringList args = {"-v", "error", "-y", "-f", "lavfi", "-i",
                      pal ? "testsrc=size=720x576:rate=25" : "testsrc=size=720x480:rate=30000/1001",
                      "-f", "lavfi", "-i", "sine", "-t", "2", "-target", pal ? "pal-dvd" : "ntsc-dvd"};
  // ffmpeg applies options to the file that follows them, so the filter has to be added before the
  // output path.
  if (busy) args << "-vf" << "noise=alls=30:allf=t+u";  // about 1.7 MB instead of 0.4
  args << path;
  return RunProgram("ffmpeg", args).exitCode == 0;
}

// 2-second clips, each made on first use (every test runs in a process of its own).
struct Clips {
  // The name alone is the key, so one name must stand for one pair of pal and busy. A clip that
  // could not be made fails the test but is still noted as made, and ffmpeg is not run for it
  // again.
  QString Get(const QString& name, bool pal, bool busy) {
    if (!FMade.contains(name)) {
      EXPECT_TRUE(MakeDvdClip(FFolder(name), pal, busy)) << name.toStdString();
      FMade << name;
    }
    return FFolder(name);
  }
  QString Pal() { return Get("pal.mpg", true, false); }
  QString PalBusy() { return Get("palbusy.mpg", true, true); }
  QString Ntsc() { return Get("ntsc.mpg", false, false); }

 private:
  // Separate from the fixture's per-test Folder, so clips stay usable from one test to the next
  // within a suite.
  TestFolder FFolder;
  QStringList FMade;
};
// Null outside a running suite: the fixture creates it before the first test and deletes it after
// the last.
Clips* clips = nullptr;

QByteArray Xml(const QString& text) { return text.toUtf8(); }

// A subpicture picture of up to 4 colours, drawn without antialiasing.
QString WritePicture(const TestFolder& folder, const QString& name, int colours, QColor fill = Qt::red) {
  QImage image(720, 576, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Smoothed edges would bring in mixed colours, and the number of colours is just what the
  // callers control.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor extra[] = {fill, Qt::white, Qt::blue, Qt::green, Qt::yellow, Qt::cyan};
  // The transparent background counts as one colour. With colours 2 there is one rectangle at x
  // 100; with 6 there are five, at x 100, 160, 220, 280 and 340, 50 wide with gaps of 10.
  for (int i = 0; i < colours - 1; ++i) painter.fillRect(100 + 60 * i, 100, 50, 80, extra[i]);
  painter.end();
  const QString path = folder(name);
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

// An empty text means that lsdvd could not read the folder, so a check for a title in it fails as
// well.
QString Lsdvd(const QString& folder) {
  const ProcessResult r = RunProgram("lsdvd", {"-x", folder});
  return r.exitCode == 0 ? QString::fromUtf8(r.out) : QString();
}

// Gives one codec name per stream; a subtitle stream added by spumux shows up as dvd_subtitle.
QStringList StreamTypes(const QString& file) {
  const ProcessResult r =
      RunProgram("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file});
  return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
}

// Gives each test an empty folder of its own, while the costly clips are shared by the suite.
class DvdAuthorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clips = new Clips;
  }
  static void TearDownTestSuite() {
    delete clips;
    clips = nullptr;
  }

  // A disc with a first-play menu, which dvdauthor refuses without a television standard.
  QString MenuDisc(const QString& menuVob, const QStringList& titleVobs) {
    QString vobs;
    for (const QString& vob : titleVobs) vobs += QString("<vob file=\"%1\"/>").arg(vob);
    // Answers the path of the control file, not of the disc; the disc goes to DVD in the test's
    // folder, where the tests look for it. The three texts are filled in by one arg call, so a
    // percent sign with a digit inside a path is not taken for another place to fill.
    return Folder.Write("Author.xml",
                        Xml(QString("<dvdauthor dest=\"%1\">\n <vmgm><menus><pgc><vob file=\"%2\"/>"
                                    "<post>jump title 1;</post></pgc></menus></vmgm>\n"
                                    " <titleset><titles><pgc>%3</pgc></titles></titleset>\n</dvdauthor>\n")
                                .arg(Folder("DVD"), menuVob, vobs)));
  }

  TestFolder Folder;
};

TEST_F(DvdAuthorTest, LoaderFindsTheFourExportsWhenBothProgramsExist) {
  dvdauthor::TAuthorLibrary library = dvdauthor::LoadAuthorLibrary();
  ASSERT_NE(library, nullptr);
  // Compared with the addresses of the linked functions, so a lookup that answers some other
  // non-null pointer is caught.
  EXPECT_EQ(dvdauthor::GetAuthorProc(library, "spumux_main"), reinterpret_cast<void*>(&spumux_main));
  EXPECT_EQ(dvdauthor::GetAuthorProc(library, "author_main"), reinterpret_cast<void*>(&author_main));
  EXPECT_EQ(dvdauthor::GetAuthorProc(library, "getVOBsMB"), reinterpret_cast<void*>(&getVOBsMB));
  EXPECT_EQ(dvdauthor::GetAuthorProc(library, "getSubtitleMuxPercent"),
            reinterpret_cast<void*>(&getSubtitleMuxPercent));
  // Names are matched with their case. A null name or a null library gives null, and freeing null
  // answers false instead of crashing.
  EXPECT_EQ(dvdauthor::GetAuthorProc(library, "SPUMUX_MAIN"), nullptr);
  EXPECT_EQ(dvdauthor::GetAuthorProc(library, nullptr), nullptr);
  EXPECT_EQ(dvdauthor::GetAuthorProc(nullptr, "author_main"), nullptr);
  EXPECT_TRUE(dvdauthor::FreeAuthorLibrary(library));
  EXPECT_FALSE(dvdauthor::FreeAuthorLibrary(nullptr));
}

TEST_F(DvdAuthorTest, LoaderNeedsBothProgramsInTheToolFolderOrOnPath) {
  FakeTools fakes;
  // PATH leads to an empty folder, so a program installed on the machine cannot stand in for a
  // fake that has not been added yet.
  ScopedEnv path("PATH", Folder.MakeFolder("empty"));
  EXPECT_EQ(dvdauthor::LoadAuthorLibrary(), nullptr);
  fakes.Add("dvdauthor", "exit 0");
  // One of the two programs is not enough: the library handle stays null until both are found.
  EXPECT_EQ(dvdauthor::LoadAuthorLibrary(), nullptr) << "spumux is still missing";
  fakes.Add("spumux", "exit 0");
  dvdauthor::TAuthorLibrary library = dvdauthor::LoadAuthorLibrary();
  EXPECT_NE(library, nullptr);
  dvdauthor::FreeAuthorLibrary(library);
}

// The answers are 1 for PAL, 0 for NTSC and -1 when the file holds no video or cannot be opened.
TEST_F(DvdAuthorTest, VideoFormatComesFromTheSequenceHeader) {
  EXPECT_EQ(dvdauthor::VideoFormatOfFile(clips->Pal()), 1);
  EXPECT_EQ(dvdauthor::VideoFormatOfFile(clips->Ntsc()), 0);
  EXPECT_EQ(dvdauthor::VideoFormatOfFile(Folder.Write("text.mpg", "no video here")), -1);
  EXPECT_EQ(dvdauthor::VideoFormatOfFile(Folder("missing.mpg")), -1);
}

TEST_F(DvdAuthorTest, AuthorBuildsAFolderThatLsdvdReadsWithTheVideosStandard) {
  struct Case {
    const char* name;
    QString clip;
    const char* format;
  };
  for (const Case& c : {Case{"PAL", clips->Pal(), "Format: PAL"}, Case{"NTSC", clips->Ntsc(), "Format: NTSC"}}) {
    SCOPED_TRACE(c.name);
    // Both rounds write to the same place, so the PAL disc must be gone before the NTSC one is
    // authored.
    QDir(Folder("DVD")).removeRecursively();
    // The bytes are kept in a named variable because the pointer passed to author_main is good
    // only while they live.
    const QByteArray control = MenuDisc(c.clip, {c.clip}).toUtf8();
    EXPECT_EQ(author_main(control.constData()), 0) << dvdauthor::LastAuthorLog().toStdString();
    const QString listing = Lsdvd(Folder("DVD"));
    EXPECT_TRUE(listing.contains("Title: 01")) << listing.toStdString();
    EXPECT_TRUE(listing.contains(c.format)) << listing.toStdString();
  }
}

// Runs the real dvdauthor in a second thread and samples the counter from this one, as a progress
// display would. The samples must not fall, the last must match the VOB files, and the next job
// must start from 0.
TEST_F(DvdAuthorTest, MegabyteCounterGrowsToTheVobSizeAndRestartsPerJob) {
  const std::atomic<int>* megabytes = getVOBsMB();
  ASSERT_EQ(megabytes, getVOBsMB()) << "one cell for every caller";
  // dvdauthor takes a file named twice only once: three copies make one 5 MB title.
  QStringList titles;
  for (const char* name : {"t1.mpg", "t2.mpg", "t3.mpg"}) {
    titles << Folder(name);
    ASSERT_TRUE(QFile::copy(clips->PalBusy(), titles.back()));
  }
  const QByteArray control = MenuDisc(clips->Pal(), titles).toUtf8();

  std::vector<int> seen;
  std::atomic<bool> done{false};
  std::thread job([&] {
    EXPECT_EQ(author_main(control.constData()), 0) << dvdauthor::LastAuthorLog().toStdString();
    done = true;
  });
  while (!done) {
    seen.push_back(*megabytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  job.join();
  // The loop may end without having seen the final value, so it is read once more after the join.
  seen.push_back(*megabytes);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  long long bytes = 0;
  for (const QFileInfo& vob : QDir(Folder("DVD/VIDEO_TS")).entryInfoList({"*.VOB"})) bytes += vob.size();
  const int vobMB = int(bytes / (1024 * 1024));
  EXPECT_GE(vobMB, 5);
  // The counter adds up whole megabytes set by set, so the dropped fractions can leave it below
  // the size of the files taken together. Two megabytes are allowed for that, and nothing above
  // the real size.
  EXPECT_GE(*megabytes, vobMB - 2) << "the sets' counts add up";
  EXPECT_LE(*megabytes, vobMB);

  // A job that fails at once must still clear the count of the job before it.
  const QByteArray bad = Folder.Write("bad.xml", "<dvdauthor").toUtf8();
  author_main(bad.constData());
  EXPECT_EQ(*megabytes, 0);
}

TEST_F(DvdAuthorTest, MegabyteCounterIsReadableWhileTheChildStillRuns) {
  FakeTools fakes;
  // The fake ends its progress texts with a carriage return and not a line feed, so the counter
  // has to follow without waiting for a full line. Each pause of 0.4 s is far longer than the 10
  // ms between samples, which lets the test see every value.
  fakes.Add("dvdauthor",
            "printf 'STAT: VOBU 3 at 1MB, 1 PGCs\\r' >&2; sleep 0.4\n"
            "printf 'STAT: VOBU 90 at 7MB, 1 PGCs\\r' >&2; sleep 0.4\n"
            "printf 'STAT: fixed 90 VOBUs\\nSTAT: VOBU 4 at 2MB, 1 PGCs\\r' >&2; sleep 0.4");
  const QByteArray control = Folder.Write("Author.xml", "<dvdauthor dest=\"DVD\"/>").toUtf8();
  // A null control file fails, but it resets the counter, so the first sample is a known 0.
  author_main(nullptr);  // the counter of an earlier job back to 0
  std::vector<int> seen;
  std::atomic<bool> done{false};
  std::thread job([&] {
    EXPECT_EQ(author_main(control.constData()), 0);
    done = true;
  });
  while (!done) {
    // A value is noted when it differs from the last one noted, which makes the list independent
    // of how many samples were taken.
    if (seen.empty() || seen.back() != *getVOBsMB()) seen.push_back(*getVOBsMB());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  job.join();
  // The first set counts 1 and then 7. The "fixed" line closes it, and the second set's 2 is added
  // to the 7, giving 9.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 7, 9}));
}

TEST_F(DvdAuthorTest, FailedAuthoringAnswersNonZeroAndLeavesNoFolder) {
  struct Case {
    const char* name;
    QString control;  // empty: a null pointer
  };
  const QString dest = Folder("DVD");
  const Case cases[] = {
      {"broken XML", Folder.Write("broken.xml", Xml(QString("<dvdauthor dest=\"%1\"><titleset>").arg(dest)))},
      {"missing VOB", Folder.Write("novob.xml", Xml(QString("<dvdauthor dest=\"%1\"><vmgm/><titleset><titles><pgc>"
                                                            "<vob file=\"%2\"/></pgc></titles></titleset></dvdauthor>")
                                                        .arg(dest, Folder("gone.mpg"))))},
      {"not a VOB", Folder.Write("text.xml", Xml(QString("<dvdauthor dest=\"%1\"><vmgm/><titleset><titles><pgc>"
                                                         "<vob file=\"%2\"/></pgc></titles></titleset></dvdauthor>")
                                                     .arg(dest, Folder.Write("text.mpg", QByteArray(50000, 'x')))))},
      {"missing control file", Folder("nothing.xml")},
      {"null", QString()},
  };
  // Whatever goes wrong, from a null pointer to an input that is no video, the job must answer
  // non-zero, leave no VIDEO_TS behind and keep a log that says something.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray control = c.control.toUtf8();
    // Within the table an empty text stands for the null pointer, as an empty QByteArray would
    // still give a valid pointer to an empty string.
    EXPECT_NE(author_main(c.control.isEmpty() ? nullptr : control.constData()), 0);
    EXPECT_FALSE(QFileInfo::exists(dest + "/VIDEO_TS")) << dvdauthor::LastAuthorLog().toStdString();
    EXPECT_FALSE(dvdauthor::LastAuthorLog().isEmpty());
  }
}

TEST_F(DvdAuthorTest, FailedAuthoringKeepsFilesItDidNotWrite) {
  // This file is there before the job starts, so cleaning up by deleting the whole folder would
  // lose it.
  const QString keep = Folder.Write("DVD/VIDEO_TS/VTS_09_0.IFO", "older");
  FakeTools fakes;
  // The fake writes part of a VOB and then fails with an error line. The clean-up must take the
  // new file, spare the older one and keep the error text for the user.
  fakes.Add("dvdauthor", "echo half > DVD/VIDEO_TS/VTS_01_1.VOB; echo 'ERR:  out of space' >&2; exit 1");
  const QByteArray control = Folder.Write("Author.xml", "<dvdauthor dest=\"DVD\"/>").toUtf8();
  EXPECT_NE(author_main(control.constData()), 0);
  EXPECT_FALSE(QFileInfo::exists(Folder("DVD/VIDEO_TS/VTS_01_1.VOB")));
  EXPECT_EQ(Folder.Read("DVD/VIDEO_TS/VTS_09_0.IFO"), "older");
  EXPECT_TRUE(dvdauthor::LastAuthorLog().contains("ERR:  out of space"));
}

// The run log holds each tool's command line, its output but progress, and how it ended.
TEST_F(DvdAuthorTest, EveryToolRunIsWrittenToTheRunLog) {
  // The log goes under the data folder, so this has to be set before BeginRunLog; the file is
  // later read from Logs inside the test's folder.
  ScopedEnv data("KELVARO_DATA_DIR", Folder.Path());
  const QString log = BeginRunLog(QStringLiteral("test"));
  // The real dvdauthor, failing on a broken control file.
  const QString broken = Folder.Write("broken.xml", "<dvdauthor dest=\"DVD\"><titleset>");
  const QByteArray control = broken.toUtf8();
  EXPECT_NE(author_main(control.constData()), 0);
  {
    // The fakes live in this scope alone, so the later FindTool for the expected text names the
    // real dvdauthor again.
    FakeTools fakes;
    fakes.Add("spumux", "echo 'INFO: 3 subtitles added' >&2; for i in 1 2 3 4 5; do echo \"STAT: $i\" >&2; done; exit 0");
    // The script sends itself a segmentation fault, which has to be logged as a crash and not as
    // an exit code.
    fakes.Add("dvdauthor", "printf 'STAT: VOBU 1 at 1MB\\r' >&2; echo 'WARN: odd GOP' >&2; kill -SEGV $$");
    tools::ToolJob job;
    job.Program = tools::FindTool("spumux");
    job.Args = {"-P", "-s", "0", "in put.xml"};
    job.Environment = {"VIDEO_FORMAT=NTSC"};
    // Answering true marks a piece as progress: the log then gets a count and the last such piece
    // in place of every line. The same job object is used for both tools, so this holds for the
    // second run too.
    job.OnPiece = [](tools::ToolChannel, const QByteArray& piece) { return piece.startsWith("STAT:"); };
    EXPECT_TRUE(tools::RunTool(job).Succeeded());
    job.Program = tools::FindTool("dvdauthor");
    job.Args = {"-o", "DVD"};
    // Without clearing, the NTSC setting of the first run would go along to the second.
    job.Environment.clear();
    EXPECT_FALSE(tools::RunTool(job).Succeeded());
  }
  // A program that does not exist still leaves its command line and an end line in the log.
  tools::ToolJob missing;
  missing.Program = Folder("no-such-tool");
  EXPECT_FALSE(tools::RunTool(missing).Started);
  EndRunLog();

  // Read after EndRunLog, when the log is complete.
  const QString text = QString::fromUtf8(Folder.Read(QFileInfo(log).fileName().prepend("Logs/")));
  const QString real = tools::FindTool("dvdauthor");
  const QStringList expected = {
      "$ VIDEO_FORMAT=", " " + real + " -x " + broken, "= dvdauthor: exit code ",  // the real one
      "$ VIDEO_FORMAT=NTSC ", "/spumux -P -s 0 'in put.xml'", "INFO: 3 subtitles added",
      "(5 progress lines, the last: STAT: 5)", "= spumux: exit code 0",
      "/dvdauthor -o DVD", "WARN: odd GOP", "(1 progress lines, the last: STAT: VOBU 1 at 1MB)", "= dvdauthor: crashed",
      "$ " + Folder("no-such-tool"), "= no-such-tool: could not be started",
  };
  // Each part is searched for after the end of the one before, which checks the order as well as
  // the presence. A missing part leaves the position alone, so the parts after it are still
  // checked.
  qsizetype at = 0;
  for (const QString& part : expected) {
    const qsizetype found = text.indexOf(part, at);
    EXPECT_GE(found, 0) << "missing, in order: " << part.toStdString() << "\n" << text.toStdString();
    if (found >= 0) at = found + part.size();
  }
}

TEST_F(DvdAuthorTest, SpumuxAddsSubtitlesOrButtons) {
  // One picture with a single coloured rectangle serves both cases; the buttons case adds a second
  // picture for the highlighted and selected states.
  const QString picture = WritePicture(Folder, "sub.png", 2);
  const QString highlight = WritePicture(Folder, "hl.png", 2, Qt::white);
  struct Case {
    const char* name;
    QString control;
  };
  const Case cases[] = {
      {"subtitle", QString("<subpictures><stream><spu start=\"00:00:00.00\" end=\"00:00:01.50\" image=\"%1\"/>"
                           "</stream></subpictures>")
                       .arg(picture)},
      {"buttons", QString("<subpictures><stream><spu force=\"yes\" start=\"00:00:00.00\" image=\"%1\" "
                          "highlight=\"%2\" select=\"%2\"><button name=\"1\" x0=\"100\" y0=\"100\" x1=\"150\" "
                          "y1=\"180\"/></spu></stream></subpictures>")
                      .arg(picture, highlight)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray control = Folder.Write(QString(c.name) + ".xml", Xml(c.control)).toUtf8();
    const QByteArray input = clips->Pal().toUtf8(), output = Folder(QString(c.name) + ".vob").toUtf8();
    EXPECT_EQ(spumux_main(control.constData(), input.constData(), output.constData()), 0);
    EXPECT_EQ(*getSubtitleMuxPercent(), 100);
    EXPECT_TRUE(StreamTypes(QString::fromUtf8(output)).contains("dvd_subtitle"));
    // The input has no subtitle stream, so the one in the output was added by this run and the
    // input file was left as it was.
    EXPECT_FALSE(StreamTypes(QString::fromUtf8(input)).contains("dvd_subtitle"));
    // Names that begin with a dot are listed only with QDir::Hidden; without it this check would
    // pass whatever was left behind.
    EXPECT_EQ(QDir(Folder.Path()).entryList({".*.vob.*"}, QDir::Files | QDir::Hidden), QStringList())
        << "no temporary file left";
    // Temporary files are often created readable by their owner alone. Comparing with a file
    // written the plain way shows whether such permissions were carried over to the output.
    EXPECT_EQ(QFileInfo(QString::fromUtf8(output)).permissions(), QFileInfo(Folder.Write("new.txt")).permissions())
        << "the output is an ordinary new file";
  }
}

// Every kind of failure must reach the caller as a SpumuxError, with no output file, no hidden
// leftovers and a percentage below 100.
TEST_F(DvdAuthorTest, SpumuxFailureRaisesAndWritesNoOutput) {
  const QString picture = WritePicture(Folder, "sub.png", 2);
  const QString tooManyColours = WritePicture(Folder, "many.png", 6);
  auto spu = [&](const QString& image) {
    return Xml(QString("<subpictures><stream><spu start=\"0\" image=\"%1\"/></stream></subpictures>").arg(image));
  };
  struct Case {
    const char* name;
    QString control, input;
  };
  const Case cases[] = {
      {"ERR: line and exit 0", Folder.Write("noimage.xml", spu(Folder("nothere.png"))), clips->Pal()},
      {"more than 4 colours", Folder.Write("many.xml", spu(tooManyColours)), clips->Pal()},
      {"broken XML", Folder.Write("broken.xml", "<subpictures><stream><spu"), clips->Pal()},
      {"missing input", Folder.Write("good.xml", spu(picture)), Folder("gone.mpg")},
      {"missing control file", Folder("nothing.xml"), clips->Pal()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray control = c.control.toUtf8(), input = c.input.toUtf8(), output = Folder("out.vob").toUtf8();
    EXPECT_THROW(spumux_main(control.constData(), input.constData(), output.constData()), SpumuxError);
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(output)));
    // 100 is kept for success, so a progress display cannot show a failed job as finished.
    EXPECT_LT(*getSubtitleMuxPercent(), 100);
    EXPECT_EQ(QDir(Folder.Path()).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());
  }
  // The log belongs to the last job run, which was the case with the missing control file.
  EXPECT_TRUE(dvdauthor::LastAuthorLog().contains("nothing.xml"));
  const QByteArray good = Folder("good.xml").toUtf8(), input = clips->Pal().toUtf8();
  EXPECT_THROW(spumux_main(nullptr, input.constData(), good.constData()), SpumuxError);
  // A path of 600 characters is refused with the same exception as a missing one.
  const std::string overlong(600, 'a');
  EXPECT_THROW(spumux_main(good.constData(), input.constData(), overlong.c_str()), SpumuxError);
}

// A path goes into its buffer whole, with its terminating NUL, or not at all: bytes of UTF-8 count.
TEST(PathBuffer, FitsWholeOrIsRefused) {
  struct Case {
    const char* name;
    QString path;
    bool fits;
  };
  // The buffer has 512 bytes, one of them for the NUL. A slash and 510 letters make 511 and fit;
  // one letter more does not. With two-byte letters, 1 + 254 * 2 + 1 is 510 and fits, while 256
  // letters make 512 bytes and are refused although they are few characters.
  const Case cases[] = {
      {"empty", QString(), true},
      {"511 bytes", "/" + QString(510, 'a'), true},
      {"512 bytes", "/" + QString(511, 'a'), false},
      {"510 bytes in two-byte letters", "/" + QString(254, QChar(0xE9)) + "a", true},
      {"512 bytes in two-byte letters", QString(256, QChar(0xE9)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPathBuffer<> buffer(c.path);
    EXPECT_EQ(buffer.Fits, c.fits);
    // A refused path leaves an empty text, since a cut one could name another file.
    EXPECT_EQ(QString::fromUtf8(buffer.Text), c.fits ? c.path : QString()) << "never cut";
    // The last byte stays NUL in both outcomes, so the text can be read as a C string.
    EXPECT_EQ(buffer.Text[511], '\0');
  }
}

// The one spumux call: its outcome, the progress counter handed out only around a job that runs.
TEST_F(DvdAuthorTest, RunSpumuxAnswersEachOutcome) {
  const QString picture = WritePicture(Folder, "sub.png", 2);
  const QString good = Folder.Write(
      "good.xml", Xml(QString("<subpictures><stream><spu start=\"0\" image=\"%1\"/></stream></subpictures>").arg(picture)));
  const QString broken = Folder.Write("broken.xml", "<subpictures><stream><spu");
  struct Case {
    const char* name;
    QString control, output;
    TSpumuxResult result;
    int cells;  // percent-counter calls: the cell, then null
  };
  // A job that runs calls the counter callback twice, whether it succeeds or fails. A path that is
  // too long is turned down before that, so the callback is not called.
  const Case cases[] = {
      {"done", good, Folder("done.vob"), TSpumuxResult::Done, 2},
      {"tool fails", broken, Folder("failed.vob"), TSpumuxResult::Failed, 2},
      {"path too long", good, Folder(QString(600, 'x') + ".vob"), TSpumuxResult::PathTooLong, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> cells;
    const TSpumuxOutcome outcome =
        RunSpumux(c.control, clips->Pal(), c.output, [&](const std::atomic<int>* cell) { cells.push_back(cell != nullptr); });
    EXPECT_EQ(outcome.Result, c.result);
    EXPECT_EQ(int(cells.size()), c.cells);
    // First the live cell, then null: after the second call the receiver must no longer read the
    // counter.
    if (c.cells == 2) { EXPECT_EQ(cells, (std::vector<bool>{true, false})); }
    // An error text comes with Failed alone; the other outcomes are told by their result value.
    EXPECT_EQ(outcome.Error.isEmpty(), c.result != TSpumuxResult::Failed);
    EXPECT_EQ(QFileInfo::exists(c.output), c.result == TSpumuxResult::Done);
  }
  EXPECT_TRUE(StreamTypes(Folder("done.vob")).contains("dvd_subtitle"));

  // No fake is added and PATH is empty, so neither program can be found and the call ends before
  // any job starts. The counter callback is left out here, which is allowed.
  FakeTools none;
  ScopedEnv path("PATH", Folder.MakeFolder("empty"));
  EXPECT_EQ(RunSpumux(good, clips->Pal(), Folder("none.vob")).Result, TSpumuxResult::NoLibrary);
}

// The output path already holds a file when the job fails; its content must survive, so a failed
// run may neither truncate nor delete it.
TEST_F(DvdAuthorTest, SpumuxFailureKeepsAnOlderOutput) {
  const QString output = Folder.Write("out.vob", "older");
  const QByteArray control = Folder.Write("bad.xml", "<subpictures>").toUtf8(), input = clips->Pal().toUtf8(),
                   out = output.toUtf8();
  EXPECT_THROW(spumux_main(control.constData(), input.constData(), out.constData()), SpumuxError);
  EXPECT_EQ(Folder.Read("out.vob"), "older");
}

TEST_F(DvdAuthorTest, SpumuxGetsTheInputsStandardAndProgressFromPackLines) {
  FakeTools fakes;
  // Copies its input and reports the standard it was given, then half the input as written.
  fakes.Add("spumux",
            "echo \"$VIDEO_FORMAT\" > \"$(dirname \"$2\")/format.txt\"; cat\n"
            "printf 'INFO: 0 bytes of data written\\rINFO: " +
                QByteArray::number(QFileInfo(clips->Ntsc()).size() / 2) +
                " bytes of data written\\r' >&2; sleep 0.4");
  const QByteArray control = Folder.Write("sub.xml", "<subpictures/>").toUtf8(), input = clips->Ntsc().toUtf8(),
                   output = Folder("out.vob").toUtf8();
  // A call with null pointers raises, but it also puts the counter back to 0, which makes the
  // first sample certain.
  EXPECT_THROW(spumux_main(nullptr, nullptr, nullptr), SpumuxError);  // the counter back to 0
  std::vector<int> seen;
  std::atomic<bool> done{false};
  std::thread job([&] {
    EXPECT_EQ(spumux_main(control.constData(), input.constData(), output.constData()), 0);
    done = true;
  });
  while (!done) {
    if (seen.empty() || seen.back() != *getSubtitleMuxPercent()) seen.push_back(*getSubtitleMuxPercent());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  job.join();
  seen.push_back(*getSubtitleMuxPercent());
  // 0 comes from the reset and 50 from the reported half of the input. The fake reports nothing
  // beyond that, so 100 comes from the job's successful end.
  EXPECT_EQ(seen, (std::vector<int>{0, 50, 100}));
  EXPECT_EQ(Folder.Read("format.txt"), "NTSC\n");
  // As the fake copies its input, equal sizes show that the input reached it whole and that its
  // output was stored whole.
  EXPECT_EQ(Folder.Read("out.vob").size(), QFileInfo(clips->Ntsc()).size());
}

TEST_F(DvdAuthorTest, StopKillsTheRunningChildren) {
  FakeTools fakes;
  // With exec the sleep takes the place of the shell, so killing the child ends the sleep itself
  // and not just a shell around it.
  fakes.Add("dvdauthor", "exec sleep 30");
  fakes.Add("spumux", "exec sleep 30");
  const QByteArray control = Folder.Write("c.xml", "<x/>").toUtf8(), input = clips->Pal().toUtf8(),
                   output = Folder("out.vob").toUtf8();
  const auto start = std::chrono::steady_clock::now();
  // Plain variables will do: each is written by one thread and read after that thread has been
  // joined.
  int authorResult = 0;
  bool spumuxRaised = false;
  std::thread author([&] { authorResult = author_main(control.constData()); });
  std::thread spumux([&] {
    // The exception has to be caught inside the thread; one that leaves a thread's function ends
    // the whole program.
    try {
      spumux_main(control.constData(), input.constData(), output.constData());
    } catch (const SpumuxError&) {
      spumuxRaised = true;
    }
  });
  // Gives both jobs time to start their children, so that the stop meets running processes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  dvdauthor::StopAuthorJobs();
  author.join();
  spumux.join();
  // The children would sleep for 30 seconds, so ending within 5 shows that they were killed and
  // not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(authorResult, 0);
  EXPECT_TRUE(spumuxRaised);
  EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(output)));
}

}  // namespace

namespace {

// What of a job's log reaches the user: the warnings that mean the disc is not as asked.
TEST(DvdAuthorWarnings, OnlyWarningsThatChangeTheDiscEachOnce) {
  // The sample mixes the cases that matter: notes on sectors and headers that are not passed on, a
  // warning that comes twice, and its second copy glued to the end of a progress text without a
  // line break.
  const QString log = QStringLiteral(
      "DVDAuthor::dvdauthor, version 0.7.2.\n"
      "INFO: dvdauthor creating VTS\n"
      "WARN: Skipping sector, waiting for first VOBU...\n"
      "WARN: System header found, but PCI/DSI information is not where expected\n"
      "\t(make sure your system header is 18 bytes!)\n"
      "WARN: attempt to update aspect ratio from 4:3 to 16:9; skipping\n"
      "STAT: VOBU 12 at 1MB, 1 PGCSWARN: attempt to update aspect ratio from 4:3 to 16:9; skipping\n"
      "WARN: Button y coordinates are odd for button 1: 293-396; they may not display properly.\n"
      "INFO: Generating VTS with the following video attributes:\n");
  // The aspect ratio warning appears once although it is logged twice, and the glued copy is cut
  // free from its STAT text. The order is that of the log.
  EXPECT_EQ(dvdauthor::UserWarnings(log),
            (QStringList{"WARN: attempt to update aspect ratio from 4:3 to 16:9; skipping",
                         "WARN: Button y coordinates are odd for button 1: 293-396; they may not display properly."}));
  // A log without warnings gives an empty list.
  EXPECT_TRUE(dvdauthor::UserWarnings(QStringLiteral("INFO: all good\nSTAT: VOBU 3 at 0MB\n")).isEmpty());
}

}  // namespace
