#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "production/EncoderSetup.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

struct BoxCase {
  const char* name;
  int width, height, sourceWidth, sourceHeight;
  bool autoLetterBox;
  int aspect;
  TLetterBox expected;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class LetterBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(LetterBox, Margins) {
  const BoxCase& c = GetParam();
  const TLetterBox box = EncoderLetterBox(c.width, c.height, c.sourceWidth, c.sourceHeight, c.autoLetterBox, c.aspect);
  EXPECT_EQ(box.Top, c.expected.Top);
  EXPECT_EQ(box.Bottom, c.expected.Bottom);
  EXPECT_EQ(box.Left, c.expected.Left);
  EXPECT_EQ(box.Right, c.expected.Right);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LetterBox,
    ::testing::Values(BoxCase{"DvdPal640x480Aspect1", 720, 576, 640, 480, true, 1, {4, 4, 1, 1}},
                      BoxCase{"DvdPal640x480Aspect2", 720, 576, 640, 480, true, 2, {4, 4, 90, 90}},
                      BoxCase{"DvdPal1920x1080Aspect1", 720, 576, 1920, 1080, true, 1, {71, 71, 0, 0}},
                      BoxCase{"DvdPal720x480Aspect1", 720, 576, 720, 480, true, 1, {31, 31, 0, 0}},
                      // A square-pixel picture narrower than the display keeps its shape: side
                      // bars of (W - W x sr / R) / 2 (a 352x288 MPEG-1 clip's own pixel shape is
                      // in LetterBoxFollowsThePixelShape).
                      BoxCase{"DvdPal352x288SquarePixelsAspect1", 720, 576, 352, 288, true, 1, {4, 4, 30, 30}},
                      BoxCase{"DvdPal1080x1920Aspect2", 720, 576, 1080, 1920, true, 2, {4, 4, 246, 246}},
                      // A 4:3 picture in a 16:9 display takes three quarters of the width
                      // (540 of 720, 264 of 352) on NTSC as on PAL.
                      BoxCase{"DvdNtsc640x480Aspect2", 720, 480, 640, 480, true, 2, {4, 4, 90, 90}},
                      BoxCase{"VcdNtsc640x480Aspect2", 352, 240, 640, 480, true, 2, {4, 4, 44, 44}},
                      BoxCase{"DvdPal1280x720Aspect2", 720, 576, 1280, 720, true, 2, {4, 4, 0, 0}},
                      BoxCase{"DvdNtsc640x480Aspect1", 720, 480, 640, 480, true, 1, {4, 4, 0, 0}},
                      BoxCase{"VcdPal640x480Aspect1", 352, 288, 640, 480, true, 1, {4, 4, 0, 0}},
                      BoxCase{"Aspect0Dvd", 720, 576, 1920, 1080, true, 0, {4, 4, 0, 0}},
                      BoxCase{"Aspect0Svcd", 480, 480, 640, 480, true, 0, {4, 4, 0, 0}},
                      BoxCase{"UnknownWidth", 720, 576, 0, 480, true, 1, {4, 4, 0, 0}},
                      BoxCase{"UnknownHeightEvenWhenOff", 720, 576, 640, 0, false, 2, {4, 4, 0, 0}},
                      BoxCase{"Off", 720, 576, 1920, 1080, false, 2, {0, 0, 0, 0}},
                      // NTSC frames are wider than 4:3: a 16:9 picture shown at 4:3 takes three
                      // quarters of the lines (360 of 480, 180 of 240), as on the TV.
                      BoxCase{"DvdNtsc1920x1080Aspect1", 720, 480, 1920, 1080, true, 1, {60, 60, 0, 0}},
                      BoxCase{"DvdNtsc1280x720Aspect1", 720, 480, 1280, 720, true, 1, {60, 60, 0, 0}},
                      BoxCase{"VcdNtsc1920x1080Aspect1", 352, 240, 1920, 1080, true, 1, {30, 30, 0, 0}},
                      // A 4:3 picture fills the 4:3 display; a portrait one is boxed at the sides.
                      BoxCase{"VcdNtsc640x480Aspect1", 352, 240, 640, 480, true, 1, {4, 4, 0, 0}},
                      BoxCase{"DvdNtsc1080x1920Aspect1", 720, 480, 1080, 1920, true, 1, {4, 4, 208, 208}}),
    [](const auto& info) { return std::string(info.param.name); });

// Square SVCD frames take the formula's other branch, kept as it is; it rounds a step short of
// the exact three quarters.
TEST(LetterBox, SvcdNtscSixteenByNineKeepsItsShapeWithinALine) {
  const TLetterBox box = EncoderLetterBox(480, 480, 1920, 1080, true, 1);
  EXPECT_NEAR(box.Top, 60, 1);
  EXPECT_EQ(box.Top, box.Bottom);
  EXPECT_EQ(box.Left, 0);
}

TClipRecord TrimmedClip(double start, double end, double duration, bool canSeek) {
  TClipRecord clip;
  clip.StartPoint = start;
  clip.EndPoint = end;
  clip.VideoDuration = duration;
  clip.CanSeek = canSeek;
  return clip;
}

// The span handed to the encoder, and the seconds of the clip it then makes (what the run's times
// count): a span it cannot seek to, or none, is the whole clip.
TEST(EncoderTrim, Rule) {
  struct {
    TClipRecord clip;
    double start, end, encoded;
  } cases[] = {
      {TrimmedClip(10, 70, 120, true), 10, 70, 60},
      {TrimmedClip(10, 70, 120, false), 0, 0, 120},          // cannot seek: encoded whole
      {TrimmedClip(0, 120.9, 120.4, true), 0, 0, 120.4},     // untrimmed after truncation
      {TrimmedClip(0.7, 120, 120.9, true), 0, 0, 120.9},     // a start below one second is no trim
      {TrimmedClip(0, 60.5, 120, true), 0, 60, 60},          // cut at the end only
      {TrimmedClip(12.9, 120, 120.2, true), 12, 120, 108},   // cut at the start only, whole seconds
      {TrimmedClip(10, 130, 120.5, true), 10, 130, 110.5},   // an end past the source stops there
  };
  for (const auto& c : cases) {
    const TEncodeSpan span = EncoderTrimTimes(c.clip);
    EXPECT_EQ(span.Start, c.start) << c.clip.StartPoint << " .. " << c.clip.EndPoint;
    EXPECT_EQ(span.End, c.end) << c.clip.StartPoint << " .. " << c.clip.EndPoint;
    EXPECT_DOUBLE_EQ(EncodedSeconds(&c.clip), c.encoded) << c.clip.StartPoint << " .. " << c.clip.EndPoint;
  }
  EXPECT_EQ(EncodedSeconds(nullptr), 0);
}

TEST(EncoderOutput, PathRule) {
  EXPECT_EQ(EncoderOutputPath("/w/", "VOB_1.vob", 0), "/w/VOB_1.vob");
  EXPECT_EQ(EncoderOutputPath("/w/", "VOB_1.vob", 1), "/w/VOB_1.vob");
  EXPECT_EQ(EncoderOutputPath("/w/", "VOB_1.vob", 2), "/w/VOB_1.mpg");
  EXPECT_EQ(EncoderOutputPath("/w/", "clip.name.avi", 3), "/w/clip.name.mpg");
  EXPECT_EQ(EncoderOutputPath("/w/", "noext", 2), "/w/noext.mpg");
  EXPECT_EQ(EncoderOutputPath("/w/", "Fête d'été_2.mpg", 0), "/w/Fête d'été_2.vob");
}

struct TargetRow {
  int target;
  bool pal;
  int rate, abitrate, aformat, mpeg, width, height, vbitrate;
  float fps;
  const char* extension;
};

TEST(FillEncoderParams, PerTargetTable) {
  const TargetRow rows[] = {
      {0, true, 48000, 192, 3, 2, 720, 576, 6000000, 25.0f, ".vob"},
      {1, false, 48000, 192, 3, 2, 720, 480, 6000000, 29.97f, ".vob"},
      {2, true, 44100, 224, 1, 2, 480, 576, 2040000, 25.0f, ".mpg"},
      {2, false, 44100, 224, 1, 2, 480, 480, 2040000, 29.97f, ".mpg"},
      {3, true, 44100, 224, 1, 1, 352, 288, 1150000, 25.0f, ".mpg"},
      {3, false, 44100, 224, 1, 1, 352, 240, 1150000, 29.97f, ".mpg"},
  };
  QTemporaryDir dir;
  const QString work = dir.path() + "/";
  for (const TargetRow& row : rows) {
    TClipRecord clip;
    clip.FilePath = work + "source.avi";
    clip.OutputName = "VOB_1.vob";
    clip.VideoWidth = 640;
    clip.VideoHeight = 480;
    clip.AutoLetterBox = true;
    clip.AspectRatio = 2;
    EncoderParams params;
    params.ReservedB[1] = 7;  // never written
    params.ReservedD = 9;
    EncoderPathBuffers buffers;
    ASSERT_TRUE(FillEncoderParams(params, buffers, clip, row.target, row.pal, work, 0x1234));
    EXPECT_EQ(QString::fromUtf8(params.OutputFile), work + "VOB_1" + row.extension);
    EXPECT_EQ(QString::fromUtf8(params.InputFile), clip.FilePath);
    EXPECT_EQ(params.AudioSampleRate, row.rate);
    EXPECT_EQ(params.AudioBitrate, row.abitrate);
    EXPECT_EQ(params.AudioFormat, row.aformat);
    EXPECT_EQ(params.MpegVersion, row.mpeg);
    EXPECT_EQ(params.Width, row.width);
    EXPECT_EQ(params.Height, row.height);
    EXPECT_EQ(params.VideoBitrate, row.vbitrate);
    EXPECT_EQ(params.FrameRate, row.fps);
    EXPECT_EQ(params.AspectRatio, 2);
    EXPECT_EQ(params.EncoderOption, 18);
    EXPECT_EQ(params.NotifyWindow, HWND(0x1234));
    EXPECT_EQ(params.ReservedB[1], 7);
    EXPECT_EQ(params.ReservedD, 9);
    const TLetterBox box = EncoderLetterBox(row.width, row.height, 640, 480, true, 2);
    EXPECT_EQ(params.LetterBoxTop, box.Top);
    EXPECT_EQ(params.LetterBoxLeft, box.Left);
  }
}

// An anamorphic 720x576 clip is boxed by the shape it shows, not by its pixel count: at 16:9 it
// fills a 16:9 frame, at 4:3 it gets the bars of any 16:9 picture (the 1920x1080 example); with
// 4:3 pixels it is boxed as the 640x480 example.
TEST(FillEncoderParams, LetterBoxFollowsThePixelShape) {
  QTemporaryDir dir;
  const QString work = dir.path() + "/";
  const struct {
    int sarNum, sarDen, aspect;
    TLetterBox expected;
    int width, height;
  } cases[] = {{64, 45, 1, {71, 71, 0, 0}, 720, 576},
               {64, 45, 2, {4, 4, 0, 0}, 720, 576},
               {16, 15, 1, {4, 4, 1, 1}, 720, 576},
               // Square pixels make 720x576 a 5:4 picture: in a 4:3 display it keeps 675 of the 720
               // columns, 22.5 on each side.
               {1, 1, 1, {4, 4, 23, 23}, 720, 576},
               // MPEG-1's 625-line pixel (16:15) shows 352x288 at 375x288, nearly 4:3.
               {16, 15, 1, {4, 4, 8, 8}, 352, 288}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sarNum << ":" << c.sarDen << " at " << c.aspect);
    TClipRecord clip;
    clip.FilePath = work + "source.mkv";
    clip.OutputName = "VOB_1.vob";
    clip.VideoWidth = c.width;
    clip.VideoHeight = c.height;
    clip.PixelAspectNum = c.sarNum;
    clip.PixelAspectDen = c.sarDen;
    clip.AspectRatio = c.aspect;
    EncoderParams params;
    EncoderPathBuffers buffers;
    ASSERT_TRUE(FillEncoderParams(params, buffers, clip, 1, true, work, 1));
    EXPECT_EQ(params.LetterBoxTop, c.expected.Top);
    EXPECT_EQ(params.LetterBoxBottom, c.expected.Bottom);
    EXPECT_EQ(params.LetterBoxLeft, c.expected.Left);
    EXPECT_EQ(params.LetterBoxRight, c.expected.Right);
  }
}

TEST(FillEncoderParams, DeletesAnOldOutputButNeverTheSource) {
  QTemporaryDir dir;
  const QString work = dir.path() + "/";
  auto write = [](const QString& path) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("data");
  };
  TClipRecord clip;
  clip.FilePath = work + "holiday.avi";
  clip.OutputName = "VOB_1.vob";
  write(clip.FilePath);
  write(work + "VOB_1.mpg");
  EncoderParams params;
  EncoderPathBuffers buffers;
  FillEncoderParams(params, buffers, clip, 2, true, work, 1);
  EXPECT_FALSE(QFile::exists(work + "VOB_1.mpg"));

  // A clip that is the output of an earlier run, added again under the same name.
  clip.FilePath = work + "VOB_1.vob";
  write(clip.FilePath);
  FillEncoderParams(params, buffers, clip, 0, true, work, 1);
  EXPECT_TRUE(QFile::exists(clip.FilePath));
}

TEST(FillEncoderParams, PathsTooLongForTheBuffersAreRefused) {
  TClipRecord clip;
  clip.FilePath = "/" + QString(600, 'a');
  clip.OutputName = "VOB_1.vob";
  EncoderParams params;
  EncoderPathBuffers buffers;
  EXPECT_FALSE(FillEncoderParams(params, buffers, clip, 1, true, "/tmp/", 1));
  EXPECT_EQ(params.InputFile[0], '\0') << "a cut path would name another file";
  clip.FilePath = "/" + QString(510, 'a');
  EXPECT_TRUE(FillEncoderParams(params, buffers, clip, 1, true, "/tmp/", 1));
}

TEST(EncoderLog, LineAndLabel) {
  ScopedEnv program("KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR"));
  TClipRecord clip;
  clip.ClipName = "Holiday";
  clip.OutputName = "DVD_DISC_1.vob";
  // The verb never runs into the clip's name, in either window.
  EXPECT_EQ(EncoderLogLine("Encoding", clip), "Seeking to the start point>>>Encoding:Holiday >>> DVD_DISC_1.vob\n please wait...");
  EXPECT_EQ(EncoderFileLabel(clip), "Holiday -->>-->> DVD_DISC_1.vob");
}

}  // namespace
