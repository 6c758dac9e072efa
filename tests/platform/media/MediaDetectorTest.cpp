// The media detector's stream facts over real clips.

#include <gtest/gtest.h>

#include "platform/encoder/EncoderLibrary.h"
#include "platform/media/MediaDetector.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/platform/media/MediaCheck.h"

namespace {

// Makes clips with known properties and checks that the media detector reports the same ones.
// Detect opens a file, selects each stream in turn and gathers its facts here for the caller to
// compare. A stream must be selected before its type, length, rate or format is asked for. Further
// tests cover files that are no media, and exact frame rates and pixel shapes, with the rate also
// read through Get_InputMediaFileInfo.
struct Facts {
  int video = 0, audio = 0, other = 0;
  double videoLength = 0, audioLength = 0, rate = 0;
  int width = 0, height = 0;
};

Facts Detect(const QString& path) {
  media::MediaDetector detector;
  Facts f;
  EXPECT_EQ(detector.PutFilename(path.toUtf8()), S_OK);
  long streams = 0;
  EXPECT_EQ(detector.GetOutputStreams(&streams), S_OK);
  for (long i = 0; i < streams; ++i) {
    EXPECT_EQ(detector.PutCurrentStream(i), S_OK);
    media::MediaType type;
    EXPECT_EQ(detector.GetStreamType(&type), S_OK);
    if (type == media::MediaType::Video) {
      ++f.video;
      // Result codes of the length and rate calls are not checked here; a wrong value shows up
      // when the caller compares the facts.
      detector.GetStreamLength(&f.videoLength);
      detector.GetFrameRate(&f.rate);
      media::VideoStreamFormat format;
      EXPECT_EQ(detector.GetStreamMediaType(&format), S_OK);
      // With several video streams the last one would win, so callers also check that the count is
      // 1.
      f.width = format.Width;
      f.height = format.Height;
    } else if (type == media::MediaType::Audio) {
      ++f.audio;
      detector.GetStreamLength(&f.audioLength);
      media::VideoStreamFormat format;
      // Asking a sound stream for a video format must give this particular error, not an empty
      // format.
      EXPECT_EQ(detector.GetStreamMediaType(&format), VFW_E_INVALIDMEDIATYPE);
    } else {
      ++f.other;
    }
  }
  return f;
}

TEST(MediaDetector, GivesTheStreamsOfClipsInSeveralContainers) {
  TestFolder folder;
  struct Case {
    const char* container;
    const char* codec;
    const char* audio;
    int channels;
    int width, height, rateNum, rateDen;
    double seconds;
  };
  // The second clip has a fractional rate and one sound channel; the last has no sound at all, so
  // its codec name goes unused by the checks.
  const Case cases[] = {
      {"avi", "mpeg4", "mp2", 2, 320, 240, 25, 1, 2.0},
      {"matroska", "mpeg4", "ac3", 1, 176, 144, 30000, 1001, 1.5},
      {"mpeg", "mpeg2video", "mp2", 2, 352, 288, 25, 1, 2.0},
      {"mp4", "mpeg4", "mp2", 0, 320, 180, 24, 1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container);
    ClipSpec spec;
    spec.container = c.container;
    spec.videoCodec = c.codec;
    spec.audioCodec = c.audio;
    spec.audioChannels = c.channels;
    spec.width = c.width;
    spec.height = c.height;
    spec.rateNum = c.rateNum;
    spec.rateDen = c.rateDen;
    spec.seconds = c.seconds;
    const QString path = folder(QString("clip.") + c.container);
    std::string why;
    ASSERT_TRUE(MakeClip(path.toStdString(), spec, &why)) << why;
    const Facts f = Detect(path);
    EXPECT_EQ(f.video, 1);
    EXPECT_EQ(f.audio, c.channels > 0 ? 1 : 0);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    // 30000/1001 is about 29.970, so a margin of 0.01 still tells it from a plain 30.
    EXPECT_NEAR(f.rate, double(c.rateNum) / c.rateDen, 0.01);
    EXPECT_NEAR(f.videoLength, c.seconds, 0.1);
    if (c.channels > 0) {
      // Sound gets a wider margin than the picture, as compressed audio comes in blocks that need
      // not end with the last frame.
      EXPECT_NEAR(f.audioLength, c.seconds, 0.15);
    }
  }
}

TEST(MediaDetector, RefusesWhatIsNoMediaFile) {
  TestFolder folder;
  const QString text = folder.Write("readme.mpg", QByteArray("plain words, no pictures\n").repeated(100));
  // The same error is expected for wrong content, an empty file, a missing file and a folder, so
  // callers cannot tell these apart by the code.
  for (const QString& path : {text, folder.Write("empty.avi"), folder("missing.avi"), folder.Path(), QString()}) {
    media::MediaDetector detector;
    EXPECT_EQ(detector.PutFilename(path.toUtf8()), VFW_E_UNKNOWN_FILE_TYPE) << path.toStdString();
    long streams = 5;
    EXPECT_TRUE(FAILED(detector.GetOutputStreams(&streams)));
    // After a failed open no stream can be selected, not even the first.
    EXPECT_TRUE(FAILED(detector.PutCurrentStream(0)));
  }
}

}  // namespace

namespace {

// Rates come out as the exact fractions the clips were made with, whatever clock the container
// rounds its time stamps to; the pixel shape comes with them.
TEST(MediaDetector, GivesExactRatesAndThePixelShape) {
  TestFolder folder;
  struct Case {
    const char* container;
    int rateNum, rateDen;
    int width, height, sarNum, sarDen;
    // Rows that leave out the last value get 0 here.
    int timescale = 0;
  };
  // The pixel shapes give common screen shapes: 720 * 64 / 45 = 1024 by 576 is 16:9, and 720 * 16
  // / 15 = 768 by 576 is 4:3.
  const Case cases[] = {
      {"matroska", 30000, 1001, 320, 240, 1, 1},  {"matroska", 60000, 1001, 320, 240, 1, 1},
      {"matroska", 30, 1, 320, 240, 1, 1},        {"mp4", 30, 1, 320, 240, 1, 1},
      {"mp4", 60000, 1001, 320, 240, 1, 1},       {"avi", 24000, 1001, 320, 240, 1, 1},
      {"matroska", 25, 1, 720, 576, 64, 45},      {"mp4", 25, 1, 720, 576, 16, 15},
      {"mpeg", 30000, 1001, 720, 480, 32, 27},
      // Phone clips: a 600 or 90 kHz track clock rounds every frame's time.
      {"mp4", 60000, 1001, 320, 240, 1, 1, 600},  {"mp4", 60000, 1001, 320, 240, 1, 1, 90000},
      {"mp4", 30000, 1001, 320, 240, 1, 1, 600},  {"mp4", 24000, 1001, 320, 240, 1, 1, 90000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.container << " " << c.rateNum << "/" << c.rateDen << " " << c.sarNum
                                      << ":" << c.sarDen << " at " << c.timescale);
    ClipSpec spec;
    spec.container = c.container;
    // One side must be a std::string, because comparing two char pointers would compare addresses
    // and not text.
    spec.videoCodec = c.container == std::string("mpeg") ? "mpeg2video" : "mpeg4";
    spec.width = c.width;
    spec.height = c.height;
    spec.rateNum = c.rateNum;
    spec.rateDen = c.rateDen;
    spec.sarNum = c.sarNum;
    spec.sarDen = c.sarDen;
    spec.seconds = 1.5;
    // On a clock of 600 a frame at 60000/1001 lasts 600 * 1001 / 60000 = 10.01 ticks. Stamps are
    // whole ticks, so most frames appear to last 10, which would read as 60 per second.
    spec.trackTimescale = c.timescale;
    const QString path = folder(QString("clip.") + c.container);
    ASSERT_TRUE(MakeClip(path.toStdString(), spec));
    media::MediaDetector detector;
    ASSERT_EQ(detector.PutFilename(path.toUtf8()), S_OK);
    // Relies on the video being the first stream of the clip.
    ASSERT_EQ(detector.PutCurrentStream(0), S_OK);
    double rate = 0;
    EXPECT_EQ(detector.GetFrameRate(&rate), S_OK);
    // Allows only rounding in the last bits, so 59.94 in place of 60000/1001 = 59.94005994...
    // would fail.
    EXPECT_DOUBLE_EQ(rate, double(c.rateNum) / c.rateDen);
    int num = 0, den = 0;
    EXPECT_EQ(detector.GetPixelAspect(&num, &den), S_OK);
    EXPECT_EQ(num, c.sarNum);
    EXPECT_EQ(den, c.sarDen);
    MediaFileInfo info;
    ASSERT_EQ(Get_InputMediaFileInfo(path.toUtf8().constData(), &info), 0);
    // The expected rate is narrowed to float as well, so both sides are rounded the same way.
    EXPECT_FLOAT_EQ(info.FrameRate, float(double(c.rateNum) / c.rateDen));
  }
}

}  // namespace
