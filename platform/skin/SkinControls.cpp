/*
 * Draws the skinned frame and picture buttons by hand and adapts stock Qt widgets for the rest.
 * The frame widget lies beneath the form's other children, follows the form's size through an
 * event filter and turns title bar drags into window moves. Setters store a value and ask for a
 * repaint, and the paint handlers work from the stored values alone. Mouse moves and clicks are
 * passed on through optional callbacks, tested before each call. The radio group recreates its
 * buttons whenever its item list changes.
 */
#include "platform/skin/SkinControls.h"
#include "platform/win/RunLog.h"

#include <QButtonGroup>
#include <QEvent>
#include <QIcon>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

// ---- TsuiSkinForm

TsuiSkinForm::TsuiSkinForm(QWidget* form) : QWidget(form) {
  // Without tracking, moves arrive only while a button is held, and OnMouseMove would miss plain
  // hovering.
  setMouseTracking(true);
  setAttribute(Qt::WA_StyledBackground, false);
  if (form) {
    setGeometry(form->rect());
    // The filter lets this widget see the form's resizes, and lower() puts it behind the children
    // the form already has.
    form->installEventFilter(this);
    lower();
  }
}

void TsuiSkinForm::SetCaption(const QString& caption) {
  FCaption = caption;
  if (parentWidget()) parentWidget()->setWindowTitle(caption);
  update();
}

void TsuiSkinForm::SetBackground(const QPixmap& picture) {
  FBackground = picture;
  update();
}

bool TsuiSkinForm::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed: the base class result lets the form handle its own resize as
  // usual.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void TsuiSkinForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r = rect();
  if (!FBackground.isNull()) {
    // The picture is stretched to the whole widget, title bar area included; the title gradient
    // then covers its top.
    p.drawPixmap(r, FBackground);
  } else {
    QLinearGradient body(0, 0, 0, r.height());
    body.setColorAt(0, QColor(0xF4, 0xF7, 0xFB));
    body.setColorAt(1, QColor(0xE3, 0xEA, 0xF3));
    p.fillRect(r, body);
  }
  // Title bar
  QLinearGradient title(0, 0, 0, TitleHeight);
  title.setColorAt(0, QColor(0x2F, 0x6F, 0xB5));
  title.setColorAt(1, QColor(0x1D, 0x4E, 0x89));
  p.fillRect(QRect(0, 0, r.width(), TitleHeight), title);
  p.setPen(Qt::white);
  QFont f = font();
  f.setBold(true);
  f.setPointSize(10);
  p.setFont(f);
  int captionLeft = 12;
  const QIcon icon = window() ? window()->windowIcon() : QIcon();
  if (!icon.isNull()) {
    // The 18-pixel icon is centred in the 30-pixel bar at y = 6 and ends at x = 26, so the caption
    // moves from 12 to 32 to clear it.
    icon.paint(&p, QRect(8, (TitleHeight - 18) / 2, 18, 18));
    captionLeft = 32;
  }
  p.drawText(QRect(captionLeft, 0, r.width() - captionLeft - 12, TitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
             FCaption);
  // Border
  p.setPen(QPen(QColor(0x1D, 0x4E, 0x89), 1));
  p.setBrush(Qt::NoBrush);
  // A 1-pixel outline reaches one pixel past the rectangle at the right and bottom, so the
  // rectangle is shrunk to keep those edges visible.
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

void TsuiSkinForm::mousePressEvent(QMouseEvent* event) {
  QWidget* window = this->window();
  if (event->button() == Qt::LeftButton && event->position().y() < TitleHeight && window) {
    FDragging = true;
    // The grip is kept relative to the window's outer corner. With the window at (100,100) and a
    // press at (150,110) the offset is (50,10); moving to (170,115) puts the window at (120,105).
    FDragOffset = event->globalPosition().toPoint() - window->frameGeometry().topLeft();
  }
  QWidget::mousePressEvent(event);
}

void TsuiSkinForm::mouseMoveEvent(QMouseEvent* event) {
  if (FDragging && (event->buttons() & Qt::LeftButton)) window()->move(event->globalPosition().toPoint() - FDragOffset);
  if (OnMouseMove) OnMouseMove(event);
  QWidget::mouseMoveEvent(event);
}

void TsuiSkinForm::mouseReleaseEvent(QMouseEvent* event) {
  FDragging = false;
  QWidget::mouseReleaseEvent(event);
}

// ---- TsuiImageButton

TsuiImageButton::TsuiImageButton(QWidget* parent) : QAbstractButton(parent) {
  setMouseTracking(true);
  // The button takes its own mouse moves: they never reach the window background beneath it.
  setAttribute(Qt::WA_NoMousePropagation);
  setCursor(Qt::PointingHandCursor);
}

void TsuiImageButton::SetPicture(const QPixmap& picture, int stateCount) {
  FPicture = picture;
  // At least 1, because the width of one state is found by dividing by this count.
  FStateCount = stateCount < 1 ? 1 : stateCount;
  update();
}

QSize TsuiImageButton::sizeHint() const {
  if (FPicture.isNull()) return QSize(80, 24);
  return QSize(FPicture.width() / FStateCount, FPicture.height());
}

void TsuiImageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Disabled wins over pressed, and pressed over hover. A state the picture has no part for falls
  // back to the normal one, part 0.
  int state = 0;
  if (!isEnabled()) state = 3;
  else if (isDown()) state = 2;
  else if (FHover) state = 1;
  if (state >= FStateCount) state = 0;
  if (!FPicture.isNull()) {
    const int w = FPicture.width() / FStateCount;
    // A 240-pixel picture with four states has 60-pixel parts, so pressed (2) is taken from x =
    // 120 and scaled to the button.
    p.drawPixmap(rect(), FPicture, QRect(state * w, 0, w, FPicture.height()));
    // With a single picture the feedback is a white veil, stronger for hover (45) than for pressed
    // (20).
    if (FStateCount == 1 && (FHover || isDown())) {
      p.fillRect(rect(), QColor(255, 255, 255, isDown() ? 20 : 45));
    }
    // Pictures without a disabled part are faded instead: with three states, a disabled button
    // shows part 0 under this veil.
    if (!isEnabled() && FStateCount < 4) p.fillRect(rect(), QColor(255, 255, 255, 110));
  }
  if (!text().isEmpty()) {
    p.setPen(isEnabled() ? QColor(0x1B, 0x2A, 0x3A) : QColor(0x90, 0x98, 0xA0));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
}

void TsuiImageButton::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(event);
  QAbstractButton::mouseMoveEvent(event);
}

void TsuiImageButton::enterEvent(QEnterEvent* event) {
  FHover = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TsuiImageButton::leaveEvent(QEvent* event) {
  FHover = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// ---- TsuiButton

TsuiButton::TsuiButton(QWidget* parent) : QPushButton(parent) {
  // In a dialog an auto-default button would answer the Enter key.
  setAutoDefault(false);
  setCursor(Qt::PointingHandCursor);
}

// ---- TsuiRadioGroup

TsuiRadioGroup::TsuiRadioGroup(QWidget* parent) : QGroupBox(parent) { setLayout(new QVBoxLayout); }

void TsuiRadioGroup::SetItems(const QStringList& items) {
  FItems = items;
  Rebuild();
}

void TsuiRadioGroup::AddItem(const QString& item) {
  FItems << item;
  Rebuild();
}

int TsuiRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < FButtons.size(); ++i)
    if (FButtons[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

// Qt refuses to uncheck the checked button of an exclusive set, so exclusivity is lifted around
// each change. That lets -1, or an index past the end, clear the choice. setChecked emits no
// clicked signal, so OnClick stays silent.
void TsuiRadioGroup::SetItemIndex(int index) {
  for (size_t i = 0; i < FButtons.size(); ++i) {
    FButtons[i]->setAutoExclusive(false);
    FButtons[i]->setChecked(static_cast<int>(i) == index);
    FButtons[i]->setAutoExclusive(true);
  }
}

void TsuiRadioGroup::Rebuild() {
  // Read before the buttons are deleted. The choice is kept by position, not by text: with index 2
  // chosen, a new list of two items ends with nothing chosen.
  const int selected = ItemIndex();
  for (QRadioButton* b : FButtons) delete b;
  FButtons.clear();
  for (const QString& item : FItems) {
    auto* b = new QRadioButton(item, this);
    b->setFont(font());
    layout()->addWidget(b);
    connect(b, &QRadioButton::clicked, this, [this] {
      if (OnClick) OnClick();
    });
    FButtons.push_back(b);
  }
  if (selected >= 0 && selected < static_cast<int>(FButtons.size())) SetItemIndex(selected);
}

// ---- TsuiProgressBar, TsuiMemo, TsuiStringGrid, TsuiImagePanel, TsuiColorBox

TsuiProgressBar::TsuiProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(true);
}

TsuiMemo::TsuiMemo(QWidget* parent) : QPlainTextEdit(parent) {}

void TsuiMemo::Add(const QString& line) {
  appendPlainText(line);
  if (RunLogOpen()) RunLogWrite(line);
}

// An empty memo gives a list with one empty string, not an empty list.
QStringList TsuiMemo::Lines() const { return toPlainText().split(QLatin1Char('\n')); }

QString TsuiStringGrid::Cell(int col, int row) const {
  // Qt takes the row first, this class the column. A cell that was never filled has no item and
  // reads as empty text.
  const QTableWidgetItem* it = item(row, col);
  return it ? it->text() : QString();
}

void TsuiStringGrid::SetCell(int col, int row, const QString& text) {
  // The table grows to reach the cell: row 4 in a table of 2 rows makes 5. The table owns the new
  // item and deletes the one it replaces.
  if (row >= rowCount()) setRowCount(row + 1);
  if (col >= columnCount()) setColumnCount(col + 1);
  setItem(row, col, new QTableWidgetItem(text));
}

void TsuiImagePanel::SetPicture(const QPixmap& picture) {
  FPicture = picture;
  update();
}

void TsuiImagePanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (FPicture.isNull()) return;
  QPainter p(this);
  p.drawPixmap(rect(), FPicture);
}

TsuiColorBox::TsuiColorBox(QWidget* parent) : QComboBox(parent) {
  // Qt::green is full green (0, 255, 0) and so appears as "Lime", while "Green" is the half-bright
  // one.
  static const std::pair<const char*, QColor> colours[] = {
      {"Black", Qt::black},   {"Maroon", QColor(128, 0, 0)}, {"Green", QColor(0, 128, 0)},
      {"Olive", QColor(128, 128, 0)}, {"Navy", QColor(0, 0, 128)}, {"Purple", QColor(128, 0, 128)},
      {"Teal", QColor(0, 128, 128)},  {"Gray", QColor(128, 128, 128)}, {"Silver", QColor(192, 192, 192)},
      {"Red", Qt::red},       {"Lime", Qt::green},           {"Yellow", Qt::yellow},
      {"Blue", Qt::blue},     {"Fuchsia", Qt::magenta},      {"Aqua", Qt::cyan},
      {"White", Qt::white}};
  for (const auto& [name, colour] : colours) {
    QPixmap swatch(14, 14);
    swatch.fill(colour);
    addItem(QIcon(swatch), QString::fromLatin1(name), colour);
  }
}

QColor TsuiColorBox::Selected() const { return currentData().value<QColor>(); }

// Looks for the colour in the item data, not the name. One not in the list is added under its hex
// name, such as "#010203", and is found there the next time.
void TsuiColorBox::SetSelected(const QColor& colour) {
  for (int i = 0; i < count(); ++i)
    if (itemData(i).value<QColor>() == colour) {
      setCurrentIndex(i);
      return;
    }
  QPixmap swatch(14, 14);
  swatch.fill(colour);
  addItem(QIcon(swatch), colour.name(), colour);
  setCurrentIndex(count() - 1);
}
