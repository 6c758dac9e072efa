#pragma once
// The plain class-library controls the windows place besides the skinned ones. Their class names
// are the ones the language loader compares.

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <functional>

class QPainter;
class TForm;

// A text label; transparent and word-wrapping on request, as the windows lay them out.
class TLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLabel(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }
};

// A picture; shows nothing until a picture is loaded.
class TImage : public QLabel {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr);
  void SetPicture(const QPixmap& picture);
  const QPixmap& Picture() const { return FPicture; }
  // Drops the picture: the control shows nothing.
  void ClearPicture();
  // Draws on the picture, as on the class library's image canvas: a control without a picture first
  // gets a white one of its own size. Nothing is drawn while the control has no size.
  void DrawOnCanvas(const std::function<void(QPainter&)>& draw);
  void SetStretch(bool stretch);
  std::function<void(QMouseEvent*)> OnMouseMove;
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPixmap FPicture;
  bool FStretch = false;
};

class TPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TPanel(QWidget* parent = nullptr);
};

class TMenuItem : public QAction {
  Q_OBJECT
 public:
  explicit TMenuItem(const QString& caption = QString(), QObject* parent = nullptr);
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked);
  std::function<void()> OnClick;
};

class TPopupMenu : public QMenu {
  Q_OBJECT
 public:
  explicit TPopupMenu(QWidget* parent = nullptr) : QMenu(parent) {}
  void Popup(int x, int y) { popup(QPoint(x, y)); }
};

// The font character set of a control: Qt fonts have none, so it travels as a property.
int FontCharset(const QWidget* control);
void SetFontCharset(QWidget* control, int charset);
// A control's hint (tool tip) and whether it shows hints.
void SetHint(QWidget* control, const QString& hint, bool showHint);

// A label owned by the window under its published name, placed and captioned.
TLabel* MakeLabel(TForm* form, const QString& name, QWidget* parent, const QRect& geometry, const QString& caption);
bool ShowHint(const QWidget* control);
