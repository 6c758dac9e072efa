// Segments encoded side by side and joined: no quality dip at the joins (PSNR of each frame
// against the source, by ffmpeg), and streams whose buffers a player can hold (our own VBV and
// multiplex-rate checker) on every target.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <numeric>

#include "platform/encoder/EncoderTesting.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/platform/encoder/EncoderCheck.h"
#include "tests/platform/encoder/StreamCheck.h"

namespace {

ClipSpec Moving(double seconds, int noise) {
  ClipSpec s;
  s.container = "matroska";
  s.videoCodec = "mpeg4";
  s.width = 320;
  s.height = 240;
  s.seconds = seconds;
  s.noise = noise;
  s.videoBitrate = noise ? 8000000 : 0;
  return s;
}

// Luma PSNR of every output frame against the source scaled to the frame by ffmpeg.
std::vector<double> FramePsnr(const QString& output, const QString& source, int width, int height) {
  const QString graph = QString("[1:v]scale=%1:%2:flags=bicubic,format=yuv420p,setpts=PTS-STARTPTS[ref];"
                                "[0:v]setpts=PTS-STARTPTS[out];[out][ref]psnr=stats_file=-")
                            .arg(width)
                            .arg(height);
  const ProcessResult r =
      RunProgram("ffmpeg", {"-v", "error", "-i", output, "-i", source, "-lavfi", graph, "-f", "null", "-"});
  std::vector<double> psnr;
  const QRegularExpression y("psnr_y:([0-9.]+|inf)");
  for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
    const auto m = y.match(line);
    if (m.hasMatch()) psnr.push_back(m.captured(1) == "inf" ? 99.0 : m.captured(1).toDouble());
  }
  return psnr;
}

struct JoinCase {
  const char* name;
  Disc disc;
  int noise;
  // 0: segments of 45 frames, each decoded on from the source's key picture before it; else the
  // source has a key picture every so many frames and the segments start on them.
  int keyInterval;
  // Cores the encode may use: with a few, every stretch between key pictures is one segment;
  // with many, each is coded in two parts side by side from one decoder, the second part
  // starting between the source's key pictures.
  unsigned cores = 4;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class SegmentJoins : public ::testing::TestWithParam<JoinCase> {};

TEST_P(SegmentJoins, NoFrameAtAJoinDipsBelowItsNeighbours) {
  const JoinCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath("moving.mkv");
  ClipSpec clip = Moving(8, c.noise);
  if (c.keyInterval) clip.keyInterval = c.keyInterval;
  ASSERT_TRUE(MakeClip(source.toStdString(), clip));
  const EncoderParams params = ParamsFor(c.disc, 1);
  const QString output = dir.filePath("VOB_1.mpg");
  constexpr int kSegment = 45;
  EncoderTesting::SetSegmentFrames(c.keyInterval ? 0 : kSegment);
  // The same cores whatever the machine has, so that the clip is cut the same everywhere.
  const JobResult r = RunJob(params, source.toStdString(), output.toStdString(), 0, 0, c.cores);
  EncoderTesting::SetSegmentFrames(0);
  ASSERT_EQ(r.code, ENCODER_DONE) << EncoderTesting::LastJobError();
  const std::vector<double> psnr = FramePsnr(output, source, params.Width, params.Height);
  ASSERT_EQ(psnr.size(), 200u);
  const std::vector<std::int64_t> starts = EncoderTesting::LastJobPlan().segmentStarts;
  const bool halves = c.cores > 4;
  ASSERT_EQ(starts.size(), c.keyInterval ? 4u : 5u);
  for (size_t k = 1; k < starts.size(); ++k) {
    const size_t join = size_t(starts[k]);
    if (c.keyInterval && halves && k % 2) {
      // Every second one starts between two key pictures: no earlier than halfway, and two GOPs
      // (of 15 pictures on every PAL target) before the next.
      constexpr size_t kPalGop = 15;
      const size_t within = join % size_t(c.keyInterval);
      EXPECT_GE(within + 2, size_t(c.keyInterval) / 2) << "segment " << k << " starts at " << join;
      EXPECT_LE(within, size_t(c.keyInterval) - 2 * kPalGop) << "segment " << k << " starts at " << join;
    } else if (c.keyInterval) {
      EXPECT_LE(join % size_t(c.keyInterval), 2u) << "segment " << k << " starts at " << join;
    } else {
      EXPECT_EQ(join, k * kSegment);
    }
    const double around = (psnr[join - 2] + psnr[join - 1] + psnr[join + 1] + psnr[join + 2]) / 4;
    EXPECT_GT(psnr[join], around - 1.0) << "frame " << join << " against " << around;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, SegmentJoins,
                         ::testing::Values(JoinCase{"DvdClean", Disc::DvdPal, 0, 0},
                                           JoinCase{"DvdNoisy", Disc::DvdPal, 12, 0},
                                           JoinCase{"SvcdClean", Disc::SvcdPal, 0, 0},
                                           JoinCase{"VcdClean", Disc::VcdPal, 0, 0},
                                           JoinCase{"DvdNoisyAtKeys", Disc::DvdPal, 12, 50},
                                           JoinCase{"SvcdCleanAtKeys", Disc::SvcdPal, 0, 50},
                                           JoinCase{"VcdNoisyAtKeys", Disc::VcdPal, 12, 50},
                                           JoinCase{"DvdNoisyHalves", Disc::DvdPal, 12, 100, 16},
                                           JoinCase{"VcdNoisyHalves", Disc::VcdPal, 12, 100, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BufferCase {
  const char* name;
  Disc disc;
  StreamLimits limits;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class PlayerBuffers : public ::testing::TestWithParam<BufferCase> {};

// A constant-rate picture's delay counts from its own header, after the sequence and group
// headers before it, and in whole 90 kHz ticks: a few hundred bits from the buffer's fill.
constexpr long long kDelaySlackBits = 2048;

TEST_P(PlayerBuffers, HoldTwoMinutesOfNoisyMotion) {
  const BufferCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath("two-minutes.mkv");
  ASSERT_TRUE(MakeClip(source.toStdString(), Moving(120, 10)));
  const EncoderParams params = ParamsFor(c.disc, 1);
  const QString output = dir.filePath("VOB_1.mpg");
  ASSERT_EQ(RunJob(params, source.toStdString(), output.toStdString(), 0, 0, ENCODER_RUN_ALL_CORES, {}, 600000).code,
            ENCODER_DONE)
      << EncoderTesting::LastJobError();
  const VideoStreamReport v = CheckVideoBuffer(VideoElementaryStream(output, params.MpegVersion == 1));
  ASSERT_EQ(v.problem, "");
  EXPECT_EQ(v.pictureBits.size(), size_t(120 * params.FrameRate + 0.5));
  EXPECT_EQ(v.firstPictureType, 'I');
  EXPECT_LE(v.headerBitRate, c.limits.videoBits);
  EXPECT_LE(v.headerBufferBits, c.limits.bufferBits);
  EXPECT_EQ(v.underflowAt, -1) << "the buffer runs dry";
  EXPECT_EQ(v.overflowAt, -1) << "the buffer overflows";
  if (!v.variable) { EXPECT_LT(v.delayGapBits, kDelaySlackBits) << "a picture's delay misstates the buffer"; }
  EXPECT_LE(v.averageBitRate, params.VideoBitrate * 1.03) << "the asked average rate";
  EXPECT_LE(PeakMuxRate(output), c.limits.muxBits) << "the multiplex outruns the disc";
}

INSTANTIATE_TEST_SUITE_P(Targets, PlayerBuffers,
                         ::testing::Values(BufferCase{"Dvd", Disc::DvdPal, kDvdLimits},
                                           BufferCase{"Svcd", Disc::SvcdPal, kSvcdLimits},
                                           BufferCase{"Vcd", Disc::VcdPal, kVcdLimits}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A stream of the given picture sizes in bytes behind one sequence header.
QByteArray SyntheticStream(const std::vector<int>& pictureBytes, unsigned vbvDelay) {
  QByteArray d;
  // 352x288, 4:3, 25 Hz; 1 150 000 bit/s; buffer 20 x 16 kbit.
  const unsigned char sequence[] = {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x23, 0x02, 0xCE, 0xE0, 0xA0};
  d.append(reinterpret_cast<const char*>(sequence), sizeof sequence);
  for (size_t i = 0; i < pictureBytes.size(); ++i) {
    const unsigned type = i == 0 ? 1 : 2;
    const unsigned long long header = (uint64_t(type) << 51) | (uint64_t(vbvDelay) << 35);
    const unsigned char picture[] = {0, 0, 1, 0, (unsigned char)(header >> 56), (unsigned char)(header >> 48),
                                     (unsigned char)(header >> 40), (unsigned char)(header >> 32)};
    d.append(reinterpret_cast<const char*>(picture), sizeof picture);
    d.append(QByteArray(pictureBytes[i] - int(sizeof picture), '\x55'));
  }
  return d;
}

TEST(BufferChecker, ReadsTheHeadersAndFindsWhatABufferCannotHold) {
  // 46 000 bits arrive per picture into a 327 680-bit buffer.
  const VideoStreamReport fits = CheckVideoBuffer(SyntheticStream({30000, 5000, 5000, 5000}, 0xFFFF));
  ASSERT_EQ(fits.problem, "");
  EXPECT_EQ(fits.headerBitRate, 1150000);
  EXPECT_EQ(fits.headerBufferBits, 327680);
  EXPECT_DOUBLE_EQ(fits.frameRate, 25.0);
  EXPECT_EQ(fits.firstPictureType, 'I');
  EXPECT_EQ(fits.pictureBits.front(), (30000 + 12) * 8) << "the sequence header goes with the first picture";
  EXPECT_EQ(fits.underflowAt, -1);
  // A second picture larger than what the buffer refills after the first.
  EXPECT_EQ(CheckVideoBuffer(SyntheticStream({30000, 20000, 9000}, 0xFFFF)).underflowAt, 1);
  // A constant-rate stream whose pictures are too small overflows; started empty, it runs dry.
  EXPECT_EQ(CheckVideoBuffer(SyntheticStream(std::vector<int>(40, 100), 90000 / 10)).overflowAt, 4);
  EXPECT_EQ(CheckVideoBuffer(SyntheticStream({20000, 5000}, 0)).underflowAt, 0);
  // Constant rate: equal delays hold only while each picture, its headers with it, is as large
  // as what arrives meanwhile (46 000 bits).
  EXPECT_EQ(CheckVideoBuffer(SyntheticStream({5738, 5750, 5750}, 90000 / 5)).delayGapBits, 0);
  EXPECT_EQ(CheckVideoBuffer(SyntheticStream({5738, 4750, 5750}, 90000 / 5)).delayGapBits, 8000);
}

// ffmpeg's own VCD and DVD encodes of a noisy clip pass the checker.
TEST(BufferChecker, PassesTheCommandLinesOwnEncodes) {
  QTemporaryDir dir;
  const QString source = dir.filePath("noisy.mkv");
  ASSERT_TRUE(MakeClip(source.toStdString(), Moving(6, 10)));
  for (const char* target : {"pal-vcd", "pal-dvd", "pal-svcd"}) {
    const QString output = dir.filePath(QString(target) + ".mpg");
    ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-i", source, "-target", target, output}).exitCode, 0);
    const VideoStreamReport v = CheckVideoBuffer(VideoElementaryStream(output, QString(target) == "pal-vcd"));
    EXPECT_EQ(v.problem, "") << target;
    EXPECT_EQ(v.underflowAt, -1) << target;
    EXPECT_EQ(v.overflowAt, -1) << target;
    if (!v.variable) { EXPECT_LT(v.delayGapBits, kDelaySlackBits) << target; }
  }
}

}  // namespace
