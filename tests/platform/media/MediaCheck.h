#pragma once
// Test helpers for pictures from the media layer: the frame number a test clip's picture carries,
// read from a decoded picture, and short waits that keep the main thread's messages flowing.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <functional>
#include <vector>

#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/fixtures/main/WaitUntil.h"

// The frame number of a clip picture that fills the rectangle of the image; -1 when unreadable.
inline int FrameNumberOf(const QImage& image, QRect area = QRect()) {
  if (image.isNull()) return -1;
  if (area.isNull()) area = image.rect();
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::vector<unsigned char> luma(size_t(rgb.width()) * rgb.height());
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* line = rgb.constScanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      const int r = line[3 * x], g = line[3 * x + 1], b = line[3 * x + 2];
      luma[size_t(y) * rgb.width() + x] = uchar((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
    }
  }
  return ReadFrameNumber(luma.data(), rgb.width(), area.x(), area.y(), area.width(), area.height());
}

// Serves posted messages until the condition holds or the time is up; answers the condition.
inline void ServeFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// Mean absolute difference of two pictures of one size, over all channels; -1 for other sizes.
inline double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return -1;
  const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < 3 * x.width(); ++i) sum += std::abs(int(p[i]) - int(q[i]));
  }
  return sum / (3.0 * x.width() * x.height());
}
