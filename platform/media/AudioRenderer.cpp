/*
 * Plays the sound of a media file in step with a clock set from outside. A worker thread decodes
 * and converts ahead of that clock and pushes timed chunks into the feed, while a timer on a
 * separate audio thread pumps them from the feed into the sink. The feed is the state both sides
 * share, guarded by one lock, and its epoch rises with each flush so that sound decoded for an
 * earlier position is refused. The worker waits until the device has been probed; without a device
 * it still reads packets, but discards them at the clock's pace.
 */
#include "platform/media/AudioRenderer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/encoder/MediaInput.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace media {

namespace {

constexpr int64_t kDeviceLeadUs = 1000000;  // decoded ahead of the clock for the device
constexpr int64_t kDiscardLeadUs = 100000;  // read ahead of the clock when discarding
constexpr int64_t kSeekMarginUs = 200000;   // sound is read from this much before a seek target
// A full buffer of this length lasts about 15 pump turns of kPumpMs.
constexpr int64_t kSinkBufferUs = 150000;
constexpr int kPumpMs = 10;

// Gives interleaved formats only, which is why Convert can hand swresample a single output plane.
AVSampleFormat ToAv(SinkFormat::Sample s) {
  switch (s) {
    case SinkFormat::Sample::UInt8: return AV_SAMPLE_FMT_U8;
    case SinkFormat::Sample::Int16: return AV_SAMPLE_FMT_S16;
    case SinkFormat::Sample::Int32: return AV_SAMPLE_FMT_S32;
    case SinkFormat::Sample::Float: return AV_SAMPLE_FMT_FLT;
  }
  return AV_SAMPLE_FMT_S16;
}

std::string Describe(const AVChannelLayout& layout) {
  char text[128] = {};
  av_channel_layout_describe(&layout, text, sizeof text);
  return text;
}

}  // namespace

// ---- SinkFormat ----------------------------------------------------------------------------------

int SinkFormat::BytesPerFrame() const {
  const int bytes = Format == Sample::UInt8 ? 1 : Format == Sample::Int16 ? 2 : 4;
  return bytes * Channels;
}

// Counts whole frames only: in stereo Int16 at 48000 Hz, 192000 bytes are 48000 frames, or 1000000
// us.
int64_t SinkFormat::BytesToUs(int64_t bytes) const {
  if (!IsValid()) return 0;
  return (bytes / BytesPerFrame()) * 1000000 / Rate;
}

int64_t SinkFormat::UsToBytes(int64_t us) const {
  if (!IsValid() || us <= 0) return 0;
  // The frame size is multiplied in last so that the result is a whole number of frames: 150000 us
  // at 48000 Hz are 7200 frames, or 28800 bytes in stereo Int16.
  return us * Rate / 1000000 * BytesPerFrame();
}

// ---- AudioConverter ------------------------------------------------------------------------------

AudioConverter::~AudioConverter() { swr_free(&FSwr); }

void AudioConverter::SetOutput(const SinkFormat& format) {
  if (format == FOut) return;
  FOut = format;
  // Convert builds the next resampler when it finds none. An unchanged format returns above and so
  // keeps the samples the current one still holds.
  swr_free(&FSwr);
}

// Drops the samples held back from before a seek, which would otherwise sound at the new position.
void AudioConverter::Reset() { swr_free(&FSwr); }

QByteArray AudioConverter::Convert(const AVFrame* frame) {
  if (!FOut.IsValid() || !frame || frame->nb_samples <= 0 || frame->sample_rate <= 0) return {};
  AVChannelLayout in{};
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0) {
    if (frame->ch_layout.nb_channels <= 0) return {};
    // A layout without an order tells only the number of channels, so the usual layout for that
    // number is assumed, such as stereo for 2.
    av_channel_layout_default(&in, frame->ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0) {
    return {};
  }
  const std::string layout = Describe(in);
  // A resampler is set up for one kind of input, so a change of rate, sample format or layout in
  // mid-stream needs a new one.
  if (FSwr && (frame->sample_rate != FInRate || frame->format != FInFormat || layout != FInLayout)) swr_free(&FSwr);
  if (!FSwr) {
    AVChannelLayout out{};
    av_channel_layout_default(&out, FOut.Channels);
    const int made = swr_alloc_set_opts2(&FSwr, &out, ToAv(FOut.Format), FOut.Rate, &in,
                                         AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out);
    if (made < 0 || swr_init(FSwr) < 0) {
      // Freeing also nulls FSwr, so the next frame tries again instead of using a resampler that
      // was not initialised.
      swr_free(&FSwr);
      av_channel_layout_uninit(&in);
      return {};
    }
    FInRate = frame->sample_rate;
    FInFormat = frame->format;
    FInLayout = layout;
  }
  av_channel_layout_uninit(&in);
  // An upper bound that includes samples still held in the resampler; the array is cut below to
  // what was really made.
  const int room = swr_get_out_samples(FSwr, frame->nb_samples);
  if (room <= 0) return {};
  QByteArray bytes(qsizetype(room) * FOut.BytesPerFrame(), Qt::Uninitialized);
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(bytes.data())};
  const int made = swr_convert(FSwr, planes, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (made <= 0) return {};
  bytes.resize(qsizetype(made) * FOut.BytesPerFrame());
  return bytes;
}

// ---- AudioFeed -----------------------------------------------------------------------------------

void AudioFeed::SetClock(bool running, int64_t posUs, Clock::time_point wall, int64_t durationUs) {
  {
    std::lock_guard lock(FLock);
    // The position belongs to the moment in FWall, and ClockUsLocked reckons onward from the two,
    // so they must change together under the lock.
    FRunning = running;
    FPosUs = posUs;
    FWall = wall;
    FDurationUs = durationUs;
  }
  FChanged.notify_all();
}

void AudioFeed::Flush(int64_t targetUs) {
  {
    std::lock_guard lock(FLock);
    FQueue.clear();
    // The new number makes Push refuse chunks still being decoded for the old position, sends the
    // worker off to seek and makes the pump restart the sink.
    ++FEpoch;
    ++FFlushes;
    FTargetUs = std::max<int64_t>(targetUs, 0);
    // Nothing has been rendered since the flush; QueuedEndUsLocked then answers the target.
    FRenderedUs = -1;
    FInStep = false;
  }
  FChanged.notify_all();
}

void AudioFeed::Close() {
  {
    std::lock_guard lock(FLock);
    // Ends both sides: the worker leaves its loop, and the pump stops the sink and returns false
    // on its next turn.
    FClosed = true;
    FQueue.clear();
  }
  FChanged.notify_all();
}

int64_t AudioFeed::ClockUsLocked() const {
  if (!FRunning) return FPosUs;
  const int64_t run = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - FWall).count();
  // A position of 2000000 set 500000 us ago gives 2500000, held to the duration when that is
  // known. A wall time still to come can make the sum negative, hence the lower bound.
  int64_t at = FPosUs + run;
  if (FDurationUs > 0) at = std::min(at, FDurationUs);
  return std::max<int64_t>(at, 0);
}

AudioFeed::Snapshot AudioFeed::Take() const {
  std::lock_guard lock(FLock);
  return {FEpoch, FRunning, ClockUsLocked(), FClosed};
}

void AudioFeed::SetDevice(const SinkFormat& format) {
  {
    std::lock_guard lock(FLock);
    FFormat = format;
    // Set even when there is no device, because the worker does nothing until it has this answer;
    // an invalid format then tells it to discard.
    FProbed = true;
    if (!format.IsValid()) FQueue.clear();
  }
  FChanged.notify_all();
}

bool AudioFeed::Probed() const {
  std::lock_guard lock(FLock);
  return FProbed;
}

SinkFormat AudioFeed::Format() const {
  std::lock_guard lock(FLock);
  return FFormat;
}

void AudioFeed::Push(std::uint64_t epoch, int64_t startUs, const QByteArray& bytes) {
  std::lock_guard lock(FLock);
  // The epoch is compared under the same lock that Flush takes, so no stale chunk can enter the
  // queue after a flush.
  if (epoch != FEpoch || FClosed || !FFormat.IsValid() || bytes.isEmpty()) return;
  Chunk chunk{startUs, bytes, 0};
  if (startUs < FTargetUs) {
    // A chunk that straddles the target keeps only its later part. With a start of 900000 and a
    // target of 1000000, stereo Int16 at 48000 Hz skips 4800 frames, or 19200 bytes; a chunk lying
    // wholly before the target is dropped.
    const int64_t skip = FFormat.UsToBytes(FTargetUs - startUs);
    if (skip >= bytes.size()) return;
    chunk.Offset = int(skip);
  }
  FQueue.push_back(std::move(chunk));
}

void AudioFeed::Discarded(std::uint64_t epoch, int64_t us) {
  std::lock_guard lock(FLock);
  if (epoch == FEpoch) FRenderedUs = std::max(FRenderedUs, us);
}

int64_t AudioFeed::QueuedEndUsLocked() const {
  if (FQueue.empty()) return std::max(FTargetUs, FRenderedUs);
  const Chunk& last = FQueue.back();
  // StartUs is the time of the chunk's first byte, so the full size counts here, whatever part has
  // been read already.
  return last.StartUs + FFormat.BytesToUs(last.Bytes.size());
}

int64_t AudioFeed::QueuedEndUs() const {
  std::lock_guard lock(FLock);
  return QueuedEndUsLocked();
}

// The queue must not be empty; Read checks that before it calls.
int64_t AudioFeed::FrontUsLocked() const {
  const Chunk& c = FQueue.front();
  return c.StartUs + FFormat.BytesToUs(c.Offset);
}

void AudioFeed::DropFrontLocked(int64_t bytes) {
  // May cross chunks: dropping 500 bytes when the first has 300 left removes it and moves the next
  // one's offset on by 200.
  while (bytes > 0 && !FQueue.empty()) {
    Chunk& c = FQueue.front();
    const int64_t left = c.Bytes.size() - c.Offset;
    if (bytes < left) {
      c.Offset += int(bytes);
      return;
    }
    bytes -= left;
    FQueue.pop_front();
  }
}

QByteArray AudioFeed::Read(int64_t targetUs, int64_t maxBytes) {
  std::lock_guard lock(FLock);
  QByteArray out;
  if (!FFormat.IsValid() || FQueue.empty()) return out;
  const int frame = FFormat.BytesPerFrame();
  // Part of a frame would shift the channels of everything after it, so only whole frames are
  // given out.
  maxBytes -= maxBytes % frame;
  if (maxBytes <= 0) return out;
  const int64_t error = FrontUsLocked() - targetUs;
  // Once in step, deviations up to kResyncUs are left alone so that the sound runs on without
  // gaps. Beyond that, or after Unlock or Flush, the queue is aligned with the target again.
  if (!FInStep || std::abs(error) > kResyncUs) {
    if (error > 0) {
      // The queued sound is due later than the target, so silence fills the gap: 20000 us in
      // stereo Int16 at 48000 Hz take 3840 bytes.
      const int64_t silence = FFormat.UsToBytes(error);
      // Unsigned 8-bit samples rest at their middle value, the other formats at zero.
      const char zero = FFormat.Format == SinkFormat::Sample::UInt8 ? char(0x80) : char(0);
      out.fill(zero, qsizetype(std::min(silence, maxBytes)));
      if (silence >= maxBytes) return out;  // still early: align on the next read
    } else {
      // The queued sound is late, so the part whose time has passed is skipped.
      DropFrontLocked(FFormat.UsToBytes(-error));
    }
    FInStep = true;
  }
  while (out.size() < maxBytes && !FQueue.empty()) {
    Chunk& c = FQueue.front();
    const int64_t n = std::min<int64_t>(c.Bytes.size() - c.Offset, maxBytes - out.size());
    out.append(c.Bytes.constData() + c.Offset, qsizetype(n));
    c.Offset += int(n);
    // Sound counts as rendered once it is copied out, which is before the device plays it.
    FRenderedUs = c.StartUs + FFormat.BytesToUs(c.Offset);
    if (c.Offset >= c.Bytes.size()) FQueue.pop_front();
  }
  return out;
}

void AudioFeed::Unlock() {
  std::lock_guard lock(FLock);
  FInStep = false;
}

AudioStatus AudioFeed::Status() const {
  std::lock_guard lock(FLock);
  return {FActive, FProbed, FFormat.IsValid(), FRenderedUs, FFlushes};
}

void AudioFeed::SetActive(bool active) {
  std::lock_guard lock(FLock);
  FActive = active;
}

// ---- AudioPump -----------------------------------------------------------------------------------

bool AudioPump::Pump() {
  // Running, epoch and clock come from one locked snapshot, so the decisions of this turn rest on
  // the same state.
  const AudioFeed::Snapshot now = FFeed->Take();
  if (now.Closed) {
    if (FStarted) FPort->Stop();
    FStarted = false;
    return false;
  }
  const auto wall = std::chrono::steady_clock::now();
  // A stall means that the sink holds data, yet its played time has stood still for longer than
  // kStallUs.
  if (FStarted && now.Running && FPort->PlayedUs() == FPlayed && FPort->BytesFree() < FPort->BufferBytes() &&
      wall - FPlayedAt > std::chrono::microseconds(kStallUs)) {
    FPort->Stop();  // stalled: a fresh start, aligned anew
    FStarted = false;
  }
  if (FStarted && (!now.Running || now.Epoch != FEpoch)) {
    FPort->Stop();  // what the sink holds is of another time
    FStarted = false;
  }
  // While paused the sink stays stopped, but true keeps the timer going so that a later turn can
  // start it again.
  if (!now.Running) return true;
  if (!FStarted) {
    if (!FPort->Start()) return false;
    FStarted = true;
    FEpoch = now.Epoch;
    // A freshly started sink has no fixed relation to the clock yet, so the next Read has to
    // align.
    FFeed->Unlock();
    // Differs from the time the sink reports, so FPlayedAt is renewed just below and a stall is
    // not measured from before this start.
    FPlayed = -1;
  }
  if (const int64_t played = FPort->PlayedUs(); played != FPlayed) {
    FPlayed = played;
    FPlayedAt = wall;
  }
  const int64_t room = FPort->BytesFree();
  if (room <= 0) return true;
  // What is written now is heard only after what the sink already holds. With 100000 us held, the
  // feed is read for the clock plus 100000.
  const int64_t held = std::max<int64_t>(FPort->BufferBytes() - room, 0);
  const QByteArray bytes = FFeed->Read(now.ClockUs + FFeed->Format().BytesToUs(held), room);
  if (!bytes.isEmpty()) FPort->Write(bytes);
  return true;
}

// ---- The audio thread and its device hosts -------------------------------------------------------

namespace {

class QtSinkPort : public SinkPort {
 public:
  explicit QtSinkPort(QAudioSink* sink) : FSink(sink) {}
  bool Start() override {
    FIo = FSink->start();
    return FIo && FSink->error() != QAudio::OpenError && FSink->error() != QAudio::FatalError;
  }
  void Stop() override {
    FSink->stop();
    FIo = nullptr;
  }
  int64_t BufferBytes() const override { return FSink->bufferSize(); }
  int64_t BytesFree() const override { return FIo ? FSink->bytesFree() : 0; }
  void Write(const QByteArray& bytes) override {
    if (FIo) FIo->write(bytes);
  }
  int64_t PlayedUs() const override { return FSink->processedUSecs(); }

 private:
  QAudioSink* FSink;
  QIODevice* FIo = nullptr;
};

SinkFormat FromQt(const QAudioFormat& f) {
  SinkFormat s;
  s.Rate = f.sampleRate();
  s.Channels = f.channelCount();
  switch (f.sampleFormat()) {
    case QAudioFormat::UInt8: s.Format = SinkFormat::Sample::UInt8; break;
    case QAudioFormat::Int16: s.Format = SinkFormat::Sample::Int16; break;
    case QAudioFormat::Int32: s.Format = SinkFormat::Sample::Int32; break;
    case QAudioFormat::Float: s.Format = SinkFormat::Sample::Float; break;
    // A sample format without a counterpart gives a default SinkFormat, which Open tests with
    // IsValid.
    default: return {};
  }
  return s;
}

// Plays one feed on the default output device; lives on the audio thread and ends itself when the
// feed is closed. Without a device, or when the device fails, the feed is told there is none.
class DeviceHost : public QObject {
 public:
  explicit DeviceHost(std::shared_ptr<AudioFeed> feed, QObject* parent) : QObject(parent), FFeed(std::move(feed)) {}

  void Open() {
    const QByteArray choice = qgetenv("KELVARO_AUDIO_OUTPUT");
    const QAudioDevice device = choice == "none" ? QAudioDevice() : QMediaDevices::defaultAudioOutput();
    QAudioFormat format = device.isNull() ? QAudioFormat() : device.preferredFormat();
    if (!device.isNull() && (!format.isValid() || FromQt(format).IsValid() == false)) {
      // When the preferred format cannot be used, 48000 Hz stereo Int16 is tried; if the device
      // does not support that either, the host gives up.
      format.setSampleRate(48000);
      format.setChannelCount(2);
      format.setSampleFormat(QAudioFormat::Int16);
      if (!device.isFormatSupported(format)) format = QAudioFormat();
    }
    const SinkFormat sinkFormat = FromQt(format);
    if (device.isNull() || !sinkFormat.IsValid()) return GiveUp();
    FSink = new QAudioSink(device, format, this);
    FSink->setBufferSize(qsizetype(sinkFormat.UsToBytes(kSinkBufferUs)));
    FPort = std::make_unique<QtSinkPort>(FSink);
    FPump = std::make_unique<AudioPump>(FFeed, FPort.get());
    // Announced once the sink and the pump exist, since this releases the worker to start
    // decoding.
    FFeed->SetDevice(sinkFormat);
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this] {
      const bool failed = FSink->error() == QAudio::OpenError || FSink->error() == QAudio::FatalError;
      if (!failed && FPump->Pump()) return;
      if (FSink) FSink->stop();
      GiveUp();
    });
    timer->start(kPumpMs);
  }

 private:
  void GiveUp() {
    // For a feed still open, the invalid format switches the worker from decoding to discarding.
    if (!FFeed->Take().Closed) FFeed->SetDevice({});
    // Deferred because this may run inside the timeout signal of a timer that is a child of this
    // object.
    deleteLater();
  }

  std::shared_ptr<AudioFeed> FFeed;
  QAudioSink* FSink = nullptr;
  // Declared before the pump, which keeps a bare pointer to it and is therefore destroyed first.
  // The sink is a child object and goes after both.
  std::unique_ptr<QtSinkPort> FPort;
  std::unique_ptr<AudioPump> FPump;
};

// One thread with an event loop for every sink of the program, ended when the application object
// goes.
class AudioThread {
 public:
  static QObject* Context() {
    std::lock_guard lock(Lock());
    if (!Instance() && QCoreApplication::instance()) {
      auto* thread = new QThread;
      thread->setObjectName(QStringLiteral("Audio output"));
      auto* context = new QObject;
      context->moveToThread(thread);
      // The finished signal is emitted in the ending thread, and the direct connection deletes the
      // context, with the hosts under it, there rather than in the thread that called End.
      QObject::connect(thread, &QThread::finished, context, [context] { delete context; }, Qt::DirectConnection);
      thread->start();
      Instance() = thread;
      ContextOf() = context;
      qAddPostRoutine(&AudioThread::End);
    }
    return ContextOf();
  }

 private:
  static void End() {
    std::lock_guard lock(Lock());
    if (!Instance()) return;
    Instance()->quit();
    // The deletion of the context is done by the time this returns, so no host outlives the
    // application's end.
    Instance()->wait();
    delete Instance();
    Instance() = nullptr;
    ContextOf() = nullptr;
  }
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static QThread*& Instance() {
    static QThread* thread = nullptr;
    return thread;
  }
  static QObject*& ContextOf() {
    static QObject* context = nullptr;
    return context;
  }
};

}  // namespace

// ---- AudioRenderer -------------------------------------------------------------------------------

AudioRenderer::AudioRenderer(std::string path) : FPath(std::move(path)), FFeed(std::make_shared<AudioFeed>()) {}

AudioRenderer::~AudioRenderer() {
  // Closing wakes a worker that sleeps on the feed, and the cancel flag is what its MediaInput
  // watches. The device host is not waited for; it shares ownership of the feed and ends on a
  // later timer turn.
  FFeed->Close();
  FCancel = true;
  if (FWorker.joinable()) FWorker.join();
}

void AudioRenderer::Activate() {
  if (FWorker.joinable()) return;
  FFeed->SetActive(true);
  QObject* context = AudioThread::Context();
  if (!context) {
    // With no application there is no audio thread to probe a device, and the worker would wait
    // for the answer without end.
    FFeed->SetDevice({});
  } else {
    std::shared_ptr<AudioFeed> feed = FFeed;
    // Queued so that the sink and its timer are created on the audio thread, where they have to
    // live.
    QMetaObject::invokeMethod(context, [feed, context] { (new DeviceHost(feed, context))->Open(); },
                              Qt::QueuedConnection);
  }
  FWorker = std::thread([this] { Loop(); });
}

void AudioRenderer::Loop() {
  MediaInput input(&FCancel);
  std::string why;
  AVCodecContext* decoder = nullptr;
  if (input.Open(FPath, &why) && input.Audio() >= 0) decoder = input.OpenDecoder(input.Audio(), 1, &why);
  const int stream = input.Audio();
  AudioConverter converter;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AudioFeed& feed = *FFeed;

  std::uint64_t epoch = 0;
  bool seeked = false, done = !decoder;
  int64_t nextUs = 0;  // where the next decoded sound begins when it has no time stamp
  int64_t readUs = 0;  // time of the last packet read

  std::unique_lock lock(feed.Lock());
  while (!feed.ClosedLocked()) {
    // Without a decoder there is nothing to read, and the worker just sleeps until the feed is
    // closed.
    if (!feed.ProbedLocked() || !decoder) {
      feed.Changed().wait(lock);
      continue;
    }
    if (!seeked || feed.EpochLocked() != epoch) {
      epoch = feed.EpochLocked();
      seeked = true;
      const int64_t target = feed.TargetLocked();
      const SinkFormat format = feed.FormatLocked();
      // Seeking and decoding run unlocked so that the pump and the clock's setter are not held up.
      // A flush arriving meanwhile shows as a changed epoch on the next round.
      lock.unlock();
      // For a target of 1000000 reading starts from 800000 or before, and Push cuts off what lies
      // ahead of the target.
      input.SeekBefore(std::max<int64_t>(target - kSeekMarginUs, 0));
      // Clears what the decoder holds of the old position, and lets it take packets again after it
      // was drained at the end of the file.
      avcodec_flush_buffers(decoder);
      converter.SetOutput(format);
      converter.Reset();
      done = false;
      nextUs = readUs = target;
      lock.lock();
      continue;
    }
    const bool toDevice = feed.FormatLocked().IsValid();
    // With a device the lead is measured by the sound queued, without one by the time of the last
    // packet read.
    const int64_t ahead = toDevice ? feed.QueuedEndUsLocked() : readUs;
    if (done || ahead > feed.ClockUsLocked() + (toDevice ? kDeviceLeadUs : kDiscardLeadUs)) {
      // The clock advances without notifying anyone, so the wait needs a time limit.
      feed.Changed().wait_for(lock, std::chrono::milliseconds(20));
      continue;
    }
    if (toDevice) converter.SetOutput(feed.FormatLocked());
    lock.unlock();

    const int read = input.Read(packet);
    if (read < 0) {
      done = true;
      // A null packet drains the decoder: the frames it still holds come out in the loop below.
      if (toDevice) avcodec_send_packet(decoder, nullptr);
    } else if (packet->stream_index == stream) {
      const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (ts != AV_NOPTS_VALUE) readUs = input.Micros(stream, ts);
      if (toDevice) avcodec_send_packet(decoder, packet);
      else feed.Discarded(epoch, readUs);
    }
    av_packet_unref(packet);
    if (toDevice) {
      while (avcodec_receive_frame(decoder, frame) >= 0) {
        const int64_t ts = frame->best_effort_timestamp;
        // A frame without a time stamp begins where the one before it ended: 1024 samples at 48000
        // Hz move nextUs on by 21333.
        const int64_t us = ts == AV_NOPTS_VALUE ? nextUs : input.Micros(stream, ts);
        if (frame->sample_rate > 0) nextUs = us + int64_t(frame->nb_samples) * 1000000 / frame->sample_rate;
        feed.Push(epoch, us, converter.Convert(frame));
        av_frame_unref(frame);
      }
    }
    lock.lock();
  }
  lock.unlock();
  av_frame_free(&frame);
  av_packet_free(&packet);
  if (decoder) avcodec_free_context(&decoder);
}

}  // namespace media
