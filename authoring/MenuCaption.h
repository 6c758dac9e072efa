#pragma once
// The texts the menu designer puts on a menu (title, button captions, chapter times): wrapped into
// their box, outlined so that they read over any background, and drawn alike on the canvas and, at
// the menu frame's scale, on the menu stills.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStringList>
#include <vector>

#include "platform/forms/Controls.h"

class QPainter;

class TMenuCaption : public TLabel {
  Q_OBJECT

 public:
  explicit TMenuCaption(QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignHCenter);

  // Bold and large enough to read on a TV once the canvas is scaled to the menu frame.
  static QFont DefaultFont();

  // At most this many lines are shown; the last one ends in "…" when the text needs more.
  int MaxLines = 2;

  // From one line to the next.
  int LineHeight() const;
  // Height of a caption of that many lines, room for the outline included.
  int HeightOf(int lines) const;
  // Room for the outline left and right of the text.
  int Padding() const;
  // Lays the text out at most maxWidth wide (padding included) in at most maxLines lines and
  // answers the size it needs; the caption keeps these lines while its text and font stay.
  QSize LayOut(int maxWidth, int maxLines);
  // The lines shown: those laid out, else the text wrapped to the caption's own size.
  QStringList Lines() const;

  // Draws the caption with its top left corner at `at`; the painter may scale.
  void DrawAt(QPainter& painter, QPointF at) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::Alignment FAlignment;
  QStringList FLines;
  QString FLaidText;
  QFont FLaidFont;
  QSize FLaidSize;
};

// One caption to be fitted under its button.
struct CaptionRequest {
  QRect Button;
  int OneLineHeight = 20;  // padding included
  int FullHeight = 40;     // all its lines
};

// Boxes for the captions, each under its button, inside `area`, clear of every button, of every
// other box and of the obstacles. A box is at least one line high.
std::vector<QRect> FitCaptionBoxes(const std::vector<CaptionRequest>& captions, const std::vector<QRect>& obstacles,
                                   const QRect& area);
