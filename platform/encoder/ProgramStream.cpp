/*
 * Multiplexes coded video and audio into a temporary file and moves it to the output path at the
 * end. Open creates the file, the muxer and its streams; the write calls pass packets to
 * libavformat, which hands its bytes to SinkWrite and SinkSeek. These share a FileSink with the
 * class, and its stored error is how a failed system call gets back to the caller. Finish must
 * follow the last packet; without it, Discard removes the temporary file.
 */
#include "platform/encoder/ProgramStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/encoder/EncoderTesting.h"
#include "platform/win/PartFiles.h"

namespace {

// A negative value means no limit.
std::atomic<int64_t> g_writeLimit{-1};

}  // namespace

void EncoderTesting::SetWriteLimit(std::int64_t bytes) { g_writeLimit = bytes; }
int64_t OutputWriteLimit() { return g_writeLimit; }

// Owned by ProgramStreamOutput and passed to the I/O callbacks as their opaque pointer, so it has
// to outlive the AVIOContext.
struct FileSink {
  int fd = -1;
  int64_t written = 0;
  int error = 0;  // errno of the first failed write
};

namespace {

int SinkWrite(void* opaque, uint8_t* data, int size) {
  auto* sink = static_cast<FileSink*>(opaque);
  // The first error sticks: later writes fail at once with the same code and add nothing to the
  // file.
  if (sink->error) return AVERROR(sink->error);
  const int64_t limit = OutputWriteLimit();
  int done = 0;
  while (done < size) {
    int chunk = size - done;
    // With a limit of 100 and 90 bytes written, a chunk of 64 is cut to 10; the next round gets 0
    // and reports a full disk.
    if (limit >= 0 && sink->written + chunk > limit) chunk = int(std::max<int64_t>(0, limit - sink->written));
    if (chunk == 0) {
      sink->error = ENOSPC;
      return AVERROR(ENOSPC);
    }
    const ssize_t n = ::write(sink->fd, data + done, size_t(chunk));
    if (n < 0) {
      // A signal interrupted the call before anything was written, so the same chunk is tried
      // again.
      if (errno == EINTR) continue;
      sink->error = errno;
      return AVERROR(sink->error);
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    done += int(n);
    sink->written += n;
  }
  return size;
}

int64_t SinkSeek(void* opaque, int64_t offset, int whence) {
  auto* sink = static_cast<FileSink*>(opaque);
  // libavformat asks for the file's size this way; the position must not move.
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return fstat(sink->fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  // AVSEEK_FORCE is a flag of libavformat's own that lseek does not know, so it is masked out.
  const off_t at = lseek(sink->fd, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

}  // namespace

ProgramStreamOutput::~ProgramStreamOutput() { Discard(); }

bool ProgramStreamOutput::Open(const std::string& path, const TargetSpec& spec, const AVCodecContext* video,
                               const AVCodecContext* audio, std::string* why) {
  FPath = path;
  FTempPath = PartFileFor(path);
  FSink = new FileSink;
  FSink->fd = ::open(FTempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (FSink->fd < 0) {
    FErrno = errno;
    *why = "cannot create the output beside " + path + ": " + std::strerror(errno);
    return false;
  }
  const AVOutputFormat* format = av_guess_format(spec.muxer, nullptr, nullptr);
  if (!format || avformat_alloc_output_context2(&FContext, format, nullptr, nullptr) < 0) {
    *why = std::string("no program stream muxer ") + spec.muxer;
    return false;
  }
  constexpr int kBufferSize = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  // libavformat may replace this buffer later, which is why Discard frees the one found in the
  // context and not this pointer.
  FContext->pb = avio_alloc_context(buffer, kBufferSize, 1, FSink, nullptr, SinkWrite, SinkSeek);
  FContext->flags |= AVFMT_FLAG_CUSTOM_IO;
  // In microseconds, so 0.7 seconds.
  FContext->max_delay = 700000;
  // Packs go out a buffer at a time, not each with a write of its own.
  FContext->flush_packets = 0;
  FContext->pb->min_packet_size = kBufferSize;

  AVStream* vs = avformat_new_stream(FContext, nullptr);
  avcodec_parameters_from_context(vs->codecpar, video);
  vs->time_base = video->time_base;
  vs->sample_aspect_ratio = video->sample_aspect_ratio;
  vs->avg_frame_rate = spec.frameRate;
  // The muxer sizes its buffer model from the encoder's VBV size.
  for (int i = 0; i < video->nb_coded_side_data; ++i) {
    const AVPacketSideData& sd = video->coded_side_data[i];
    // The stream owns its side data, so it gets a copy and the encoder keeps its own.
    if (uint8_t* copy = av_stream_new_side_data(vs, sd.type, sd.size)) std::memcpy(copy, sd.data, sd.size);
  }
  FVideo = vs->index;
  if (audio) {
    AVStream* as = avformat_new_stream(FContext, nullptr);
    avcodec_parameters_from_context(as->codecpar, audio);
    as->time_base = audio->time_base;
    FAudio = as->index;
  }
  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "packetsize", spec.packetSize, 0);
  if (spec.muxRate > 0) av_dict_set_int(&options, "muxrate", spec.muxRate, 0);
  av_dict_set_int(&options, "preload", spec.preloadUs, 0);
  const int err = avformat_write_header(FContext, &options);
  // avformat_write_header leaves the options it did not use in the dictionary, so it is freed on
  // success and failure alike.
  av_dict_free(&options);
  if (err < 0) {
    *why = "program stream header: " + AvErrorText(err);
    return false;
  }
  // Header bytes can fail in the sink although the muxer reported success.
  return !WriterFailed(why);
}

bool ProgramStreamOutput::WriterFailed(std::string* why) const {
  // The sink is asked first because it holds the plain errno, which Errno() then returns.
  if (FSink && FSink->error) {
    FErrno = FSink->error;
    *why = "writing " + FPath + ": " + std::strerror(FSink->error);
    return true;
  }
  if (FContext && FContext->pb && FContext->pb->error < 0) {
    *why = "writing " + FPath + ": " + AvErrorText(FContext->pb->error);
    return true;
  }
  return false;
}

bool ProgramStreamOutput::Write(AVPacket* packet, int stream, AVRational timeBase, std::string* why) {
  packet->stream_index = stream;
  // The muxer may change a stream's time base while writing the header, so it is read from the
  // stream here. From 1/25 to 1/90000, a stamp of 1 becomes 3600.
  av_packet_rescale_ts(packet, timeBase, FContext->streams[stream]->time_base);
  const int err = av_interleaved_write_frame(FContext, packet);
  av_packet_unref(packet);
  if (WriterFailed(why)) return false;
  if (err < 0) {
    *why = "multiplexing: " + AvErrorText(err);
    return false;
  }
  return true;
}

bool ProgramStreamOutput::WriteVideo(AVPacket* packet, AVRational timeBase, std::string* why) {
  return Write(packet, FVideo, timeBase, why);
}

bool ProgramStreamOutput::WriteAudio(AVPacket* packet, AVRational timeBase, std::string* why) {
  // Without an audio stream the packet is still consumed, and dropping it counts as success.
  if (FAudio < 0) {
    av_packet_unref(packet);
    return true;
  }
  return Write(packet, FAudio, timeBase, why);
}

bool ProgramStreamOutput::Finish(std::string* why) {
  // The trailer call also writes packets still held for interleaving; the flush then empties the
  // I/O buffer, so the check below covers the last bytes.
  const int err = av_write_trailer(FContext);
  avio_flush(FContext->pb);
  if (WriterFailed(why)) return false;
  if (err < 0) {
    *why = "program stream trailer: " + AvErrorText(err);
    return false;
  }
  const int fd = FSink->fd;
  // Cleared before closing so that Discard does not close the same descriptor number again,
  // whether or not close succeeds.
  FSink->fd = -1;
  if (::close(fd) != 0) {
    FErrno = errno;
    *why = "closing " + FPath + ": " + std::strerror(errno);
    ::unlink(FTempPath.c_str());
    return false;
  }
  // The rename replaces an existing output in one step, so readers see either the old file or the
  // complete new one.
  if (::rename(FTempPath.c_str(), FPath.c_str()) != 0) {
    FErrno = errno;
    *why = "cannot write " + FPath + ": " + std::strerror(errno);
    ::unlink(FTempPath.c_str());
    return false;
  }
  // The temporary name is gone after the rename; clearing it keeps Discard from unlinking
  // anything.
  FTempPath.clear();
  Discard();
  return true;
}

// Each pointer and the path are reset once released, so a second call, such as the destructor's
// after Finish, does nothing.
void ProgramStreamOutput::Discard() {
  if (FContext) {
    if (FContext->pb) {
      // With custom I/O, avformat_free_context leaves pb alone, and avio_context_free does not
      // free the buffer, so both are released here first.
      av_freep(&FContext->pb->buffer);
      avio_context_free(&FContext->pb);
    }
    avformat_free_context(FContext);
    FContext = nullptr;
  }
  if (FSink) {
    if (FSink->fd >= 0) ::close(FSink->fd);
    delete FSink;
    FSink = nullptr;
  }
  if (!FTempPath.empty()) {
    ::unlink(FTempPath.c_str());
    FTempPath.clear();
  }
}
