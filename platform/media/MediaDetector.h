#pragma once
// The media detector: the stream facts of a file (kind, length, frame rate, picture size), one
// stream at a time. Files are read through the file system only; usable on any thread.

#include <QByteArray>
#include <memory>

#include "platform/media/MediaGraph.h"

class MediaInput;

namespace media {

struct VideoStreamFormat {
  int Width = 0;
  int Height = 0;
};

class MediaDetector {
 public:
  MediaDetector();
  ~MediaDetector();
  MediaDetector(const MediaDetector&) = delete;
  MediaDetector& operator=(const MediaDetector&) = delete;

  // Opens the file; VFW_E_UNKNOWN_FILE_TYPE when it is no media file.
  HRESULT PutFilename(const QByteArray& path);
  HRESULT GetOutputStreams(long* count) const;
  HRESULT PutCurrentStream(long index);
  HRESULT GetStreamType(MediaType* type) const;
  // Seconds; the file's length when the stream does not give its own.
  HRESULT GetStreamLength(double* seconds) const;
  // Pictures per second of a video stream; 0 for other streams.
  HRESULT GetFrameRate(double* rate) const;
  // The shape of a video stream's pixels (1:1 when the stream does not say); VFW_E_INVALIDMEDIATYPE
  // for other streams.
  HRESULT GetPixelAspect(int* num, int* den) const;
  // The picture size of a video stream; VFW_E_INVALIDMEDIATYPE for other streams.
  HRESULT GetStreamMediaType(VideoStreamFormat* format) const;

 private:
  std::unique_ptr<MediaInput> FInput;
  long FCurrent = 0;
};

}  // namespace media
