/*
 * Plays one file through chains of filters: a worker thread decodes the pictures, holds each until
 * the graph's clock reaches it and hands it to the grabbers and the video window. RenderFile comes
 * first, since it opens the streams, builds the default chains and starts the worker. After that
 * FilterGraph's calls change state, clock and chains in Engine under FLock, which the worker drops
 * while it decodes. Sound goes its own way through AudioRenderer, told the clock and each flush.
 * Pictures cross to the widget's thread through FrameSlot, which the window polls.
 */
#include "platform/media/MediaGraph.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "platform/encoder/MediaInput.h"
#include "platform/encoder/PictureScaler.h"
#include "platform/media/AudioRenderer.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace media {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStopped = 0, kPaused = 1, kRunning = 2;
// A picture further behind the clock than this many frames is dropped, not shown.
constexpr int kLateFrames = 4;

// REFERENCE_TIME counts 100 ns steps, so one second is 1000000 us or 10000000 units. The way back
// truncates: 15 units become 1 us.
REFERENCE_TIME ToUnits(int64_t us) { return us * 10; }
int64_t ToMicros(REFERENCE_TIME units) { return units / 10; }

QString DefaultName(Filter::Kind kind) {
  switch (kind) {
    case Filter::Kind::VideoRenderer: return QStringLiteral("Video Renderer");
    case Filter::Kind::AudioRenderer: return QStringLiteral("Audio Renderer");
    case Filter::Kind::NullRenderer: return QStringLiteral("Null Renderer");
    case Filter::Kind::SampleGrabber: return QStringLiteral("Sample Grabber");
    case Filter::Kind::ColourConverter: return QStringLiteral("Colour Converter");
  }
  return {};
}

// The latest picture for the video window; written by the worker, read by the window.
struct FrameSlot {
  std::mutex Lock;
  QImage Picture;
  std::uint64_t Serial = 0;
  // Picture and number change under one lock, so a reader cannot pair a new number with an old
  // picture. QImage shares its pixels, which keeps the copy short.
  void Set(const QImage& picture) {
    std::lock_guard lock(Lock);
    Picture = picture;
    ++Serial;
  }
  std::uint64_t Take(QImage* picture) {
    std::lock_guard lock(Lock);
    *picture = Picture;
    return Serial;
  }
};

// Paints the slot's picture stretched over the whole window; looks for a new one every 20 ms.
class VideoView : public QWidget {
 public:
  // The view shares ownership of the slot because it can outlive the engine, whose destructor may
  // leave it to deleteLater.
  VideoView(QWidget* owner, std::shared_ptr<FrameSlot> slot) : QWidget(owner), FSlot(std::move(slot)) {
    // Qt no longer clears the background with this set, so paintEvent has to cover the whole
    // rectangle, in black while there is no picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      QImage picture;
      const std::uint64_t serial = FSlot->Take(&picture);
      // FShown starts at 0 like the slot's number, so nothing is repainted before the first Set,
      // and a view made later picks up the latest picture on its first tick.
      if (serial != FShown) {
        FShown = serial;
        FPicture = picture;
        update();
      }
    });
    timer->start(20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (FPicture.isNull()) painter.fillRect(rect(), Qt::black);
    else painter.drawImage(rect(), FPicture);
  }

 private:
  std::shared_ptr<FrameSlot> FSlot;
  std::uint64_t FShown = 0;
  QImage FPicture;
};

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

}  // namespace

// ---- Filters ------------------------------------------------------------------------------------

Filter::Filter(Kind kind) : FKind(kind), FName(DefaultName(kind)) {}
Filter::~Filter() = default;
QString Filter::Name() const { return FName; }

bool Filter::IsRenderer() const {
  return FKind == Kind::VideoRenderer || FKind == Kind::AudioRenderer || FKind == Kind::NullRenderer;
}

MediaType Filter::Accepts() const {
  switch (FKind) {
    case Kind::VideoRenderer:
    case Kind::SampleGrabber:
    case Kind::ColourConverter: return MediaType::Video;
    case Kind::AudioRenderer: return MediaType::Audio;
    // Other stands for no demand here: Connect lets such a filter end either a video or an audio
    // chain.
    case Kind::NullRenderer: return MediaType::Other;
  }
  return MediaType::Other;
}

SampleGrabber::SampleGrabber() : Filter(Kind::SampleGrabber) {}
SampleGrabber::~SampleGrabber() = default;

HRESULT SampleGrabber::SetMediaType(MediaType major, Subtype subtype) {
  // RGB24 video is the one type taken. Once it is set, Connect insists on an RGB source for this
  // grabber.
  if (major != MediaType::Video || subtype != Subtype::RGB24) return VFW_E_INVALIDMEDIATYPE;
  std::lock_guard lock(FLock);
  FTypeSet = true;
  return S_OK;
}

HRESULT SampleGrabber::SetOneShot(bool oneShot) {
  std::lock_guard lock(FLock);
  FOneShot = oneShot;
  return S_OK;
}

HRESULT SampleGrabber::SetBufferSamples(bool buffer) {
  std::lock_guard lock(FLock);
  FBuffer = buffer;
  if (!buffer) FPicture = QImage();
  return S_OK;
}

// Meant to be called twice: a null buffer asks for the size, then *size goes in as the buffer's
// capacity and comes back as the bytes copied.
HRESULT SampleGrabber::GetCurrentBuffer(long* size, unsigned char* buffer) const {
  if (!size) return E_POINTER;
  std::lock_guard lock(FLock);
  const long bytes = FPicture.isNull() ? 0 : long(FPicture.bytesPerLine()) * FPicture.height();
  if (!buffer) {
    *size = bytes;
    return S_OK;
  }
  if (FPicture.isNull()) {
    *size = 0;
    return VFW_E_WRONG_STATE;
  }
  // Bottom row first, as a bitmap stores it.
  const long row = FPicture.bytesPerLine();
  // Only whole rows are copied. With rows of 2160 bytes and room for 5000, the two lowest rows go
  // out and *size becomes 4320.
  long copied = 0;
  for (int y = FPicture.height() - 1; y >= 0 && copied + row <= *size; --y, copied += row)
    std::memcpy(buffer + copied, FPicture.constScanLine(y), size_t(row));
  *size = copied;
  return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(GrabberMediaType* type) const {
  if (!type) return E_POINTER;
  std::lock_guard lock(FLock);
  if (!FConnected) return VFW_E_NOT_CONNECTED;
  *type = GrabberMediaType{true, 88, FWidth, FHeight, 1, 24};
  return S_OK;
}

QImage SampleGrabber::CurrentImage() const {
  std::lock_guard lock(FLock);
  return FPicture;
}

void SampleGrabber::Deliver(const QImage& picture) {
  std::lock_guard lock(FLock);
  // Samples are counted even when nothing is buffered, so in one-shot mode the first delivery uses
  // up the shot either way.
  if (FOneShot && FSamples > 0) return;
  ++FSamples;
  if (FBuffer) FPicture = picture;
}

// Called with the engine's FLock held, as Deliver is. The order is engine lock first, then grabber
// lock; taking them the other way round could deadlock.
void SampleGrabber::SetConnection(int width, int height, bool connected) {
  std::lock_guard lock(FLock);
  FConnected = connected;
  FWidth = width;
  FHeight = height;
}

// A grabber needs its own class, since the engine finds grabbers in a chain by dynamic_cast and
// not by kind.
std::shared_ptr<Filter> CreateFilter(Filter::Kind kind) {
  if (kind == Filter::Kind::SampleGrabber) return std::make_shared<SampleGrabber>();
  return std::make_shared<Filter>(kind);
}

// ---- The engine: streams, chains, clock and the decoding worker ----------------------------------

class Engine {
 public:
  explicit Engine(FilterGraph* graph) : FGraph(graph), FSlot(std::make_shared<FrameSlot>()) {}
  ~Engine() {
    {
      // Set under the lock, so the worker cannot test FQuit, miss the wake-up and then go to sleep
      // for good.
      std::lock_guard lock(FLock);
      FQuit = true;
    }
    FCancel = true;  // a read the worker is blocked in gives up
    FWake.notify_all();
    // The worker uses the decoder and scaler without the lock, so both may be freed only after the
    // join. A graph that rendered no file has no worker to join.
    if (FWorker.joinable()) FWorker.join();
    FAudio.reset();
    if (FDecoder) avcodec_free_context(&FDecoder);
    if (FScaler) sws_freeContext(FScaler);
    if (FView) {
      // A widget may be deleted only on the main thread; from another one the deletion is queued
      // for its event loop.
      if (IsMainThread()) delete FView.data();
      else FView->deleteLater();
    }
  }

  // Position in microseconds; caller holds FLock.
  int64_t PositionLocked() const {
    // When running, the time since FRunWall is added to FPosUs: started at 2000000 and 1.5 s ago
    // gives 3500000, or 3000000 if the file lasts 3 s.
    if (FState != kRunning) return FPosUs;
    const int64_t run = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - FRunWall).count();
    int64_t at = FPosUs + run;
    if (FDurationUs > 0) at = std::min(at, FDurationUs);
    return std::max<int64_t>(at, 0);
  }

  bool AudioToSinkLocked() const {
    return !FAudioChain.empty() && FAudioChain.back()->FilterKind() == Filter::Kind::AudioRenderer;
  }
  // Hands the clock to the sound renderer after every change; the sound waits while a seek or a
  // start waits for its first picture, since the clock starts again when that is there.
  void SyncAudioLocked() {
    if (!FAudio) return;
    if (!FAudio->IsActive()) {
      // The sound worker and its device stay untouched until the graph first leaves the stopped
      // state with a chain that ends in the sound renderer.
      if (FState == kStopped || !AudioToSinkLocked()) return;
      // Flushed before the worker starts, so that it begins at the graph's position and not at the
      // feed's initial target of 0.
      FAudio->Feed().Flush(FPosUs);
      FAudio->Activate();
    }
    // A file without video has no first picture to wait for, so its sound starts at once.
    const bool waiting = FHasVideo && (FSeekPending || FCuePending || FSeeking);
    FAudio->Feed().SetClock(FState == kRunning && !waiting && AudioToSinkLocked(), FPosUs, FRunWall, FDurationUs);
  }
  void FlushAudioLocked(int64_t targetUs) {
    if (FAudio && FAudio->IsActive()) FAudio->Feed().Flush(targetUs);
  }

  void Loop();
  bool SeekAndDecode(int64_t targetUs, FramePtr* out);
  bool DecodeNext(AVFrame* frame, int64_t* us);
  QImage Convert(const AVFrame* frame);
  void PublishLocked(const AVFrame* frame);
  // Loop comes here on every pass once the end is reached; the flag keeps it to one message until
  // SetPositions clears it.
  void PostCompleteLocked() {
    if (FCompletePosted) return;
    FCompletePosted = true;
    if (FNotify && FNotifyMessage) PostMessage(FNotify, FNotifyMessage, WPARAM(EC_COMPLETE), FNotifyParam);
  }
  // Any type but Video yields the audio chain, so callers turn MediaType::Other away first.
  std::vector<std::shared_ptr<Filter>>& ChainOf(MediaType type) { return type == MediaType::Video ? FVideoChain : FAudioChain; }
  bool ChainHolds(const std::shared_ptr<Filter>& filter) const {
    return std::find(FVideoChain.begin(), FVideoChain.end(), filter) != FVideoChain.end() ||
           std::find(FAudioChain.begin(), FAudioChain.end(), filter) != FAudioChain.end();
  }
  // Cuts the chain from the given index to its end, since what follows a removed filter has no
  // source left. Taking the first of converter, grabber and renderer empties the chain, yet the
  // others stay in FFilters.
  void Unchain(std::vector<std::shared_ptr<Filter>>& chain, std::size_t from) {
    for (std::size_t i = from; i < chain.size(); ++i)
      if (auto* grabber = dynamic_cast<SampleGrabber*>(chain[i].get())) grabber->SetConnection(0, 0, false);
    chain.resize(std::min(from, chain.size()));
  }

  FilterGraph* FGraph;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::thread FWorker;
  bool FQuit = false;
  std::atomic<bool> FCancel{false};

  // Streams: fixed once the file is rendered.
  bool FRendered = false;
  bool FHasVideo = false, FHasAudio = false;
  std::unique_ptr<MediaInput> FInput;  // the worker's after rendering
  std::unique_ptr<AudioRenderer> FAudio;  // with a sound stream
  // After RenderFile only the worker touches the decoder and the scaler, until the destructor has
  // joined it.
  AVCodecContext* FDecoder = nullptr;
  AVPixelFormat FDecodedFormat = AV_PIX_FMT_NONE;
  int FWidth = 0, FHeight = 0;
  int64_t FDurationUs = 0, FFrameUs = 40000;
  bool FSeekable = false;
  // FDraining means the input has ended and the decoder is giving up its last pictures;
  // FDecoderDone means no more will come until SeekAndDecode clears both.
  bool FDraining = false, FDecoderDone = false;
  // Time of the last decoded picture, from which one without a timestamp gets its own.
  int64_t FLastUs = 0;
  SwsContext* FScaler = nullptr;

  // FFilters holds what belongs to the graph; the chains hold the connected ones among them, in
  // stream order.
  std::vector<std::shared_ptr<Filter>> FFilters, FVideoChain, FAudioChain;

  // Clock.
  int FState = kStopped;
  int64_t FPosUs = 0;  // the position when not running; where the run started when running
  Clock::time_point FRunWall;
  // A cue asks for the picture at the current position without a seek by the caller. Both requests
  // wait in these flags while the graph is stopped.
  bool FSeekPending = false, FCuePending = true;
  bool FSeeking = false;  // the worker decodes the picture of a seek or a start
  int64_t FSeekUs = 0;
  bool FEndOfStream = false, FCompletePosted = false;
  std::uint64_t FGeneration = 0;  // counts seeks, so a decode that a seek overtook is dropped

  HWND FNotify = 0;
  UINT FNotifyMessage = 0;
  LPARAM FNotifyParam = 0;

  std::shared_ptr<FrameSlot> FSlot;
  // Becomes null by itself when the owner widget is destroyed and takes the view with it.
  QPointer<QWidget> FView;
  QWidget* FOwner = nullptr;
  // Place and visibility are remembered even without a view; SetOwner gives them to the next one.
  QRect FViewRect;
  bool FVisible = false;
};

// Runs on the worker without FLock. False means that no picture is left, be it through the end of
// the file or an error.
bool Engine::DecodeNext(AVFrame* frame, int64_t* us) {
  AVPacket* packet = av_packet_alloc();
  bool got = false;
  while (!got && !FDecoderDone) {
    // Asked before any packet is read, because one packet can yield several pictures and the
    // decoder has to be emptied first.
    const int err = avcodec_receive_frame(FDecoder, frame);
    if (err >= 0) {
      // A picture without a timestamp is placed one frame after the last: 2000000 plus 40000 gives
      // 2040000.
      const int64_t ts = frame->best_effort_timestamp;
      *us = ts == AV_NOPTS_VALUE ? FLastUs + FFrameUs : FInput->Micros(FInput->Video(), ts);
      FLastUs = *us;
      got = true;
      break;
    }
    if (err == AVERROR_EOF) {
      FDecoderDone = true;
      break;
    }
    if (err != AVERROR(EAGAIN)) {
      FDecoderDone = true;
      break;
    }
    // A drained decoder that still asks for input will not get any; without this the loop would go
    // on reading past the end.
    if (FDraining) {
      FDecoderDone = true;
      break;
    }
    const int read = FInput->Read(packet);
    // Any failed read counts as the end. The null packet makes the decoder hand out the pictures
    // it still holds back for reordering.
    if (read < 0) {
      FDraining = true;
      avcodec_send_packet(FDecoder, nullptr);
      continue;
    }
    // Packets of other streams are skipped, as the sound has its own reader. The decoder keeps its
    // own reference, so the packet can be emptied and used again.
    if (packet->stream_index == FInput->Video()) avcodec_send_packet(FDecoder, packet);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return got;
}

// Program streams land on any packet, so the seek goes earlier and decodes forward; when the first
// picture is already past the target it goes earlier still.
bool Engine::SeekAndDecode(int64_t targetUs, FramePtr* out) {
  // For a target of 3 s the first try starts at 2 s; the second would start at -2 s and is clamped
  // to 0, where any first picture is accepted because nothing lies earlier.
  static constexpr int64_t kMargins[] = {1000000, 5000000, 20000000};
  // Half a frame absorbs rounding in timestamps: with 40000 us frames a picture at 980000 already
  // serves a target of 1000000.
  const int64_t eps = FFrameUs / 2;
  FramePtr frame(av_frame_alloc());
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int64_t from = attempt < 3 ? targetUs - kMargins[attempt] : 0;
    FInput->SeekBefore(std::max<int64_t>(from, 0));
    // The decoder must forget the pictures of the old place, and after a drain it takes no packets
    // until it is flushed; the flags below have to follow.
    avcodec_flush_buffers(FDecoder);
    FDraining = FDecoderDone = false;
    FLastUs = 0;
    out->reset();
    bool retry = false;
    int64_t us = 0;
    while (DecodeNext(frame.get(), &us)) {
      // Only the first picture is tested. A later one past the target just follows a gap in the
      // stream, and seeking earlier would not help.
      if (!*out && us > targetUs + eps && from > 0) {
        retry = true;
        break;
      }
      // Each picture replaces the one before, so when the stream ends short of the target the last
      // one decoded is still returned.
      out->reset(av_frame_alloc());
      av_frame_move_ref(out->get(), frame.get());
      if (us >= targetUs - eps) break;
    }
    if (!retry) break;
  }
  return *out != nullptr;
}

// Keeps the frame's own size and changes only the pixel format, to the 24-bit layout that
// GetCurrentBuffer copies out.
QImage Engine::Convert(const AVFrame* frame) {
  return ScaleToImage(&FScaler, frame, frame->width, frame->height, QImage::Format_BGR888, SWS_BILINEAR);
}

void Engine::PublishLocked(const AVFrame* frame) {
  const bool toWindow = !FVideoChain.empty() && FVideoChain.back()->FilterKind() == Filter::Kind::VideoRenderer;
  std::vector<SampleGrabber*> grabbers;
  for (const auto& f : FVideoChain)
    if (auto* grabber = dynamic_cast<SampleGrabber*>(f.get())) grabbers.push_back(grabber);
  // Leaves before the costly conversion when neither a window nor a grabber takes pictures.
  if (!toWindow && grabbers.empty()) return;
  const QImage picture = Convert(frame);
  if (picture.isNull()) return;
  // The raw pointers hold because FLock, kept throughout, stops the chain from changing. Grabbers
  // and window share the pixels of one picture.
  for (SampleGrabber* grabber : grabbers) grabber->Deliver(picture);
  if (toWindow) FSlot->Set(picture);
}

// Each pass first serves a seek or cue, then sleeps unless running, then reports the end, and only
// then decodes and shows. Every wait leads back to the top, since all state may have changed while
// the lock was free.
void Engine::Loop() {
  FramePtr pending;
  int64_t pendingUs = 0;
  std::unique_lock lock(FLock);
  while (!FQuit) {
    if (FState != kStopped && (FSeekPending || FCuePending)) {
      // A seek outranks a cue, and one decode settles both.
      const int64_t target = FSeekPending ? FSeekUs : PositionLocked();
      FSeekPending = FCuePending = false;
      // A picture decoded ahead belongs to the place before the seek.
      pending.reset();
      if (!FHasVideo) continue;
      // The number is taken under the lock and compared after decoding; SetPositions raises it
      // too, which marks this decode as overtaken.
      const std::uint64_t generation = ++FGeneration;
      FSeeking = true;
      lock.unlock();
      FramePtr frame;
      const bool got = SeekAndDecode(target, &frame);
      lock.lock();
      FSeeking = false;
      // The overtaken picture is dropped unseen, and the next pass serves the newer request.
      if (generation != FGeneration || FSeekPending || FCuePending) continue;
      if (got) PublishLocked(frame.get());
      FEndOfStream = FDecoderDone;
      // The clock starts again at the target once its picture is there.
      if (FState == kRunning) {
        // Decoding time does not count as playing time: a seek to 10 s that took 300 ms goes on
        // from 10.0 s, not 10.3 s.
        FPosUs = target;
        FRunWall = Clock::now();
      }
      // Has to come after FSeeking is cleared, or the sound would be told to keep waiting.
      SyncAudioLocked();
      continue;
    }
    if (FState != kRunning) {
      FWake.wait(lock);
      continue;
    }
    const int64_t now = PositionLocked();
    // With a known length the clock decides, so the last picture gets its full time on screen;
    // otherwise the end of the pictures does.
    if (FDurationUs > 0 ? now >= FDurationUs : FEndOfStream) PostCompleteLocked();
    // No picture is left to wait for, but the clock must still be watched for the end, hence the
    // short sleeps.
    if (!FHasVideo || FEndOfStream) {
      FWake.wait_for(lock, std::chrono::milliseconds(20));
      continue;
    }
    if (!pending) {
      const std::uint64_t generation = FGeneration;
      lock.unlock();
      FramePtr frame(av_frame_alloc());
      int64_t us = 0;
      const bool got = DecodeNext(frame.get(), &us);
      lock.lock();
      // A seek or cue came in while the lock was free, so this picture may belong to the old
      // place.
      if (generation != FGeneration || FSeekPending || FCuePending) continue;
      if (!got) {
        FEndOfStream = true;
        continue;
      }
      pending = std::move(frame);
      pendingUs = us;
    }
    // Up to 2 ms early counts as on time. A picture at 1040000 with the clock at 1000000 waits 40
    // ms; longer waits are split into 50 ms pieces and then judged anew.
    if (pendingUs > now + 2000) {
      FWake.wait_for(lock, std::chrono::microseconds(std::min<int64_t>(pendingUs - now, 50000)));
      continue;
    }
    // With 40000 us frames the limit is 160000: at 1200000 a picture from 1030000 is dropped. It
    // skips the conversion too, which helps the worker to catch up.
    if (pendingUs >= now - kLateFrames * FFrameUs) PublishLocked(pending.get());
    pending.reset();
  }
}

// ---- FilterGraph ---------------------------------------------------------------------------------

FilterGraph::FilterGraph() : FEngine(std::make_unique<Engine>(this)) {}
FilterGraph::~FilterGraph() = default;

std::shared_ptr<FilterGraph> FilterGraph::Create() { return std::shared_ptr<FilterGraph>(new FilterGraph()); }

HRESULT FilterGraph::RenderFile(const QByteArray& path) {
  Engine& e = *FEngine;
  {
    // Held only for the test, so that opening a slow file does not block the other calls. A graph
    // renders one file in its life.
    std::lock_guard lock(e.FLock);
    if (e.FRendered) return E_UNEXPECTED;
  }
  // The reader watches FCancel, which lets the destructor break off a blocked read.
  auto input = std::make_unique<MediaInput>(&e.FCancel);
  std::string why;
  if (path.isEmpty() || !input->Open(path.toStdString(), &why)) return VFW_E_UNKNOWN_FILE_TYPE;
  AVCodecContext* decoder = nullptr;
  if (input->Video() >= 0) decoder = input->OpenDecoder(input->Video(), 2, &why);
  bool audio = false;
  if (input->Audio() >= 0) {
    const AVCodecParameters* par = input->Context()->streams[input->Audio()]->codecpar;
    // Only the existence of a decoder is tested here, because AudioRenderer opens the file and
    // decodes by itself.
    audio = avcodec_find_decoder(par->codec_id) != nullptr;
  }
  if (!decoder && !audio) return VFW_E_CANNOT_RENDER;

  std::lock_guard lock(e.FLock);
  e.FRendered = true;
  e.FHasVideo = decoder != nullptr;
  e.FHasAudio = audio;
  e.FDecoder = decoder;
  if (decoder) {
    e.FDecodedFormat = decoder->pix_fmt;
    e.FWidth = decoder->width;
    e.FHeight = decoder->height;
  }
  e.FDurationUs = input->DurationUs();
  e.FFrameUs = input->FrameUs();
  const AVFormatContext* ctx = input->Context();
  // Seeking needs both a source that can jump to a byte position and a known length; otherwise
  // SetPositions answers E_FAIL.
  e.FSeekable = ctx->pb && (ctx->pb->seekable & AVIO_SEEKABLE_NORMAL) && e.FDurationUs > 0;
  e.FInput = std::move(input);
  if (e.FHasAudio) e.FAudio = std::make_unique<AudioRenderer>(path.toStdString());
  if (e.FHasVideo) {
    // Each stream starts out joined straight to a renderer. To put a grabber in between, the
    // caller disconnects the stream, connects the filters in order and then calls Render.
    auto renderer = CreateFilter(Filter::Kind::VideoRenderer);
    e.FFilters.push_back(renderer);
    e.FVideoChain.push_back(renderer);
  }
  if (e.FHasAudio) {
    auto renderer = CreateFilter(Filter::Kind::AudioRenderer);
    e.FFilters.push_back(renderer);
    e.FAudioChain.push_back(renderer);
  }
  // Started last and with the lock held, so the worker's first look finds every field above in
  // place.
  e.FWorker = std::thread([&e] { e.Loop(); });
  return S_OK;
}

bool FilterGraph::HasStream(MediaType type) const {
  std::lock_guard lock(FEngine->FLock);
  return type == MediaType::Video ? FEngine->FHasVideo : type == MediaType::Audio ? FEngine->FHasAudio : false;
}

HRESULT FilterGraph::AddFilter(const std::shared_ptr<Filter>& filter, const QString& name) {
  if (!filter) return E_POINTER;
  Engine& e = *FEngine;
  std::lock_guard lock(e.FLock);
  if (std::find(e.FFilters.begin(), e.FFilters.end(), filter) != e.FFilters.end()) return E_UNEXPECTED;
  filter->FName = name;
  e.FFilters.push_back(filter);
  return S_OK;
}

HRESULT FilterGraph::RemoveFilter(const std::shared_ptr<Filter>& filter) {
  if (!filter) return E_POINTER;
  Engine& e = *FEngine;
  std::lock_guard lock(e.FLock);
  auto it = std::find(e.FFilters.begin(), e.FFilters.end(), filter);
  if (it == e.FFilters.end()) return VFW_E_NOT_IN_GRAPH;
  e.FFilters.erase(it);
  // Connect keeps a filter out of a second chain, so at most one of the two is cut here.
  for (auto* chain : {&e.FVideoChain, &e.FAudioChain}) {
    auto at = std::find(chain->begin(), chain->end(), filter);
    if (at != chain->end()) e.Unchain(*chain, std::size_t(at - chain->begin()));
  }
  if (auto* grabber = dynamic_cast<SampleGrabber*>(filter.get())) grabber->SetConnection(0, 0, false);
  return S_OK;
}

// Returns a copy, which the caller can walk without the lock while the graph changes.
std::vector<std::shared_ptr<Filter>> FilterGraph::Filters() const {
  std::lock_guard lock(FEngine->FLock);
  return FEngine->FFilters;
}

std::vector<std::shared_ptr<Filter>> FilterGraph::Chain(MediaType type) const {
  std::lock_guard lock(FEngine->FLock);
  if (type == MediaType::Other) return {};
  return FEngine->ChainOf(type);
}

std::shared_ptr<Filter> FilterGraph::FindRenderer(MediaType type) const {
  std::lock_guard lock(FEngine->FLock);
  if (type == MediaType::Other) return nullptr;
  const auto& chain = FEngine->ChainOf(type);
  return !chain.empty() && chain.back()->IsRenderer() ? chain.back() : nullptr;
}

HRESULT FilterGraph::Disconnect(MediaType type) {
  Engine& e = *FEngine;
  std::lock_guard lock(e.FLock);
  if (type == MediaType::Other || !HasStreamLocked(type)) return VFW_E_NOT_CONNECTED;
  e.Unchain(e.ChainOf(type), 0);
  return S_OK;
}

// For callers that already hold FLock; HasStream would try to lock the same mutex again.
bool FilterGraph::HasStreamLocked(MediaType type) const {
  return type == MediaType::Video ? FEngine->FHasVideo : type == MediaType::Audio ? FEngine->FHasAudio : false;
}

HRESULT FilterGraph::Connect(MediaType type, const std::shared_ptr<Filter>& filter) {
  if (!filter) return E_POINTER;
  Engine& e = *FEngine;
  std::lock_guard lock(e.FLock);
  if (type == MediaType::Other || !HasStreamLocked(type)) return VFW_E_NOT_CONNECTED;
  if (std::find(e.FFilters.begin(), e.FFilters.end(), filter) == e.FFilters.end()) return VFW_E_NOT_IN_GRAPH;
  if (e.ChainHolds(filter)) return E_UNEXPECTED;
  auto& chain = e.ChainOf(type);
  // A renderer ends its chain, so nothing can follow it until the stream is disconnected or the
  // renderer removed.
  if (!chain.empty() && chain.back()->IsRenderer()) return VFW_E_NO_ACCEPTABLE_TYPES;
  if (filter->Accepts() != MediaType::Other && filter->Accepts() != type) return VFW_E_NO_ACCEPTABLE_TYPES;
  if (auto* grabber = dynamic_cast<SampleGrabber*>(filter.get())) {
    bool typed;
    {
      // Scoped so that the grabber's lock is free again when SetConnection below takes it.
      std::lock_guard grabberLock(grabber->FLock);
      typed = grabber->FTypeSet;
    }
    // A typed grabber needs RGB right before it: YUV pictures call for a colour converter as its
    // neighbour. The converter counts only for this test, since PublishLocked hands out BGR888 in
    // any case.
    const bool rgb = chain.empty() ? (e.FDecodedFormat == AV_PIX_FMT_BGR24 || e.FDecodedFormat == AV_PIX_FMT_RGB24)
                                   : chain.back()->FilterKind() == Filter::Kind::ColourConverter;
    if (typed && !rgb) return VFW_E_NO_ACCEPTABLE_TYPES;
    grabber->SetConnection(e.FWidth, e.FHeight, true);
  }
  chain.push_back(filter);
  return S_OK;
}

HRESULT FilterGraph::Render(MediaType type) {
  Engine& e = *FEngine;
  std::lock_guard lock(e.FLock);
  if (type == MediaType::Other || !HasStreamLocked(type)) return VFW_E_CANNOT_RENDER;
  auto& chain = e.ChainOf(type);
  // Calling it again on a finished chain succeeds and adds no second renderer.
  if (!chain.empty() && chain.back()->IsRenderer()) return S_OK;
  auto renderer = CreateFilter(type == MediaType::Video ? Filter::Kind::VideoRenderer : Filter::Kind::AudioRenderer);
  e.FFilters.push_back(renderer);
  chain.push_back(renderer);
  return S_OK;
}

HRESULT FilterGraph::Run() {
  Engine& e = *FEngine;
  {
    std::lock_guard lock(e.FLock);
    if (!e.FRendered) return VFW_E_WRONG_STATE;
    // Run on a running graph must not touch FRunWall, or the time played since the start would be
    // lost.
    if (e.FState != kRunning) {
      // Only a start from the stopped state needs a first picture; after a pause the clock goes on
      // from FPosUs.
      if (e.FState == kStopped) e.FCuePending = true;
      e.FState = kRunning;
      e.FRunWall = Clock::now();
    }
    e.SyncAudioLocked();
  }
  e.FWake.notify_all();
  return S_OK;
}

HRESULT FilterGraph::Pause() {
  Engine& e = *FEngine;
  {
    std::lock_guard lock(e.FLock);
    if (!e.FRendered) return VFW_E_WRONG_STATE;
    // Read before the state changes, because PositionLocked counts the time played only while
    // FState is kRunning.
    e.FPosUs = e.PositionLocked();
    if (e.FState == kStopped) e.FCuePending = true;
    e.FState = kPaused;
    e.SyncAudioLocked();
  }
  e.FWake.notify_all();
  return S_OK;
}

HRESULT FilterGraph::Stop() {
  Engine& e = *FEngine;
  {
    std::lock_guard lock(e.FLock);
    // The position is kept and not rewound, so the next Run cues the picture where the graph
    // stopped.
    e.FPosUs = e.PositionLocked();
    e.FState = kStopped;
    // Drops the queued sound, which would otherwise be left over for the next start.
    e.FlushAudioLocked(e.FPosUs);
    e.SyncAudioLocked();
  }
  e.FWake.notify_all();
  return S_OK;
}

int FilterGraph::GetState() const {
  std::lock_guard lock(FEngine->FLock);
  return FEngine->FState;
}

HRESULT FilterGraph::GetCurrentPosition(REFERENCE_TIME* position) const {
  if (!position) return E_POINTER;
  std::lock_guard lock(FEngine->FLock);
  if (!FEngine->FRendered) return VFW_E_WRONG_STATE;
  *position = ToUnits(FEngine->PositionLocked());
  return S_OK;
}

HRESULT FilterGraph::GetDuration(REFERENCE_TIME* duration) const {
  if (!duration) return E_POINTER;
  std::lock_guard lock(FEngine->FLock);
  if (!FEngine->FRendered) return VFW_E_WRONG_STATE;
  *duration = ToUnits(FEngine->FDurationUs);
  return S_OK;
}

HRESULT FilterGraph::SetPositions(REFERENCE_TIME* current, std::uint32_t currentFlags, REFERENCE_TIME*, std::uint32_t) {
  // The two low bits hold the positioning mode; the other flags are ignored, as is the stop
  // position.
  if ((currentFlags & 0x3) != AM_SEEKING_AbsolutePositioning) return S_OK;  // the current position stays
  if (!current) return E_POINTER;
  Engine& e = *FEngine;
  {
    std::lock_guard lock(e.FLock);
    if (!e.FRendered) return VFW_E_WRONG_STATE;
    if (!e.FSeekable) return E_FAIL;
    // Never a time at or past the end: the last picture starts a frame earlier.
    int64_t target = std::max<int64_t>(ToMicros(*current), 0);
    // With 10000000 us of 40000 us frames the latest target is 9960000; a file shorter than one
    // frame gives 0.
    if (e.FDurationUs > 0) target = std::min(target, std::max<int64_t>(e.FDurationUs - e.FFrameUs, 0));
    e.FSeekUs = target;
    e.FSeekPending = true;
    // Set at once, so GetCurrentPosition reports the target before its picture has been decoded.
    e.FPosUs = target;
    e.FRunWall = Clock::now();
    // Clearing both lets a graph that has reached its end play on and report completion again.
    e.FEndOfStream = false;
    e.FCompletePosted = false;
    ++e.FGeneration;
    e.FlushAudioLocked(target);
    e.SyncAudioLocked();
  }
  e.FWake.notify_all();
  return S_OK;
}

HRESULT FilterGraph::CheckCapabilities(std::uint32_t* caps) const {
  if (!caps) return E_POINTER;
  std::lock_guard lock(FEngine->FLock);
  std::uint32_t have = AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetDuration;
  if (FEngine->FSeekable)
    have |= AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
  // *caps goes in as the question and comes back as the part that is granted. Absolute seeking and
  // duration asked of an unseekable file leave duration alone, with S_FALSE.
  const std::uint32_t asked = *caps;
  *caps = asked & have;
  if (*caps == asked) return S_OK;
  return *caps ? S_FALSE : E_FAIL;
}

HRESULT FilterGraph::SetNotifyWindow(HWND window, UINT message, LPARAM param) {
  // The worker reads these three when it posts, so they change together under its lock.
  std::lock_guard lock(FEngine->FLock);
  FEngine->FNotify = window;
  FEngine->FNotifyMessage = message;
  FEngine->FNotifyParam = param;
  return S_OK;
}

HRESULT FilterGraph::SetOwner(QWidget* owner) {
  if (!IsMainThread()) return VFW_E_WRONG_STATE;
  Engine& e = *FEngine;
  if (!HasStream(MediaType::Video)) return E_NOINTERFACE;
  if (e.FView && e.FOwner == owner) return S_OK;
  // Deleting also clears the QPointer, so a null owner below leaves the graph without a window.
  delete e.FView.data();
  e.FOwner = owner;
  if (!owner) return S_OK;
  auto* view = new VideoView(owner, e.FSlot);
  view->setObjectName(QStringLiteral("VideoWindow"));
  view->setGeometry(e.FViewRect);
  view->setVisible(e.FVisible);
  e.FView = view;
  return S_OK;
}

HRESULT FilterGraph::SetWindowPosition(int left, int top, int width, int height) {
  if (!IsMainThread()) return VFW_E_WRONG_STATE;
  Engine& e = *FEngine;
  if (!HasStream(MediaType::Video)) return E_NOINTERFACE;
  // Negative sizes become 0, and the rectangle is kept for a view made later.
  e.FViewRect = QRect(left, top, std::max(width, 0), std::max(height, 0));
  if (e.FView) e.FView->setGeometry(e.FViewRect);
  return S_OK;
}

HRESULT FilterGraph::SetVisible(bool visible) {
  Engine& e = *FEngine;
  if (!HasStream(MediaType::Video)) return E_NOINTERFACE;
  // Without a view there is no widget to touch, so the wish is noted before the thread is checked.
  if (!e.FView) {
    e.FVisible = visible;
    return S_OK;
  }
  if (!IsMainThread()) return VFW_E_WRONG_STATE;
  e.FVisible = visible;
  e.FView->setVisible(visible);
  if (visible) e.FView->raise();
  return S_OK;
}

HRESULT FilterGraph::GetVisible(bool* visible) const {
  if (!visible) return E_POINTER;
  *visible = FEngine->FVisible;
  return S_OK;
}

QWidget* FilterGraph::Window() const { return FEngine->FView.data(); }

AudioStatus FilterGraph::AudioRendererStatus() const {
  std::lock_guard lock(FEngine->FLock);
  // Without a sound stream the defaults come back: inactive, with RenderedUs at -1.
  return FEngine->FAudio ? FEngine->FAudio->Status() : AudioStatus();
}

int FilterGraph::VideoWidth() const {
  std::lock_guard lock(FEngine->FLock);
  return FEngine->FWidth;
}

int FilterGraph::VideoHeight() const {
  std::lock_guard lock(FEngine->FLock);
  return FEngine->FHeight;
}

// ---- CaptureGraphBuilder ---------------------------------------------------------------------------

HRESULT CaptureGraphBuilder::SetFiltergraph(const std::shared_ptr<FilterGraph>& graph) {
  if (!graph) return E_POINTER;
  FGraph = graph;
  return S_OK;
}

HRESULT CaptureGraphBuilder::RenderStream(MediaType type, const std::shared_ptr<Filter>& sink) {
  // The builder does not keep the graph alive; lock() holds it for this call and gives null once
  // it is gone.
  auto graph = FGraph.lock();
  if (!graph) return E_UNEXPECTED;
  if (!sink) return E_POINTER;
  return graph->Connect(type, sink);
}

}  // namespace media
