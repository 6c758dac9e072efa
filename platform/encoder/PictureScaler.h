#pragma once
// Scaling decoded pictures with swscale. swscale writes past a row's width (on to a multiple of 8
// or 16) and vectorises on aligned rows, so every destination here has FFmpeg's alignment and
// padding; pictures for Qt are scaled into such a frame and copied out row by row.

#include <QImage>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

// A new frame of the size and format with the picture scaled into the rectangle (x, y, w, h),
// the rest filled black; null when the picture cannot be scaled. cache keeps the scaler between
// calls and is freed with sws_freeContext.
AVFrame* ScaleIntoFrame(SwsContext** cache, const AVFrame* picture, int width, int height, AVPixelFormat format,
                        int x, int y, int w, int h, int flags);
// The picture scaled to an RGB image of the size (QImage::Format_RGB888 or Format_BGR888).
QImage ScaleToImage(SwsContext** cache, const AVFrame* picture, int width, int height, QImage::Format format,
                    int flags);
// A frame of the size and format holding a copy of the packed pixels, rows stride bytes apart
// (negative for bottom-up rows, data then pointing at the top row).
AVFrame* FrameFromPixels(const uint8_t* data, int stride, int width, int height, AVPixelFormat format);
