#include "platform/encoder/ClipEncoder.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/encoder/MediaInput.h"
#include "platform/encoder/PictureScaler.h"
#include "platform/encoder/ProgramStream.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct ContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;

constexpr int64_t kUnknown = -1;
// A source that ends this much before the asked end, or before its own stated length, is taken
// as cut short.
constexpr int64_t kShortfallUs = 1000000;

// One decoded frame to be scaled for `count` output frames from `first` on.
struct ScaleJob {
  FramePtr frame;
  int64_t first = 0;
  int64_t count = 0;
};

}  // namespace

struct ClipEncoder::State {
  std::mutex lock;
  std::condition_variable changed;
  std::atomic<bool> abort{false};
  std::string error;

  // Video frames picked by the reader and waiting to be scaled, then encoded.
  std::deque<ScaleJob> scaleQueue;
  std::map<int64_t, FramePtr> ready;
  std::map<int64_t, FramePtr> preroll;  // copies of the pictures before each segment's start
  int64_t emitted = 0;   // output frames given to the scalers so far
  int64_t consumed = 0;  // output frames taken by the encoders
  bool readerDone = false;
  int64_t finalFrames = kUnknown;

  // Encoded segments, by number, and the next one an encoder takes.
  std::map<int64_t, std::vector<PacketPtr>> segments;
  int64_t nextSegment = 0;

  // Audio packets from the reader to the audio thread, and encoded ones to the multiplexer.
  std::deque<PacketPtr> audioIn;
  std::deque<PacketPtr> audioOut;
  bool audioDone = false;

  std::atomic<int64_t> framesEncoded{0};

  void Fail(const std::string& why) {
    {
      std::lock_guard guard(lock);
      if (error.empty()) error = why;
    }
    abort = true;
    changed.notify_all();
  }
};

ClipEncoder::ClipEncoder(ClipJob job) : FJob(std::move(job)), FState(std::make_unique<State>()) {}
ClipEncoder::~ClipEncoder() = default;

void ClipEncoder::Cancel() { FState->Fail("stopped"); }
int64_t ClipEncoder::FramesEncoded() const { return FState->framesEncoded; }

namespace {

// Everything one run needs beside the shared state.
class Pipeline {
 public:
  Pipeline(const ClipJob& job, ClipEncoder::State& state) : J(job), S(state), In(&state.abort) {}

  bool Run(std::string* why);

 private:
  // Output frame i is shown at this time of the source, in microseconds.
  int64_t FrameTime(int64_t i) const {
    return FStartUs + av_rescale(i, int64_t(AV_TIME_BASE) * J.spec.frameRate.den, J.spec.frameRate.num);
  }
  int64_t AllowedSamples(int64_t frames) const {
    return av_rescale(frames, int64_t(J.spec.audioRate) * J.spec.frameRate.den, J.spec.frameRate.num);
  }

  void ReadSource();
  bool ReadPass(int attempt, bool* retry);
  bool TakeFrame(AVFrame* frame, int64_t timeUs);
  bool Emit(int64_t count);
  bool FinishVideo(int64_t lastTimeUs);
  void ScaleFrames();
  void EncodeSegments();
  void EncodeAudio();
  bool Multiplex(ProgramStreamOutput& out, std::string* why);
  bool WriteAudioUpTo(ProgramStreamOutput& out, int64_t us, std::string* why);

  const ClipJob& J;
  ClipEncoder::State& S;
  MediaInput In;
  CodecPtr FVideoDecoder, FAudioDecoder;
  AVRational FVideoTb{1, 25}, FAudioTb{1, 48000};
  AVRational FAudioEncTb{1, 48000};
  int FAudioFrameSize = 1152;
  AVSampleFormat FAudioFormat = AV_SAMPLE_FMT_S16;
  int64_t FStartUs = 0;
  int64_t FLimit = INT64_MAX;  // output frames asked for
  int64_t FEpsUs = 0;          // how far past an output time a source frame may start and still be picked
  int64_t FSegmentFrames = 60;
  int64_t FPreroll = 0;  // pictures encoded and dropped before each later segment
  int FScalers = 1, FEncoders = 1, FEncoderThreads = 1;
  int64_t FInFlightCap = 120;

  // Reader state.
  FramePtr FHeld;
  int64_t FHeldUs = 0;
  int64_t FLastAudioEndUs = 0;
  int64_t FDecodedFrames = 0;
  bool FLimitReached = false;
  std::chrono::steady_clock::time_point FNextCheck;
  CodecPtr FAudioEncoder;
};

bool Pipeline::Run(std::string* why) {
  if (!In.Open(J.input, why)) return false;
  if (In.Video() < 0) {
    *why = J.input + " holds no picture";
    return false;
  }
  const unsigned cores = J.threads ? J.threads : std::max(1u, std::thread::hardware_concurrency());
  FStartUs = int64_t(J.start * AV_TIME_BASE + 0.5);
  if (J.start < 0 || (J.end > 0 && J.end <= J.start)) {
    *why = "the end time lies before the start time";
    return false;
  }
  if (J.end > 0) FLimit = std::max<int64_t>(1, llround((J.end - J.start) / J.spec.FrameSeconds()));
  FEpsUs = std::min(In.FrameUs(), int64_t(J.spec.FrameSeconds() * AV_TIME_BASE)) / 2 - 1;
  FVideoTb = In.Context()->streams[In.Video()]->time_base;

  FVideoDecoder.reset(In.OpenDecoder(In.Video(), int(std::min(cores, 16u)), why));
  if (!FVideoDecoder) return false;
  if (In.Audio() >= 0) {
    std::string ignored;
    // An audio stream that cannot be decoded becomes silence rather than a failed clip.
    FAudioDecoder.reset(In.OpenDecoder(In.Audio(), 1, &ignored));
    FAudioTb = In.Context()->streams[In.Audio()]->time_base;
  }

  // Parallel layout: segments of whole GOPs, enough of them to keep the encoders busy, each long
  // enough for its rate control to settle. One encoder keeps up with small frames by itself.
  FScalers = int(std::max(1u, cores / 3));
  FEncoders = int(std::max(1u, cores / 2));
  const int gop = J.spec.gop;
  int64_t expected = FLimit;
  if (expected == INT64_MAX) {
    const int64_t us = std::max<int64_t>(0, In.DurationUs() - FStartUs);
    expected = std::max<int64_t>(1, int64_t(double(us) / AV_TIME_BASE / J.spec.FrameSeconds()));
  }
  if (J.segmentFrames > 0) {
    FSegmentFrames = J.segmentFrames;
  } else if (J.spec.width * J.spec.height <= 352 * 288) {
    FSegmentFrames = INT64_MAX / 4;
  } else {
    const int64_t per = (expected + FEncoders - 1) / FEncoders;
    FSegmentFrames = std::clamp<int64_t>((per + gop - 1) / gop, 6, 10) * gop;
  }
  const int64_t segments = (expected + FSegmentFrames - 1) / FSegmentFrames;
  // A fresh encoder's rate control starts cold: it encodes a GOP before its segment and drops
  // it, so that the segment's first picture is coded as if the clip went on.
  FPreroll = std::min<int64_t>(gop, FSegmentFrames);
  FEncoderThreads = int(std::clamp<int64_t>(FEncoders / std::max<int64_t>(1, segments), 1, 4));
  FEncoders = int(std::min<int64_t>(FEncoders, std::max<int64_t>(1, segments)));
  const int64_t frameBytes = int64_t(J.spec.width) * J.spec.height * 3 / 2;
  // Pictures waiting for an encoder: enough to feed every encoder, within about 512 MB.
  FInFlightCap = std::max<int64_t>(2 * FScalers + 8,
                                   std::min<int64_t>(FEncoders * FSegmentFrames, (512ll << 20) / frameBytes));

  CodecPtr videoProto(OpenVideoEncoder(J.spec, 1, 0, why));
  if (!videoProto) return false;
  FAudioEncoder.reset(OpenAudioEncoder(J.spec, why));
  if (!FAudioEncoder) return false;
  FAudioEncTb = FAudioEncoder->time_base;
  FAudioFrameSize = FAudioEncoder->frame_size > 0 ? FAudioEncoder->frame_size : 1152;
  FAudioFormat = FAudioEncoder->sample_fmt;

  ProgramStreamOutput out;
  if (!out.Open(J.output, J.spec, videoProto.get(), FAudioEncoder.get(), why)) return false;
  videoProto.reset();

  std::vector<std::thread> threads;
  threads.emplace_back([this] { ReadSource(); });
  threads.emplace_back([this] { EncodeAudio(); });
  for (int i = 0; i < FScalers; ++i) threads.emplace_back([this] { ScaleFrames(); });
  for (int i = 0; i < FEncoders; ++i) threads.emplace_back([this] { EncodeSegments(); });

  std::string muxWhy;
  const bool muxed = Multiplex(out, &muxWhy);
  if (!muxed) S.Fail(muxWhy);
  for (auto& t : threads) t.join();
  {
    std::lock_guard guard(S.lock);
    S.scaleQueue.clear();
    S.ready.clear();
    S.preroll.clear();
    S.segments.clear();
    S.audioIn.clear();
    S.audioOut.clear();
  }
  if (S.abort) {
    std::lock_guard guard(S.lock);
    *why = S.error;
    return false;
  }
  return out.Finish(why);
}

// ---- reading and picking frames ----

void Pipeline::ReadSource() {
  FNextCheck = std::chrono::steady_clock::now();
  bool ok = false;
  for (int attempt = 0; attempt < 4 && !S.abort; ++attempt) {
    bool retry = false;
    ok = ReadPass(attempt, &retry);
    if (!retry) break;
    ok = false;
  }
  if (!ok) {
    S.Fail(S.error.empty() ? "reading the source failed" : S.error);
    std::lock_guard guard(S.lock);
    S.readerDone = true;
    S.changed.notify_all();
  }
}

// One pass from a seek point (none for a clip from its start). Asks for a retry from earlier on
// when the first picture after the seek lies past the start, as seeks in program streams may land.
bool Pipeline::ReadPass(int attempt, bool* retry) {
  static constexpr int64_t kMargins[] = {1000000, 4000000, 16000000};
  if (FStartUs > 0) {
    const int64_t at = attempt < 3 ? FStartUs - kMargins[attempt] : INT64_MIN / 2;
    if (!In.SeekBefore(at) && attempt > 0) {
      S.Fail("cannot seek in " + J.input);
      return false;
    }
    avcodec_flush_buffers(FVideoDecoder.get());
  }
  std::vector<PacketPtr> pendingAudio;
  bool seenPicture = false;
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  int64_t lastUs = kUnknown;
  bool eof = false;

  auto takeDecoded = [&]() -> bool {
    for (;;) {
      int err = avcodec_receive_frame(FVideoDecoder.get(), frame.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
      if (err < 0) return true;  // a broken picture is skipped
      int64_t ts = frame->best_effort_timestamp;
      int64_t us = ts == AV_NOPTS_VALUE ? (lastUs == kUnknown ? 0 : lastUs + In.FrameUs()) : In.Micros(In.Video(), ts);
      if (lastUs != kUnknown && us < lastUs) us = lastUs;  // keep time moving forward
      if (!seenPicture) {
        if (FStartUs > 0 && us > FrameTime(0) + FEpsUs && attempt < 3) {
          *retry = true;
          return false;
        }
        seenPicture = true;
        std::lock_guard guard(S.lock);
        for (auto& p : pendingAudio) S.audioIn.push_back(std::move(p));
        pendingAudio.clear();
        S.changed.notify_all();
      }
      lastUs = us;
      ++FDecodedFrames;
      FramePtr copy(av_frame_alloc());
      av_frame_move_ref(copy.get(), frame.get());
      if (!TakeFrame(copy.release(), us)) return false;
      if (FLimitReached) return true;
    }
  };

  while (!S.abort && !FLimitReached) {
    if (std::chrono::steady_clock::now() >= FNextCheck) {
      FNextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      if (!In.Unchanged()) {
        S.Fail(J.input + " was removed or changed while it was read");
        return false;
      }
    }
    const int err = In.Read(packet.get());
    if (err == AVERROR_EOF) {
      eof = true;
      break;
    }
    if (err < 0) {
      S.Fail(S.abort ? "stopped" : "reading " + J.input + ": " + AvErrorText(err));
      return false;
    }
    if (packet->stream_index == In.Audio()) {
      if (packet->pts != AV_NOPTS_VALUE)
        FLastAudioEndUs = std::max(FLastAudioEndUs, In.Micros(In.Audio(), packet->pts + packet->duration));
      if (FAudioDecoder) {
        PacketPtr copy(av_packet_clone(packet.get()));
        if (seenPicture) {
          std::lock_guard guard(S.lock);
          S.audioIn.push_back(std::move(copy));
          S.changed.notify_all();
        } else {
          pendingAudio.push_back(std::move(copy));
        }
      }
    } else if (packet->stream_index == In.Video()) {
      avcodec_send_packet(FVideoDecoder.get(), packet.get());
      if (!takeDecoded()) {
        av_packet_unref(packet.get());
        return false;
      }
    }
    av_packet_unref(packet.get());
  }
  if (S.abort) return false;
  if (FLimitReached) {
    // The audio that belongs to the last pictures may follow them in the file.
    const int64_t endUs = FrameTime(FLimit);
    while (FAudioDecoder && FLastAudioEndUs < endUs + 200000 && !S.abort) {
      if (In.Read(packet.get()) < 0) break;
      if (packet->stream_index == In.Audio()) {
        if (packet->pts != AV_NOPTS_VALUE)
          FLastAudioEndUs = std::max(FLastAudioEndUs, In.Micros(In.Audio(), packet->pts + packet->duration));
        std::lock_guard guard(S.lock);
        S.audioIn.emplace_back(av_packet_clone(packet.get()));
        S.changed.notify_all();
      }
      av_packet_unref(packet.get());
    }
  } else if (eof) {
    avcodec_send_packet(FVideoDecoder.get(), nullptr);
    if (!takeDecoded()) return false;
  }
  if (!seenPicture) {
    S.Fail("no picture could be decoded from " + J.input);
    return false;
  }
  if (!pendingAudio.empty()) {
    std::lock_guard guard(S.lock);
    for (auto& p : pendingAudio) S.audioIn.push_back(std::move(p));
  }
  return FinishVideo(lastUs);
}

// Output frame i shows the last source frame that starts no later than its time (within half a
// frame), so every output time gets exactly one picture.
bool Pipeline::TakeFrame(AVFrame* raw, int64_t us) {
  FramePtr frame(raw);
  if (!FHeld) {
    FHeld = std::move(frame);
    FHeldUs = us;
    return true;
  }
  int64_t count = 0;
  int64_t next;
  {
    std::lock_guard guard(S.lock);
    next = S.emitted;
  }
  while (next + count < FLimit && us > FrameTime(next + count) + FEpsUs) ++count;
  if (count > 0 && !Emit(count)) return false;
  FHeld = std::move(frame);
  FHeldUs = us;
  if (next + count >= FLimit) FLimitReached = true;
  return true;
}

bool Pipeline::Emit(int64_t count) {
  std::unique_lock guard(S.lock);
  S.changed.wait(guard, [&] {
    return S.abort || (int64_t(S.scaleQueue.size()) < 2 * FScalers && S.emitted - S.consumed < FInFlightCap);
  });
  if (S.abort) return false;
  ScaleJob job;
  job.frame.reset(av_frame_clone(FHeld.get()));
  job.first = S.emitted;
  job.count = count;
  S.emitted += count;
  S.scaleQueue.push_back(std::move(job));
  S.changed.notify_all();
  return true;
}

bool Pipeline::FinishVideo(int64_t lastUs) {
  int64_t next;
  {
    std::lock_guard guard(S.lock);
    next = S.emitted;
  }
  if (FHeld && next < FLimit) {
    const int64_t endUs = FHeldUs + In.FrameUs();
    int64_t count = 0;
    // A trimmed clip gets every asked frame, unless its pictures end well before the asked end.
    // When the sound reaches that end, the pictures simply stop earlier and the clip ends with
    // them; otherwise the source is shorter than asked.
    const bool shortPictures = FLimit != INT64_MAX && FrameTime(FLimit) - endUs > kShortfallUs;
    if (shortPictures && FLastAudioEndUs < FrameTime(FLimit) - kShortfallUs) {
      S.Fail(J.input + " ends before the asked end time");
      return false;
    }
    if (FLimit != INT64_MAX && !shortPictures) {
      count = FLimit - next;
    } else {
      const int64_t half = int64_t(J.spec.FrameSeconds() * AV_TIME_BASE) / 2;
      while (FrameTime(next + count) <= endUs - half) ++count;
      if (next + count == 0) count = 1;
    }
    if (count > 0 && !Emit(count)) return false;
  }
  // A file cut short: what could be read ends well before the length its headers state.
  if (FLimit == INT64_MAX && In.DurationKnown()) {
    const int64_t readUs = std::max(lastUs + In.FrameUs(), FLastAudioEndUs);
    const int64_t statedUs = In.Context()->duration;
    if (statedUs - readUs > std::max<int64_t>(kShortfallUs, statedUs / 20)) {
      S.Fail(J.input + " is cut short");
      return false;
    }
  }
  // Or fewer pictures than its headers count (an AVI without its index states no length).
  const int64_t statedFrames = In.Context()->streams[In.Video()]->nb_frames;
  if (FLimit == INT64_MAX && FStartUs == 0 && statedFrames > 0 &&
      statedFrames - FDecodedFrames > std::max<int64_t>(kShortfallUs / In.FrameUs(), statedFrames / 20)) {
    S.Fail(J.input + " is cut short");
    return false;
  }
  std::lock_guard guard(S.lock);
  S.finalFrames = S.emitted;
  S.readerDone = true;
  S.changed.notify_all();
  return true;
}

// ---- scaling ----

// Decoding is the one step that cannot be spread: the workers yield the cores to it.
void LowerPriority() { setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 5); }

void Pipeline::ScaleFrames() {
  LowerPriority();
  SwsContext* sws = nullptr;
  const int innerW = J.spec.width - J.spec.boxLeft - J.spec.boxRight;
  const int innerH = J.spec.height - J.spec.boxTop - J.spec.boxBottom;
  for (;;) {
    ScaleJob job;
    {
      std::unique_lock guard(S.lock);
      S.changed.wait(guard, [&] { return S.abort || !S.scaleQueue.empty() || S.readerDone; });
      if (S.abort || S.scaleQueue.empty()) break;
      job = std::move(S.scaleQueue.front());
      S.scaleQueue.pop_front();
      S.changed.notify_all();
    }
    FramePtr dst(ScaleIntoFrame(&sws, job.frame.get(), J.spec.width, J.spec.height, AV_PIX_FMT_YUV420P,
                                J.spec.boxLeft, J.spec.boxTop, innerW, innerH, SWS_BICUBIC));
    if (!dst) {
      S.Fail("cannot scale the picture");
      break;
    }
    job.frame.reset();
    std::lock_guard guard(S.lock);
    for (int64_t i = 0; i < job.count; ++i) {
      const int64_t n = job.first + i;
      // The last pictures of a segment also lead the next one's encoder in.
      if (FPreroll > 0 && n % FSegmentFrames >= FSegmentFrames - FPreroll) S.preroll[n].reset(av_frame_clone(dst.get()));
      S.ready[n].reset(i + 1 == job.count ? dst.release() : av_frame_clone(dst.get()));
    }
    S.changed.notify_all();
  }
  sws_freeContext(sws);
}

// ---- video encoding, one segment at a time ----

void Pipeline::EncodeSegments() {
  LowerPriority();
  PacketPtr packet(av_packet_alloc());
  for (;;) {
    int64_t segment, first;
    bool tail;
    {
      std::unique_lock guard(S.lock);
      segment = S.nextSegment++;
      first = segment * FSegmentFrames;
      S.changed.wait(guard, [&] { return S.abort || S.readerDone || S.emitted > first; });
      if (S.abort || (S.readerDone && S.finalFrames <= first)) return;
      tail = S.readerDone;
    }
    // The last segments, started once the source is read, have the cores to themselves.
    const int64_t lead = segment > 0 ? FPreroll : 0;
    std::string why;
    CodecPtr encoder(
        OpenVideoEncoder(J.spec, tail ? std::max(FEncoderThreads, 4) : FEncoderThreads, first - lead, &why));
    if (!encoder) {
      S.Fail(why);
      return;
    }
    std::vector<PacketPtr> packets;
    auto drain = [&] {
      while (avcodec_receive_packet(encoder.get(), packet.get()) >= 0) {
        if (packet->pts < lead) {
          av_packet_unref(packet.get());
          continue;
        }
        packet->pts += first - lead;
        packet->dts += first - lead;
        packets.emplace_back(av_packet_alloc());
        av_packet_move_ref(packets.back().get(), packet.get());
      }
    };
    // Each encoder counts from 0: its rate control reads time stamps as its own frame count.
    auto send = [&](AVFrame* frame, int64_t i) {
      frame->pts = i - (first - lead);
      frame->pict_type = i == first ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
      if (avcodec_send_frame(encoder.get(), frame) < 0) {
        S.Fail("the video encoder refused a picture");
        return false;
      }
      drain();
      return true;
    };
    for (int64_t i = first - lead; i < first; ++i) {
      FramePtr frame;
      {
        std::unique_lock guard(S.lock);
        S.changed.wait(guard, [&] { return S.abort || S.preroll.count(i); });
        if (S.abort) return;
        auto it = S.preroll.find(i);
        frame = std::move(it->second);
        S.preroll.erase(it);
      }
      if (!send(frame.get(), i)) return;
    }
    for (int64_t i = first; i < first + FSegmentFrames; ++i) {
      FramePtr frame;
      {
        std::unique_lock guard(S.lock);
        S.changed.wait(guard, [&] {
          return S.abort || S.ready.count(i) || (S.readerDone && S.finalFrames <= i);
        });
        if (S.abort) return;
        auto it = S.ready.find(i);
        if (it == S.ready.end()) break;
        frame = std::move(it->second);
        S.ready.erase(it);
        ++S.consumed;
        S.changed.notify_all();
      }
      if (!send(frame.get(), i)) return;
      ++S.framesEncoded;
    }
    avcodec_send_frame(encoder.get(), nullptr);
    drain();
    std::lock_guard guard(S.lock);
    S.segments[segment] = std::move(packets);
    S.changed.notify_all();
  }
}

// ---- audio ----

void Pipeline::EncodeAudio() {
  const int rate = J.spec.audioRate;
  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, 2);
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = av_audio_fifo_alloc(FAudioFormat, 2, FAudioFrameSize * 4);
  FramePtr decoded(av_frame_alloc());
  FramePtr chunk(av_frame_alloc());
  PacketPtr packet(av_packet_alloc());
  int64_t placed = 0;   // output samples placed on the timeline (encoded or in the fifo)
  int64_t encoded = 0;  // output samples handed to the encoder
  bool aligned = false;
  std::vector<uint8_t*> silence;
  std::string why;

  auto pushSilence = [&](int64_t n) {
    while (n > 0) {
      const int step = int(std::min<int64_t>(n, 4096));
      uint8_t** data = nullptr;
      av_samples_alloc_array_and_samples(&data, nullptr, 2, step, FAudioFormat, 0);
      av_samples_set_silence(data, 0, step, 2, FAudioFormat);
      av_audio_fifo_write(fifo, reinterpret_cast<void**>(data), step);
      av_freep(&data[0]);
      av_freep(&data);
      placed += step;
      n -= step;
    }
  };
  auto drainEncoder = [&]() -> bool {
    for (;;) {
      const int err = avcodec_receive_packet(FAudioEncoder.get(), packet.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
      if (err < 0) return false;
      std::lock_guard guard(S.lock);
      S.audioOut.emplace_back(av_packet_alloc());
      av_packet_move_ref(S.audioOut.back().get(), packet.get());
      S.changed.notify_all();
    }
  };
  auto encodeFrames = [&](int64_t allowed, bool last) -> bool {
    while (encoded < allowed) {
      const int64_t left = allowed - encoded;
      const int have = av_audio_fifo_size(fifo);
      if (have < FAudioFrameSize && !last) return true;
      if (left < FAudioFrameSize && !last) return true;
      int take = int(std::min<int64_t>({FAudioFrameSize, left, have}));
      chunk->nb_samples = FAudioFrameSize;
      chunk->format = FAudioFormat;
      chunk->sample_rate = rate;
      av_channel_layout_copy(&chunk->ch_layout, &stereo);
      if (av_frame_get_buffer(chunk.get(), 0) < 0) return false;
      av_samples_set_silence(chunk->data, 0, FAudioFrameSize, 2, FAudioFormat);
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(chunk->data), take);
      chunk->pts = encoded;
      encoded += FAudioFrameSize;
      const int err = avcodec_send_frame(FAudioEncoder.get(), chunk.get());
      av_frame_unref(chunk.get());
      if (err < 0 || !drainEncoder()) return false;
    }
    return true;
  };
  auto takeDecoded = [&]() -> bool {
    while (avcodec_receive_frame(FAudioDecoder.get(), decoded.get()) >= 0) {
      if (!decoded->ch_layout.nb_channels) av_channel_layout_default(&decoded->ch_layout, 2);
      if (decoded->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&decoded->ch_layout, decoded->ch_layout.nb_channels);
      if (!swr) {
        if (swr_alloc_set_opts2(&swr, &stereo, FAudioFormat, rate, &decoded->ch_layout,
                                AVSampleFormat(decoded->format), decoded->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
          why = "cannot convert the sound";
          return false;
        }
      }
      const int64_t ts = decoded->best_effort_timestamp;
      const int64_t outMax = swr_get_out_samples(swr, decoded->nb_samples);
      uint8_t** data = nullptr;
      av_samples_alloc_array_and_samples(&data, nullptr, 2, int(outMax) + 16, FAudioFormat, 0);
      int got = swr_convert(swr, data, int(outMax) + 16, const_cast<const uint8_t**>(decoded->extended_data),
                            decoded->nb_samples);
      int skip = 0;
      if (got > 0 && ts != AV_NOPTS_VALUE) {
        const int64_t at = av_rescale(In.Micros(In.Audio(), ts) - FStartUs, rate, AV_TIME_BASE);
        // Lines the sound up with the pictures: to the sample at the first frame, and over gaps
        // or overlaps of more than a tenth of a second later on. Sound wholly before the start
        // is dropped without counting as the first.
        const int64_t tolerance = aligned ? rate / 10 : 0;
        if (!aligned && at + got <= 0) {
          skip = got;
        } else {
          if (at > placed + tolerance) {
            pushSilence(at - placed);
          } else if (at < placed - tolerance) {
            skip = int(std::min<int64_t>(placed - at, got));
          }
          aligned = true;
        }
      }
      if (got > skip) {
        uint8_t* planes[8] = {};
        const int planar = av_sample_fmt_is_planar(FAudioFormat);
        const int bytes = av_get_bytes_per_sample(FAudioFormat) * (planar ? 1 : 2);
        for (int p = 0; p < (planar ? 2 : 1); ++p) planes[p] = data[p] + skip * bytes;
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), got - skip);
        placed += got - skip;
      }
      av_freep(&data[0]);
      av_freep(&data);
      av_frame_unref(decoded.get());
    }
    return true;
  };

  bool ok = true;
  for (;;) {
    std::deque<PacketPtr> batch;
    int64_t emitted;
    bool done;
    {
      std::unique_lock guard(S.lock);
      S.changed.wait_for(guard, std::chrono::milliseconds(20),
                         [&] { return S.abort || !S.audioIn.empty() || S.readerDone; });
      if (S.abort) break;
      batch.swap(S.audioIn);
      emitted = S.emitted;
      done = S.readerDone;
    }
    for (auto& p : batch) {
      if (avcodec_send_packet(FAudioDecoder.get(), p.get()) == AVERROR(EAGAIN)) {
        takeDecoded();
        avcodec_send_packet(FAudioDecoder.get(), p.get());
      }
      if (!takeDecoded()) {
        ok = false;
        break;
      }
    }
    if (!ok) break;
    if (done) {
      {
        std::lock_guard guard(S.lock);
        if (!S.audioIn.empty()) continue;
      }
      if (FAudioDecoder) {
        avcodec_send_packet(FAudioDecoder.get(), nullptr);
        if (!takeDecoded()) {
          ok = false;
          break;
        }
      }
      int64_t total;
      {
        std::lock_guard guard(S.lock);
        total = AllowedSamples(S.finalFrames);
      }
      if (placed < total) pushSilence(total - placed);
      if (!encodeFrames(total, true)) {
        ok = false;
        break;
      }
      avcodec_send_frame(FAudioEncoder.get(), nullptr);
      if (!drainEncoder()) ok = false;
      break;
    }
    // Sound is encoded only as far as the pictures go, so that it can be cut to their length; a
    // clip without sound gets silence at the same pace.
    if (!FAudioDecoder && placed < AllowedSamples(emitted)) pushSilence(AllowedSamples(emitted) - placed);
    if (!encodeFrames(AllowedSamples(emitted), false)) {
      ok = false;
      break;
    }
  }
  av_audio_fifo_free(fifo);
  swr_free(&swr);
  av_channel_layout_uninit(&stereo);
  if (!ok && !S.abort) S.Fail(why.empty() ? "the audio encoder failed" : why);
  std::lock_guard guard(S.lock);
  S.audioDone = true;
  S.changed.notify_all();
}

// ---- joining ----

bool Pipeline::WriteAudioUpTo(ProgramStreamOutput& out, int64_t us, std::string* why) {
  for (;;) {
    PacketPtr packet;
    {
      std::unique_lock guard(S.lock);
      S.changed.wait(guard, [&] { return S.abort || !S.audioOut.empty() || S.audioDone; });
      if (S.abort) return false;
      if (S.audioOut.empty()) return true;
      const AVPacket* front = S.audioOut.front().get();
      if (av_rescale_q(front->pts, FAudioEncTb, AV_TIME_BASE_Q) > us) return true;
      packet = std::move(S.audioOut.front());
      S.audioOut.pop_front();
    }
    if (!out.WriteAudio(packet.get(), FAudioEncTb, why)) return false;
  }
}

bool Pipeline::Multiplex(ProgramStreamOutput& out, std::string* why) {
  const AVRational videoTb = av_inv_q(J.spec.frameRate);
  for (int64_t segment = 0;; ++segment) {
    std::vector<PacketPtr> packets;
    {
      std::unique_lock guard(S.lock);
      S.changed.wait(guard, [&] {
        return S.abort || S.segments.count(segment) ||
               (S.readerDone && S.finalFrames <= segment * FSegmentFrames);
      });
      if (S.abort) return true;  // the failing thread has said why
      auto it = S.segments.find(segment);
      if (it == S.segments.end()) break;
      packets = std::move(it->second);
      S.segments.erase(it);
    }
    for (auto& p : packets) {
      if (!WriteAudioUpTo(out, av_rescale_q(p->dts, videoTb, AV_TIME_BASE_Q), why)) return S.abort;
      if (!out.WriteVideo(p.get(), videoTb, why)) return false;
    }
  }
  {
    std::lock_guard guard(S.lock);
    if (S.finalFrames <= 0) {
      *why = "no picture was encoded";
      return false;
    }
  }
  if (!WriteAudioUpTo(out, INT64_MAX, why)) return S.abort;
  return true;
}

}  // namespace

bool ClipEncoder::Run(std::string* why) {
  Pipeline pipeline(FJob, *FState);
  const bool ok = pipeline.Run(why);
  if (!ok && why->empty()) *why = FState->error;
  return ok && !FState->abort;
}
