#pragma once
// What one job writes: the disc target's codecs, sizes, rates and program stream, taken from the
// job record, and the encoders set up for it.

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct EncoderParams;

struct TargetSpec {
  enum Kind { Dvd, Svcd, Vcd } kind = Dvd;
  int width = 0, height = 0;
  AVRational frameRate{25, 1};
  int gop = 15;
  int64_t videoBitrate = 0, maxRate = 0, minRate = 0;
  int bufferSize = 0;  // VBV, bits
  AVRational displayAspect{4, 3};
  AVCodecID videoCodec = AV_CODEC_ID_MPEG2VIDEO;
  AVCodecID audioCodec = AV_CODEC_ID_AC3;
  int audioRate = 48000;
  int64_t audioBitrate = 0;
  const char* muxer = "dvd";
  int packetSize = 2048;
  int64_t muxRate = 0;  // bit/s, 0: the muxer's own
  int preloadUs = 500000;
  int boxTop = 0, boxBottom = 0, boxLeft = 0, boxRight = 0;  // even, inside the frame

  double FrameSeconds() const { return av_q2d(av_inv_q(frameRate)); }
  // A buffer filled at one rate all the time (VideoCD), whose fill at a join depends on all before it.
  bool ConstantRate() const { return minRate > 0 && minRate == maxRate; }
  // Bits that reach the decoder's buffer at the highest rate during one picture.
  double BitsPerPicture() const { return double(maxRate) * frameRate.den / frameRate.num; }
};

// False (with the reason) for a record no disc target fits.
bool MakeTargetSpec(const EncoderParams& params, TargetSpec* spec, std::string* why);
// The DVD target a menu still is written for: 2 PAL, 1 NTSC.
TargetSpec StillTargetSpec(bool pal);

// Encoders opened for the target; null with the reason on failure. firstFrame numbers the GOP time
// codes of a segment that starts later in the clip; startFill, when above 0, is how full (in bits)
// the encoder takes the decoder's buffer to be before its first picture.
AVCodecContext* OpenVideoEncoder(const TargetSpec& spec, int threads, int64_t firstFrame, std::string* why,
                                 int64_t startFill = 0);
// How full a segment's encoder takes the buffer to be at its start, in bits (0: the encoder's own
// choice); later: not the clip's first segment.
int64_t SegmentStartFill(const TargetSpec& spec, bool later);
AVCodecContext* OpenAudioEncoder(const TargetSpec& spec, std::string* why);

std::string AvErrorText(int code);
