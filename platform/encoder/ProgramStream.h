#pragma once
// The multiplexed output of a job: a program stream written to a hidden file beside the output
// and renamed into place only when it is complete, so that a failed or stopped job leaves nothing.

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/encoder/EncoderTarget.h"

class ProgramStreamOutput {
 public:
  ProgramStreamOutput() = default;
  ~ProgramStreamOutput();  // discards what is not finished
  ProgramStreamOutput(const ProgramStreamOutput&) = delete;
  ProgramStreamOutput& operator=(const ProgramStreamOutput&) = delete;

  // Creates the streams from the opened encoders (audio may be null) and writes the header.
  bool Open(const std::string& path, const TargetSpec& spec, const AVCodecContext* video,
            const AVCodecContext* audio, std::string* why);
  // Packets in the encoder's time base; the packet is consumed.
  bool WriteVideo(AVPacket* packet, AVRational timeBase, std::string* why);
  bool WriteAudio(AVPacket* packet, AVRational timeBase, std::string* why);
  // Trailer, close, rename onto the output path.
  bool Finish(std::string* why);
  void Discard();
  // The system's error number of the failed create, write or rename (0: none).
  int Errno() const { return FErrno; }

 private:
  bool Write(AVPacket* packet, int stream, AVRational timeBase, std::string* why);
  bool WriterFailed(std::string* why) const;

  std::string FPath, FTempPath;
  AVFormatContext* FContext = nullptr;
  struct FileSink* FSink = nullptr;
  int FVideo = -1, FAudio = -1;
  mutable int FErrno = 0;
};

// The testing limit on written bytes (EncoderTesting::SetWriteLimit).
int64_t OutputWriteLimit();
