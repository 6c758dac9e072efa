// Sound against picture: a clip that flashes white and beeps at the same moments, encoded whole
// and trimmed at several start points for every target, read back by ffmpeg. Every beep starts
// within one audio frame of its flash, as it does in the source.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "platform/encoder/EncoderTesting.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/platform/encoder/EncoderCheck.h"

namespace {

constexpr int kProbeRate = 48000;

ClipSpec FlashAndBeep(bool pal, double seconds, double audioSeconds = 0) {
  ClipSpec s;
  s.container = "matroska";
  s.videoCodec = "mpeg4";
  s.width = 320;
  s.height = 240;
  s.rateNum = pal ? 25 : 30000;
  s.rateDen = pal ? 1 : 1001;
  s.keyInterval = pal ? 25 : 30;
  s.seconds = seconds;
  s.audioSeconds = audioSeconds;
  s.audioRate = 48000;
  s.flashEvery = pal ? 25 : 30;
  s.flashFrames = 3;
  return s;
}

double StartTime(const QJsonObject& stream) { return stream["start_time"].toString().toDouble(); }

// Times in seconds of the output's timeline at which flashes and beeps begin.
struct Onsets {
  std::vector<double> flashes, beeps;
  double pictureEnd = 0, soundEnd = 0;
};

Onsets ReadOnsets(const QString& path, int width, int height, double frameRate) {
  Onsets o;
  const Probe p = ProbeFile(path);
  const std::vector<QByteArray> frames = LumaFrames(path, width, height);
  bool lit = false;
  for (size_t i = 0; i < frames.size(); ++i) {
    long sum = 0;
    for (char c : frames[i]) sum += static_cast<unsigned char>(c);
    const bool now = double(sum) / double(frames[i].size()) > 100;
    if (now && !lit) o.flashes.push_back(StartTime(p.video) + double(i) / frameRate);
    lit = now;
  }
  o.pictureEnd = StartTime(p.video) + double(frames.size()) / frameRate;
  const ProcessResult r = RunProgram("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar",
                                                QString::number(kProbeRate), "-f", "s16le", "-"});
  const auto* samples = reinterpret_cast<const int16_t*>(r.out.constData());
  const qsizetype count = r.out.size() / 2;
  qsizetype quietSince = -kProbeRate;
  for (qsizetype i = 0; i < count; ++i) {
    if (std::abs(int(samples[i])) > 1500) {
      // A beep begins after at least 100 ms of quiet.
      if (i - quietSince > kProbeRate / 10) o.beeps.push_back(StartTime(p.audio) + double(i) / kProbeRate);
      quietSince = i;
    }
  }
  o.soundEnd = StartTime(p.audio) + double(count) / kProbeRate;
  return o;
}

struct SyncCase {
  const char* name;
  Disc disc;
  double audioFrameSeconds;  // AC-3 1536 samples at 48 kHz, MPEG audio 1152 at 44.1 kHz
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class SoundSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SoundSync, EveryBeepMeetsItsFlashWholeAndTrimmed) {
  const SyncCase& c = GetParam();
  QTemporaryDir dir;
  const std::string source = dir.filePath("flash.mkv").toStdString();
  ASSERT_TRUE(MakeClip(source, FlashAndBeep(IsPal(c.disc), 5)));
  const EncoderParams params = ParamsFor(c.disc, 1);
  const double rate = IsPal(c.disc) ? 25.0 : 30000.0 / 1001;
  const struct {
    double start, end;
  } trims[] = {{0, 0}, {0.52, 4.5}, {1.3, 4.9}, {2, 5}};
  for (const auto& trim : trims) {
    SCOPED_TRACE(::testing::Message() << "from " << trim.start);
    const QString output = dir.filePath(QString("out-%1.mpg").arg(trim.start));
    ASSERT_EQ(RunJob(params, source, output.toStdString(), trim.start, trim.end).code, ENCODER_DONE)
        << EncoderTesting::LastJobError();
    const Onsets o = ReadOnsets(output, params.Width, params.Height, rate);
    // A flash every second from the first whole second after the start.
    const size_t expected = size_t(std::floor((trim.end > 0 ? trim.end : 5.0) - 0.2)) - size_t(std::ceil(trim.start)) + 1;
    ASSERT_EQ(o.flashes.size(), expected);
    ASSERT_EQ(o.beeps.size(), o.flashes.size());
    const double first = o.flashes.front() - StartTime(ProbeFile(output).video);
    // The frame on show at the flash's time (NTSC frames fall between whole seconds).
    EXPECT_NEAR(first, std::ceil(trim.start) - trim.start, 1 / rate + 0.011) << "the first flash in place";
    for (size_t i = 0; i < o.flashes.size(); ++i)
      EXPECT_NEAR(o.beeps[i] - o.flashes[i], 0.0, c.audioFrameSeconds) << "flash " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, SoundSync,
                         ::testing::Values(SyncCase{"DvdPal", Disc::DvdPal, 1536.0 / 48000},
                                           SyncCase{"DvdNtsc", Disc::DvdNtsc, 1536.0 / 48000},
                                           SyncCase{"SvcdPal", Disc::SvcdPal, 1152.0 / 44100},
                                           SyncCase{"SvcdNtsc", Disc::SvcdNtsc, 1152.0 / 44100},
                                           SyncCase{"VcdPal", Disc::VcdPal, 1152.0 / 44100},
                                           SyncCase{"VcdNtsc", Disc::VcdNtsc, 1152.0 / 44100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sound that runs two seconds past the picture: the clip ends with its picture, trimmed or not.
TEST(SoundLongerThanPicture, EndsAtThePicturesEnd) {
  QTemporaryDir dir;
  const std::string source = dir.filePath("long-sound.mkv").toStdString();
  ASSERT_TRUE(MakeClip(source, FlashAndBeep(true, 4, 6)));
  const EncoderParams params = ParamsFor(Disc::DvdPal, 1);
  const struct {
    double start, end;
  } trims[] = {{0, 0}, {1, 6}, {2, 6}};
  for (const auto& trim : trims) {
    SCOPED_TRACE(::testing::Message() << "from " << trim.start << " to " << trim.end);
    const QString output = dir.filePath(QString("out-%1.vob").arg(trim.start));
    ASSERT_EQ(RunJob(params, source, output.toStdString(), trim.start, trim.end).code, ENCODER_DONE)
        << EncoderTesting::LastJobError();
    const Onsets o = ReadOnsets(output, params.Width, params.Height, 25.0);
    const double start = StartTime(ProbeFile(output).video);
    EXPECT_NEAR(o.pictureEnd - start, 4 - trim.start, 0.041);
    EXPECT_NEAR(o.soundEnd - start, 4 - trim.start, 1536.0 / 48000 + 0.001);
  }
}

}  // namespace
