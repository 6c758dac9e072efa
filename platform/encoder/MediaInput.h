#pragma once
// A source file opened for reading: regular files only, the file protocol only, probing and every
// read bounded in time, and a cancel flag that interrupts a blocked read.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// A video stream's picture rate as the exact fraction its maker meant (30, 30000/1001), not an
// average of rounded time stamps; {0, 1} when the stream gives none.
AVRational StreamFrameRate(const AVStream* stream);
// The stream's pixel aspect (sample aspect ratio), 1:1 when unset.
AVRational StreamPixelAspect(const AVStream* stream, const AVCodecParameters* codec);

class MediaInput {
 public:
  explicit MediaInput(const std::atomic<bool>* cancel = nullptr) : FCancel(cancel) {}
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  bool Open(const std::string& path, std::string* why);
  // Opens the file another reader has opened. Where the container lists its streams in its
  // header, their facts come from that reader instead of being probed again (probing decodes
  // pictures, a cost each reader of a clip would pay before its first one).
  bool OpenLike(const MediaInput& opened, std::string* why);
  // Opens a decoder for the stream; threads 0 lets the decoder choose.
  AVCodecContext* OpenDecoder(int stream, int threads, std::string* why) const;

  // Gives the next blocking call this many seconds.
  void Arm(double seconds);
  // Reads the next packet; AVERROR_EOF at the end.
  int Read(AVPacket* packet);
  // Seeks to the last key point at or before the time (microseconds from the file's start).
  bool SeekBefore(int64_t us);
  // What became of the file since it was opened.
  enum class Change { None, Removed, Replaced, Shortened };
  Change Changed() const;
  bool Unchanged() const { return Changed() == Change::None; }
  // Both opened the same file (not one put in the other's place).
  bool SameFileAs(const MediaInput& other) const { return FDevice == other.FDevice && FInode == other.FInode; }
  // Open failed because no file has the name.
  bool Missing() const { return FMissing; }

  // Microseconds from the file's start of a time stamp of the stream.
  int64_t Micros(int stream, int64_t ts) const;
  // Whether the file's duration comes from its time stamps or headers rather than a guess.
  bool DurationKnown() const;
  int64_t DurationUs() const;  // 0 when unknown
  // Length of one video frame in microseconds, from the stream's rate.
  int64_t FrameUs() const;
  // Times of the video's key pictures the container's index lists, in order (microseconds from
  // the file's start); empty when it keeps no index. Moves the reading position to the start.
  std::vector<int64_t> KeyTimesUs();

  AVFormatContext* Context() const { return FContext; }
  int Video() const { return FVideo; }
  int Audio() const { return FAudio; }

 private:
  static int Interrupted(void* self);
  bool Open(const std::string& path, const MediaInput* like, std::string* why);

  const std::atomic<bool>* FCancel;
  std::chrono::steady_clock::time_point FDeadline;
  AVFormatContext* FContext = nullptr;
  int FVideo = -1, FAudio = -1;
  std::string FPath;
  dev_t FDevice = 0;
  ino_t FInode = 0;
  off_t FSize = 0;
  bool FMissing = false;
  int64_t FOrigin = 0;
};
