#include "platform/encoder/ClipEncoder.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/encoder/MediaInput.h"
#include "platform/encoder/PacketSpill.h"
#include "platform/encoder/PictureScaler.h"
#include "platform/encoder/PictureStages.h"
#include "platform/encoder/ProgramStream.h"
#include "platform/encoder/SegmentPlan.h"

extern "C" {
#include <libavutil/audio_fifo.h>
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

// Cores this process may run on, not the machine's.
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

struct ClipEncoder::State {
  std::mutex lock;
  std::condition_variable changed;
  std::atomic<bool> abort{false};
  std::string error;

  // Encoded segments by number; workers take the next one, the multiplexer writes them in order.
  struct Segment {
    std::shared_ptr<PacketSpill> spill;  // where its coded pictures wait, until loaded
    std::vector<PacketPtr> packets;
    double startFill = 0;  // bits the encoder took the buffer to hold before the first kept picture
    double openFill = 0;   // and before the first picture it coded, warm-up included
  };
  std::map<int64_t, Segment> segments;
  int64_t nextSegment = 0;
  int64_t muxed = 0;
  // Output frames the source gives, once a worker has found its end; and the clip's length in
  // frames once every segment is in.
  int64_t endFrame = INT64_MAX;
  int64_t finalFrames = kUnknown;

  // Encoded sound for the multiplexer; where the source's sound ends, once it is read.
  std::deque<PacketPtr> audioOut;
  bool audioDone = false;
  bool audioRead = false;
  int64_t audioEndUs = 0;

  std::atomic<int64_t> framesEncoded{0};
  SegmentPlan plan;
  unsigned cores = 0;

  EncoderFailure kind = EncoderFailure::None;

  void Fail(const std::string& why, EncoderFailure k = EncoderFailure::Other) {
    {
      std::lock_guard guard(lock);
      if (error.empty()) {
        error = why;
        kind = k;
      }
    }
    abort = true;
    changed.notify_all();
  }
};

ClipEncoder::ClipEncoder(ClipJob job) : FJob(std::move(job)), FState(std::make_unique<State>()) {}
ClipEncoder::~ClipEncoder() = default;

void ClipEncoder::Cancel() { FState->Fail("stopped", EncoderFailure::Stopped); }

EncoderFailure ClipEncoder::Failure() const {
  std::lock_guard guard(FState->lock);
  return FState->kind;
}
int64_t ClipEncoder::FramesEncoded() const { return FState->framesEncoded; }
SegmentPlan ClipEncoder::PlanUsed() const {
  std::lock_guard guard(FState->lock);
  return FState->plan;
}
unsigned ClipEncoder::CoresUsed() const {
  std::lock_guard guard(FState->lock);
  return FState->cores;
}

namespace {

EncoderFailure WriteFailure(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return EncoderFailure::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR: return EncoderFailure::FolderNotWritable;
    default: return EncoderFailure::Other;
  }
}

EncoderFailure SourceFailure(MediaInput::Change change) {
  switch (change) {
    case MediaInput::Change::Removed: return EncoderFailure::SourceMissing;
    case MediaInput::Change::Replaced: return EncoderFailure::SourceReplaced;
    case MediaInput::Change::Shortened: return EncoderFailure::SourceCut;
    default: return EncoderFailure::SourceUnreadable;
  }
}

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

  bool RunSteps(std::string* why);
  void Plan(int64_t expected, unsigned cores);
  void EncodeSegments();
  class SegmentCoder;
  // Encodes the segments from segment to end-1 from one decoder. startFill above 0: encoded
  // again, the encoder taking the buffer to hold that much before its first picture (the
  // warm-up's, if it has one).
  bool EncodeSegment(int64_t segment, int64_t end, double startFill = 0, bool warmUp = true);
  // Reads a segment's coded pictures back from its file.
  bool Load(ClipEncoder::State::Segment& segment, std::string* why);
  bool JoinConstantRate(int64_t segment, ClipEncoder::State::Segment& next, std::string* why);
  bool SourceEnded(int64_t next, int64_t heldUs, int64_t* end);
  void EncodeAudio();
  bool Multiplex(ProgramStreamOutput& out, std::string* why);
  bool WriteAudioUpTo(ProgramStreamOutput& out, int64_t us, std::string* why);

  const ClipJob& J;
  ClipEncoder::State& S;
  MediaInput In;  // the source as first opened: its facts, and the file every reader must find
  AVRational FAudioEncTb{1, 48000};
  int FAudioFrameSize = 1152;
  AVSampleFormat FAudioFormat = AV_SAMPLE_FMT_S16;
  int64_t FStartUs = 0;
  int64_t FLimit = INT64_MAX;  // output frames asked for
  int64_t FEpsUs = 0;          // how far past an output time a source frame may start and still be picked
  std::vector<int64_t> FBounds;  // first output frame of each segment, and the end of the last
  std::vector<bool> FAtKey;      // the segment starts on a key picture of the source
  std::vector<bool> FSameDecoder;  // coded beside the segment before, from the same decoder
  int FCodersPerWorker = 1;
  int FRunAhead = 0;  // for a segment followed by one from its decoder
  int FWorkers = 1, FDecoderThreads = 1, FEncoderThreads = 1, FScalerThreads = 1;
  // Pictures a later segment's encoder codes and drops before its own: the ones before its
  // stretch, or, on a key picture, its own first ones, coded twice.
  int64_t FWarmUp = 0;
  // A constant-rate buffer: its fill before the next picture leaves it, as a player's would be,
  // and the last picture written of the segment before, held back in case it needs padding.
  double FRealFill = 0;
  PacketPtr FHeldBack;
  int64_t FAudioEndSamples = INT64_MAX;
  int64_t FExpected = 1;  // output frames the clip should have
  CodecPtr FAudioEncoder;
  EncoderFailure FKind = EncoderFailure::Other;  // of a failure before the threads start
};

bool Pipeline::Run(std::string* why) {
  if (!RunSteps(why)) {
    if (S.error.empty()) S.Fail(*why, FKind);
    return false;
  }
  return true;
}

bool Pipeline::RunSteps(std::string* why) {
  FKind = EncoderFailure::SourceUnreadable;
  if (!In.Open(J.input, why)) {
    if (In.Missing()) FKind = EncoderFailure::SourceMissing;
    return false;
  }
  if (In.Video() < 0) {
    *why = J.input + " holds no picture";
    return false;
  }
  {
    std::string ignored;
    CodecPtr probe(In.OpenDecoder(In.Video(), 1, why));
    if (!probe) return false;
  }
  FStartUs = int64_t(J.start * AV_TIME_BASE + 0.5);
  if (J.start < 0 || (J.end > 0 && J.end <= J.start)) {
    FKind = EncoderFailure::Other;
    *why = "the end time lies before the start time";
    return false;
  }
  if (J.end > 0) FLimit = std::max<int64_t>(1, llround((J.end - J.start) / J.spec.FrameSeconds()));
  FEpsUs = std::min(In.FrameUs(), int64_t(J.spec.FrameSeconds() * AV_TIME_BASE)) / 2 - 1;
  int64_t expected = FLimit;
  if (expected == INT64_MAX) {
    const int64_t us = std::max<int64_t>(0, In.DurationUs() - FStartUs);
    expected = std::max<int64_t>(1, int64_t(double(us) / AV_TIME_BASE / J.spec.FrameSeconds()));
  }
  FExpected = expected;
  Plan(expected, J.threads ? J.threads : UsableCores());

  FKind = EncoderFailure::Other;
  CodecPtr videoProto(OpenVideoEncoder(J.spec, 1, 0, why));
  if (!videoProto) return false;
  FAudioEncoder.reset(OpenAudioEncoder(J.spec, why));
  if (!FAudioEncoder) return false;
  FAudioEncTb = FAudioEncoder->time_base;
  FAudioFrameSize = FAudioEncoder->frame_size > 0 ? FAudioEncoder->frame_size : 1152;
  FAudioFormat = FAudioEncoder->sample_fmt;

  ProgramStreamOutput out;
  if (!out.Open(J.output, J.spec, videoProto.get(), FAudioEncoder.get(), why)) {
    FKind = WriteFailure(out.Errno());
    return false;
  }
  videoProto.reset();

  std::vector<std::thread> threads;
  threads.emplace_back([this] { EncodeAudio(); });
  for (int i = 0; i < FWorkers; ++i) threads.emplace_back([this] { EncodeSegments(); });

  std::string muxWhy;
  const bool muxed = Multiplex(out, &muxWhy);
  if (!muxed) S.Fail(muxWhy, WriteFailure(out.Errno()));
  for (auto& t : threads) t.join();
  {
    std::lock_guard guard(S.lock);
    S.segments.clear();
    S.audioOut.clear();
  }
  if (S.abort) {
    std::lock_guard guard(S.lock);
    *why = S.error;
    return false;
  }
  if (!out.Finish(why)) {
    FKind = WriteFailure(out.Errno());
    return false;
  }
  return true;
}

void Pipeline::Plan(int64_t expected, unsigned cores) {
  SegmentPlanInput plan;
  plan.frames = expected;
  plan.gop = J.spec.gop;
  plan.cores = cores;
  plan.fixedFrames = J.segmentFrames;
  // A worker that starts decoding at a key picture can fill every output frame from the first
  // one at or after it; a picture may be shown a little after its place in the file (reordered
  // pictures), so the segment starts that much later.
  const AVStream* video = In.Context()->streams[In.Video()];
  const int64_t margin = In.FrameUs() * (1 + std::max(0, video->codecpar->video_delay));
  // Measured with FFmpeg's decoders and MPEG encoders: decoding costs about 0.4 of coding
  // per picture element.
  const AVCodecParameters* source = video->codecpar;
  plan.decodeCost = std::clamp(0.4 * double(source->width) * source->height / (double(J.spec.width) * J.spec.height), 0.5, 8.0);
  const std::vector<int64_t> keys = In.KeyTimesUs();
  plan.keysKnown = !keys.empty();
  for (int64_t key : keys) {
    const int64_t from = key + margin - FStartUs;
    if (from <= 0) continue;
    int64_t i = av_rescale(from, J.spec.frameRate.num, int64_t(AV_TIME_BASE) * J.spec.frameRate.den);
    while (FrameTime(i) < key + margin) ++i;
    if (i < expected && (plan.keyFrames.empty() || i > plan.keyFrames.back())) plan.keyFrames.push_back(i);
  }
  const SegmentPlan p = PlanSegments(plan);
  {
    std::lock_guard guard(S.lock);
    S.plan = p;
    S.cores = cores;
  }
  FBounds = p.bounds;
  // The last segment runs on to the asked end, or to wherever the source really ends.
  FBounds.back() = FLimit;
  FAtKey = p.atKey;
  FSameDecoder = p.sameDecoder;
  FCodersPerWorker = p.codersPerWorker;
  FRunAhead = p.runAhead;
  FWorkers = p.workers;
  FDecoderThreads = p.decoderThreads;
  FEncoderThreads = p.encoderThreads;
  FScalerThreads = p.scalerThreads;
  // A fresh encoder's rate control starts cold: it first codes a GOP and drops it, so that the
  // segment's first picture is coded as if the clip went on. A segment within a GOP of the
  // source codes the GOP before its stretch; one on a key picture its own first pictures twice.
  FWarmUp = J.spec.gop;
}

// ---- segments: read, pick, scale and encode their stretch ----

void Pipeline::EncodeSegments() {
  for (;;) {
    int64_t segment, end;
    {
      std::unique_lock guard(S.lock);
      // Finished segments wait for the multiplexer: at most two rounds ahead of it.
      S.changed.wait(guard, [&] { return S.abort || S.nextSegment < S.muxed + 2 * FWorkers * FCodersPerWorker; });
      if (S.abort || S.nextSegment >= int64_t(FBounds.size()) - 1) return;
      segment = S.nextSegment;
      // Segments coded beside each other from one decoder go to one worker.
      end = segment + 1;
      while (end < int64_t(FSameDecoder.size()) && FSameDecoder[size_t(end)]) ++end;
      S.nextSegment = end;
    }
    if (!EncodeSegment(segment, end)) return;
  }
}

// One segment's coding: its encoder, the file its coded pictures wait in, and the steps that
// scale and code the pictures the decoder gives it.
class Pipeline::SegmentCoder {
 public:
  SegmentCoder(Pipeline& pipeline, int64_t segment, double startFill, bool warmUpAllowed)
      : P(pipeline), S(pipeline.S), FSegment(segment), FFirst(P.FBounds[size_t(segment)]),
        FLast(P.FBounds[size_t(segment) + 1]), FAgain(startFill > 0),
        FOpenFill(FAgain ? startFill : double(SegmentStartFill(P.J.spec, segment > 0))), FFill0(FOpenFill) {
    const bool warmUp = segment > 0 && warmUpAllowed;
    const bool atKey = P.FAtKey[size_t(segment)];
    FLead = warmUp && !atKey ? std::min(P.FWarmUp, FFirst) : 0;
    // A segment on a key picture keeps its first pictures to code them twice.
    FTwice = warmUp && atKey ? std::min(P.FWarmUp, FLast - FFirst) : 0;
    const size_t next = size_t(segment) + 1;
    FAhead = next < P.FSameDecoder.size() && P.FSameDecoder[next] ? P.FRunAhead : 0;
  }

  int64_t First() const { return FFirst; }
  // The first output frame it wants pictures for, warm-up included, and the end of its own.
  int64_t From() const { return FFirst - FLead; }
  int64_t Last() const { return FLast; }
  bool Empty() const { return !FStages; }

  // False when the run has failed.
  bool Open(int scalers) {
    if (!FSpill->Open(Folder())) return SpillFailed();
    std::string why;
    FEncoder.reset(OpenVideoEncoder(P.J.spec, P.FEncoderThreads, FFirst - FLead - FTwice, &why, int64_t(FOpenFill)));
    if (!FEncoder) {
      S.Fail(why);
      return false;
    }
    const TargetSpec& spec = P.J.spec;
    const int innerW = spec.width - spec.boxLeft - spec.boxRight;
    const int innerH = spec.height - spec.boxTop - spec.boxBottom;
    auto scale = [&spec, innerW, innerH](SwsContext** scaler, const AVFrame* picture) {
      return ScaleIntoFrame(scaler, picture, spec.width, spec.height, AV_PIX_FMT_YUV420P, spec.boxLeft, spec.boxTop,
                            innerW, innerH, SWS_BICUBIC);
    };
    // The pictures coded twice are coded for real in one burst. Where decoding sets the pace (its
    // stretch coded in parts), it goes on meanwhile; where coding does, it gains nothing by it.
    FStages = std::make_unique<PictureStages>(
        S.abort, scalers, scale, [this](AVFrame* scaled, int64_t from, int64_t upTo) { return Code(scaled, from, upTo); },
        (P.FCodersPerWorker > 1 ? int(FTwice) : 0) + FAhead);
    return true;
  }

  // Gives it the picture for the output frames from .. upTo-1 that are its own.
  bool Push(const AVFrame* picture, int64_t from, int64_t upTo) {
    from = std::max(from, From());
    upTo = std::min(upTo, FLast);
    if (Empty() || from >= upTo) return true;
    if (!FStages->Push(picture, from, upTo)) return Failed();
    return true;
  }

  // The source ended at output frame end.
  void EndAt(int64_t end) {
    FLast = std::min(FLast, end);
    if (FFirst >= end) FStages.reset();
  }

  // Codes what is left and hands the segment to the multiplexer.
  bool Finish() {
    if (FFinished) return true;
    FFinished = true;
    if (!Empty()) {
      if (!FStages->Finish()) return Failed();
      if (!FKept.empty() && !FlushKept()) return false;
      avcodec_send_frame(FEncoder.get(), nullptr);
      Drain();
      if (!FSpilled) return SpillFailed();
    } else {
      FSpill.reset();
    }
    std::lock_guard guard(S.lock);
    S.segments[FSegment] = ClipEncoder::State::Segment{FSpill, {}, FFill0, FOpenFill};
    S.changed.notify_all();
    return true;
  }

 private:
  // Where the coded pictures wait: beside the output.
  std::string Folder() const { return std::filesystem::path(P.J.output).parent_path().string(); }
  bool SpillFailed() {
    S.Fail("cannot write in " + Folder() + ": " + std::strerror(FSpill->Errno()), WriteFailure(FSpill->Errno()));
    return false;
  }
  bool Failed() {
    if (FStages && FStages->ScaleFailed()) S.Fail("cannot scale the picture");
    return false;
  }

  // Coded pictures come out on the coding stage's thread.
  void Drain() {
    while (avcodec_receive_packet(FEncoder.get(), FCoded.get()) >= 0) {
      if (FCoded->pts < FWarm) {
        FFill0 += P.J.spec.BitsPerPicture() - 8.0 * FCoded->size;
        av_packet_unref(FCoded.get());
        continue;
      }
      FCoded->pts += FFirst - FWarm;
      FCoded->dts += FFirst - FWarm;
      FSpilled = FSpill->Write(FCoded.get()) && FSpilled;
      av_packet_unref(FCoded.get());
    }
  }
  bool Send(AVFrame* picture, bool forReal) {
    picture->pts = FSent++;
    picture->pict_type = forReal && !FReal ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (!forReal) ++FWarm;
    FReal = FReal || forReal;
    if (avcodec_send_frame(FEncoder.get(), picture) < 0) {
      S.Fail("the video encoder refused a picture");
      return false;
    }
    Drain();
    if (forReal && !FAgain) ++S.framesEncoded;
    return true;
  }
  // The kept pictures, coded already as warm-up, now for real; the decoder went on meanwhile, and
  // from now on runs only as far ahead as the segment's own allowance.
  bool FlushKept() {
    for (auto& k : FKept)
      if (!Send(k.get(), true)) return false;
    FKept.clear();
    FStages->SetAhead(FAhead);
    return true;
  }
  bool Code(AVFrame* scaled, int64_t from, int64_t upTo) {
    for (int64_t i = from; i < upTo; ++i) {
      FramePtr copy(av_frame_clone(scaled));
      if (i >= FFirst && i < FFirst + FTwice) {
        if (!Send(FramePtr(av_frame_clone(scaled)).get(), false)) return false;
        FKept.push_back(std::move(copy));
        if (int64_t(FKept.size()) == FTwice && !FlushKept()) return false;
        continue;
      }
      if (!Send(copy.get(), i >= FFirst)) return false;
    }
    return true;
  }

  Pipeline& P;
  ClipEncoder::State& S;
  const int64_t FSegment, FFirst;
  int64_t FLast;
  const bool FAgain;  // encoded again to mend a join
  // The encoder's own idea of the buffer's fill, followed through the pictures it drops.
  const double FOpenFill;
  double FFill0;
  // Pictures before its stretch coded and dropped first, or its own first ones coded twice.
  int64_t FLead = 0, FTwice = 0;
  int FAhead = 0;  // scaled pictures it may hold beyond the usual few, while another codes after it
  std::shared_ptr<PacketSpill> FSpill = std::make_shared<PacketSpill>();
  bool FSpilled = true;
  CodecPtr FEncoder;
  PacketPtr FCoded{av_packet_alloc()};
  int64_t FSent = 0;  // pictures given to the encoder, warm-up included
  int64_t FWarm = 0;  // of which warm-up, whose packets are dropped
  bool FReal = false;
  std::vector<FramePtr> FKept;  // the first pictures, coded as warm-up, until coded for real
  bool FFinished = false;
  std::unique_ptr<PictureStages> FStages;  // last: its threads use everything above
};

bool Pipeline::EncodeSegment(int64_t segment, int64_t end, double startFill, bool warmUpAllowed) {
  std::vector<std::unique_ptr<SegmentCoder>> coders;
  for (int64_t k = segment; k < end; ++k)
    coders.push_back(std::make_unique<SegmentCoder>(*this, k, startFill, warmUpAllowed));
  auto finishAll = [&] {
    for (auto& c : coders)
      if (!c->Finish()) return false;
    return true;
  };
  {
    std::lock_guard guard(S.lock);
    if (coders.front()->First() >= S.endFrame) return finishAll();
  }
  // The scalers are shared out between the coders.
  const int scalers = std::max(1, FScalerThreads * FCodersPerWorker / int(coders.size()));
  for (auto& c : coders)
    if (!c->Open(scalers)) return false;

  std::string why;
  MediaInput in(&S.abort);
  if (!in.OpenLike(In, &why) || in.Video() < 0 || !in.SameFileAs(In)) {
    S.Fail(J.input + " was removed or changed while it was read", SourceFailure(In.Changed()));
    return false;
  }
  for (unsigned i = 0; i < in.Context()->nb_streams; ++i)
    if (int(i) != in.Video()) in.Context()->streams[i]->discard = AVDISCARD_ALL;
  CodecPtr decoder(in.OpenDecoder(in.Video(), FDecoderThreads, &why));
  if (!decoder) {
    S.Fail(why, EncoderFailure::SourceUnreadable);
    return false;
  }

  PacketPtr packet(av_packet_alloc());
  const int64_t first = coders.front()->From();  // the first output frame to fill
  const int64_t last = coders.back()->Last();
  int64_t next = first;
  // Output frames next .. upTo-1 show this picture.
  auto fill = [&](const AVFrame* picture, int64_t upTo) {
    if (next >= upTo) return true;
    for (auto& c : coders)
      if (!c->Push(picture, next, upTo)) return false;
    next = upTo;
    // A segment the decoder has passed goes to the multiplexer now, not with the last one.
    for (auto& c : coders)
      if (c->Last() <= next && !c->Finish()) return false;
    return true;
  };

  // Seek to the key picture before the stretch (program streams may land later: then earlier).
  static constexpr int64_t kMargins[] = {0, 1000000, 4000000, 16000000};
  const int64_t startUs = FrameTime(first);
  FramePtr held(av_frame_alloc()), frame(av_frame_alloc());
  bool haveHeld = false, reachedEnd = false;
  int64_t heldUs = 0;
  auto nextCheck = std::chrono::steady_clock::now();
  for (int attempt = 0;; ++attempt) {
    if (startUs > 0) {
      const int64_t at = attempt < 4 ? startUs - kMargins[attempt] - FEpsUs : INT64_MIN / 2;
      if (!in.SeekBefore(at) && attempt > 0) {
        S.Fail("cannot seek in " + J.input, EncoderFailure::SourceUnreadable);
        return false;
      }
      avcodec_flush_buffers(decoder.get());
    }
    bool retry = false, eof = false, draining = false;
    int64_t lastUs = kUnknown;
    while (!S.abort && next < last && !retry && !eof) {
      if (std::chrono::steady_clock::now() >= nextCheck) {
        nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        const MediaInput::Change change = in.Changed();
        if (change != MediaInput::Change::None) {
          S.Fail(J.input + " was removed or changed while it was read", SourceFailure(change));
          return false;
        }
      }
      if (!draining) {
        const int err = in.Read(packet.get());
        if (err == AVERROR_EOF) {
          draining = true;
          avcodec_send_packet(decoder.get(), nullptr);
        } else if (err < 0) {
          S.Fail("reading " + J.input + ": " + AvErrorText(err), SourceFailure(in.Changed()));
          return false;
        } else {
          const bool picture = packet->stream_index == in.Video();
          if (picture) avcodec_send_packet(decoder.get(), packet.get());
          av_packet_unref(packet.get());
          if (!picture) continue;
        }
      }
      for (;;) {
        const int err = avcodec_receive_frame(decoder.get(), frame.get());
        if (err == AVERROR_EOF) {
          eof = true;
          break;
        }
        if (err == AVERROR(EAGAIN)) break;
        if (err < 0) continue;  // a broken picture is skipped
        const int64_t ts = frame->best_effort_timestamp;
        int64_t us = ts == AV_NOPTS_VALUE ? (lastUs == kUnknown ? 0 : lastUs + In.FrameUs()) : In.Micros(In.Video(), ts);
        if (lastUs != kUnknown && us < lastUs) us = lastUs;  // keep time moving forward
        lastUs = us;
        if (!haveHeld && startUs > 0 && us > startUs + FEpsUs && attempt < 4) {
          retry = true;
          break;
        }
        // Output frame i shows the last picture that starts no later than its time (within
        // half a frame), so every output time gets exactly one picture.
        if (haveHeld) {
          int64_t upTo = next;
          while (upTo < last && us > FrameTime(upTo) + FEpsUs) ++upTo;
          if (!fill(held.get(), upTo)) return false;
        }
        av_frame_unref(held.get());
        av_frame_move_ref(held.get(), frame.get());
        heldUs = us;
        haveHeld = true;
        if (next >= last) break;
      }
    }
    if (S.abort) return false;
    if (retry) {
      haveHeld = false;
      av_frame_unref(held.get());
      continue;
    }
    reachedEnd = eof && next < last;
    break;
  }
  if (reachedEnd) {
    if (!haveHeld && next == first && coders.front()->First() > 0) {
      // Nothing left for this stretch: the source ended in an earlier one.
      std::lock_guard guard(S.lock);
      S.endFrame = std::min(S.endFrame, coders.front()->First());
      for (auto& c : coders) c->EndAt(c->First());
    } else {
      if (!haveHeld) {
        S.Fail("no picture could be decoded from " + J.input, EncoderFailure::SourceUnreadable);
        return false;
      }
      int64_t endFrame = 0;
      if (!SourceEnded(next, heldUs, &endFrame) || !fill(held.get(), endFrame)) return false;
      for (auto& c : coders) c->EndAt(endFrame);
      std::lock_guard guard(S.lock);
      S.endFrame = std::min(S.endFrame, endFrame);
    }
  }
  return finishAll();
}

// The source ended while a segment was being read, with the last picture at heldUs: how many
// output frames the clip has, or false when the source is shorter than it says or than asked.
bool Pipeline::SourceEnded(int64_t next, int64_t heldUs, int64_t* end) {
  const int64_t endUs = heldUs + In.FrameUs();
  int64_t audioEndUs;
  {
    std::unique_lock guard(S.lock);
    S.changed.wait(guard, [&] { return S.abort || S.audioRead; });
    if (S.abort) return false;
    audioEndUs = S.audioEndUs;
  }
  // A trimmed clip gets every asked frame, unless its pictures end well before the asked end.
  // When the sound reaches that end, the pictures simply stop earlier and the clip ends with
  // them; otherwise the source is shorter than asked.
  const bool shortPictures = FLimit != INT64_MAX && FrameTime(FLimit) - endUs > kShortfallUs;
  if (shortPictures && audioEndUs < FrameTime(FLimit) - kShortfallUs) {
    S.Fail(J.input + " ends before the asked end time", EncoderFailure::SourceCut);
    return false;
  }
  if (FLimit != INT64_MAX && !shortPictures) {
    *end = FLimit;
  } else {
    const int64_t half = int64_t(J.spec.FrameSeconds() * AV_TIME_BASE) / 2;
    int64_t count = next;
    while (FrameTime(count) <= endUs - half) ++count;
    *end = std::max<int64_t>(count, std::max<int64_t>(next, 1));
  }
  if (FLimit != INT64_MAX) return true;
  // A file cut short: what could be read ends well before the length its headers state, or
  // holds fewer pictures than they count (an AVI without its index states no length).
  const int64_t readUs = std::max(endUs, audioEndUs);
  if (In.DurationKnown()) {
    const int64_t statedUs = In.Context()->duration;
    if (statedUs - readUs > std::max<int64_t>(kShortfallUs, statedUs / 20)) {
      S.Fail(J.input + " is cut short", EncoderFailure::SourceCut);
      return false;
    }
  }
  const int64_t statedFrames = In.Context()->streams[In.Video()]->nb_frames;
  if (FStartUs == 0 && statedFrames > 0) {
    const int64_t statedUs = statedFrames * In.FrameUs();
    if (statedUs - endUs > std::max<int64_t>(kShortfallUs, statedUs / 20)) {
      S.Fail(J.input + " is cut short", EncoderFailure::SourceCut);
      return false;
    }
  }
  return true;
}

// ---- audio ----

void Pipeline::EncodeAudio() {
  MediaInput in(&S.abort);
  CodecPtr decoder;
  {
    std::string ignored;
    if (In.Audio() >= 0 && in.OpenLike(In, &ignored) && in.Audio() >= 0 && in.SameFileAs(In)) {
      // Only the sound is read here; the pictures have readers of their own.
      for (unsigned i = 0; i < in.Context()->nb_streams; ++i)
        if (int(i) != in.Audio()) in.Context()->streams[i]->discard = AVDISCARD_ALL;
      // An audio stream that cannot be decoded becomes silence rather than a failed clip.
      decoder.reset(in.OpenDecoder(in.Audio(), 1, &ignored));
    }
  }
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
    while (avcodec_receive_frame(decoder.get(), decoded.get()) >= 0) {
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
        const int64_t at = av_rescale(in.Micros(in.Audio(), ts) - FStartUs, rate, AV_TIME_BASE);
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
  const int64_t askedSamples = FLimit == INT64_MAX ? INT64_MAX : AllowedSamples(FLimit);
  if (decoder && FStartUs > 0 && !in.SeekBefore(FStartUs - 1000000)) decoder.reset();
  int64_t endUs = 0;
  // The sound of the asked stretch, read and encoded as fast as it comes.
  while (decoder && !S.abort && (askedSamples == INT64_MAX || placed < askedSamples + FAudioFrameSize)) {
    const int err = in.Read(packet.get());
    if (err < 0) break;
    if (packet->stream_index != in.Audio()) {
      av_packet_unref(packet.get());
      continue;
    }
    if (packet->pts != AV_NOPTS_VALUE) endUs = std::max(endUs, in.Micros(in.Audio(), packet->pts + packet->duration));
    if (avcodec_send_packet(decoder.get(), packet.get()) == AVERROR(EAGAIN)) {
      takeDecoded();
      avcodec_send_packet(decoder.get(), packet.get());
    }
    av_packet_unref(packet.get());
    if (!takeDecoded() || !encodeFrames(std::min(askedSamples, placed), false)) {
      ok = false;
      break;
    }
  }
  if (ok && decoder) {
    avcodec_send_packet(decoder.get(), nullptr);
    ok = takeDecoded();
  }
  // Without sound, silence for the clip's expected length (what runs past its end is left out).
  for (const int64_t target = AllowedSamples(FExpected); ok && !decoder && !S.abort && placed < target;) {
    pushSilence(std::min<int64_t>(target - placed, 64 * FAudioFrameSize));
    ok = encodeFrames(placed, false);
  }
  int64_t total = 0;
  {
    std::unique_lock guard(S.lock);
    S.audioRead = true;
    S.audioEndUs = decoder ? endUs : 0;
    S.changed.notify_all();
    // The clip's length is known once its pictures are all encoded.
    S.changed.wait(guard, [&] { return S.abort || S.finalFrames != kUnknown; });
    if (!S.abort) total = AllowedSamples(S.finalFrames);
  }
  if (ok && !S.abort) {
    // Sound is cut to the pictures' length, or filled with silence to it.
    if (placed < total) pushSilence(total - placed);
    ok = encodeFrames(total, true);
    avcodec_send_frame(FAudioEncoder.get(), nullptr);
    ok = ok && drainEncoder();
  }
  av_audio_fifo_free(fifo);
  swr_free(&swr);
  av_channel_layout_uninit(&stereo);
  if (!ok && !S.abort) S.Fail(why.empty() ? "the audio encoder failed" : why);
  std::lock_guard guard(S.lock);
  S.audioRead = true;
  S.audioDone = true;
  S.changed.notify_all();
}

// ---- joining ----

bool Pipeline::WriteAudioUpTo(ProgramStreamOutput& out, int64_t us, std::string* why) {
  for (;;) {
    PacketPtr packet;
    {
      std::unique_lock guard(S.lock);
      // Once the sound is read, what is left of it comes with the clip's end.
      S.changed.wait(guard, [&] { return S.abort || !S.audioOut.empty() || S.audioDone || S.audioRead; });
      if (S.abort) return false;
      if (S.audioOut.empty()) return true;
      const AVPacket* front = S.audioOut.front().get();
      if (av_rescale_q(front->pts, FAudioEncTb, AV_TIME_BASE_Q) > us) return true;
      // Sound encoded past the pictures' end is left out.
      if (front->pts >= FAudioEndSamples) {
        S.audioOut.pop_front();
        continue;
      }
      packet = std::move(S.audioOut.front());
      S.audioOut.pop_front();
    }
    if (!out.WriteAudio(packet.get(), FAudioEncTb, why)) return false;
  }
}

// Adds 16 bits to the vbv_delay of every picture header in the packet (in 90 kHz ticks).
void ShiftPictureDelays(AVPacket* p, int64_t ticks) {
  if (!ticks || av_packet_make_writable(p) < 0) return;
  for (int i = 0; i + 8 <= p->size; ++i) {
    uint8_t* d = p->data + i;
    if (d[0] || d[1] || d[2] != 1 || d[3] != 0) continue;
    // temporal_reference (10 bits), picture_coding_type (3), vbv_delay (16)
    uint32_t v = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
    const int64_t delay = (v >> 3) & 0xFFFF;
    if (delay == 0xFFFF) continue;
    const uint32_t shifted = uint32_t(std::clamp<int64_t>(delay + ticks, 0, 0xFFFE));
    v = (v & ~(0xFFFFu << 3)) | shifted << 3;
    for (int b = 0; b < 4; ++b) d[4 + b] = uint8_t(v >> (24 - 8 * b));
  }
}

bool Pipeline::Load(ClipEncoder::State::Segment& segment, std::string* why) {
  if (!segment.spill) return true;
  const bool ok = segment.spill->ReadAll([&](AVPacket* p) { segment.packets.emplace_back(p); });
  if (!ok) {
    *why = std::string("cannot read back what was encoded: ") + std::strerror(segment.spill->Errno());
    S.Fail(*why, WriteFailure(segment.spill->Errno()));
  }
  segment.spill.reset();
  return ok;
}

// A constant-rate buffer fills by the same amount every picture, so its fill at a join is set
// by everything before it. Each segment's encoder assumed a fill of its own; the player's real
// fill may differ by an offset that lasts through the segment. It is kept where the segment's
// pictures allow it (delays in the headers moved by it), lowered by stuffing the picture before
// the join where the buffer would overflow. Where the buffer would run dry, the segment is
// encoded again with its warm-up started where it should end at the real fill, and as a last
// resort without warm-up from the real fill itself.
bool Pipeline::JoinConstantRate(int64_t segment, ClipEncoder::State::Segment& next, std::string* why) {
  const double size = J.spec.bufferSize;
  const double arrive = J.spec.BitsPerPicture();
  if (next.packets.empty()) return true;
  double offset = 0;
  if (!FHeldBack) {
    FRealFill = next.startFill;
  } else {
    for (int round = 0;; ++round) {
      offset = FRealFill - next.startFill;
      double model = next.startFill, under = INFINITY, over = INFINITY;
      for (const auto& p : next.packets) {
        under = std::min(under, model - 8.0 * p->size);
        model += arrive - 8.0 * p->size;
        over = std::min(over, size - model);
      }
      const int64_t pad = offset > over ? int64_t(std::ceil((offset - over) / 8)) : 0;
      const bool dry = offset - 8.0 * pad + under < std::min(under, 0.0) || 8.0 * pad > FRealFill - arrive;
      if (!dry || round > 1) {
        if (pad > 0) {
          const int at = FHeldBack->size;
          if (av_grow_packet(FHeldBack.get(), int(pad)) < 0) {
            *why = "out of memory";
            return false;
          }
          std::memset(FHeldBack->data + at, 0, size_t(pad));
          offset -= 8.0 * double(pad);
        }
        break;
      }
      const double retry = round == 0 ? next.openFill + FRealFill - next.startFill : FRealFill;
      if (!EncodeSegment(segment, segment + 1, std::clamp(retry, arrive, size), round == 0)) return S.abort;
      std::lock_guard guard(S.lock);
      auto it = S.segments.find(segment);
      next = std::move(it->second);
      S.segments.erase(it);
      if (!Load(next, why)) return false;
    }
    const int64_t ticks = llround(offset * 90000 / double(J.spec.maxRate));
    for (auto& p : next.packets) ShiftPictureDelays(p.get(), ticks);
  }
  FRealFill = next.startFill + offset;
  for (const auto& p : next.packets) FRealFill += arrive - 8.0 * p->size;
  return true;
}

bool Pipeline::Multiplex(ProgramStreamOutput& out, std::string* why) {
  const AVRational videoTb = av_inv_q(J.spec.frameRate);
  for (int64_t segment = 0;; ++segment) {
    ClipEncoder::State::Segment next;
    {
      std::unique_lock guard(S.lock);
      if (segment >= int64_t(FBounds.size()) - 1) break;
      S.changed.wait(guard, [&] { return S.abort || S.segments.count(segment); });
      if (S.abort) return true;  // the failing thread has said why
      auto it = S.segments.find(segment);
      next = std::move(it->second);
      S.segments.erase(it);
    }
    if (!Load(next, why)) return false;
    if (J.spec.ConstantRate() && !JoinConstantRate(segment, next, why)) return S.abort;
    {
      std::lock_guard guard(S.lock);
      S.muxed = segment + 1;
      S.changed.notify_all();
    }
    if (FHeldBack && !next.packets.empty()) {
      if (!out.WriteVideo(FHeldBack.get(), videoTb, why)) return false;
      FHeldBack.reset();
    }
    for (auto& p : next.packets) {
      if (!WriteAudioUpTo(out, av_rescale_q(p->dts, videoTb, AV_TIME_BASE_Q), why)) return S.abort;
      if (J.spec.ConstantRate() && &p == &next.packets.back()) {
        FHeldBack = std::move(p);
        break;
      }
      if (!out.WriteVideo(p.get(), videoTb, why)) return false;
    }
  }
  if (FHeldBack) {
    if (!out.WriteVideo(FHeldBack.get(), videoTb, why)) return false;
    FHeldBack.reset();
  }
  {
    std::lock_guard guard(S.lock);
    S.finalFrames = std::min(S.endFrame, FBounds.back());
    FAudioEndSamples = AllowedSamples(S.finalFrames);
    S.changed.notify_all();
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
