// One encode per disc target from generated clips of several kinds, checked by independent readers.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "platform/encoder/EncoderTesting.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/platform/encoder/EncoderCheck.h"

namespace {

// One row of the table. start and end are seconds into the source, and an end of 0 stands for the
// whole clip. aspect goes unchanged into the job's AspectRatio.
struct TargetCase {
  const char* name;
  Disc disc;
  int aspect;
  ClipSpec clip;
  double start, end;
  // Values below the clip's picture count make the encoder join several segments: 3 seconds at 25
  // pictures a second give 75 pictures, more than one segment of 30 can hold.
  int segmentFrames;  // 0: the library's choice
};

ClipSpec Clip(const char* container, const char* codec, int w, int h, int num, int den, double seconds, int channels,
              const char* audioCodec = "mp2", int audioRate = 48000) {
  ClipSpec s;
  s.container = container;
  s.videoCodec = codec;
  s.width = w;
  s.height = h;
  s.rateNum = num;
  s.rateDen = den;
  s.seconds = seconds;
  s.audioChannels = channels;
  s.audioCodec = audioCodec;
  s.audioRate = audioRate;
  return s;
}

// Runs while the tests are registered, before any test body. The rows vary container, codec, rate,
// sound layout and trimming, so that each disc target meets a different kind of source.
std::vector<TargetCase> Cases() {
  std::vector<TargetCase> cases = {
      {"DvdPalFromAviStereo", Disc::DvdPal, 1, Clip("avi", "mpeg4", 320, 240, 25, 1, 3, 2), 0, 0, 30},
      {"DvdPalAspect0TrimmedMono", Disc::DvdPal, 0, Clip("matroska", "mpeg4", 352, 288, 25, 1, 4, 1, "ac3", 44100), 1,
       3, 15},
      {"DvdNtsc16x9From30fpsNoSound", Disc::DvdNtsc, 2, Clip("mpeg", "mpeg2video", 640, 360, 30, 1, 2, 0), 0, 0, 0},
      {"SvcdPalFrom51", Disc::SvcdPal, 1, Clip("matroska", "mpeg4", 320, 240, 25, 1, 2, 6, "ac3"), 0, 0, 0},
      {"SvcdNtscFrom24fps", Disc::SvcdNtsc, 1, Clip("mov", "mjpeg", 320, 240, 24, 1, 2, 2, "pcm_s16le"), 0, 0, 0},
      {"VcdPalTrimmedFromMpegPs", Disc::VcdPal, 1, Clip("mpeg", "mpeg2video", 320, 240, 25, 1, 4, 2), 0.5, 2.5, 0},
      {"VcdNtscFromNtscRate", Disc::VcdNtsc, 1, Clip("avi", "mpeg4", 320, 240, 30000, 1001, 2, 2), 0, 0, 18},
  };
  // Without this encoder the row is missing from the list, so no test of that name exists to be
  // skipped or to fail.
  if (EncoderAvailable("libx264"))
    cases.push_back({"DvdPalFromH264Mp4", Disc::DvdPal, 2, Clip("mp4", "libx264", 640, 360, 50, 1, 2, 2, "aac"), 0, 0,
                     0});
  return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TargetCase. Failures then show the case name instead of raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class EncodeTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(EncodeTargets, WritesWhatTheDiscNeeds) {
  const TargetCase& c = GetParam();
  QTemporaryDir dir;
  const std::string source = dir.filePath("source.clip").toStdString();
  std::string why;
  ASSERT_TRUE(MakeClip(source, c.clip, &why)) << why;
  // Hashed before the job and again after it, to show that encoding leaves the source file
  // unchanged.
  const QByteArray sourceHash = FileHash(QString::fromStdString(source));
  const QString output = dir.filePath(IsDvd(c.disc) ? "VOB_1.vob" : "VOB_1.mpg");

  // The segment length is shared by later jobs too. It goes back to 0 right after the run, ahead
  // of the first assertion that could leave the test early.
  EncoderTesting::SetSegmentFrames(c.segmentFrames);
  const EncoderParams params = ParamsFor(c.disc, c.aspect);
  const JobResult r = RunJob(params, source, output.toStdString(), c.start, c.end);
  EncoderTesting::SetSegmentFrames(0);
  ASSERT_EQ(r.code, ENCODER_DONE) << EncoderTesting::LastJobError();
  EXPECT_EQ(r.notifications, 1);
  EXPECT_EQ(FileHash(QString::fromStdString(source)), sourceHash);
  // Only the source and the finished output may remain, so a forgotten temporary file or folder
  // fails the test.
  EXPECT_EQ(OtherFiles(dir.path(), {"source.clip", QFileInfo(output).fileName()}), QStringList());

  const Probe p = ProbeFile(output);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.format["format_name"].toString(), "mpeg");
  const bool mpeg1 = params.MpegVersion == 1;
  EXPECT_EQ(p.video["codec_name"].toString(), mpeg1 ? "mpeg1video" : "mpeg2video");
  EXPECT_EQ(p.video["width"].toInt(), params.Width);
  EXPECT_EQ(p.video["height"].toInt(), params.Height);
  EXPECT_EQ(p.video["r_frame_rate"].toString(), IsPal(c.disc) ? "25/1" : "30000/1001");
  if (!mpeg1) {
    // Aspect 0 and 1 are both expected as 4:3; only 2 means 16:9. MPEG-1 output is left out of
    // this check.
    EXPECT_EQ(p.video["display_aspect_ratio"].toString(), c.aspect == 2 ? "16:9" : "4:3");
  }
  ASSERT_EQ(p.audioStreams, 1) << "a silent track when the source has none";
  EXPECT_EQ(p.audio["codec_name"].toString(), IsDvd(c.disc) ? "ac3" : "mp2");
  EXPECT_EQ(p.audio["sample_rate"].toString().toInt(), params.AudioSampleRate);
  // Holds for the mono and the six-channel sources as well: both have to come out as stereo.
  EXPECT_EQ(p.audio["channels"].toInt(), 2);

  // Length: the trimmed span, or the whole clip, within a frame.
  const double frame = 1.0 / params.FrameRate;
  // A 4 second clip cut from 1 to 3 gives 2 seconds; with an end of 0 the clip's own length
  // counts.
  const double expected = c.end > 0 ? c.end - c.start : c.clip.seconds;
  EXPECT_NEAR(p.format["duration"].toString().toDouble(), expected, frame * 1.01 + 0.001);

  // Every picture is the source's picture of that time, in order: the segments join seamlessly.
  const std::vector<QByteArray> frames = LumaFrames(output, params.Width, params.Height);
  const double sourceRate = double(c.clip.rateNum) / c.clip.rateDen;
  // Rates that don't divide evenly need the half picture of room: 2 seconds at 29.97 make 59.94,
  // and 60 whole pictures pass.
  EXPECT_NEAR(double(frames.size()), expected * params.FrameRate, 0.51);
  // Starts below 0 so that source frame 0 is accepted as the first picture.
  int previous = -1;
  for (size_t i = 0; i < frames.size(); ++i) {
    const int n = ReadFrameNumber(reinterpret_cast<const unsigned char*>(frames[i].constData()), params.Width, 0, 0,
                                  params.Width, params.Height);
    // Output picture i is taken back to its time in the source and then to a source frame. With a
    // 50 fps source and PAL output, picture 10 lies at 0.4 seconds and should show frame 20.
    const double wanted = (c.start + double(i) / params.FrameRate) * sourceRate;
    ASSERT_GE(n, 0) << "frame " << i;
    EXPECT_LE(std::abs(n - wanted), 1.0) << "frame " << i << " shows source frame " << n;
    // Equal numbers are allowed, because a 24 fps source has to repeat frames to fill 29.97. A
    // step backwards would mean segments joined in the wrong order.
    EXPECT_GE(n, previous) << "frame " << i;
    previous = n;
  }

  // Last, the authoring tool for the disc type has to take the file; its output becomes the
  // failure text.
  QString log;
  if (IsDvd(c.disc))
    EXPECT_TRUE(DvdauthorAccepts(output, IsPal(c.disc), &log)) << log.toStdString();
  else
    EXPECT_TRUE(VcdxbuildAccepts(output, params.MpegVersion == 2, &log)) << log.toStdString();
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, EncodeTargets, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(LetterBoxEncode, MarginsAreBlackAndThePictureFillsTheRest) {
  QTemporaryDir dir;
  const std::string source = dir.filePath("wide.mkv").toStdString();
  ASSERT_TRUE(MakeClip(source, Clip("matroska", "mpeg4", 640, 360, 25, 1, 1, 2)));
  const QString output = dir.filePath("VOB_1.vob");
  EncoderParams params = ParamsFor(Disc::DvdPal, 2);
  // These margins leave a picture of 640 by 432 inside 720 by 576, with its corner at 40, 72.
  params.LetterBoxTop = params.LetterBoxBottom = 72;
  params.LetterBoxLeft = params.LetterBoxRight = 40;
  ASSERT_EQ(RunJob(params, source, output.toStdString()).code, ENCODER_DONE) << EncoderTesting::LastJobError();
  const std::vector<QByteArray> frames = LumaFrames(output, 720, 576);
  ASSERT_FALSE(frames.empty());
  const auto* luma = reinterpret_cast<const unsigned char*>(frames.back().constData());
  // Mean luma of a rectangle whose right and bottom edges are exclusive; rows are 720 bytes apart.
  auto average = [&](int x0, int y0, int x1, int y1) {
    long sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) sum += luma[y * 720 + x];
    return double(sum) / ((x1 - x0) * (y1 - y0));
  };
  // The measured areas stop 4 pixels short of the picture, 68 instead of 72 here, so that blur at
  // the edge doesn't count. The limit of 24 leaves some room above video black at 16.
  EXPECT_LT(average(0, 0, 720, 68), 24.0) << "top bar";
  EXPECT_LT(average(0, 508, 720, 576), 24.0) << "bottom bar";
  EXPECT_LT(average(0, 76, 36, 500), 24.0) << "left bar";
  EXPECT_LT(average(684, 76, 720, 500), 24.0) << "right bar";
  // These bands begin 4 pixels inside the picture. A picture scaled too small would let black into
  // them and pull the mean down.
  EXPECT_GT(average(44, 76, 676, 120), kPatternMinLuma - 10) << "picture reaches the top margin";
  EXPECT_GT(average(44, 460, 676, 500), kPatternMinLuma - 10) << "picture reaches the bottom margin";
  // Source and output both run at 25 fps, so pictures map one to one and 25 of them end with
  // number 24. Reading it within the inner rectangle also confirms the picture's place and scale.
  EXPECT_EQ(ReadFrameNumber(luma, 720, 40, 72, 640, 432), int(frames.size()) - 1);
}

}  // namespace
