// Makes the shipped intro menus MainSubP.vob (PAL) and MainSubN.vob (NTSC): a still with two
// buttons, the first plays the disc, the second opens the title menu. The still goes through the
// program's own MPEG-2 still encoder, the buttons through spumux.
//
// usage: kelvaro_make_intro_menu <output folder>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "platform/dvdauthor/DvdAuthorLibrary.h"
#include "platform/encoder/EncoderLibrary.h"

namespace {

// Both television standards share this row width; only the height differs, 576 for PAL and 480 for
// NTSC.
constexpr int Width = 720;

// One menu button, with its box in pixels of the full picture.
struct Button {
  QString Caption;
  QRect Box;  // even coordinates: subpicture lines come in field pairs
};

// The still, both masks and the spumux button list all take their boxes from here, so the drawn
// buttons and the selectable areas stay in step as long as each caller passes the same height. For
// height 480 the boxes start at rows 288 and 376, which leaves 32 rows between them.
std::vector<Button> Buttons(int height) {
  const int y = height * 3 / 5;
  return {{QStringLiteral("Play Movie"), QRect(220, y, 280, 56)},
          {QStringLiteral("Title Menu"), QRect(220, y + 88, 280, 56)}};
}

// Paints the background picture in RGB888, three bytes a pixel with red first; the byte swap in
// MakeMenu relies on that order.
QImage Still(int height) {
  QImage image(Width, height, QImage::Format_RGB888);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(18, 32, 72));
  sky.setColorAt(1, QColor(6, 10, 24));
  p.fillRect(image.rect(), sky);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(height / 9);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(235, 235, 245));
  p.drawText(QRect(0, height / 5, Width, height / 5), Qt::AlignCenter, QStringLiteral("Welcome"));
  QFont caption(QStringLiteral("DejaVu Sans"));
  caption.setPixelSize(28);
  p.setFont(caption);
  for (const Button& b : Buttons(height)) {
    p.setPen(QPen(QColor(120, 140, 190), 2));
    p.setBrush(QColor(30, 50, 100));
    // The inset leaves room for the 4-pixel frame that SaveMask paints along the edge of the same
    // box: 280 by 56 becomes 272 by 48.
    p.drawRoundedRect(b.Box.adjusted(4, 4, -4, -4), 10, 10);
    p.setPen(QColor(240, 240, 250));
    p.drawText(b.Box, Qt::AlignCenter, b.Caption);
  }
  return image;
}

// The button highlight: a frame of one colour on the transparent colour, no antialiasing, so
// the mask holds two colours only.
bool SaveMask(int height, const QColor& colour, const QString& file) {
  QImage mask(Width, height, QImage::Format_RGB888);
  // Black is the colour that the control file names as transparent, "000000", so the two must
  // change together.
  mask.fill(Qt::black);
  QPainter p(&mask);
  p.setRenderHint(QPainter::Antialiasing, false);
  for (const Button& b : Buttons(height)) {
    const QRect r = b.Box;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 4), colour);
    // QRect::bottom() is the last row inside the box, so the strip starts 3 above it: a box at row
    // 288 of height 56 ends at 343 and the strip covers 340 to 343. The right edge below works the
    // same way.
    p.fillRect(QRect(r.left(), r.bottom() - 3, r.width(), 4), colour);
    p.fillRect(QRect(r.left(), r.top(), 4, r.height()), colour);
    p.fillRect(QRect(r.right() - 3, r.top(), 4, r.height()), colour);
  }
  p.end();
  return mask.save(file);
}

// Runs still, masks, control file and spumux in that order, with the intermediate files in the
// work folder, and gives up at the first step that fails.
bool MakeMenu(bool pal, const QString& output, const QString& work) {
  const int height = pal ? 576 : 480;
  const QImage still = Still(height);
  // The encoder takes blue-green-red rows, bottom row first.
  std::vector<unsigned char> pixels(std::size_t(Width) * height * 3 + 100);
  for (int row = 0; row < height; ++row) {
    const uchar* line = still.constScanLine(height - 1 - row);
    unsigned char* out = &pixels[std::size_t(row) * Width * 3];
    for (int x = 0; x < Width; ++x) {
      // Swaps red and blue, while green keeps its place.
      out[x * 3 + 0] = line[x * 3 + 2];
      out[x * 3 + 1] = line[x * 3 + 1];
      out[x * 3 + 2] = line[x * 3 + 0];
    }
  }
  const QString stillFile = work + "/still.vob";
  if (MPEG2StillEncode(pixels.data(), 1, pal ? 2 : 1, QFile::encodeName(stillFile).constData()) != 0) {
    std::fprintf(stderr, "the still cannot be encoded\n");
    return false;
  }
  if (!SaveMask(height, QColor(255, 255, 0), work + "/highlight.png") ||
      !SaveMask(height, QColor(255, 0, 0), work + "/select.png"))
    return false;
  const std::vector<Button> buttons = Buttons(height);
  QString xml = QStringLiteral(
      "<subpictures>\n<stream>\n<spu start=\"00:00:00.00\" force=\"yes\" transparent=\"000000\" "
      "highlight=\"highlight.png\" select=\"select.png\">\n");
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const QRect r = buttons[i].Box;
    // Buttons are numbered from 1, and up and down wrap round, so with two buttons each leads to
    // the other. QRect's right and bottom are inclusive; adding 1 gives the edge just past the
    // box, 220 + 280 = 500 for x1.
    xml += QStringLiteral("<button name=\"%1\" x0=\"%2\" y0=\"%3\" x1=\"%4\" y1=\"%5\" up=\"%6\" down=\"%7\"/>\n")
               .arg(i + 1)
               .arg(r.left())
               .arg(r.top())
               .arg(r.right() + 1)
               .arg(r.bottom() + 1)
               .arg(i == 0 ? buttons.size() : i)
               .arg(i + 1 == buttons.size() ? 1 : i + 2);
  }
  xml += QStringLiteral("</spu>\n</stream>\n</subpictures>\n");
  const QString control = work + "/menu.xml";
  QFile file(control);
  if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0) return false;
  // Closing flushes the buffered text, so that spumux reads a complete control file.
  file.close();
  try {
    spumux_main(QFile::encodeName(control).constData(), QFile::encodeName(stillFile).constData(),
                QFile::encodeName(output).constData());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "spumux: %s\n%s\n", e.what(), dvdauthor::LastAuthorLog().toLocal8Bit().constData());
    return false;
  }
  return QFile::exists(output);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform plugin when constructed;
  // offscreen lets the tool run on a build machine without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvaro_make_intro_menu <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  for (const bool pal : {true, false}) {
    // Each standard gets a fresh folder, removed with its contents at the end of the round.
    QTemporaryDir work;
    const QString output = folder + (pal ? "/MainSubP.vob" : "/MainSubN.vob");
    if (!work.isValid() || !MakeMenu(pal, output, work.path())) {
      std::fprintf(stderr, "cannot make %s\n", output.toLocal8Bit().constData());
      // A failed run must not leave a partial menu that a later step would take for a finished
      // one.
      QFile::remove(output);
      return 1;
    }
  }
  return 0;
}
