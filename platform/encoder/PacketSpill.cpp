/*
 * Stores packets in a temporary file as a fixed header followed by the payload, and rebuilds them
 * in the same order. Open must succeed before Write or ReadAll, since both use FFile unchecked.
 * Failures return false and keep the cause in FErrno.
 */
#include "platform/encoder/PacketSpill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// Written as raw memory, which works because the same process reads it back.
struct Header {
  int64_t pts, dts, duration;
  int32_t size, flags;
};

}  // namespace

PacketSpill::~PacketSpill() {
  if (FFile) std::fclose(FFile);
}

bool PacketSpill::Open(const std::string& folder) {
  const std::string dir = folder.empty() ? std::string(".") : folder;
  // Unnamed from the start where the file system allows it; otherwise named and unlinked at once,
  // so that nothing is left behind however the run ends.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = dir + "/.kelvaro-segment-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0 || !(FFile = ::fdopen(fd, "w+b"))) {
    // Saved before close, which may change errno.
    FErrno = errno;
    if (fd >= 0) ::close(fd);
    return false;
  }
  return true;
}

bool PacketSpill::Write(const AVPacket* p) {
  const Header h{p->pts, p->dts, p->duration, p->size, p->flags};
  // An empty payload is skipped because fwrite returns 0 for a size of 0, which would look like a
  // failure.
  if (std::fwrite(&h, sizeof h, 1, FFile) != 1 || (p->size && std::fwrite(p->data, size_t(p->size), 1, FFile) != 1)) {
    FErrno = errno ? errno : EIO;
    return false;
  }
  return true;
}

bool PacketSpill::ReadAll(const std::function<void(AVPacket*)>& take) {
  // C streams need a flush or a seek between writing and reading.
  if (std::fflush(FFile) != 0 || std::fseek(FFile, 0, SEEK_SET) != 0) {
    FErrno = errno;
    return false;
  }
  Header h;
  while (std::fread(&h, sizeof h, 1, FFile) == 1) {
    AVPacket* p = av_packet_alloc();
    if (!p || h.size < 0 || av_new_packet(p, h.size) < 0 || (h.size && std::fread(p->data, size_t(h.size), 1, FFile) != 1)) {
      av_packet_free(&p);
      FErrno = EIO;
      return false;
    }
    p->pts = h.pts;
    p->dts = h.dts;
    p->duration = h.duration;
    p->flags = h.flags;
    take(p);
  }
  // fread stops the same way at the end and on an error; ferror tells them apart.
  if (std::ferror(FFile) || ::ftruncate(fileno(FFile), 0) != 0) {
    FErrno = errno ? errno : EIO;
    return false;
  }
  return true;
}
