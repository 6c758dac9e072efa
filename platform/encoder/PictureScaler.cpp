/*
 * Scales decoded pictures with swscale into newly allocated frames and copies raw pixels into such
 * frames. ScaleIntoFrame does the central work: it points swscale at a rectangle inside the new
 * frame, then blackens the margins of YUV output. ScaleToImage has it fill a whole RGB frame and
 * copies that into a QImage. Returned frames and the cached scaler belong to the caller.
 */
#include "platform/encoder/PictureScaler.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Fills rows [y0, y1) and columns [x0, x1) of every plane of a YUV frame with black.
void FillBlack(AVFrame* f, int x0, int y0, int x1, int y1) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
  if (x1 <= x0 || y1 <= y0) return;
  for (int p = 0; p < 3 && f->data[p]; ++p) {
    const int sx = p ? d->log2_chroma_w : 0, sy = p ? d->log2_chroma_h : 0;
    // The start rounds down and the end rounds up, so a chroma sample that straddles an odd edge
    // is filled too: halved, columns [5, 9) become [2, 5).
    const int cx0 = x0 >> sx, cx1 = -((-x1) >> sx), cy0 = y0 >> sy, cy1 = -((-y1) >> sy);
    const uint8_t value = p ? 128 : 16;
    for (int row = cy0; row < cy1; ++row) std::memset(f->data[p] + row * f->linesize[p] + cx0, value, size_t(cx1 - cx0));
  }
}

AVFrame* NewFrame(int width, int height, AVPixelFormat format) {
  AVFrame* f = av_frame_alloc();
  f->format = format;
  f->width = width;
  f->height = height;
  // av_frame_free also sets f to null, so a frame without a buffer is returned as null.
  if (av_frame_get_buffer(f, 0) < 0) av_frame_free(&f);
  return f;
}

}  // namespace

AVFrame* ScaleIntoFrame(SwsContext** cache, const AVFrame* picture, int width, int height, AVPixelFormat format,
                        int x, int y, int w, int h, int flags) {
  *cache = sws_getCachedContext(*cache, picture->width, picture->height, AVPixelFormat(picture->format), w, h, format,
                                flags, nullptr, nullptr, nullptr);
  // When size, format or flags change, the old scaler is freed and another made, so the stored
  // pointer has to be replaced even by a null.
  if (!*cache) return nullptr;
  AVFrame* f = NewFrame(width, height, format);
  if (!f) return nullptr;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  uint8_t* planes[4] = {};
  for (int p = 0; p < 4 && f->data[p]; ++p) {
    const bool chroma = (p == 1 || p == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    const int px = chroma ? x >> d->log2_chroma_w : x, py = chroma ? y >> d->log2_chroma_h : y;
    // Packed RGB advances by whole pixels: at 3 bytes each, x = 10 starts at byte 30. Elsewhere a
    // plane advances one byte per sample.
    planes[p] = f->data[p] + py * f->linesize[p] + px * (p == 0 && (d->flags & AV_PIX_FMT_FLAG_RGB) ? d->comp[0].step : 1);
  }
  sws_scale(*cache, picture->data, picture->linesize, 0, picture->height, planes, f->linesize);
  // Margins are filled after scaling: the scaler's overrun lands in the right one.
  if (!(d->flags & AV_PIX_FMT_FLAG_RGB)) {
    FillBlack(f, 0, 0, width, y);
    FillBlack(f, 0, y + h, width, height);
    FillBlack(f, 0, y, x, y + h);
    FillBlack(f, x + w, y, width, y + h);
  }
  return f;
}

QImage ScaleToImage(SwsContext** cache, const AVFrame* picture, int width, int height, QImage::Format format,
                    int flags) {
  const AVPixelFormat pixels = format == QImage::Format_BGR888 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24;
  AVFrame* f = ScaleIntoFrame(cache, picture, width, height, pixels, 0, 0, width, height, flags);
  if (!f) return {};
  QImage image(width, height, format == QImage::Format_BGR888 ? QImage::Format_BGR888 : QImage::Format_RGB888);
  // The two buffers may pad their rows differently, so the copy goes row by row and takes the
  // pixel bytes alone.
  if (!image.isNull())
    for (int row = 0; row < height; ++row)
      std::memcpy(image.scanLine(row), f->data[0] + row * f->linesize[0], size_t(width) * 3);
  av_frame_free(&f);
  return image;
}

AVFrame* FrameFromPixels(const uint8_t* data, int stride, int width, int height, AVPixelFormat format) {
  AVFrame* f = NewFrame(width, height, format);
  if (!f) return nullptr;
  const int bytes = av_image_get_linesize(format, width, 0);
  // The offset is signed: with a stride of -2160, row 2 is read from 4320 bytes before data.
  for (int row = 0; row < height; ++row)
    std::memcpy(f->data[0] + row * f->linesize[0], data + std::ptrdiff_t(row) * stride, size_t(bytes));
  return f;
}
