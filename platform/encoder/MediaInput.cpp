/*
 * Opens a source file through libavformat, picks its video and audio streams and answers questions
 * about rate, length and key pictures. Open checks the file with stat, records its identity, then
 * probes it or copies what another reader has already learned. Times passed in and out are
 * microseconds counted from FOrigin, the container's start time, which SeekBefore adds and Micros
 * subtracts. Arm sets a deadline that the interrupt callback compares with the clock, so blocking
 * calls must be armed first. Except for Changed, SameFileAs and Missing, the queries need a
 * successful Open.
 */
#include "platform/encoder/MediaInput.h"

#include <algorithm>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/encoder/EncoderTarget.h"

namespace {

// Covers opening and probing together, as Open arms the deadline once for both.
constexpr double kOpenSeconds = 30;
constexpr double kReadSeconds = 15;

// The sign tests come first so that av_q2d never divides by zero.
bool Valid(AVRational r) { return r.num > 0 && r.den > 0 && av_q2d(r) >= 1 && av_q2d(r) <= 240; }

}  // namespace

// Prefers the base rate when the average is within 1 percent of it or unusable. A base of 50 with
// an average of 25 disagrees, so the average decides.
AVRational StreamFrameRate(const AVStream* st) {
  static const AVRational kCommon[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001}, {30, 1}, {48, 1},
                                       {50, 1},       {60000, 1001}, {60, 1}, {15, 1},       {12, 1}, {120, 1}};
  const AVRational avg = st->avg_frame_rate, base = st->r_frame_rate;
  auto near = [](AVRational a, AVRational b, double within) { return std::fabs(av_q2d(a) / av_q2d(b) - 1) < within; };
  // The base rate is exact where the average agrees with it; an average of time stamps rounded
  // to the container's clock lands within a fraction of a per mille of a common rate.
  if (Valid(base) && (!Valid(avg) || near(avg, base, 0.01))) {
    for (const AVRational& c : kCommon)
      if (near(base, c, 0.0002)) return c;
    return base;
  }
  // Here the base rate was unusable or disagreed. The tolerance of 0.0005 still separates 24 from
  // 24000/1001, which lie 0.001 apart.
  if (!Valid(avg)) return {0, 1};
  for (const AVRational& c : kCommon)
    if (near(avg, c, 0.0005)) return c;
  return avg;
}

// The container's value wins over the codec's, and a term of zero or less counts as unset.
AVRational StreamPixelAspect(const AVStream* st, const AVCodecParameters* codec) {
  AVRational sar = st->sample_aspect_ratio;
  if (sar.num <= 0 || sar.den <= 0) sar = codec->sample_aspect_ratio;
  if (sar.num <= 0 || sar.den <= 0) return {1, 1};
  av_reduce(&sar.num, &sar.den, sar.num, sar.den, 1 << 20);
  return sar;
}

MediaInput::~MediaInput() {
  if (FContext) avformat_close_input(&FContext);
}

// libavformat polls this during blocking calls; a result of 1 makes the call give up with an
// error.
int MediaInput::Interrupted(void* self) {
  auto* input = static_cast<MediaInput*>(self);
  if (input->FCancel && input->FCancel->load()) return 1;
  return std::chrono::steady_clock::now() > input->FDeadline ? 1 : 0;
}

// The steady clock keeps the limit right when the system time is changed.
void MediaInput::Arm(double seconds) {
  FDeadline = std::chrono::steady_clock::now() +
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

bool MediaInput::Open(const std::string& path, std::string* why) { return Open(path, nullptr, why); }

bool MediaInput::OpenLike(const MediaInput& opened, std::string* why) { return Open(opened.FPath, &opened, why); }

bool MediaInput::Open(const std::string& path, const MediaInput* like, std::string* why) {
  FPath = path;
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    // Sets Missing() apart from other failures: a folder without search permission gives EACCES
    // and leaves it false.
    FMissing = path.empty() || errno == ENOENT || errno == ENOTDIR;
    *why = "cannot find " + path + ": " + std::strerror(errno);
    return false;
  }
  // A pipe or device could block or never end. stat follows links, so a link to a regular file
  // passes.
  if (!S_ISREG(st.st_mode)) {
    *why = path + " is not a file";
    return false;
  }
  if (st.st_size == 0) {
    *why = path + " is empty";
    return false;
  }
  // Device and inode identify the file itself, so Changed() can notice another one under the same
  // name.
  FDevice = st.st_dev;
  FInode = st.st_ino;
  FSize = st.st_size;

  // Allocated by hand because the interrupt callback has to be in place before avformat_open_input
  // first reads.
  FContext = avformat_alloc_context();
  FContext->interrupt_callback.callback = &MediaInput::Interrupted;
  FContext->interrupt_callback.opaque = this;
  AVDictionary* options = nullptr;
  // Playlists and the like may name other resources: only plain files are read.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set_int(&options, "probesize", 32 << 20, 0);
  av_dict_set_int(&options, "analyzeduration", 10 * AV_TIME_BASE, 0);
  Arm(kOpenSeconds);
  // The "file:" prefix keeps names with colons or other marks from being taken as protocols.
  int err = avformat_open_input(&FContext, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (err < 0) {
    *why = "cannot open " + path + ": " + AvErrorText(err);
    // On failure avformat_open_input has already freed the context, so the destructor must find
    // null.
    FContext = nullptr;
    return false;
  }
  const AVFormatContext* known = like ? like->FContext : nullptr;
  // Copying is allowed only for the same file with the same number of streams. Under
  // AVFMTCTX_NOHEADER streams may turn up later during reading, so the count proves nothing and
  // the file is probed.
  if (known && like->FDevice == FDevice && like->FInode == FInode && !(FContext->ctx_flags & AVFMTCTX_NOHEADER) &&
      FContext->nb_streams == known->nb_streams) {
    for (unsigned i = 0; i < FContext->nb_streams; ++i) {
      AVStream* st = FContext->streams[i];
      const AVStream* from = known->streams[i];
      // Makes a deep copy, extradata included, so either reader may be closed first.
      if (avcodec_parameters_copy(st->codecpar, from->codecpar) < 0) {
        *why = "out of memory";
        return false;
      }
      st->avg_frame_rate = from->avg_frame_rate;
      st->r_frame_rate = from->r_frame_rate;
      st->sample_aspect_ratio = from->sample_aspect_ratio;
      st->start_time = from->start_time;
      st->duration = from->duration;
    }
    FContext->start_time = known->start_time;
    FContext->duration = known->duration;
    FContext->duration_estimation_method = known->duration_estimation_method;
    FVideo = like->FVideo;
    FAudio = like->FAudio;
    // With the same origin, both readers give a packet the same time in microseconds.
    FOrigin = like->FOrigin;
    return true;
  }
  err = avformat_find_stream_info(FContext, nullptr);
  if (err < 0) {
    *why = "cannot read the streams of " + path + ": " + AvErrorText(err);
    return false;
  }
  FVideo = av_find_best_stream(FContext, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // Passing the video stream prefers audio from the same program where the container has several.
  FAudio = av_find_best_stream(FContext, AVMEDIA_TYPE_AUDIO, -1, FVideo, nullptr, 0);
  // Cover art in a music file is listed as a video stream but holds one still, so it does not
  // count as video.
  if (FVideo >= 0 && (FContext->streams[FVideo]->disposition & AV_DISPOSITION_ATTACHED_PIC)) FVideo = -1;
  if (FAudio < 0) FAudio = -1;
  if (FVideo < 0) FVideo = -1;
  FOrigin = FContext->start_time == AV_NOPTS_VALUE ? 0 : FContext->start_time;
  return true;
}

// The stream index must be valid, as it is not checked here. The caller owns the context. Frame
// threads hold pictures back, so the caller has to drain the decoder at the end to get the last
// ones.
AVCodecContext* MediaInput::OpenDecoder(int stream, int threads, std::string* why) const {
  const AVCodecParameters* par = FContext->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) {
    *why = std::string("no decoder for ") + avcodec_get_name(par->codec_id);
    return nullptr;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(c, par);
  // Tells the decoder the unit of the packets' time stamps.
  c->pkt_timebase = FContext->streams[stream]->time_base;
  c->thread_count = threads;
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  const int err = avcodec_open2(c, codec, nullptr);
  if (err < 0) {
    *why = std::string("cannot decode ") + avcodec_get_name(par->codec_id) + ": " + AvErrorText(err);
    avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

// Each packet gets a fresh time limit, so a long file is no problem but a stalled read is. The
// caller unrefs the packet.
int MediaInput::Read(AVPacket* packet) {
  Arm(kReadSeconds);
  return av_read_frame(FContext, packet);
}

// Negative times are taken as the start. The target is also the upper bound, so the seek does not
// ask for a later point; the older call is tried when the first one fails. With an origin of
// 500000, a request for 2000000 seeks to 2500000.
bool MediaInput::SeekBefore(int64_t us) {
  Arm(kReadSeconds);
  const int64_t target = FOrigin + std::max<int64_t>(us, 0);
  if (avformat_seek_file(FContext, -1, INT64_MIN, target, target, 0) >= 0) return true;
  return av_seek_frame(FContext, -1, target, AVSEEK_FLAG_BACKWARD) >= 0;
}

// Any stat failure counts as Removed. A file that has grown is still None, since what was there at
// opening has not been cut off.
MediaInput::Change MediaInput::Changed() const {
  struct stat st;
  if (::stat(FPath.c_str(), &st) != 0) return Change::Removed;
  if (st.st_dev != FDevice || st.st_ino != FInode) return Change::Replaced;
  return st.st_size < FSize ? Change::Shortened : Change::None;
}

// For example, 180000 in a 1/90000 time base is 2000000; with an origin of 1400000 the result is
// 600000. Test for AV_NOPTS_VALUE before calling.
int64_t MediaInput::Micros(int stream, int64_t ts) const {
  return av_rescale_q(ts, FContext->streams[stream]->time_base, AV_TIME_BASE_Q) - FOrigin;
}

bool MediaInput::DurationKnown() const {
  return FContext->duration > 0 && FContext->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
}

// The video stream's own length comes first, because the container's may include audio that runs
// on longer.
int64_t MediaInput::DurationUs() const {
  if (FVideo >= 0) {
    const AVStream* st = FContext->streams[FVideo];
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
      return av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
  }
  return FContext->duration > 0 ? FContext->duration : 0;
}

int64_t MediaInput::FrameUs() const {
  const AVRational rate = FVideo < 0 ? AVRational{0, 1} : StreamFrameRate(FContext->streams[FVideo]);
  // One picture at 25 a second, for streams without a usable rate.
  if (rate.num <= 0) return 40000;
  return av_rescale(AV_TIME_BASE, rate.den, rate.num);
}

std::vector<int64_t> MediaInput::KeyTimesUs() {
  std::vector<int64_t> keys;
  if (FVideo < 0) return keys;
  // Some containers (Matroska with its cues at the end) read their index on the first seek.
  SeekBefore(0);
  AVStream* st = FContext->streams[FVideo];
  const int count = avformat_index_get_entries_count(st);
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(st, i);
    // Index entries are in the stream's time base and need not be in time order, hence the
    // conversion here and the sort below.
    if (e && (e->flags & AVINDEX_KEYFRAME) && e->timestamp != AV_NOPTS_VALUE) keys.push_back(Micros(FVideo, e->timestamp));
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}
