#pragma once
// A checker of our own for what a player's buffers need: the video buffering verifier (VBV) run
// over the elementary stream, and the program stream's delivery rate, against the limits the disc
// standards set.

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

struct StreamLimits {
  long long videoBits;   // highest video rate a sequence header may state, bit/s
  long long bufferBits;  // largest VBV buffer
  long long muxBits;     // highest delivery rate of the program stream, bit/s
};

// DVD-Video: MP@ML buffer, 9.8 Mbit/s video, 10.08 Mbit/s multiplex.
constexpr StreamLimits kDvdLimits{9800000, 1835008, 10080000};
// Super Video CD: MP@ML buffer, 2.6 Mbit/s video, 150 sectors of 2324 bytes a second.
constexpr StreamLimits kSvcdLimits{2600000, 1835008, 2788800};
// Video CD: constant 1.15 Mbit/s, 40 KiB buffer, 75 sectors of 2352 bytes a second.
constexpr StreamLimits kVcdLimits{1150000, 327680, 1411200};

struct VideoStreamReport {
  long long headerBitRate = 0, headerBufferBits = 0;
  bool variable = false;  // vbv_delay 0xFFFF
  double frameRate = 0;
  std::vector<long long> pictureBits;  // coded size of each picture with the headers before it
  char firstPictureType = 0;
  // The first picture the buffer could not hold in time (-1: none), and the first overflow
  // of a constant-rate buffer.
  long long underflowAt = -1, overflowAt = -1;
  // Constant rate: the largest gap, in bits, between the fill a picture's vbv_delay states and
  // the fill the buffer has when that picture is decoded.
  long long delayGapBits = 0;
  double averageBitRate = 0;
  std::string problem;  // empty when the stream could be read
};

// Parses the MPEG-1 or MPEG-2 video elementary stream and runs its buffer.
VideoStreamReport CheckVideoBuffer(const QByteArray& elementary);
// The video of a program stream as ffmpeg copies it out.
QByteArray VideoElementaryStream(const QString& programStream, bool mpeg1);

// The highest rate at which the program stream's packs must arrive, over any stretch of a second
// or more of their clock.
long long PeakMuxRate(const QString& programStream);
