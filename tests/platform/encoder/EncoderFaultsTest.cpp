// Bad sources, failing writes, stops and superseded jobs: each ends with 887 (or a failed
// inspection), at once, leaving nothing behind and the source untouched.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>
#include <functional>

#include "platform/encoder/EncoderTesting.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/platform/encoder/EncoderCheck.h"

namespace {

ClipSpec SmallClip(const char* container = "avi", double seconds = 3) {
  ClipSpec s;
  s.container = container;
  s.width = 160;
  s.height = 120;
  s.seconds = seconds;
  return s;
}

// A fatal assertion needs a function returning void, and it leaves only this helper, not the test
// that called it. The file is closed when f goes out of scope, so the bytes are on disk before the
// caller opens the path. Empty bytes still create the file, with a length of zero.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The name becomes part of the test name, so it has to be unique and made of letters and digits.
// The source is made by a function rather than stored as a path because the folder exists only
// once the test body runs.
struct BadInput {
  const char* name;
  // Makes the bad source in the folder and answers its path.
  std::function<QString(const QString& dir)> make;
};

// Keeps the first half of the bytes of a valid 4-second clip. The header survives, but whatever
// the container stores towards its end, such as an index, is lost.
QString Truncated(const QString& dir, const char* container) {
  const QString whole = dir + "/whole.tmp";
  MakeClip(whole.toStdString(), SmallClip(container, 4));
  QFile f(whole);
  f.open(QIODevice::ReadOnly);
  const QByteArray half = f.read(f.size() / 2);
  f.close();
  QFile::remove(whole);
  const QString path = dir + "/truncated." + container;
  WriteBytes(path, half);
  return path;
}

// Building this list creates no files: the lambdas run later, one in each test, inside that test's
// own folder.
std::vector<BadInput> BadInputs() {
  std::vector<BadInput> cases = {
      {"ZeroBytes", [](const QString& d) { WriteBytes(d + "/empty.avi", {}); return d + "/empty.avi"; }},
      {"TruncatedMatroska", [](const QString& d) { return Truncated(d, "matroska"); }},
      {"TruncatedMp4", [](const QString& d) { return Truncated(d, "mp4"); }},
      {"TruncatedAvi", [](const QString& d) { return Truncated(d, "avi"); }},
      {"TextNamedAvi",
       [](const QString& d) {
         // 24 bytes repeated 200 times make 4800, so the file has a real length and a video
         // extension and only its content is wrong.
         WriteBytes(d + "/notes.avi", QByteArray("These are not pictures.\n").repeated(200));
         return d + "/notes.avi";
       }},
      {"Folder", [](const QString& d) { QDir(d).mkdir("clip.avi"); return d + "/clip.avi"; }},
      {"Missing", [](const QString& d) { return d + "/nothing.avi"; }},
      // A pipe nobody writes to would block a plain open for ever.
      {"Fifo", [](const QString& d) { mkfifo((d + "/pipe.avi").toUtf8().constData(), 0644); return d + "/pipe.avi"; }},
  };
  // Root can read a file whatever its mode says, so under root this source would open normally and
  // the case would fail for no reason.
  if (geteuid() != 0)
    cases.push_back({"Unreadable", [](const QString& d) {
                       MakeClip((d + "/locked.avi").toStdString(), SmallClip());
                       // With mode 0 the owner can't open the clip, yet the temporary folder can
                       // still be deleted, since unlinking needs rights on the folder and not on
                       // the file.
                       chmod((d + "/locked.avi").toUtf8().constData(), 0);
                       return d + "/locked.avi";
                     }});
  return cases;
}

// gtest finds this by argument lookup and prints the case name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadSource : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadSource, FailsCleanly) {
  QTemporaryDir dir;
  const QString source = GetParam().make(dir.path());
  // Listed after the bad source is made, so the source itself counts as expected. Hidden entries
  // are included so that dot files don't escape the listing.
  const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  const QString output = dir.filePath("VOB_1.vob");

  QElapsedTimer timer;
  timer.start();
  const JobResult r = RunJob(ParamsFor(Disc::DvdPal), source.toStdString(), output.toStdString(), 0, 0,
                             ENCODER_RUN_ALL_CORES, {}, 30000);
  EXPECT_EQ(r.code, ENCODER_FAILED);
  EXPECT_EQ(r.notifications, 1);
  // The time limit matters as much as the code: a job that blocks on its source and is given up
  // much later would otherwise look like an ordinary failure.
  EXPECT_LT(timer.elapsed(), 10000);
  EXPECT_FALSE(EncoderTesting::LastJobError().empty());

  // The clip loader's acceptance rule.
  MediaFileInfo info;
  const int answer = Get_InputMediaFileInfo(source.toUtf8().constData(), &info);
  // The return value alone is not enough: a file counts as accepted only with a length, a size and
  // a recognised format as well.
  const bool accepted = answer == 0 && info.Duration > 0 && info.Width > 0 && info.Height > 0 &&
                        std::string(info.FormatName) != "UNKNOWFormat";
  // Half a Matroska or AVI file may still carry a readable header, so inspection may go either way
  // for these two. The encode above has to fail for them all the same.
  if (std::string(GetParam().name) != "TruncatedMatroska" && std::string(GetParam().name) != "TruncatedAvi") {
    EXPECT_FALSE(accepted);
  }
  const QString jpeg = dir.filePath("shot.jpg");
  if (!accepted) {
    EXPECT_LT(Get_PictureFromMediaFile(source.toUtf8().constData(), "1", "160x120", jpeg.toUtf8().constData()), 0);
  }
  QFile::remove(jpeg);

  // Neither the output nor a temporary file may have joined the names listed before the job.
  EXPECT_EQ(OtherFiles(dir.path(), before), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadSource, ::testing::ValuesIn(BadInputs()),
                         [](const auto& info) { return std::string(info.param.name); });

// gtest builds a new fixture object for each test, so every test has its own folder and its own
// source.avi, and the folder goes away with the object.
class EncoderFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    source = dir.filePath("source.avi");
    std::string why;
    ASSERT_TRUE(MakeClip(source.toStdString(), SmallClip("avi", 3), &why)) << why;
    // Taken before a job has seen the clip, so that a test can later prove the source is unchanged
    // byte for byte.
    hash = FileHash(source);
  }
  // A clip long enough to still be encoding when the test acts on one thread.
  QString LongClip() {
    const QString path = dir.filePath("long.avi");
    MakeClip(path.toStdString(), SmallClip("avi", 40));
    return path;
  }
  // Asks the encoder for the progress of the current job. It is called from RunJob's callback or
  // from a waiting loop, while the encode runs elsewhere.
  static int Frames() {
    EncoderProgress progress;
    DLL_GetInfo(&progress);
    return progress.FrameNumber;
  }

  QTemporaryDir dir;
  QString source;
  QByteArray hash;
};

TEST_F(EncoderFaults, PathsWithBlanksQuotesAmpersandsAndAccentsWork) {
  // Blanks, quotes and the ampersand would split or break a path pasted into a command line, and
  // the accented letters show whether UTF-8 survives the whole way.
  const QString odd = dir.filePath("my clip 'one' \"two\" & Fête d'été");
  ASSERT_TRUE(QDir().mkpath(odd));
  const QString input = odd + "/source clip & 'x' é.avi";
  // The copy has the same bytes as source.avi, so the hash from SetUp holds for it too.
  ASSERT_TRUE(QFile::copy(source, input));
  const QString output = odd + "/VOB \"1\" & ü.vob";
  const JobResult r = RunJob(ParamsFor(Disc::DvdPal), input.toStdString(), output.toStdString());
  EXPECT_EQ(r.code, ENCODER_DONE) << EncoderTesting::LastJobError();
  EXPECT_TRUE(ProbeFile(output).ok);
  EXPECT_EQ(FileHash(input), hash);

  MediaFileInfo info;
  EXPECT_EQ(Get_InputMediaFileInfo(input.toUtf8().constData(), &info), 0);
  EXPECT_EQ(info.Width, 160);
  const QString jpeg = odd + "/shot & 'é'.jpg";
  EXPECT_EQ(Get_PictureFromMediaFile(input.toUtf8().constData(), "1", "80x60", jpeg.toUtf8().constData()), 0);
  // An image that can't be loaded has the size 0x0, so this also fails when the JPEG is missing or
  // damaged.
  EXPECT_EQ(QImage(jpeg).size(), QSize(80, 60));
}

// Opening the output for writing would empty the source, so the refusal has to come before the
// output is opened. The hash shows that it did.
TEST_F(EncoderFaults, OutputOntoTheSourceIsRefused) {
  const JobResult r = RunJob(ParamsFor(Disc::SvcdPal), source.toStdString(), source.toStdString());
  EXPECT_EQ(r.code, ENCODER_FAILED);
  EXPECT_EQ(r.notifications, 1);
  EXPECT_EQ(FileHash(source), hash);
}

TEST_F(EncoderFaults, FullDiskLeavesNothing) {
  EncoderTesting::SetWriteLimit(200000);
  const JobResult r = RunJob(ParamsFor(Disc::DvdPal), source.toStdString(), dir.filePath("VOB_1.vob").toStdString());
  // Lifted before the checks, because the limit belongs to the process and not to the job that has
  // just ended.
  EncoderTesting::SetWriteLimit(-1);
  EXPECT_EQ(r.code, ENCODER_FAILED);
  EXPECT_EQ(r.notifications, 1);
  EXPECT_NE(EncoderTesting::LastJobError().find("space"), std::string::npos) << EncoderTesting::LastJobError();
  EXPECT_EQ(OtherFiles(dir.path(), {"source.avi"}), QStringList());

  // The still encoder writes through the same guarded path.
  std::vector<unsigned char> pixels(720 * 576 * 3 + 100, 128);
  EncoderTesting::SetWriteLimit(1000);
  // The buffer holds 720 x 576 x 3 = 1 244 160 bytes of pixels plus 100 spare, and the third
  // argument 2 selects the PAL height of 576 lines.
  EXPECT_LT(MPEG2StillEncode(pixels.data(), 1, 2, dir.filePath("Title.vob").toUtf8().constData()), 0);
  EncoderTesting::SetWriteLimit(-1);
  EXPECT_EQ(OtherFiles(dir.path(), {"source.avi"}), QStringList());
}

TEST_F(EncoderFaults, SourceRemovedWhileEncodedFails) {
  const QString clip = LongClip();
  bool removed = false;
  const JobResult r = RunJob(ParamsFor(Disc::DvdPal), clip.toStdString(), dir.filePath("VOB_1.vob").toStdString(), 0,
                             0, 1, [&] {
                               // More than 25 pictures means the source is open and being decoded.
                               // An open file stays readable after it is unlinked, so the job
                               // fails only if it notices that the path is gone. The flag keeps
                               // later calls from trying again.
                               if (!removed && Frames() > 25) removed = QFile::remove(clip);
                             });
  ASSERT_TRUE(removed) << "the encode ended before the source could be removed";
  EXPECT_EQ(r.code, ENCODER_FAILED);
  EXPECT_EQ(r.notifications, 1);
  // long.avi is not among the allowed names because the test itself has deleted it.
  EXPECT_EQ(OtherFiles(dir.path(), {"source.avi"}), QStringList());
}

TEST_F(EncoderFaults, StopEndsWithinASecondAndRemovesThePartialOutput) {
  const QString clip = LongClip();
  bool stopped = false;
  qint64 stopMs = -1;
  EncoderProgress progress;
  const JobResult r = RunJob(ParamsFor(Disc::DvdPal), clip.toStdString(), dir.filePath("VOB_1.vob").toStdString(), 0,
                             0, 1, [&] {
                               // The callback keeps being called after the stop, so both the early
                               // calls and the later ones return here.
                               if (stopped || Frames() < 30) return;
                               // Progress is copied before the stop, so the checks below describe
                               // a job that was still running.
                               DLL_GetInfo(&progress);
                               QElapsedTimer t;
                               t.start();
                               DLL_Stop();
                               stopMs = t.elapsed();
                               stopped = true;
                               // Checked as soon as DLL_Stop returns: the partial output has to be
                               // gone by then, not merely some time later.
                               EXPECT_EQ(OtherFiles(dir.path(), {"source.avi", "long.avi"}), QStringList());
                             });
  ASSERT_TRUE(stopped);
  EXPECT_LT(stopMs, 1000);
  EXPECT_EQ(r.code, ENCODER_FAILED);
  EXPECT_EQ(r.notifications, 1);
  // Progress while it ran.
  EXPECT_GE(progress.FrameNumber, 30);
  // Position is in seconds at 25 pictures a second, so 30 pictures give 1.2.
  EXPECT_NEAR(progress.Position, progress.FrameNumber / 25.0, 1e-9);
  EXPECT_GT(progress.FramesPerSecond, 0.0f);
  EXPECT_EQ(OtherFiles(dir.path(), {"source.avi", "long.avi"}), QStringList());
}

// Drives the first job through the raw DLL calls, because RunJob would wait for it to end and the
// second job has to arrive while it is still encoding.
TEST_F(EncoderFaults, ANewJobSupersedesARunningOne) {
  const QString clip = LongClip();
  TMessageReceiver firstWindow;
  int firstAnswers = 0;
  firstWindow.SetMessageHandler(WM_ENCODER_NOTIFY, [&](TMessage&) { ++firstAnswers; });
  // The parameters take plain char pointers. The copies below leave out the terminator, so the
  // zero fill supplies it, and a path must stay shorter than 512 bytes. The buffers live until the
  // test ends, longer than the first job.
  std::vector<char> in(512, 0), out(512, 0);
  const std::string clipPath = clip.toStdString(), firstOut = dir.filePath("VOB_1.vob").toStdString();
  std::copy(clipPath.begin(), clipPath.end(), in.begin());
  std::copy(firstOut.begin(), firstOut.end(), out.begin());
  EncoderParams first = ParamsFor(Disc::DvdPal);
  first.InputFile = in.data();
  first.OutputFile = out.data();
  first.NotifyWindow = firstWindow.Handle();
  DLL_InitEncoderDLL(firstWindow.Handle());
  DLL_CreateParam(first);
  DLL_SetStartEndTime(0, 0);
  // Returns while the encode is still going on, with one core so that it is slow enough to be
  // overtaken.
  DLL_Run(1);
  // Gives the first job up to 20 seconds to code ten pictures, so that a working encode is
  // replaced and not one still being set up.
  QElapsedTimer t;
  t.start();
  while (Frames() < 10 && t.elapsed() < 20000) QThread::msleep(5);

  // The window gave up on the first clip and starts the next one.
  const JobResult r = RunJob(ParamsFor(Disc::DvdPal), source.toStdString(), dir.filePath("VOB_2.vob").toStdString());
  EXPECT_EQ(r.code, ENCODER_DONE);
  EXPECT_EQ(r.notifications, 1);
  // The replaced job says nothing to its own window, not even that it failed.
  EXPECT_EQ(firstAnswers, 0);
  // VOB_1.vob has to be gone, while the finished VOB_2.vob stays.
  EXPECT_EQ(OtherFiles(dir.path(), {"source.avi", "long.avi", "VOB_2.vob"}), QStringList());
}

TEST_F(EncoderFaults, JobsThatCannotStartStillAnswerOnce) {
  EncoderParams bad = ParamsFor(Disc::DvdPal);
  bad.MpegVersion = 4;
  EXPECT_EQ(RunJob(bad, source.toStdString(), dir.filePath("a.vob").toStdString()).notifications, 1);
  const JobResult noFolder = RunJob(ParamsFor(Disc::DvdPal), source.toStdString(), dir.filePath("no/such/a.vob").toStdString());
  EXPECT_EQ(noFolder.code, ENCODER_FAILED);
  EXPECT_EQ(noFolder.notifications, 1);
  // The start at 2 seconds lies after the end at 1 second.
  const JobResult backwards = RunJob(ParamsFor(Disc::DvdPal), source.toStdString(), dir.filePath("a.vob").toStdString(), 2, 1);
  EXPECT_EQ(backwards.code, ENCODER_FAILED);
  const JobResult pastTheEnd = RunJob(ParamsFor(Disc::DvdPal), source.toStdString(), dir.filePath("a.vob").toStdString(), 0, 30);
  EXPECT_EQ(pastTheEnd.code, ENCODER_FAILED) << "a source far shorter than the asked end";
  EXPECT_EQ(OtherFiles(dir.path(), {"source.avi"}), QStringList());
}

}  // namespace

namespace {

// Each way a run fails is named, so that the window can say why beside its own message.
TEST_F(EncoderFaults, EveryFailureSaysWhy) {
  const QString locked = dir.filePath("locked");
  QDir().mkpath(locked);
  chmod(locked.toUtf8().constData(), 0555);
  // Root writes anywhere but in /sys.
  const QString unwritable = geteuid() == 0 ? QString("/sys") : locked;
  const QString output = dir.filePath("VOB_1.vob");
  // The rename in the replaced case uses this file up, so it serves a single case.
  const QString other = dir.filePath("other.avi");
  ASSERT_TRUE(MakeClip(other.toStdString(), SmallClip("avi", 3)));
  struct Case {
    const char* name;
    EncoderFailure expected;
    QString input, output;
    std::function<void()> act;  // while the encode runs
    std::function<void()> before = {};
  };
  // Shared by the lambdas through their reference captures and cleared before each case. The short
  // circuit in them makes each action happen once, although the callback runs many times.
  bool acted = false;
  const QString longClip = dir.filePath("long.avi");
  const Case cases[] = {
      {"success", EncoderFailure::None, source, output, {}},
      {"disk full", EncoderFailure::DiskFull, source, output, {}, [] { EncoderTesting::SetWriteLimit(200000); }},
      {"read-only folder", EncoderFailure::FolderNotWritable, source, unwritable + "/VOB_1.vob", {}},
      {"no such folder", EncoderFailure::FolderNotWritable, source, dir.filePath("gone/VOB_1.vob"), {}},
      {"source missing", EncoderFailure::SourceMissing, dir.filePath("nothing.avi"), output, {}},
      {"source deleted", EncoderFailure::SourceMissing, longClip, output,
       [&] { acted = acted || (Frames() > 25 && QFile::remove(longClip)); }},
      {"source replaced", EncoderFailure::SourceReplaced, longClip, output,
       [&] {
         // After the rename the path still leads to a valid clip, but to another file. Checking
         // only that the path exists would miss this.
         acted = acted || (Frames() > 25 && ::rename(other.toUtf8().constData(),
                                                     longClip.toUtf8().constData()) == 0);
       }},
      {"source cut", EncoderFailure::SourceCut, longClip, output,
       [&] { acted = acted || (Frames() > 25 && QFile::resize(longClip, 100000)); }},
      {"stopped", EncoderFailure::Stopped, longClip, output,
       [&] {
         if (!acted && Frames() > 25) DLL_Stop(), acted = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    acted = false;
    // The success case leaves a finished file behind, which must not be there when the next case
    // starts.
    QFile::remove(output);
    // Earlier cases delete, replace or cut the long clip, so it is made afresh for each case that
    // reads it.
    if (c.input == longClip) LongClip();
    if (c.before) c.before();
    const JobResult r = RunJob(ParamsFor(Disc::DvdPal), c.input.toStdString(), c.output.toStdString(), 0, 0, 1, c.act);
    // Done after every case, so a limit set by before can't reach the next one.
    EncoderTesting::SetWriteLimit(-1);
    if (c.act) {
      EXPECT_TRUE(acted) << "the encode ended before the test could act";
    }
    std::string detail;
    // Read before the next job starts. The casts to int let gtest print the two values.
    EXPECT_EQ(int(GetEncoderFailure(&detail)), int(c.expected)) << detail;
    EXPECT_EQ(r.code, c.expected == EncoderFailure::None ? ENCODER_DONE : ENCODER_FAILED);
    // The detail text is empty exactly when the job succeeded.
    EXPECT_EQ(detail.empty(), c.expected == EncoderFailure::None) << detail;
  }
  // Gives the folder its write permission back before the temporary folder is cleaned up.
  chmod(locked.toUtf8().constData(), 0755);
}

}  // namespace
