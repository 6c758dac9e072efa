// Inspection of source files and single pictures from them; safe to call from any thread, also
// while a clip is being encoded.

#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/encoder/EncoderLibrary.h"
#include "platform/encoder/MediaInput.h"
#include "platform/encoder/PictureScaler.h"
#include "platform/win/PartFiles.h"

namespace {

constexpr const char* kUnknownFormat = "UNKNOWFormat";

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// The frame at the time, or the last one before it when the file ends first.
FramePtr FrameAt(MediaInput& in, int64_t targetUs) {
  // Seeks ahead of the target and decodes forward, keeping the newest frame in last until one
  // reaches the target. If the first frame decoded is already too late, it starts again from
  // further back. Null means no decoder or no picture.
  std::string why;
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(in.OpenDecoder(in.Video(), 4, &why),
                                                                     [](AVCodecContext* c) { avcodec_free_context(&c); });
  if (!decoder) return nullptr;
  // Half a frame of tolerance absorbs rounded time stamps: 20000 at 25 pictures a second.
  const int64_t eps = in.FrameUs() / 2;
  static constexpr int64_t kMargins[] = {1000000, 5000000, 20000000};
  AVPacket* packet = av_packet_alloc();
  FramePtr frame(av_frame_alloc());
  FramePtr last;
  for (int attempt = 0; attempt < 4; ++attempt) {
    last.reset();
    if (targetUs > 0) {
      // The first three attempts start 1, 5 and 20 seconds early. The fourth passes a hugely
      // negative time, which SeekBefore turns into the start of the file.
      in.SeekBefore(attempt < 3 ? targetUs - kMargins[attempt] : INT64_MIN / 2);
      // Drops pictures left from the previous attempt and ends draining, after which the decoder
      // takes packets again.
      avcodec_flush_buffers(decoder.get());
    }
    bool retry = false, done = false, draining = false;
    while (!done && !retry) {
      if (!draining) {
        const int err = in.Read(packet);
        if (err < 0) {
          // A read error or timeout ends the search with whatever frame last holds.
          if (err != AVERROR_EOF) break;
          draining = true;
          // A null packet asks the decoder for the pictures it still holds back.
          avcodec_send_packet(decoder.get(), nullptr);
        } else {
          const bool picture = packet->stream_index == in.Video();
          if (picture) avcodec_send_packet(decoder.get(), packet);
          av_packet_unref(packet);
          if (!picture) continue;
        }
      }
      for (;;) {
        const int err = avcodec_receive_frame(decoder.get(), frame.get());
        if (err == AVERROR_EOF) {
          done = true;
          break;
        }
        if (err < 0) break;
        const int64_t ts = frame->best_effort_timestamp;
        const int64_t us = ts == AV_NOPTS_VALUE ? 0 : in.Micros(in.Video(), ts);
        // Only the first frame of an attempt can show that the seek landed too late. For a target
        // of 10 s, a first frame at 10.5 s leads to a retry from 5 s; the last attempt accepts
        // what it gets.
        if (!last && targetUs > 0 && us > targetUs + eps && attempt < 3) {
          retry = true;
          break;
        }
        last.reset(av_frame_alloc());
        // Moves the buffers without copying pixels and leaves frame empty for the next receive.
        av_frame_move_ref(last.get(), frame.get());
        // With a target of 1000000 at 25 a second, the frame at 960000 is only kept, as it lies
        // below 980000; the one at 1000000 ends the search.
        if (us >= targetUs - eps) {
          done = true;
          break;
        }
      }
    }
    if (!retry) break;
  }
  av_packet_free(&packet);
  return last;
}

// Scales to exactly the width and height given, so keeping the picture's proportions is up to the
// caller.
bool WriteJpeg(const AVFrame* frame, int width, int height, const std::string& path) {
  SwsContext* sws = nullptr;
  const QImage image = ScaleToImage(&sws, frame, width, height, QImage::Format_RGB888, SWS_BICUBIC);
  sws_freeContext(sws);
  if (image.isNull()) return false;
  // Written beside the target and renamed, so that a failed write leaves no half picture.
  const std::string temp = PartFileFor(path);
  // The format is named outright, so the temporary name's ending does not matter.
  if (!image.save(QFile::decodeName(temp.c_str()), "JPG", 90)) {
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int Get_InputMediaFileInfo(const char* path, MediaFileInfo* info) {
  // info only points into these strings, so the names stay valid until the same thread calls this
  // again.
  thread_local std::string codecName, formatName;
  if (!info) return -1;
  *info = MediaFileInfo();
  codecName.clear();
  formatName = kUnknownFormat;
  info->CodecName = codecName.c_str();
  info->FormatName = formatName.c_str();
  if (!path) return -1;
  MediaInput in;
  std::string why;
  if (!in.Open(path, &why)) return -1;
  const AVFormatContext* fmt = in.Context();
  formatName = fmt->iformat->name;
  // Pointed at again because the assignment may have moved the string's buffer.
  info->FormatName = formatName.c_str();
  // Whole seconds, rounded down: 59.9 s is reported as 59.
  if (fmt->duration > 0) info->Duration = std::int32_t(fmt->duration / AV_TIME_BASE);
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++info->AudioStreams;
  // A file with sound only still succeeds, with the picture fields at their defaults.
  if (in.Video() >= 0) {
    const AVStream* st = fmt->streams[in.Video()];
    codecName = avcodec_get_name(st->codecpar->codec_id);
    info->CodecName = codecName.c_str();
    info->Width = st->codecpar->width;
    info->Height = st->codecpar->height;
    const AVRational rate = StreamFrameRate(st);
    info->FrameRate = rate.num > 0 ? float(av_q2d(rate)) : 25.0f;
    const AVRational sar = StreamPixelAspect(st, st->codecpar);
    info->PixelAspectNum = sar.num;
    info->PixelAspectDen = sar.den;
  }
  return 0;
}

int Get_PictureFromMediaFile(const char* path, const char* seconds, const char* size, const char* jpegFile) {
  if (!path || !seconds || !size || !jpegFile || !*jpegFile) return -1;
  char* end = nullptr;
  const double at = std::strtod(seconds, &end);
  // Needs a number at the front but allows text after it, so "12.5s" means 12.5; infinities, NaN
  // and negative times are refused.
  if (end == seconds || !std::isfinite(at) || at < 0) return -1;
  int width = 0, height = 0;
  char tail = 0;
  // The trailing %c catches leftovers: "320x240" converts two items and passes, "320x240x"
  // converts three and is refused.
  if (std::sscanf(size, " %dx%d %c", &width, &height, &tail) != 2 || width < 1 || height < 1 || width > 8192 ||
      height > 8192)
    return -1;
  MediaInput in;
  std::string why;
  if (!in.Open(path, &why) || in.Video() < 0) return -1;
  int64_t targetUs = int64_t(at * AV_TIME_BASE);
  // Never ask for a time at or past the end: the last picture is a frame earlier.
  const int64_t lengthUs = in.DurationUs();
  // A 10 s clip at 25 a second is capped at 9960000; a clip shorter than one frame gives 0.
  if (lengthUs > 0 && targetUs > lengthUs - in.FrameUs()) targetUs = std::max<int64_t>(0, lengthUs - in.FrameUs());
  FramePtr frame = FrameAt(in, targetUs);
  if (!frame) return -1;
  return WriteJpeg(frame.get(), width, height, jpegFile) ? 0 : -1;
}
