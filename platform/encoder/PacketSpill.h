#pragma once
// The coded pictures of one segment, kept in a file without a name beside the output until the
// multiplexer takes them, so that memory does not grow with the clip's length.

#include <cstdio>
#include <functional>
#include <string>

extern "C" {
#include <libavcodec/packet.h>
}

class PacketSpill {
 public:
  PacketSpill() = default;
  ~PacketSpill();
  PacketSpill(const PacketSpill&) = delete;
  PacketSpill& operator=(const PacketSpill&) = delete;

  // A new file in the folder; false with errno set when none can be made.
  bool Open(const std::string& folder);
  bool Write(const AVPacket* packet);
  // Hands every packet written, in order, to take (which owns it then); the file is emptied.
  bool ReadAll(const std::function<void(AVPacket*)>& take);
  int Errno() const { return FErrno; }

 private:
  std::FILE* FFile = nullptr;
  int FErrno = 0;
};
