/*
 * Gives the windows one set of controls with uniform accessors such as Caption, ItemIndex and
 * Position, most of them one-line forwards to Qt. The frame, the image button and the image panel
 * paint themselves and hold their own pictures. Events the windows care about come through
 * std::function members, which may be left empty. Widgets belong to the Qt parent given at
 * construction and are deleted with it.
 */
#pragma once
// The skinned controls the windows are built from. Each is a Qt widget whose class name is exactly
// the skinned control's name, because the language loader matches class names exactly.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <functional>
#include <vector>

// The skinned window frame: paints the window's background and title bar, moves a frameless window
// when its title bar is dragged.
class TsuiSkinForm : public QWidget {
  Q_OBJECT
 public:
  explicit TsuiSkinForm(QWidget* form);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& caption);
  // A null pixmap brings the painted gradient back.
  void SetBackground(const QPixmap& picture);
  // Both the painted bar and the area that starts a drag use this height.
  static constexpr int TitleHeight = 30;
  // Called for each move over the background that this widget receives, drags included.
  std::function<void(QMouseEvent*)> OnMouseMove;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString FCaption;
  QPixmap FBackground;
  // From the window's outer corner to the pointer at the press; meaningful only while FDragging is
  // true.
  QPoint FDragOffset;
  bool FDragging = false;
};

// A button drawn from pictures: normal, hover, pressed and disabled states side by side in one
// picture (or a single picture for all states).
class TsuiImageButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TsuiImageButton(QWidget* parent = nullptr);
  // The states must be equally wide and stand in the order normal, hover, pressed, disabled. A
  // count below 1 is taken as 1.
  void SetPicture(const QPixmap& picture, int stateCount = 1);
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }
  std::function<void(QMouseEvent*)> OnMouseMove;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPixmap FPicture;
  int FStateCount = 1;
  // Kept by the enter and leave events; shown only while the button is enabled and not pressed.
  bool FHover = false;
};

// A push button that keeps its stock painting; only the cursor and the Enter key behaviour are
// set.
class TsuiButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TsuiButton(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }
};

class TsuiCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit TsuiCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) {}
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }
};

class TsuiComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TsuiComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
  int ItemIndex() const { return currentIndex(); }
  // An index of -1 leaves no item chosen.
  void SetItemIndex(int index) { setCurrentIndex(index); }
};

class TsuiGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit TsuiGroupBox(QWidget* parent = nullptr) : QGroupBox(parent) {}
  QString Caption() const { return title(); }
  void SetCaption(const QString& caption) { setTitle(caption); }
};

// A captioned group of exclusive choices, one radio button per item.
class TsuiRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  explicit TsuiRadioGroup(QWidget* parent = nullptr);
  QString Caption() const { return title(); }
  void SetCaption(const QString& caption) { setTitle(caption); }
  QStringList Items() const { return FItems; }
  void SetItems(const QStringList& items);
  // Setting an empty list also deletes the buttons.
  void ClearItems() { SetItems({}); }
  void AddItem(const QString& item);
  // -1 when nothing is chosen.
  int ItemIndex() const;
  void SetItemIndex(int index);
  // Runs when a button is clicked, not when SetItemIndex changes the choice.
  std::function<void()> OnClick;

 private:
  void Rebuild();
  // The list is the source and the buttons are rebuilt from it, so FButtons[i] shows FItems[i]
  // after each change.
  QStringList FItems;
  // The group owns the buttons as its child widgets; these are plain pointers to them.
  std::vector<QRadioButton*> FButtons;
};

class TsuiProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit TsuiProgressBar(QWidget* parent = nullptr);
  int Position() const { return value(); }
  // Qt ignores a position outside the range, so SetMax has to come before positions above 100.
  void SetPosition(int position) { setValue(position); }
  // The minimum is 0, so a maximum of 0 turns the bar into Qt's busy indicator.
  void SetMax(int max) { setMaximum(max); }
};

class TsuiTrackBar : public QSlider {
  Q_OBJECT
 public:
  explicit TsuiTrackBar(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {}
  int Position() const { return value(); }
  // Unlike the progress bar, a slider pulls a value outside its range to the nearest end.
  void SetPosition(int position) { setValue(position); }
};

class TsuiEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TsuiEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  QString Text() const { return text(); }
  void SetText(const QString& t) { setText(t); }
};

class TsuiMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TsuiMemo(QWidget* parent = nullptr);
  // A line shown while a run is under way goes into its run log too.
  void Add(const QString& line);
  void Clear() { clear(); }
  QStringList Lines() const;
};

class TsuiListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TsuiListBox(QWidget* parent = nullptr) : QListWidget(parent) {}
};

// Cells are addressed column first, the reverse of QTableWidget's own calls.
class TsuiStringGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TsuiStringGrid(QWidget* parent = nullptr) : QTableWidget(parent) {}
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
};

// Stretches its picture over the whole frame, without keeping the proportions; with no picture
// only the frame is drawn.
class TsuiImagePanel : public QFrame {
  Q_OBJECT
 public:
  explicit TsuiImagePanel(QWidget* parent = nullptr) : QFrame(parent) {}
  void SetPicture(const QPixmap& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap FPicture;
};

class TsuiFontComboBox : public QFontComboBox {
  Q_OBJECT
 public:
  explicit TsuiFontComboBox(QWidget* parent = nullptr) : QFontComboBox(parent) {}
};

// A list of named colours.
class TsuiColorBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TsuiColorBox(QWidget* parent = nullptr);
  // An invalid colour when no item is current.
  QColor Selected() const;
  void SetSelected(const QColor& colour);
};

class TsuiSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit TsuiSpinEdit(QWidget* parent = nullptr) : QSpinBox(parent) {}
};

class TsuiPopupMenu : public QMenu {
  Q_OBJECT
 public:
  explicit TsuiPopupMenu(QWidget* parent = nullptr) : QMenu(parent) {}
  // Takes screen coordinates and returns at once, without waiting for a choice.
  void Popup(int x, int y) { popup(QPoint(x, y)); }
};
