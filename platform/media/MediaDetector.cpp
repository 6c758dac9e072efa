/*
 * Opens a media file and answers questions about it, one stream at a time, from what its container
 * and codec parameters say. PutFilename has to succeed first and selects stream 0;
 * PutCurrentStream moves the selection, and the stream getters read whatever it points to. Until a
 * file is open they answer E_UNEXPECTED, but a null result pointer is turned away before that with
 * E_POINTER.
 */
#include "platform/media/MediaDetector.h"

#include "platform/encoder/MediaInput.h"

namespace media {

MediaDetector::MediaDetector() = default;
MediaDetector::~MediaDetector() = default;

HRESULT MediaDetector::PutFilename(const QByteArray& path) {
  // The old file is let go before the new one is tried, so a failed open leaves no file at all,
  // not the earlier one.
  FInput.reset();
  FCurrent = 0;
  auto input = std::make_unique<MediaInput>();
  std::string why;
  if (path.isEmpty() || !input->Open(path.toStdString(), &why)) return VFW_E_UNKNOWN_FILE_TYPE;
  FInput = std::move(input);
  return S_OK;
}

HRESULT MediaDetector::GetOutputStreams(long* count) const {
  if (!count) return E_POINTER;
  if (!FInput) return E_UNEXPECTED;
  *count = long(FInput->Context()->nb_streams);
  return S_OK;
}

HRESULT MediaDetector::PutCurrentStream(long index) {
  if (!FInput) return E_UNEXPECTED;
  // The getters index streams[] with FCurrent unchecked, so an index out of range has to be turned
  // away here.
  if (index < 0 || index >= long(FInput->Context()->nb_streams)) return E_INVALIDARG;
  FCurrent = index;
  return S_OK;
}

HRESULT MediaDetector::GetStreamType(MediaType* type) const {
  if (!type) return E_POINTER;
  if (!FInput) return E_UNEXPECTED;
  const AVStream* st = FInput->Context()->streams[FCurrent];
  // FFmpeg lists a cover picture as a video stream; the attached-picture flag sorts it under
  // Other.
  switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      *type = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ? MediaType::Other : MediaType::Video;
      break;
    case AVMEDIA_TYPE_AUDIO: *type = MediaType::Audio; break;
    default: *type = MediaType::Other; break;
  }
  return S_OK;
}

HRESULT MediaDetector::GetStreamLength(double* seconds) const {
  if (!seconds) return E_POINTER;
  if (!FInput) return E_UNEXPECTED;
  const AVFormatContext* ctx = FInput->Context();
  const AVStream* st = ctx->streams[FCurrent];
  // Stream lengths count in time_base ticks: 450000 at 1/90000 gives 5.0 s. The file's length
  // counts in AV_TIME_BASE units, so 7500000 gives 7.5 s; with neither known the answer is 0.0.
  if (st->duration > 0 && st->duration != AV_NOPTS_VALUE) *seconds = double(st->duration) * av_q2d(st->time_base);
  else *seconds = ctx->duration > 0 ? double(ctx->duration) / AV_TIME_BASE : 0.0;
  return S_OK;
}

HRESULT MediaDetector::GetFrameRate(double* rate) const {
  if (!rate) return E_POINTER;
  if (!FInput) return E_UNEXPECTED;
  const AVStream* st = FInput->Context()->streams[FCurrent];
  *rate = 0;
  if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return S_OK;
  const AVRational r = StreamFrameRate(st);
  if (r.num > 0) *rate = av_q2d(r);
  return S_OK;
}

HRESULT MediaDetector::GetPixelAspect(int* num, int* den) const {
  if (!num || !den) return E_POINTER;
  if (!FInput) return E_UNEXPECTED;
  const AVStream* st = FInput->Context()->streams[FCurrent];
  if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return VFW_E_INVALIDMEDIATYPE;
  const AVRational sar = StreamPixelAspect(st, st->codecpar);
  *num = sar.num;
  *den = sar.den;
  return S_OK;
}

HRESULT MediaDetector::GetStreamMediaType(VideoStreamFormat* format) const {
  if (!format) return E_POINTER;
  if (!FInput) return E_UNEXPECTED;
  const AVStream* st = FInput->Context()->streams[FCurrent];
  if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return VFW_E_INVALIDMEDIATYPE;
  format->Width = st->codecpar->width;
  format->Height = st->codecpar->height;
  return S_OK;
}

}  // namespace media
