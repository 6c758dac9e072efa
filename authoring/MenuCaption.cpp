#include "authoring/MenuCaption.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// A caption may reach this far beyond its button's sides, if nothing is in the way.
constexpr int CaptionOverhang = 16;
// Between a button and its caption.
constexpr int CaptionGap = 3;
// Kept free between a caption and whatever it must not touch.
constexpr int Clearance = 2;
// Room for the outline above the first and below the last line.
constexpr int VerticalPadding = 1;

qreal OutlineWidth(const QFont& font) { return std::max<qreal>(2.0, QFontInfo(font).pixelSize() * 0.15); }

QStringList WrapText(const QString& text, const QFont& font, qreal width, int maxLines) {
  QStringList lines;
  if (text.isEmpty() || maxLines < 1 || width <= 0) return lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  std::vector<std::pair<int, int>> spans;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    spans.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  const QFontMetricsF metrics(font);
  for (std::size_t k = 0; k < spans.size() && static_cast<int>(k) < maxLines; ++k) {
    if (static_cast<int>(k) + 1 == maxLines && k + 1 < spans.size()) {
      lines << metrics.elidedText(text.mid(spans[k].first).trimmed(), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(spans[k].first, spans[k].second).trimmed();
  }
  return lines;
}

}  // namespace

TMenuCaption::TMenuCaption(QWidget* parent, Qt::Alignment alignment) : TLabel(parent), FAlignment(alignment) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFont(DefaultFont());
}

QFont TMenuCaption::DefaultFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(11);
  font.setBold(true);
  return font;
}

int TMenuCaption::LineHeight() const { return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing())); }

int TMenuCaption::Padding() const { return static_cast<int>(std::ceil(OutlineWidth(font()) / 2)) + 1; }

int TMenuCaption::HeightOf(int lines) const {
  // Above and below the text the font's own ascent and descent leave room for most of the outline.
  const QFontMetricsF metrics(font());
  return static_cast<int>(std::ceil((std::max(1, lines) - 1) * metrics.lineSpacing() + metrics.height())) + 2 * VerticalPadding;
}

QSize TMenuCaption::LayOut(int maxWidth, int maxLines) {
  const int pad = Padding();
  FLines = WrapText(text(), font(), maxWidth - 2 * pad, std::min(maxLines, MaxLines));
  const QFontMetricsF metrics(font());
  qreal widest = 0;
  for (const QString& line : FLines) widest = std::max(widest, metrics.horizontalAdvance(line));
  FLaidText = text();
  FLaidFont = font();
  FLaidSize = QSize(static_cast<int>(std::ceil(widest)) + 2 * pad, HeightOf(static_cast<int>(FLines.size())));
  return FLaidSize;
}

QStringList TMenuCaption::Lines() const {
  if (FLaidText == text() && FLaidFont == font() && FLaidSize == size()) return FLines;
  int fit = 1;
  while (fit < MaxLines && HeightOf(fit + 1) <= height()) ++fit;
  return WrapText(text(), font(), width() - 2 * Padding(), fit);
}

void TMenuCaption::DrawAt(QPainter& painter, QPointF at) const {
  const QStringList lines = Lines();
  if (lines.isEmpty()) return;
  const QFont f = font();
  const QFontMetricsF metrics(f);
  const int pad = Padding();
  QPainterPath path;
  for (int k = 0; k < lines.size(); ++k) {
    const qreal advance = metrics.horizontalAdvance(lines[k]);
    const qreal x = (FAlignment & Qt::AlignHCenter) ? (width() - advance) / 2 : pad;
    path.addText(x, VerticalPadding + k * metrics.lineSpacing() + metrics.ascent(), f, lines[k]);
  }
  const QColor colour = palette().color(QPalette::WindowText);
  // Dark text gets a light outline, light text a dark one.
  const QColor outline = qGray(colour.rgb()) > 110 ? QColor(0, 0, 0, 220) : QColor(255, 255, 255, 220);
  painter.save();
  painter.translate(at);
  painter.setClipRect(QRectF(0, 0, width(), height()), Qt::IntersectClip);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.strokePath(path, QPen(outline, OutlineWidth(f), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.fillPath(path, colour);
  painter.restore();
}

void TMenuCaption::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawAt(painter, QPointF(0, 0));
}

// Every box starts as wide as its button plus the overhang and as high as all its lines; then
// whatever overlaps is cut away: a box loses its lower part to what lies below its first line,
// otherwise the side towards the obstacle; two boxes side by side share the room between their
// buttons, one above the other leaves the lower one its place. Boxes only shrink, so it ends.
std::vector<QRect> FitCaptionBoxes(const std::vector<CaptionRequest>& captions, const std::vector<QRect>& obstacles,
                                   const QRect& area) {
  const std::size_t n = captions.size();
  std::vector<QRect> boxes(n);
  for (std::size_t i = 0; i < n; ++i) {
    const QRect& b = captions[i].Button;
    boxes[i] = QRect(b.x() - CaptionOverhang, b.y() + b.height() + CaptionGap, b.width() + 2 * CaptionOverhang,
                     captions[i].FullHeight)
                   .intersected(area);
  }
  auto centre = [&](std::size_t i) { return captions[i].Button.x() * 2 + captions[i].Button.width(); };
  auto splitSideBySide = [&](std::size_t i, std::size_t j) {
    const bool iLeft = centre(i) <= centre(j);
    QRect& l = boxes[iLeft ? i : j];
    QRect& r = boxes[iLeft ? j : i];
    const int mid = (centre(i) + centre(j)) / 4;
    l.setRight(std::min(l.right(), mid - Clearance));
    r.setLeft(std::max(r.left(), mid + 1));
  };
  for (int pass = 0; pass < 100; ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
      auto avoid = [&](const QRect& other) {
        if (!other.isValid() || !boxes[i].isValid()) return;
        const QRect kept = other.adjusted(-Clearance, -Clearance, Clearance, Clearance);
        if (!boxes[i].intersects(kept)) return;
        QRect& box = boxes[i];
        if (kept.top() >= box.top() + captions[i].OneLineHeight) {
          box.setBottom(kept.top() - 1);
        } else if (other.x() * 2 + other.width() >= centre(i)) {
          box.setRight(std::min(box.right(), kept.left() - 1));
        } else {
          box.setLeft(std::max(box.left(), kept.right() + 1));
        }
        changed = true;
      };
      for (std::size_t j = 0; j < n; ++j)
        if (j != i) avoid(captions[j].Button);
      for (const QRect& o : obstacles) avoid(o);
    }
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) {
        if (!boxes[i].isValid() || !boxes[j].isValid()) continue;
        if (!boxes[i].intersects(boxes[j].adjusted(-Clearance, -Clearance, Clearance, Clearance))) continue;
        const bool iUpper = boxes[i].top() <= boxes[j].top();
        const std::size_t u = iUpper ? i : j, d = iUpper ? j : i;
        const int room = boxes[d].top() - Clearance - boxes[u].top();
        if (boxes[d].top() - boxes[u].top() >= captions[u].OneLineHeight && room >= captions[u].OneLineHeight)
          boxes[u].setBottom(boxes[d].top() - Clearance - 1);
        else
          splitSideBySide(i, j);
        changed = true;
      }
    if (!changed) break;
  }
  for (std::size_t i = 0; i < n; ++i) {
    QRect& box = boxes[i];
    if (box.width() < 1) box.setWidth(1);
    if (box.height() < captions[i].OneLineHeight) box.setHeight(captions[i].OneLineHeight);
  }
  return boxes;
}
