// The sound renderer: conversion to the sink's format, the feed's alignment to the clock, the pump's
// stops and restarts of the sink, and a preview without an output device.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "authoring/Kvr_GraphGroupClass.h"
#include "platform/media/AudioRenderer.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/platform/media/MediaCheck.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

using media::AudioConverter;
using media::AudioFeed;
using media::AudioPump;
using media::SinkFormat;
using Sample = SinkFormat::Sample;

namespace {

constexpr double kTone = 1000;

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A 1 kHz tone at half scale on every channel, starting at sample `first`.
FramePtr ToneFrame(AVSampleFormat format, int rate, int channels, int samples, int first = 0) {
  FramePtr f(av_frame_alloc());
  f->format = format;
  f->sample_rate = rate;
  f->nb_samples = samples;
  av_channel_layout_default(&f->ch_layout, channels);
  EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
  const bool planar = av_sample_fmt_is_planar(format);
  for (int i = 0; i < samples; ++i) {
    const double v = 0.5 * std::sin(2 * M_PI * kTone * (first + i) / rate);
    for (int c = 0; c < channels; ++c) {
      const int plane = planar ? c : 0, at = planar ? i : i * channels + c;
      switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(f->extended_data[plane])[at] = float(v); break;
        case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(f->extended_data[plane])[at] = int16_t(v * 32767); break;
        default: ADD_FAILURE() << "no tone for this format";
      }
    }
  }
  return f;
}

// Samples of one channel of interleaved sink bytes, scaled to -1..1.
std::vector<double> Channel(const QByteArray& bytes, const SinkFormat& f, int channel) {
  std::vector<double> out;
  const int frames = int(bytes.size() / f.BytesPerFrame());
  for (int i = 0; i < frames; ++i) {
    const char* p = bytes.constData() + qsizetype(i) * f.BytesPerFrame();
    switch (f.Format) {
      case Sample::UInt8: out.push_back((uint8_t(p[channel]) - 128) / 128.0); break;
      case Sample::Int16: {
        int16_t v;
        std::memcpy(&v, p + 2 * channel, 2);
        out.push_back(v / 32768.0);
        break;
      }
      case Sample::Int32: {
        int32_t v;
        std::memcpy(&v, p + 4 * channel, 4);
        out.push_back(v / 2147483648.0);
        break;
      }
      case Sample::Float: {
        float v;
        std::memcpy(&v, p + 4 * channel, 4);
        out.push_back(v);
        break;
      }
    }
  }
  return out;
}

struct ConversionCase {
  const char* name;
  AVSampleFormat inFormat;
  int inRate, inChannels;
  SinkFormat out;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

const ConversionCase kConversions[] = {
    {"MonoFloatPlanar44kToStereoInt16At48k", AV_SAMPLE_FMT_FLTP, 44100, 1, {48000, 2, Sample::Int16}},
    {"StereoInt16At48kToMonoFloat44k", AV_SAMPLE_FMT_S16, 48000, 2, {44100, 1, Sample::Float}},
    {"SurroundFloatPlanarToStereoInt32", AV_SAMPLE_FMT_FLTP, 48000, 6, {48000, 2, Sample::Int32}},
    {"StereoInt16Planar22kToUInt8At48k", AV_SAMPLE_FMT_S16P, 22050, 2, {48000, 2, Sample::UInt8}},
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

// Every channel the sink gets carries the clip's tone at its pitch, and the sample count follows
// the rates; a stream that changes its format on the way is converted on.
TEST_P(Conversion, GivesTheSinkItsFormatWithTheToneIntact) {
  const ConversionCase& c = GetParam();
  AudioConverter converter;
  converter.SetOutput(c.out);
  QByteArray bytes;
  const int chunk = c.inRate / 10;  // 100 ms frames, 0.5 s in all
  for (int n = 0; n < 5; ++n) bytes += converter.Convert(ToneFrame(c.inFormat, c.inRate, c.inChannels, chunk, n * chunk).get());
  ASSERT_EQ(bytes.size() % c.out.BytesPerFrame(), 0);
  const int64_t frames = bytes.size() / c.out.BytesPerFrame();
  EXPECT_NEAR(double(frames), 0.5 * c.out.Rate, 0.01 * c.out.Rate);  // less the resampler's delay

  for (int ch = 0; ch < c.out.Channels; ++ch) {
    const std::vector<double> s = Channel(bytes, c.out, ch);
    // Skip the resampler's start; count rising zero crossings and the peak over 0.3 s.
    const size_t from = size_t(c.out.Rate / 10), to = from + size_t(c.out.Rate * 3 / 10);
    ASSERT_GT(s.size(), to);
    int rising = 0;
    double peak = 0;
    for (size_t i = from + 1; i < to; ++i) {
      if (s[i - 1] < 0 && s[i] >= 0) ++rising;
      peak = std::max(peak, std::abs(s[i]));
    }
    EXPECT_NEAR(rising, 0.3 * kTone, 3) << "channel " << ch;
    EXPECT_GT(peak, 0.25) << "channel " << ch;
    EXPECT_LT(peak, 1.0) << "channel " << ch;
  }

  // Another rate mid-stream: the converter follows it.
  const QByteArray more = converter.Convert(ToneFrame(c.inFormat, c.inRate / 2, c.inChannels, c.inRate / 20).get());
  EXPECT_NEAR(double(more.size() / c.out.BytesPerFrame()), 0.1 * c.out.Rate, 0.02 * c.out.Rate);
}

INSTANTIATE_TEST_SUITE_P(Formats, Conversion, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioConverter, ConvertsNothingWithoutASinkFormatOrSamples) {
  AudioConverter converter;
  EXPECT_TRUE(converter.Convert(ToneFrame(AV_SAMPLE_FMT_S16, 48000, 2, 480).get()).isEmpty());
  converter.SetOutput({48000, 2, Sample::Int16});
  FramePtr empty(av_frame_alloc());
  EXPECT_TRUE(converter.Convert(empty.get()).isEmpty());
  EXPECT_TRUE(converter.Convert(nullptr).isEmpty());
}

// ---- The feed and the pump ---------------------------------------------------------------------

const SinkFormat kSink{48000, 2, Sample::Int16};  // 4 bytes a frame, 48 frames a millisecond

// `ms` of sound whose left channel holds the frame's index counted from `firstFrame`.
QByteArray Ramp(int firstFrame, int ms) {
  QByteArray b(qsizetype(48) * ms * 4, 0);
  for (int i = 0; i < 48 * ms; ++i) {
    const int16_t v = int16_t((firstFrame + i) % 32768);
    std::memcpy(b.data() + 4 * i, &v, 2);
  }
  return b;
}

int FirstIndex(const QByteArray& b, int at = 0) {
  int16_t v;
  std::memcpy(&v, b.constData() + at, 2);
  return v;
}

std::shared_ptr<AudioFeed> FeedWithRamp(int64_t fromUs, int ms, bool running, int64_t clockUs) {
  auto feed = std::make_shared<AudioFeed>();
  feed->SetDevice(kSink);
  feed->Flush(fromUs);
  feed->Push(1, fromUs, Ramp(int(fromUs / 1000 * 48), ms));
  feed->SetClock(running, clockUs, AudioFeed::Clock::now(), 0);
  return feed;
}

TEST(AudioFeed, AlignsToTheClockThenFlowsOnUntilItPartsTooFar) {
  auto feed = FeedWithRamp(0, 1000, false, 0);
  // Late sound is dropped: heard from 100 ms, it starts with frame 4800.
  QByteArray b = feed->Read(100000, 1200 * 4);
  ASSERT_EQ(b.size(), 1200 * 4);
  EXPECT_EQ(FirstIndex(b), 4800);
  EXPECT_EQ(feed->Status().RenderedUs, 125000);
  // A little jitter of the target keeps the flow unbroken.
  b = feed->Read(125000 + 20000, 480 * 4);
  EXPECT_EQ(FirstIndex(b), 6000);
  // Far behind: it jumps to the target.
  b = feed->Read(400000, 480 * 4);
  EXPECT_EQ(FirstIndex(b), 19200);
  // Far ahead: silence until the sound's time comes, then the sound.
  feed->Flush(500000);
  feed->Push(1, 500000, Ramp(0, 100));               // of the old epoch: dropped
  feed->Push(2, 300000, Ramp(300 * 48, 400));        // trimmed to start at the target
  EXPECT_EQ(feed->QueuedEndUs(), 700000);
  b = feed->Read(450000, 4800 * 4);
  ASSERT_EQ(b.size(), 4800 * 4);
  EXPECT_EQ(FirstIndex(b), 0);
  EXPECT_EQ(FirstIndex(b, 2399 * 4), 0);
  EXPECT_EQ(FirstIndex(b, 2400 * 4), 24000);
  EXPECT_EQ(feed->Status().Flushes, 2u);
}

TEST(AudioFeed, TakesNoSoundWithoutADevice) {
  AudioFeed feed;
  feed.SetDevice({});
  feed.Flush(0);
  feed.Push(1, 0, Ramp(0, 100));
  EXPECT_TRUE(feed.Read(0, 4800).isEmpty());
  feed.Discarded(1, 40000);
  feed.Discarded(0, 90000);  // of an older epoch
  EXPECT_EQ(feed.Status().RenderedUs, 40000);
  EXPECT_FALSE(feed.Status().Device);
  EXPECT_TRUE(feed.Status().Probed);
}

class FakeSink : public media::SinkPort {
 public:
  bool Start() override {
    ++Starts;
    Started = true;
    return StartWorks;
  }
  void Stop() override {
    ++Stops;
    Started = false;
  }
  int64_t BufferBytes() const override { return Buffer; }
  int64_t BytesFree() const override { return Started ? Free : 0; }
  void Write(const QByteArray& b) override { Written.push_back(b); }
  int64_t PlayedUs() const override { return Played; }

  int Starts = 0, Stops = 0;
  bool Started = false, StartWorks = true;
  int64_t Played = 0;
  int64_t Buffer = 2400 * 4, Free = 2400 * 4;  // 50 ms
  std::vector<QByteArray> Written;
};

TEST(AudioPump, StopsTheSinkWhileTheClockStandsAndRestartsItAfterAFlush) {
  auto feed = FeedWithRamp(0, 2000, true, 0);
  FakeSink sink;
  AudioPump pump(feed, &sink);

  ASSERT_TRUE(pump.Pump());
  EXPECT_EQ(sink.Starts, 1);
  ASSERT_EQ(sink.Written.size(), 1u);
  EXPECT_EQ(sink.Written[0].size(), 2400 * 4);
  EXPECT_LE(FirstIndex(sink.Written[0]), 48);  // from the clock's position, give or take a millisecond

  // Half the buffer played: the next bytes follow on without a gap.
  sink.Free = 1200 * 4;
  ASSERT_TRUE(pump.Pump());
  ASSERT_EQ(sink.Written.size(), 2u);
  EXPECT_EQ(FirstIndex(sink.Written[1]), FirstIndex(sink.Written[0]) + 2400);

  // Paused: the sink is stopped, what it held is gone, nothing is written.
  feed->SetClock(false, 300000, AudioFeed::Clock::now(), 0);
  ASSERT_TRUE(pump.Pump());
  EXPECT_EQ(sink.Stops, 1);
  EXPECT_EQ(sink.Written.size(), 2u);
  ASSERT_TRUE(pump.Pump());
  EXPECT_EQ(sink.Stops, 1);

  // Running again from 300 ms: a fresh start, aligned anew.
  sink.Free = sink.Buffer;
  feed->SetClock(true, 300000, AudioFeed::Clock::now(), 0);
  ASSERT_TRUE(pump.Pump());
  EXPECT_EQ(sink.Starts, 2);
  ASSERT_EQ(sink.Written.size(), 3u);
  EXPECT_NEAR(FirstIndex(sink.Written[2]), 300 * 48, 48);

  // A seek flushes: the sink is stopped and started again, and plays from the new place.
  feed->Flush(1500000);
  feed->Push(2, 1500000, Ramp(0, 300));
  feed->SetClock(true, 1500000, AudioFeed::Clock::now(), 0);
  ASSERT_TRUE(pump.Pump());
  EXPECT_EQ(sink.Stops, 2);
  EXPECT_EQ(sink.Starts, 3);
  ASSERT_EQ(sink.Written.size(), 4u);
  EXPECT_LE(FirstIndex(sink.Written[3]), 48);

  // Closed with the graph: the sink stops and the pump ends.
  feed->Close();
  EXPECT_FALSE(pump.Pump());
  EXPECT_EQ(sink.Stops, 3);
}

TEST(AudioPump, RestartsASinkThatHoldsSoundButPlaysNone) {
  auto feed = FeedWithRamp(0, 3000, true, 0);
  FakeSink sink;
  AudioPump pump(feed, &sink);
  ASSERT_TRUE(pump.Pump());
  sink.Free = 0;  // full, and nothing played
  for (int i = 0; i < 10; ++i) {
    sink.Played += 10000;  // playing: no restart
    ServeFor(50);
    ASSERT_TRUE(pump.Pump());
  }
  EXPECT_EQ(sink.Starts, 1);
  ServeFor(int(AudioPump::kStallUs / 1000) + 100);
  ASSERT_TRUE(pump.Pump());
  EXPECT_EQ(sink.Stops, 1);
  EXPECT_EQ(sink.Starts, 2);
}

TEST(AudioPump, EndsWhenTheSinkCannotStart) {
  auto feed = FeedWithRamp(0, 100, true, 0);
  FakeSink sink;
  sink.StartWorks = false;
  AudioPump pump(feed, &sink);
  EXPECT_FALSE(pump.Pump());
  EXPECT_TRUE(sink.Written.empty());
}

// ---- A preview without an output device -------------------------------------------------------

// A small clip with pictures and a tone; empty when it could not be made.
QString SmallClip(const TestFolder& folder, double seconds) {
  ClipSpec spec;
  spec.seconds = seconds;
  spec.width = 160;
  spec.height = 120;
  const QString path = folder("tone.avi");
  std::string why;
  if (MakeClip(path.toStdString(), spec, &why)) return path;
  ADD_FAILURE() << why;
  return {};
}

TEST(AudioRenderer, WithoutADeviceThePreviewDiscardsTheSoundAtTheClocksPace) {
  ScopedEnv noDevice("KELVARO_AUDIO_OUTPUT", QStringLiteral("none"));
  TestFolder folder;
  const QString path = SmallClip(folder, 4);
  ASSERT_FALSE(path.isEmpty());

  auto graph = std::make_unique<GraphGroup>();
  graph->UseSampleGrabber = true;
  ASSERT_EQ(graph->CreateGraph(), S_OK);
  ASSERT_EQ(graph->RenderMediaFile(path.toUtf8()), S_OK);
  const auto status = [&] { return graph->GraphBuilder->AudioRendererStatus(); };
  EXPECT_FALSE(status().Active);  // nothing is read before the first run

  ASSERT_EQ(graph->Run(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return status().RenderedUs >= 600000; }));
  EXPECT_TRUE(status().Active);
  EXPECT_TRUE(status().Probed);
  EXPECT_FALSE(status().Device);
  double at = 0;
  ASSERT_EQ(graph->GetPositionSeconds(at), S_OK);
  // Paced by the clock: never far ahead of the position, nowhere near the clip's end.
  EXPECT_LT(status().RenderedUs, int64_t(at * 1e6) + 400000);

  ASSERT_EQ(graph->Pause(), S_OK);
  ServeFor(100);
  const int64_t paused = status().RenderedUs;
  ServeFor(300);
  EXPECT_LT(status().RenderedUs, paused + 150000);  // stands with the clock

  // A seek flushes and the sound goes on from the new place.
  const std::uint64_t flushes = status().Flushes;
  ASSERT_EQ(graph->SeekTo(REFERENCE_TIME(2.5 * 10000000)), S_OK);
  EXPECT_EQ(status().Flushes, flushes + 1);
  ASSERT_EQ(graph->Run(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return status().RenderedUs >= 2600000; }));
  ASSERT_EQ(graph->GetPositionSeconds(at), S_OK);
  EXPECT_GE(at, 2.4);
  EXPECT_LT(status().RenderedUs, int64_t(at * 1e6) + 400000);

  // Stop flushes too; the preview reports positions as ever.
  ASSERT_EQ(graph->Stop(), S_OK);
  EXPECT_EQ(status().Flushes, flushes + 2);
  graph->ReleaseGraph();
}

TEST(AudioRenderer, SoundIntoTheNullRendererIsNotEvenRead) {
  TestFolder folder;
  const QString path = SmallClip(folder, 1);
  ASSERT_FALSE(path.isEmpty());
  GraphGroup graph;
  graph.UseNullAudioRenderer = true;
  ASSERT_EQ(graph.CreateGraph(), S_OK);
  ASSERT_EQ(graph.RenderMediaFile(path.toUtf8()), S_OK);
  ASSERT_EQ(graph.Run(), S_OK);
  ServeFor(200);
  EXPECT_FALSE(graph.GraphBuilder->AudioRendererStatus().Active);
  graph.Stop();
  graph.ReleaseGraph();
}

}  // namespace

// Plays through the machine's default output when KELVARO_TEST_AUDIO_DEVICE is set (it makes
// noise): the sound is handed to the device in step with the clock, across a pause and a seek.
TEST(AudioRenderer, WithADeviceTheSoundKeepsStepWithTheClock) {
  if (qEnvironmentVariableIsEmpty("KELVARO_TEST_AUDIO_DEVICE")) GTEST_SKIP() << "set KELVARO_TEST_AUDIO_DEVICE";
  ScopedEnv anyDevice("KELVARO_AUDIO_OUTPUT", std::nullopt);
  TestFolder folder;
  const QString path = SmallClip(folder, 4);
  ASSERT_FALSE(path.isEmpty());
  GraphGroup graph;
  ASSERT_EQ(graph.CreateGraph(), S_OK);
  ASSERT_EQ(graph.RenderMediaFile(path.toUtf8()), S_OK);
  const auto status = [&] { return graph.GraphBuilder->AudioRendererStatus(); };
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return status().Probed; }));
  if (!status().Device) GTEST_SKIP() << "no output device";
  const auto inStep = [&] {
    double at = 0;
    graph.GetPositionSeconds(at);
    const int64_t ahead = status().RenderedUs - int64_t(at * 1e6);
    return ahead > -100000 && ahead < 400000;  // the sink holds up to its buffer beyond the clock
  };
  ASSERT_TRUE(WaitUntil([&] { return status().RenderedUs >= 800000; }));
  EXPECT_TRUE(inStep());
  ASSERT_EQ(graph.Pause(), S_OK);
  ServeFor(200);
  ASSERT_EQ(graph.SeekTo(REFERENCE_TIME(2 * 10000000)), S_OK);
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return status().RenderedUs >= 2500000; }));
  EXPECT_TRUE(inStep());
  graph.Stop();
  graph.ReleaseGraph();
}
