// Renders an SVG picture to the raster file the program reads (PNG, BMP or JPEG by extension),
// at the SVG's own size or, for the desktop's icon sizes, at a given square size.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int size = argc == 4 ? std::atoi(argv[3]) : 0;
  if ((argc != 3 && argc != 4) || (argc == 4 && size <= 0)) {
    std::fprintf(stderr, "usage: kelvaro_render_svg in.svg out.(png|bmp|jpg) [size]\n");
    return 2;
  }
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const QString out = QString::fromLocal8Bit(argv[2]);
  const bool opaque = !out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
  QImage image(size > 0 ? QSize(size, size) : svg.defaultSize(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  image.fill(opaque ? Qt::white : Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  painter.end();
  QImage saved = opaque ? image.convertToFormat(QImage::Format_RGB888) : image;
  if (!saved.save(out)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
