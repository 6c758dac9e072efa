// MPEG2StillEncode: a menu background as one second of DVD video with a silent sound track, which
// the subpicture and authoring tools take as a menu.

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "platform/encoder/EncoderLibrary.h"
#include "platform/encoder/PictureScaler.h"
#include "platform/encoder/ProgramStream.h"

namespace {

// Tells whether the folder that is to hold the file exists. The slash is kept, so "/a.mpg" checks
// "/"; a bare name checks the current folder.
bool FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A coded packet waiting to be multiplexed, with its time in microseconds as the sort key. The
// vector does not free packets; the write loop in EncodeStill does.
struct Encoded {
  AVPacket* packet;
  int64_t us;
  bool video;
};

// Takes every packet the encoder has ready. Needing more input and having reached the end are both
// normal ways to stop; other errors return false.
bool Collect(AVCodecContext* c, std::vector<Encoded>& out, bool video) {
  for (;;) {
    AVPacket* p = av_packet_alloc();
    const int err = avcodec_receive_packet(c, p);
    if (err < 0) {
      av_packet_free(&p);
      return err == AVERROR(EAGAIN) || err == AVERROR_EOF;
    }
    // Video is sorted by decoding time because its packets come in coding order, where display
    // times can jump back. In a time base of 1/25, a stamp of 3 becomes 120000.
    out.push_back({p, av_rescale_q(video ? p->dts : p->pts, c->time_base, AV_TIME_BASE_Q), video});
  }
}

int EncodeStill(const unsigned char* pixels, bool pal, const std::string& output) {
  const TargetSpec spec = StillTargetSpec(pal);
  std::string why;
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> video(OpenVideoEncoder(spec, 4, 0, &why),
                                                                   [](AVCodecContext* c) { avcodec_free_context(&c); });
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> audio(OpenAudioEncoder(spec, &why),
                                                                   [](AVCodecContext* c) { avcodec_free_context(&c); });
  if (!video || !audio) return -1;

  // The rows come bottom first: read from the last one backwards, into a padded frame.
  const int stride = 3 * spec.width;
  // Rows are packed without padding: a width of 720 gives 2160 bytes, and the negative stride
  // steps back by that much.
  AVFrame* rgb = FrameFromPixels(pixels + size_t(spec.height - 1) * stride, -stride, spec.width, spec.height,
                                 AV_PIX_FMT_BGR24);
  SwsContext* sws = nullptr;
  AVFrame* picture = rgb ? ScaleIntoFrame(&sws, rgb, spec.width, spec.height, AV_PIX_FMT_YUV420P, 0, 0, spec.width,
                                          spec.height, SWS_BICUBIC)
                         : nullptr;
  sws_freeContext(sws);
  av_frame_free(&rgb);
  if (!picture) return -1;

  std::vector<Encoded> packets;
  const int frames = pal ? 25 : 30;
  bool ok = true;
  for (int i = 0; i < frames && ok; ++i) {
    // The same picture is sent each time; the new time stamp alone makes it another frame.
    picture->pts = i;
    ok = avcodec_send_frame(video.get(), picture) >= 0 && Collect(video.get(), packets, true);
  }
  av_frame_free(&picture);
  // A null frame tells the encoder that input has ended, so it releases the packets it was holding
  // back.
  ok = ok && avcodec_send_frame(video.get(), nullptr) >= 0 && Collect(video.get(), packets, true);

  // Samples that last as long as the pictures: 30 frames at 30000/1001 per second and 48000 Hz
  // give 48048.
  const int64_t samples = av_rescale(frames, int64_t(spec.audioRate) * spec.frameRate.den, spec.frameRate.num);
  AVFrame* silence = av_frame_alloc();
  silence->nb_samples = audio->frame_size;
  silence->format = audio->sample_fmt;
  silence->sample_rate = audio->sample_rate;
  av_channel_layout_copy(&silence->ch_layout, &audio->ch_layout);
  ok = ok && av_frame_get_buffer(silence, 0) >= 0;
  // Whole audio frames are sent, so the sound may run slightly past the pictures: 48048 samples in
  // frames of 1152 take 42 frames.
  for (int64_t at = 0; ok && at < samples; at += audio->frame_size) {
    // The encoder may still hold a reference to the buffer from the last round, so it must be made
    // writable before it is filled again.
    av_frame_make_writable(silence);
    av_samples_set_silence(silence->data, 0, silence->nb_samples, 2, audio->sample_fmt);
    silence->pts = at;
    ok = avcodec_send_frame(audio.get(), silence) >= 0 && Collect(audio.get(), packets, false);
  }
  av_frame_free(&silence);
  ok = ok && avcodec_send_frame(audio.get(), nullptr) >= 0 && Collect(audio.get(), packets, false);

  // Both streams are merged by time. A stable sort keeps packets with equal times in the order
  // they were collected, video before audio.
  std::stable_sort(packets.begin(), packets.end(), [](const Encoded& a, const Encoded& b) { return a.us < b.us; });
  ProgramStreamOutput out;
  ok = ok && out.Open(output, spec, video.get(), audio.get(), &why);
  // The loop runs to the end even after a failure, because each packet has to be freed.
  for (auto& e : packets) {
    if (ok) ok = e.video ? out.WriteVideo(e.packet, video->time_base, &why) : out.WriteAudio(e.packet, audio->time_base, &why);
    av_packet_free(&e.packet);
  }
  // If this is not reached or fails, no finished output appears, and the destructor of out cleans
  // up.
  ok = ok && out.Finish(&why);
  return ok ? 0 : -1;
}

}  // namespace

// Standard 2 selects PAL and 1 the other format; other values are refused. Arguments and the
// output folder are checked before any encoding starts. Returns 0 on success and -1 on failure.
int MPEG2StillEncode(const unsigned char* pixels, int one, int standard, const char* outputFile) {
  if (!pixels || !outputFile || !*outputFile || (standard != 1 && standard != 2) || !FolderOf(outputFile)) return -1;
  return EncodeStill(pixels, standard == 2, outputFile);
}
