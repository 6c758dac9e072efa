/*
 * Turns a job record into a disc target and opens libavcodec encoders that match it.
 * MakeTargetSpec checks the record, chooses DVD, SVCD or VCD and fills in the limits and program
 * stream numbers; StillTargetSpec sends a fixed record down the same path. The two Open functions
 * hand their settings to one shared helper, which applies them before the codec is opened.
 * SegmentStartFill supplies the buffer fill that OpenVideoEncoder takes as startFill. Failures
 * come back as false or null with a sentence in why.
 */
#include "platform/encoder/EncoderTarget.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/encoder/EncoderLibrary.h"

extern "C" {
#include <libavutil/opt.h>
}

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

namespace {

// Matches with a tolerance because the record holds a float: 29.97f has to become exactly
// 30000/1001, or time stamps would drift over a long clip. Other rates get the nearest fraction
// with terms up to 100000.
AVRational TargetFrameRate(float rate) {
  if (std::fabs(rate - 25.0f) < 0.01f) return {25, 1};
  if (std::fabs(rate - 29.97f) < 0.01f) return {30000, 1001};
  return av_d2q(rate, 100000);
}

// Margins land on even lines and columns so that the chroma planes stay aligned.
int Even(int v) { return v < 0 ? 0 : v & ~1; }

}  // namespace

// Fills a local copy and assigns *spec only at the end, so a refused record leaves the caller's
// spec untouched.
bool MakeTargetSpec(const EncoderParams& p, TargetSpec* spec, std::string* why) {
  TargetSpec s;
  if (p.MpegVersion == 1) {
    s.kind = TargetSpec::Vcd;
  } else if (p.MpegVersion == 2 && p.AudioFormat == 3) {
    s.kind = TargetSpec::Dvd;
  } else if (p.MpegVersion == 2 && p.AudioFormat == 1) {
    s.kind = TargetSpec::Svcd;
  } else {
    *why = "no disc target has MPEG version " + std::to_string(p.MpegVersion) + " with audio format " +
           std::to_string(p.AudioFormat);
    return false;
  }
  // The OR has its lowest bit set when either side is odd, so 352x241 is refused; 4:2:0 chroma
  // halves both dimensions.
  if (p.Width < 16 || p.Height < 16 || p.Width > 720 || p.Height > 576 || (p.Width | p.Height) & 1) {
    *why = "frame size " + std::to_string(p.Width) + "x" + std::to_string(p.Height) + " is not a disc size";
    return false;
  }
  // The rate test is a negated range so that NaN, which fails every comparison, is refused too.
  if (!(p.FrameRate > 1.0f && p.FrameRate <= 60.0f) || p.VideoBitrate <= 0 || p.AudioBitrate <= 0 ||
      p.AudioSampleRate <= 0) {
    *why = "frame rate or bit rates out of range";
    return false;
  }
  s.width = p.Width;
  s.height = p.Height;
  s.frameRate = TargetFrameRate(p.FrameRate);
  const bool pal = s.frameRate.num == 25 && s.frameRate.den == 1;
  // Both lengths last about 0.6 s: 15 pictures at 25 a second, 18 at 30000/1001.
  s.gop = pal ? 15 : 18;
  s.videoBitrate = p.VideoBitrate;
  s.audioRate = p.AudioSampleRate;
  // The record gives audio in kbit/s but video in bit/s: 192 becomes 192000 here, while
  // VideoBitrate is copied as it is.
  s.audioBitrate = int64_t(p.AudioBitrate) * 1000;
  // DVD and SVCD know 4:3 and 16:9 only; anything but 16:9 is written as 4:3.
  s.displayAspect = p.AspectRatio == 2 ? AVRational{16, 9} : AVRational{4, 3};
  switch (s.kind) {
    case TargetSpec::Dvd:
      s.maxRate = 9000000;
      s.bufferSize = 1835008;
      s.audioCodec = AV_CODEC_ID_AC3;
      s.muxer = "dvd";
      s.packetSize = 2048;
      s.muxRate = 10080000;
      break;
    case TargetSpec::Svcd:
      s.maxRate = 2516000;
      s.bufferSize = 1835008;
      s.audioCodec = AV_CODEC_ID_MP2;
      s.muxer = "svcd";
      s.packetSize = 2324;
      // A double-speed CD: 150 sectors of 2324 bytes a second.
      s.muxRate = 2788800;
      break;
    case TargetSpec::Vcd:
      s.videoCodec = AV_CODEC_ID_MPEG1VIDEO;
      // Equal minimum and maximum rates are what make ConstantRate() true, which SegmentStartFill
      // relies on.
      s.maxRate = p.VideoBitrate;
      s.minRate = p.VideoBitrate;
      s.bufferSize = 327680;
      s.audioCodec = AV_CODEC_ID_MP2;
      s.muxer = "vcd";
      s.packetSize = 2324;
      s.muxRate = 1411200;
      s.preloadUs = 440000;
      break;
  }
  // The encoder refuses an average above its peak rate, so the peak follows a higher request:
  // 9500000 on a DVD lifts maxRate from 9000000 to 9500000.
  if (s.videoBitrate > s.maxRate && s.kind != TargetSpec::Vcd) s.maxRate = s.videoBitrate;
  s.boxTop = Even(p.LetterBoxTop);
  s.boxBottom = Even(p.LetterBoxBottom);
  s.boxLeft = Even(p.LetterBoxLeft);
  s.boxRight = Even(p.LetterBoxRight);
  // Tested after rounding: on a 720 wide frame, margins of 352 and 352 leave 16 and pass, 354 and
  // 352 leave 14 and fail.
  if (s.width - s.boxLeft - s.boxRight < 16 || s.height - s.boxTop - s.boxBottom < 16) {
    *why = "the letter box leaves no picture";
    return false;
  }
  *spec = s;
  return true;
}

// MPEG version 2 with audio format 3 selects the DVD branch, so stills share the limits of DVD
// clips.
TargetSpec StillTargetSpec(bool pal) {
  EncoderParams p;
  p.AudioSampleRate = 48000;
  p.AudioBitrate = 192;
  p.AudioFormat = 3;
  p.MpegVersion = 2;
  p.Width = 720;
  p.Height = pal ? 576 : 480;
  p.VideoBitrate = 6000000;
  p.FrameRate = pal ? 25.0f : 29.97f;
  p.AspectRatio = 1;
  TargetSpec spec;
  std::string why;
  MakeTargetSpec(p, &spec, &why);
  return spec;
}

namespace {

// Runs setup between allocation and avcodec_open2, since the codec reads its settings while
// opening. The caller owns the returned context and frees it with avcodec_free_context.
AVCodecContext* OpenEncoder(AVCodecID id, const char* what, const std::function<void(AVCodecContext*)>& setup,
                            std::string* why) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) {
    *why = std::string("no ") + what + " encoder";
    return nullptr;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (codec->type == AVMEDIA_TYPE_AUDIO)
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  setup(c);
  const int err = avcodec_open2(c, codec, nullptr);
  if (err < 0) {
    *why = std::string(what) + " encoder: " + AvErrorText(err);
    avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

}  // namespace

int64_t SegmentStartFill(const TargetSpec& s, bool later) {
  // A segment that starts later cannot know how full the buffer is after the one before it;
  // assuming it low keeps the joined stream from running the buffer dry (a constant-rate one is
  // mended to its real fill when joined). The first starts as the encoder would by itself.
  if (later) return s.bufferSize / 4;
  // For a VCD this gives 327680 * 3 / 4 = 245760 bits. The 0 makes OpenVideoEncoder leave the
  // field alone.
  return s.ConstantRate() ? int64_t(s.bufferSize) * 3 / 4 : 0;
}

AVCodecContext* OpenVideoEncoder(const TargetSpec& s, int threads, int64_t firstFrame, std::string* why,
                                 int64_t startFill) {
  return OpenEncoder(s.videoCodec, "video", [&](AVCodecContext* c) {
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so frame time stamps are plain picture numbers.
    c->time_base = av_inv_q(s.frameRate);
    c->framerate = s.frameRate;
    c->gop_size = s.gop;
    // Without B-frames every GOP is closed, so segments encoded apart join cleanly.
    c->max_b_frames = 0;
    c->bit_rate = s.videoBitrate;
    c->rc_max_rate = s.maxRate;
    c->rc_min_rate = s.minRate;
    c->rc_buffer_size = s.bufferSize;
    if (startFill > 0) c->rc_initial_buffer_occupancy = int(std::min<int64_t>(startFill, s.bufferSize));
    // Pixel aspect is display aspect times height over width: 4:3 at 720x576 gives 16:15.
    c->sample_aspect_ratio = av_mul_q(s.displayAspect, AVRational{s.height, s.width});
    c->thread_count = threads;
    c->thread_type = FF_THREAD_SLICE;
    // These are private options of the MPEG encoders, so they go through priv_data, and before the
    // codec opens.
    if (s.kind == TargetSpec::Svcd) av_opt_set_int(c->priv_data, "scan_offset", 1, 0);
    av_opt_set_int(c->priv_data, "timecode_frame_start", firstFrame, 0);
  }, why);
}

AVCodecContext* OpenAudioEncoder(const TargetSpec& s, std::string* why) {
  return OpenEncoder(s.audioCodec, "audio", [&](AVCodecContext* c) {
    c->sample_rate = s.audioRate;
    c->bit_rate = s.audioBitrate;
    av_channel_layout_default(&c->ch_layout, 2);
    // Audio time stamps count samples.
    c->time_base = AVRational{1, s.audioRate};
  }, why);
}
