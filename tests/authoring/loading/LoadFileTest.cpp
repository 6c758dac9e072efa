// The clip loading thread over real files: facts, snapshot and thumbnail, the one message it posts,
// and that it leaves every widget to the main thread.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "authoring/Kvr_LoadFileThread.h"
#include "authoring/Kvr_MovieImage.h"
#include "frame/Burnpubfunction.h"
#include "tests/fixtures/clips/Programs.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/platform/media/MediaCheck.h"

namespace {

// What one load left behind. The message fields hold the last message received, so they only mean
// something for sure when messages is 1; the clip is owned here once Load has taken it from the
// thread.
struct LoadResult {
  int messages = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::unique_ptr<TKvr_MovieImage> clip;
};

class ClipLoading : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder("Snapshot"))); }

  // Runs one loader from start to answer on the calling thread, which keeps serving events because
  // the loader needs the main thread to make its control. A load that never answers fails the
  // expectation after 60 seconds and still returns its result, with messages at 0.
  LoadResult Load(const QString& file, int wParam = 3, int lParam = 0) {
    TMessageReceiver window;
    LoadResult r;
    // All three possible answers share one counter, so a load that posted two different messages
    // would show up as 2 just like a repeated one.
    for (UINT message : {WM_CLIP_LOAD_FAILED, WM_CLIP_NO_PICTURE, WM_CLIP_LOADED})
      window.SetMessageHandler(message, [&r](TMessage& m) {
        ++r.messages;
        r.message = m.Msg;
        r.wParam = m.WParam;
        r.lParam = m.LParam;
      });
    // The constructor takes lParam before wParam, the reverse of this helper. Both are plain
    // integers, so swapping them would compile without complaint.
    auto loader = std::make_unique<TKvr_LoadFile>(false, window.Handle(), lParam, wParam, file);
    EXPECT_TRUE(WaitUntil([&] { return r.messages > 0; }, 60000));
    ServeFor(50);  // a second answer would come right behind the first
    // As the owner does: take the clip, then free the thread, which leaves the clip alone.
    r.clip.reset(loader->Clip);
    loader.reset();
    return r;
  }

  QString MakeTestClip(const QString& name, const ClipSpec& spec) {
    const QString path = folder(name);
    std::string why;
    // A fatal ASSERT only works in functions returning void, so a clip that could not be made is
    // reported here with its reason and the path is returned all the same.
    EXPECT_TRUE(MakeClip(path.toStdString(), spec, &why)) << why;
    return path;
  }

  QString MakeSound(const QString& name, double seconds, const QStringList& codec) {
    const QString path = folder(name);
    // The tone is generated by ffmpeg itself at 8000 samples per second, which keeps long files
    // small: 50 seconds of mono pcm_u8 is about 400,000 bytes.
    QStringList args = {"-v", "error", "-f", "lavfi", "-i", QString("sine=frequency=440:sample_rate=8000:duration=%1").arg(seconds)};
    // The codec options stand after the input so that ffmpeg applies them to the output file, and
    // -y keeps it from asking before it overwrites.
    args << codec << "-y" << path;
    const ProcessResult r = RunProgram("ffmpeg", args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return path;
  }

  // Picture names read t, attempt, lParam, wParam: t-2-0-6.bmp belongs to the third attempt of a
  // load with lParam 0 and wParam 6.
  QString Snapshot(const QString& name) const { return folder("Snapshot/" + name); }

  void ExpectOnMainThread(const TKvr_MovieImage& clip) {
    // A QObject belongs to the thread that created it unless it is moved, so this tells whether
    // the control was made by the loader or by the main thread.
    EXPECT_EQ(clip.thread(), qApp->thread());
    // The thumbnail was drawn onto the control.
    EXPECT_FALSE(clip.Picture().isNull());
  }

  // Must stay the first member: data reads its path while being initialized, and members are
  // destroyed in reverse order, so the folder outlives the setting that names it.
  TestFolder folder;
  ScopedEnv data{"KELVARO_DATA_DIR", folder.Path()};
  // The program folder is taken from the environment of the test run, so KELVARO_BIN_DIR has to be
  // set there; an unset variable gives an empty string.
  ScopedEnv program{"KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR")};
};

struct GoodClip {
  // Becomes part of the test's name, where gtest accepts only ASCII letters, digits and
  // underscores. That is why the accents appear in file alone.
  const char* name;
  const char* file;
  const char* container;
  const char* codec;
  int lParam;
};

// The accented letters are spelled as UTF-8 bytes, and the test decodes them with fromUtf8. A hex
// escape runs on as long as hex digits follow, so a letter from a to f right after one would
// change the byte; the t and the dot here end it.
const GoodClip kGoodClips[] = {
    {"Avi", "clip.avi", "avi", "mpeg4", 0},
    {"ProgramStream", "clip.mpg", "mpeg", "mpeg2video", 0},
    {"MatroskaWithAccentedName", "clip \xc3\xa9t\xc3\xa9.mkv", "matroska", "mpeg4", 2},
};

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in
// ::testing::Test a second time.
class GoodClipLoading : public ClipLoading, public ::testing::WithParamInterface<GoodClip> {};

TEST_P(GoodClipLoading, GivesTheClipWithItsFactsAndPictures) {
  const GoodClip& c = GetParam();
  ClipSpec spec;
  spec.container = c.container;
  spec.videoCodec = c.codec;
  // Three seconds put the snapshot at trunc(1.5) = 1 s, which is frame 25 at 25 frames per second,
  // so a grab wrongly taken at the start would show frame 0 and be noticed.
  spec.seconds = 3;
  const QString file = MakeTestClip(QString::fromUtf8(c.file), spec);
  const LoadResult r = Load(file, 3, c.lParam);
  ASSERT_EQ(r.messages, 1);
  EXPECT_EQ(r.message, WM_CLIP_LOADED);
  EXPECT_EQ(r.wParam, 3u);
  EXPECT_EQ(r.lParam, c.lParam);
  ASSERT_TRUE(r.clip);
  const TKvr_MovieImage& clip = *r.clip;
  EXPECT_EQ(clip.FilePath, file);
  EXPECT_EQ(clip.ClipName, QString::fromUtf8(c.file));
  // The byte form of the path must be UTF-8; only the accented name can tell this from a Latin-1
  // conversion.
  EXPECT_EQ(clip.FilePathBuffer, file.toUtf8());
  EXPECT_EQ(clip.ClipIndex, 3);
  // Whole seconds, as the encoder library reports them.
  EXPECT_EQ(clip.VideoDuration, 3.0);
  EXPECT_EQ(clip.AudioDuration, 3.0);
  EXPECT_EQ(clip.MediaDuration, 3.0);
  EXPECT_EQ(clip.EndPoint, 3.0);
  EXPECT_NEAR(clip.FrameRate, 25.0, 1e-6);
  EXPECT_EQ(clip.VideoWidth, 320);
  EXPECT_EQ(clip.VideoHeight, 240);
  EXPECT_EQ(clip.AudioChannels, 1);
  EXPECT_EQ(clip.VideoChannels, 1);
  EXPECT_EQ(clip.VideoCodecName, QString(c.codec));
  EXPECT_TRUE(clip.CanSeek);
  // The snapshot is the picture at 1 s (half of the length), the thumbnail its stretched copy.
  EXPECT_EQ(clip.Snapshot.size(), QSize(320, 240));
  EXPECT_EQ(FrameNumberOf(clip.Snapshot), 25);
  EXPECT_EQ(clip.Thumbnail.size(), QSize(97, 74));
  EXPECT_EQ(FrameNumberOf(clip.Thumbnail), 25);
  const QString base = QString("t-0-%1-3").arg(c.lParam);
  // The jpg is the encoder's picture and the bmp the one that is loaded for display; the RealVideo
  // test below expects the bmp without the jpg.
  EXPECT_TRUE(QFile::exists(Snapshot(base + ".jpg")));
  EXPECT_TRUE(CanLoadBitmap(Snapshot(base + ".bmp")));
  ExpectOnMainThread(clip);
}

INSTANTIATE_TEST_SUITE_P(Containers, GoodClipLoading, ::testing::ValuesIn(kGoodClips),
                         [](const auto& info) { return std::string(info.param.name); });

// The pixel shape comes with the clip, and a 16:9 anamorphic clip starts out as 16:9.
TEST_F(ClipLoading, TheAspectDefaultFollowsThePixelShape) {
  // An aspect of 2 needs a stretched pixel: 720 * 64 / 45 = 1024 and 1024:576 is 16:9, while 720 *
  // 16 / 15 = 768 gives 4:3 and stays at 1. The last case, 640x360 with square pixels, is 16:9 in
  // its own size and still starts at 1.
  const struct {
    const char* container;
    int width, height, sarNum, sarDen, aspect;
  } cases[] = {{"matroska", 720, 576, 64, 45, 2}, {"mpeg", 720, 480, 32, 27, 2}, {"matroska", 720, 576, 16, 15, 1},
               {"avi", 320, 240, 1, 1, 1},         {"matroska", 640, 360, 1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.sarNum << ":" << c.sarDen);
    ClipSpec spec;
    spec.container = c.container;
    // One side is made a std::string so that the text is compared; two char pointers would compare
    // addresses.
    spec.videoCodec = c.container == std::string("mpeg") ? "mpeg2video" : "mpeg4";
    spec.width = c.width;
    spec.height = c.height;
    spec.sarNum = c.sarNum;
    spec.sarDen = c.sarDen;
    spec.seconds = 2;
    // Width, pixel shape and container together keep the names apart; the two 720-wide matroska
    // clips differ only in 64 and 16.
    const LoadResult r = Load(MakeTestClip(QString("shape-%1-%2.%3").arg(c.width).arg(c.sarNum).arg(c.container), spec));
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(r.clip->PixelAspectNum, c.sarNum);
    EXPECT_EQ(r.clip->PixelAspectDen, c.sarDen);
    EXPECT_EQ(r.clip->AspectRatio, c.aspect);
  }
}

TEST_F(ClipLoading, AFileThatIsNoMediaFailsAndLeavesNoClip) {
  // About 8700 bytes of plain text under an .avi name: the load has to fail on the content, not on
  // the extension or on an empty file.
  const QString text = folder.Write("letter.avi", QByteArray("Dear user, this is no video.\n").repeated(300));
  for (const QString& file : {text, folder("missing.mpg")}) {
    const LoadResult r = Load(file, 1);
    EXPECT_EQ(r.messages, 1);
    EXPECT_EQ(r.message, WM_CLIP_LOAD_FAILED) << file.toStdString();
    // The caller's number comes back with a failure too, where there is no clip to identify the
    // load by.
    EXPECT_EQ(r.wParam, 1u);
    EXPECT_FALSE(r.clip);
  }
}

TEST_F(ClipLoading, ShortClipsGoThroughTheDetectorWhichNeedsSound) {
  // Under a second the encoder library reports no length; the detector reads the streams.
  ClipSpec spec;
  spec.seconds = 0.6;
  const LoadResult withSound = Load(MakeTestClip("short.avi", spec), 0);
  ASSERT_EQ(withSound.message, WM_CLIP_LOADED);
  ASSERT_TRUE(withSound.clip);
  const TKvr_MovieImage& clip = *withSound.clip;
  // 0.6 s is 15 frames at 25 per second; the tolerance of 0.05 s is little more than one frame of
  // 0.04 s.
  EXPECT_NEAR(clip.VideoDuration, 0.6, 0.05);
  EXPECT_NEAR(clip.AudioDuration, 0.6, 0.1);
  EXPECT_DOUBLE_EQ(clip.MediaDuration, std::max(clip.VideoDuration, clip.AudioDuration));
  EXPECT_DOUBLE_EQ(clip.EndPoint, clip.MediaDuration);
  EXPECT_NEAR(clip.FrameRate, 25.0, 1e-6);
  EXPECT_EQ(clip.VideoChannels, 1);
  EXPECT_EQ(clip.AudioChannels, 1);
  EXPECT_EQ(clip.VideoWidth, 320);
  EXPECT_EQ(clip.VideoHeight, 240);
  EXPECT_EQ(FrameNumberOf(clip.Snapshot), 0);  // snapshot time trunc(0.3) = 0
  ExpectOnMainThread(clip);

  // The same without sound cannot be loaded.
  spec.audioChannels = 0;
  const LoadResult silent = Load(MakeTestClip("short-silent.avi", spec), 0);
  EXPECT_EQ(silent.message, WM_CLIP_LOAD_FAILED);
  EXPECT_FALSE(silent.clip);
}

TEST_F(ClipLoading, SoundOnlyFilesGetTheDefaultPicturesOrNoneWhenRetriesRemain) {
  // Short: no room for a second grab, so the default pictures, and the clip counts one video.
  const LoadResult shortSound = Load(MakeSound("tone.mp2", 2, {"-c:a", "mp2"}), 4);
  ASSERT_EQ(shortSound.message, WM_CLIP_LOADED);
  ASSERT_TRUE(shortSound.clip);
  EXPECT_EQ(shortSound.clip->VideoChannels, 1);
  EXPECT_EQ(shortSound.clip->AudioChannels, 1);
  EXPECT_NEAR(shortSound.clip->AudioDuration, 2.0, 0.1);
  // With no video stream, the video length is filled in from the sound so that the clip with
  // default pictures still has one.
  EXPECT_DOUBLE_EQ(shortSound.clip->VideoDuration, shortSound.clip->AudioDuration);
  EXPECT_EQ(shortSound.clip->Snapshot.size(), QSize(352, 288));  // VideoP.bmp
  EXPECT_EQ(shortSound.clip->Thumbnail.size(), QSize(97, 74));   // Video.bmp
  EXPECT_TRUE(CanLoadBitmap(Snapshot("t-0-0-4.bmp")));
  ExpectOnMainThread(*shortSound.clip);

  // 20 seconds: grabs at 0, 4 and 10 seconds, then no room for more: the default pictures under the
  // third attempt's name.
  const LoadResult middle = Load(MakeSound("middle.wav", 20, {"-c:a", "pcm_u8"}), 6);
  ASSERT_EQ(middle.message, WM_CLIP_LOADED);
  ASSERT_TRUE(middle.clip);
  EXPECT_EQ(middle.clip->Snapshot.size(), QSize(352, 288));
  EXPECT_FALSE(QFile::exists(Snapshot("t-0-0-6.bmp")));
  EXPECT_FALSE(QFile::exists(Snapshot("t-1-0-6.bmp")));
  EXPECT_TRUE(CanLoadBitmap(Snapshot("t-2-0-6.bmp")));
  // Failed attempts leave no file behind, and the absence of a fourth name shows that the loader
  // stopped after the third.
  EXPECT_FALSE(QFile::exists(Snapshot("t-3-0-6.bmp")));

  // Long: five grabs fail while retries remain: no picture, and no video counted.
  const LoadResult longSound = Load(MakeSound("long.wav", 50, {"-c:a", "pcm_u8"}), 5);
  ASSERT_EQ(longSound.message, WM_CLIP_NO_PICTURE);
  ASSERT_TRUE(longSound.clip);
  EXPECT_EQ(longSound.wParam, 5u);
  // Here the clip keeps a video count of 0 and a video length of 0, unlike the two shorter sounds
  // above, which end with the default pictures and WM_CLIP_LOADED.
  EXPECT_EQ(longSound.clip->VideoChannels, 0);
  EXPECT_EQ(longSound.clip->VideoDuration, 0.0);
  EXPECT_NEAR(longSound.clip->AudioDuration, 50.0, 0.1);
  EXPECT_TRUE(longSound.clip->Snapshot.isNull());
  EXPECT_TRUE(longSound.clip->CanSeek);
  for (int attempt = 0; attempt < 5; ++attempt)
    EXPECT_FALSE(QFile::exists(Snapshot(QString("t-%1-0-5.bmp").arg(attempt)))) << attempt;
  ExpectOnMainThread(*longSound.clip);
}

TEST_F(ClipLoading, RealVideoSkipsTheEncoderPictureForAGraphGrab) {
  // Whether rv10 can be encoded depends on the ffmpeg build, so its absence skips the test instead
  // of failing it.
  if (!EncoderAvailable("rv10")) GTEST_SKIP() << "no RealVideo encoder";
  ClipSpec spec;
  spec.container = "rm";
  spec.videoCodec = "rv10";
  spec.audioChannels = 0;
  // Long enough to stay out of the detector path for clips under a second, which would refuse this
  // one for having no sound.
  spec.seconds = 3;
  const LoadResult r = Load(MakeTestClip("clip.rm", spec), 2);
  ASSERT_EQ(r.message, WM_CLIP_LOADED);
  ASSERT_TRUE(r.clip);
  EXPECT_EQ(r.clip->VideoCodecName.toLower(), "rv10");
  EXPECT_FALSE(QFile::exists(Snapshot("t-0-0-2.jpg")));
  ASSERT_TRUE(CanLoadBitmap(Snapshot("t-0-0-2.bmp")));
  // The graph's grab shows a picture of the clip from its first second.
  EXPECT_EQ(r.clip->Snapshot.size(), QSize(320, 240));
  const int frame = FrameNumberOf(r.clip->Snapshot);
  // The grab is not exact to the frame, so a range is accepted: frames 2 to 30 lie between 0.08 s
  // and 1.2 s at 25 per second.
  EXPECT_GE(frame, 2);
  EXPECT_LE(frame, 30);
  EXPECT_TRUE(r.clip->CanSeek);
  ExpectOnMainThread(*r.clip);
}

TEST_F(ClipLoading, TheClipControlIsMadeAndDrawnByTheMainThread) {
  ClipSpec spec;
  spec.seconds = 1;
  const QString file = MakeTestClip("clip.avi", spec);
  TMessageReceiver window;
  int answers = 0;
  window.SetMessageHandler(WM_CLIP_LOADED, [&](TMessage&) { ++answers; });
  auto loader = std::make_unique<TKvr_LoadFile>(false, window.Handle(), 0, 0, file);
  // While the main thread serves nothing, the loader waits for it to make the control.
  QThread::msleep(400);
  EXPECT_FALSE(loader->Finished());
  ASSERT_TRUE(WaitUntil([&] { return answers == 1; }));
  std::unique_ptr<TKvr_MovieImage> clip(loader->Clip);
  loader.reset();
  ASSERT_TRUE(clip);
  ExpectOnMainThread(*clip);
}

TEST_F(ClipLoading, AStoppedLoadEndsSoonWithItsOneAnswer) {
  const QString file = MakeSound("long.wav", 50, {"-c:a", "pcm_u8"});
  TMessageReceiver window;
  int answers = 0;
  // How far the load got before the stop decides which message comes, so each of the three counts
  // as the answer.
  for (UINT message : {WM_CLIP_LOAD_FAILED, WM_CLIP_NO_PICTURE, WM_CLIP_LOADED})
    window.SetMessageHandler(message, [&](TMessage&) { ++answers; });
  auto loader = std::make_unique<TKvr_LoadFile>(false, window.Handle(), 0, 0, file);
  ServeFor(300);  // inside the frame grabs, which would take seconds
  QElapsedTimer timer;
  timer.start();
  loader->Terminate();
  loader->WaitFor();
  EXPECT_LT(timer.elapsed(), 3000);
  std::unique_ptr<TKvr_MovieImage> clip(loader->Clip);
  loader.reset();
  // The message may still be queued when the loader is freed, so events are served once more
  // before counting; this also catches a late second answer.
  ServeFor(100);
  EXPECT_EQ(answers, 1);
}

TEST_F(ClipLoading, FieldsAreSetBeforeTheThreadRuns) {
  TMessageReceiver window;
  int answers = 0;
  window.SetMessageHandler(WM_CLIP_LOAD_FAILED, [&](TMessage&) { ++answers; });
  // The first argument creates the thread suspended, so the fields can be read without racing it.
  // The different values 7 and 9 would reveal swapped parameters.
  TKvr_LoadFile loader(true, window.Handle(), 7, 9, folder("nothing.avi"));
  EXPECT_EQ(loader.OwnerWindow, window.Handle());
  EXPECT_EQ(loader.LParam, 7);
  EXPECT_EQ(loader.WParam, 9);
  EXPECT_EQ(loader.FileName, folder("nothing.avi"));
  EXPECT_EQ(loader.Clip, nullptr);
  EXPECT_FALSE(loader.FreeOnTerminate);
  EXPECT_FALSE(loader.Started());
  loader.Start();
  EXPECT_TRUE(WaitUntil([&] { return answers == 1; }));
}

TEST(ClipLoadingRules, SnapshotTimeAndFrameRate) {
  struct TimeCase {
    double length;
    int seconds;
  };
  // Up to 5 seconds the time is half the length cut to whole seconds, 3.9 giving 1 and 5.0 giving
  // 2. The longer lengths, 5.5 and 120, use a fixed 5, and zero or negative lengths give 0.
  for (const TimeCase c : {TimeCase{3.9, 1}, TimeCase{5.0, 2}, TimeCase{5.5, 5}, TimeCase{0.0, 0}, TimeCase{-1.0, 0},
                           TimeCase{0.6, 0}, TimeCase{120.0, 5}})
    EXPECT_EQ(TKvr_LoadFile::SnapshotSeconds(c.length), c.seconds) << c.length;
  // The expected value is 29.976 held in a float and widened to double, hence the long digits and
  // the exact comparison. A rate of 50 passes through unchanged.
  EXPECT_EQ(TKvr_LoadFile::ClipFrameRate(59.94f), 29.975999832153320);
  EXPECT_EQ(TKvr_LoadFile::ClipFrameRate(50.0f), 50.0);
  EXPECT_EQ(TKvr_LoadFile::ClipFrameRate(25.0f), 25.0);
}

}  // namespace
