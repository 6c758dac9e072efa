/*
 * Adds callbacks to Qt widgets and paints pictures by hand. TImage keeps its own pixmap instead of
 * QLabel's, so each change calls update() and shows at the next paintEvent. Character set and hint
 * flag live as dynamic properties on the widget, where the free functions set and read them.
 */
#include "platform/forms/Controls.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/forms/Form.h"

TLabel::TLabel(QWidget* parent) : QLabel(parent) {}

// Without tracking, Qt sends moves only while a button is held, so OnMouseMove would miss
// hovering.
TImage::TImage(QWidget* parent) : QLabel(parent) { setMouseTracking(true); }

void TImage::SetPicture(const QPixmap& picture) {
  FPicture = picture;
  update();
}

void TImage::ClearPicture() {
  FPicture = QPixmap();
  update();
}

void TImage::DrawOnCanvas(const std::function<void(QPainter&)>& draw) {
  if (FPicture.isNull()) {
    if (width() <= 0 || height() <= 0) return;
    FPicture = QPixmap(size());
    FPicture.fill(Qt::white);
  }
  {
    // The inner scope ends painting on the pixmap before the repaint is requested.
    QPainter painter(&FPicture);
    draw(painter);
  }
  update();
}

void TImage::SetStretch(bool stretch) {
  FStretch = stretch;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (FPicture.isNull()) return;
  QPainter painter(this);
  if (FStretch)
    painter.drawPixmap(rect(), FPicture);
  else
    painter.drawPixmap(0, 0, FPicture);
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(event);
  QLabel::mouseMoveEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the control cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
  QLabel::mouseReleaseEvent(event);
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnDblClick) OnDblClick();
  QLabel::mouseDoubleClickEvent(event);
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}

TMenuItem::TMenuItem(const QString& caption, QObject* parent) : QAction(caption, parent) {
  connect(this, &QAction::triggered, this, [this] {
    if (OnClick) OnClick();
  });
}

void TMenuItem::SetChecked(bool checked) {
  // QAction ignores setChecked(true) while not checkable. Checking from code emits toggled, not
  // triggered, so OnClick stays silent.
  setCheckable(true);
  setChecked(checked);
}

int FontCharset(const QWidget* control) {
  const QVariant v = control->property("Charset");
  return v.isValid() ? v.toInt() : 1;
}

// Keeps the low byte: 460 is stored as 204, -1 as 255.
void SetFontCharset(QWidget* control, int charset) { control->setProperty("Charset", charset & 0xFF); }

void SetHint(QWidget* control, const QString& hint, bool showHint) {
  control->setToolTip(hint);
  control->setProperty("ShowHint", showHint);
}

bool ShowHint(const QWidget* control) { return control->property("ShowHint").toBool(); }

TLabel* MakeLabel(TForm* form, const QString& name, QWidget* parent, const QRect& geometry, const QString& caption) {
  // With a null parent the form becomes the parent; either way it lists the label.
  TLabel* label = form->Make<TLabel>(name, parent);
  label->setGeometry(geometry);
  label->SetCaption(caption);
  return label;
}
