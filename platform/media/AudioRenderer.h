#pragma once
// The sound of a graph: its own reader and decoder of the file's sound stream on a worker thread,
// resampled to the output device's format and handed to a QAudioSink on the layer's audio thread.
// The graph's clock stays the master: the sound follows it, and is realigned when they part.
// Without an output device the sound is read and discarded at the clock's pace; so it is too when
// KELVARO_AUDIO_OUTPUT is "none".

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct AVFrame;
struct SwrContext;

namespace media {

// Interleaved samples as the output device takes them.
struct SinkFormat {
  enum class Sample { UInt8, Int16, Int32, Float };
  int Rate = 0;
  int Channels = 0;
  Sample Format = Sample::Int16;

  bool IsValid() const { return Rate > 0 && Channels > 0; }
  int BytesPerFrame() const;
  int64_t BytesToUs(int64_t bytes) const;
  // Rounded down to whole frames.
  int64_t UsToBytes(int64_t us) const;
  bool operator==(const SinkFormat&) const = default;
};

// Decoded frames of any layout, rate and sample format to the sink's format.
class AudioConverter {
 public:
  AudioConverter() = default;
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  void SetOutput(const SinkFormat& format);
  const SinkFormat& Output() const { return FOut; }
  // Interleaved bytes of the sink's format; empty when the frame cannot be converted.
  QByteArray Convert(const AVFrame* frame);
  // Drops what the resampler still holds (after a seek).
  void Reset();

 private:
  SinkFormat FOut;
  SwrContext* FSwr = nullptr;
  int FInRate = 0, FInFormat = -1;
  std::string FInLayout;
};

// What the sound renderer does, for whoever shows or checks it.
struct AudioStatus {
  bool Active = false;      // the sound stream ends in the sound renderer and the graph has run
  bool Probed = false;      // the output device has been looked for
  bool Device = false;      // it plays to an output device; false: it discards at the clock's pace
  int64_t RenderedUs = -1;  // media time of the last sound handed to the device or discarded
  std::uint64_t Flushes = 0;
};

// Between the decoder and the sink: converted sound stamped with its media time, the graph's clock
// as the sound sees it, and a count of flushes (seeks and stops). Safe to use from any thread.
class AudioFeed {
 public:
  using Clock = std::chrono::steady_clock;
  struct Snapshot {
    std::uint64_t Epoch = 0;
    bool Running = false;
    int64_t ClockUs = 0;
    bool Closed = false;
  };

  // The clock runs from posUs at wall when running; it stands at posUs otherwise.
  void SetClock(bool running, int64_t posUs, Clock::time_point wall, int64_t durationUs);
  // Drops every queued sound; the stream starts again at targetUs.
  void Flush(int64_t targetUs);
  void Close();
  Snapshot Take() const;

  // The device side: the format once the device was looked for (invalid: no device).
  void SetDevice(const SinkFormat& format);
  bool Probed() const;
  SinkFormat Format() const;

  // The decoder side. Sound for an older epoch, or before the flush target, is dropped.
  void Push(std::uint64_t epoch, int64_t startUs, const QByteArray& bytes);
  void Discarded(std::uint64_t epoch, int64_t us);
  // Media time where the queued sound ends (the flush target when empty).
  int64_t QueuedEndUs() const;

  // Bytes for the sink, to be heard from targetUs on: sound too late is dropped and silence is
  // put before sound too early; once in step it flows on unless it parts by more than kResyncUs.
  QByteArray Read(int64_t targetUs, int64_t maxBytes);
  // The next Read aligns afresh (the sink was restarted).
  void Unlock();

  AudioStatus Status() const;
  void SetActive(bool active);

  // The decoder waits on this for a flush, a clock change or room in the queue.
  std::condition_variable& Changed() { return FChanged; }
  std::mutex& Lock() { return FLock; }
  // Callers hold Lock().
  std::uint64_t EpochLocked() const { return FEpoch; }
  int64_t TargetLocked() const { return FTargetUs; }
  int64_t ClockUsLocked() const;
  bool ClosedLocked() const { return FClosed; }
  bool RunningLocked() const { return FRunning; }
  bool ProbedLocked() const { return FProbed; }
  SinkFormat FormatLocked() const { return FFormat; }
  int64_t QueuedEndUsLocked() const;

  static constexpr int64_t kResyncUs = 80000;

 private:
  struct Chunk {
    int64_t StartUs;
    QByteArray Bytes;
    int Offset = 0;
  };
  int64_t FrontUsLocked() const;
  void DropFrontLocked(int64_t bytes);

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<Chunk> FQueue;
  SinkFormat FFormat;
  bool FProbed = false;
  bool FActive = false;
  bool FRunning = false;
  bool FClosed = false;
  bool FInStep = false;
  int64_t FPosUs = 0, FDurationUs = 0;
  Clock::time_point FWall;
  std::uint64_t FEpoch = 0;
  int64_t FTargetUs = 0;
  int64_t FRenderedUs = -1;
  std::uint64_t FFlushes = 0;
};

// The sink as the pump sees it, so the pump's rules can be run without a device.
class SinkPort {
 public:
  virtual ~SinkPort() = default;
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual int64_t BufferBytes() const = 0;
  virtual int64_t BytesFree() const = 0;
  virtual void Write(const QByteArray& bytes) = 0;
  // Microseconds played since the start.
  virtual int64_t PlayedUs() const = 0;
};

// Called every few milliseconds on the audio thread: stops the sink while the clock stands, stops
// and restarts it on a flush (discarding what it held), and tops it up with the sound that will be
// heard when what it already holds has played. A sink that holds sound but plays none for
// kStallUs while the clock runs is restarted.
class AudioPump {
 public:
  AudioPump(std::shared_ptr<AudioFeed> feed, SinkPort* port) : FFeed(std::move(feed)), FPort(port) {}
  // False once the feed is closed or the sink failed.
  bool Pump();
  static constexpr int64_t kStallUs = 400000;

 private:
  std::shared_ptr<AudioFeed> FFeed;
  SinkPort* FPort;
  bool FStarted = false;
  std::uint64_t FEpoch = 0;
  int64_t FPlayed = 0;
  std::chrono::steady_clock::time_point FPlayedAt;
};

// One graph's sound renderer: the feed, the decoding worker and the device host on the audio thread.
class AudioRenderer {
 public:
  explicit AudioRenderer(std::string path);
  ~AudioRenderer();
  AudioRenderer(const AudioRenderer&) = delete;
  AudioRenderer& operator=(const AudioRenderer&) = delete;

  // Starts the worker and looks for the device on first use.
  void Activate();
  bool IsActive() const { return FWorker.joinable(); }
  AudioFeed& Feed() { return *FFeed; }
  AudioStatus Status() const { return FFeed->Status(); }

 private:
  void Loop();

  std::string FPath;
  std::shared_ptr<AudioFeed> FFeed;
  std::atomic<bool> FCancel{false};
  std::thread FWorker;
};

}  // namespace media
