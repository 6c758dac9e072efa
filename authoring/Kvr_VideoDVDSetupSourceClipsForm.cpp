/*
 * Runs the window in which the project's source clips are added, ordered, previewed and trimmed
 * before Next leads on to the menu, disc builder or convert step. The clips live in the global
 * list MyMovieImage; adding reserves a slot per chosen file and loads the files one at a time,
 * each loader's posted answer starting the next. OldMovieImage and SelectedClip hold the selection
 * as pointer and index, and both have to follow a change of the list. The preview is the global
 * GRAPH, made by PreviewClip and destroyed by suiImageButton_StopClick, and its position messages
 * move the bar. PrepareSourceClipsForm sets the target and what Next does; the option boxes can
 * change the latter again.
 */
#include "authoring/Kvr_VideoDVDSetupSourceClipsForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "authoring/Kvr_GraphGroupClass.h"
#include "authoring/Kvr_LoadFileThread.h"
#include "authoring/Kvr_MovieImage.h"
#include "authoring/ProductionWindows.h"
#include "authoring/Kvr_VideoDVDSetupDVDMenuForm.h"
#include "authoring/Kvr_VideoDVDSubtitlePropertyForm.h"
#include "frame/Burnpubfunction.h"
#include "frame/Kvr_pubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "platform/win/AppPaths.h"
#include "platform/win/FloatControl.h"
#include "platform/win/MessageBox.h"

TKvr_Video_DVD_Setup_Source_Clips_Form* Kvr_Video_DVD_Setup_Source_Clips_Form = nullptr;

namespace {

const QString Section = QStringLiteral("TKvr_Video_DVD_Setup_Source_Clips_Form");

// Format names are proper names; the first and last entries are numbered texts.
QString AddFilter() {
  // Shown text and pattern alternate between the bars, so an entry has to be added as a pair or
  // the later ones shift. Built at each click on Add, so the two numbered texts follow the current
  // language.
  return GetLangText(373) +
         QStringLiteral("|*.avi;*.divx;*.div;*.mpeg;*.mpeg2;*.mpg;*.vob;*.wmv;*.rm;*rmvb;*.dat;*.xvid;*.asf;*.mov;*.swf"
                        ";*.mp4;*.m4v;*.mkv;*.webm;*.ts;*.m2ts;*.mts;*.3gp;*.ogv;*.flv;*.mxf;*.mod;*.tod"
                        "|AVI (*.avi)|*.avi|DivX (*.divx,*.div)|*.divx;*.div|MPEG (*.mpeg,*.mpg)|*.mpeg;*.mpg"
                        "|WMV (*.wmv)|*.wmv|RealMedia (*.rm,*.rmvb)|*.rm;*rmvb|VCD (*.dat)|*.dat|ASF (*.asf)|*.asf"
                        "|QuickTime (*.mov)|*.mov|Flash (*.swf)|*.swf|VOB (*.VOB)|*.vob|") +
         GetLangText(374) + QStringLiteral(" (*.*)|*.*");
}
// Read once in the constructor and again in the language hook, because SaveDialog keeps the
// finished string.
QString SaveFilter() { return GetLangText(325) + QStringLiteral(" (*.bmp)|*.bmp"); }

// Thumbnail row k has its top at ThumbStep * k + ThumbTop inside Panel_Image: rows 0, 1 and 2
// start at 10, 102 and 194.
constexpr int ThumbLeft = 5;
constexpr int ThumbStep = 92;
constexpr int ThumbTop = 10;
// Top given to clips scrolled past the upper edge. It hides them as long as a thumbnail is not
// taller than 100 pixels.
constexpr int ParkedTop = -100;
// The scroll maximum is the clip count minus this number: 8 clips give positions 0 to 3. The
// literals 4, 5 and 6 in the scroll tests of the delete, down, prepare and finish code depend on
// it too.
constexpr int VisibleThumbs = 5;

// Clears a flag on every way out of a Next path.
struct TBusyFlag {
  // Does not refuse a second entry by itself, so callers test the flag before they make the guard.
  // It keeps a reference, so the flag has to outlive it.
  explicit TBusyFlag(bool& flag) : Flag(flag) { Flag = true; }
  ~TBusyFlag() { Flag = false; }
  bool& Flag;
};

// ---- Pictures of the window's image buttons and target marks, drawn once.

enum class TGlyph { Add, Delete, Up, Down, Play, Stop, Begin, End, Camera, Next, Close };

// Sizes are fractions of s, 28% of the shorter side of r, so a glyph keeps its shape in wide
// buttons: a 53 x 30 button gives r 52 x 29 and s about 8.1. Outline glyphs rely on the empty
// brush set here; the filled ones set their own.
void DrawGlyph(QPainter& p, TGlyph glyph, const QRectF& r, const QColor& ink) {
  p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF c = r.center();
  const double s = std::min(r.width(), r.height()) * 0.28;
  switch (glyph) {
    case TGlyph::Add:
      p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
      p.drawLine(QPointF(c.x(), c.y() - s), QPointF(c.x(), c.y() + s));
      break;
    case TGlyph::Delete:
      p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
      break;
    case TGlyph::Up:
    case TGlyph::Down: {
      // Y grows downwards, so d = -1 puts the base half an s below the centre and the tip 0.7 s
      // above it; d = 1 mirrors that.
      const double d = glyph == TGlyph::Up ? -1 : 1;
      p.setBrush(ink);
      QPolygonF tri;
      tri << QPointF(c.x() - s, c.y() - d * s * 0.5) << QPointF(c.x() + s, c.y() - d * s * 0.5)
          << QPointF(c.x(), c.y() + d * s * 0.7);
      p.drawPolygon(tri);
      break;
    }
    case TGlyph::Play: {
      p.setBrush(ink);
      QPolygonF tri;
      tri << QPointF(c.x() - s * 0.6, c.y() - s) << QPointF(c.x() - s * 0.6, c.y() + s) << QPointF(c.x() + s, c.y());
      p.drawPolygon(tri);
      break;
    }
    case TGlyph::Stop:
      p.setBrush(ink);
      p.drawRect(QRectF(c.x() - s * 0.75, c.y() - s * 0.75, s * 1.5, s * 1.5));
      break;
    case TGlyph::Begin:
    case TGlyph::End: {
      // The sign mirrors the whole mark. With d = -1 the bracket opens to the right and the
      // triangle right of it points left, towards the bracket; End is the mirror image.
      const double d = glyph == TGlyph::Begin ? -1 : 1;
      p.drawLine(QPointF(c.x() + d * s * 0.2, c.y() - s), QPointF(c.x() + d * s * 0.2, c.y() + s));
      p.drawLine(QPointF(c.x() + d * s * 0.2, c.y() - s), QPointF(c.x() - d * s * 0.5, c.y() - s));
      p.drawLine(QPointF(c.x() + d * s * 0.2, c.y() + s), QPointF(c.x() - d * s * 0.5, c.y() + s));
      p.setBrush(ink);
      QPolygonF tri;
      tri << QPointF(c.x() - d * s * 1.2, c.y() - s * 0.5) << QPointF(c.x() - d * s * 1.2, c.y() + s * 0.5)
          << QPointF(c.x() - d * s * 0.4, c.y());
      p.drawPolygon(tri);
      break;
    }
    case TGlyph::Camera:
      p.drawRoundedRect(QRectF(c.x() - s * 1.2, c.y() - s * 0.6, s * 2.4, s * 1.6), 2, 2);
      p.drawEllipse(QPointF(c.x(), c.y() + s * 0.2), s * 0.5, s * 0.5);
      p.drawLine(QPointF(c.x() - s * 0.5, c.y() - s * 0.6), QPointF(c.x() - s * 0.3, c.y() - s * 0.95));
      p.drawLine(QPointF(c.x() - s * 0.3, c.y() - s * 0.95), QPointF(c.x() + s * 0.3, c.y() - s * 0.95));
      p.drawLine(QPointF(c.x() + s * 0.3, c.y() - s * 0.95), QPointF(c.x() + s * 0.5, c.y() - s * 0.6));
      break;
    case TGlyph::Next: {
      p.setBrush(ink);
      QPolygonF tri;
      tri << QPointF(c.x() - s * 0.4, c.y() - s * 0.8) << QPointF(c.x() - s * 0.4, c.y() + s * 0.8)
          << QPointF(c.x() + s * 0.6, c.y());
      p.drawPolygon(tri);
      break;
    }
    case TGlyph::Close:
      p.drawLine(QPointF(c.x() - s, c.y() - s), QPointF(c.x() + s, c.y() + s));
      p.drawLine(QPointF(c.x() - s, c.y() + s), QPointF(c.x() + s, c.y() - s));
      break;
  }
}

// Four states side by side: normal, hover, pressed, disabled.
QPixmap ButtonPicture(TGlyph glyph, QSize size, bool flat = false) {
  // One strip holds all states, so a 53 x 30 button gets a 212 x 30 picture. PlaceButton passes
  // the matching count of 4 on to the button.
  QPixmap picture(size.width() * 4, size.height());
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor tops[4] = {QColor(0xFD, 0xFE, 0xFF), QColor(0xEA, 0xF3, 0xFF), QColor(0xC9, 0xDC, 0xF2),
                          QColor(0xEE, 0xF0, 0xF3)};
  const QColor bottoms[4] = {QColor(0xD6, 0xE2, 0xF0), QColor(0xBD, 0xD6, 0xF5), QColor(0xAE, 0xC8, 0xE8),
                             QColor(0xE2, 0xE5, 0xE9)};
  const QColor inks[4] = {QColor(0x1D, 0x4E, 0x89), QColor(0x12, 0x3E, 0x75), QColor(0x0E, 0x33, 0x60),
                          QColor(0xA8, 0xB0, 0xBA)};
  for (int state = 0; state < 4; ++state) {
    // The half pixel inset centres the 1 pixel outline on whole pixels and keeps it inside its own
    // cell: state 1 of a 53 wide button runs from 53.5 to 105.5, clear of states 0 and 2.
    const QRectF r(state * size.width() + 0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    if (flat) {
      // A flat button gets a backing only when hovered or pressed; otherwise the strip stays
      // transparent and the skin shows through.
      if (state == 1 || state == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, state == 1 ? 60 : 100));
        p.drawRoundedRect(r, 3, 3);
      }
      DrawGlyph(p, glyph, r, state == 3 ? QColor(0xB0, 0xC0, 0xD0) : Qt::white);
      continue;
    }
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, tops[state]);
    fill.setColorAt(1, bottoms[state]);
    p.setBrush(fill);
    p.setPen(QPen(state == 3 ? QColor(0xC4, 0xCB, 0xD3) : QColor(0x7C, 0x9C, 0xC4), 1));
    p.drawRoundedRect(r, 4, 4);
    // The arrow goes into a square at the right end, leaving the rest for the caption: at 140 x 36
    // the square runs from x 102.5 to 137.5.
    if (glyph == TGlyph::Next) {
      DrawGlyph(p, glyph, QRectF(r.right() - r.height() - 2, r.top(), r.height(), r.height()), inks[state]);
    } else {
      DrawGlyph(p, glyph, r, inks[state]);
    }
  }
  return picture;
}

// A disc mark with its text, for the gauge of CD targets.
QPixmap TargetMark(const QString& text, QSize size, bool disc) {
  // The text is drawn only when disc is false; the disc mark ignores it.
  QPixmap picture(size);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  if (disc) {
    const QRectF r(2, 2, size.width() - 4, size.height() - 4);
    QRadialGradient shine(r.center(), r.width() / 2);
    shine.setColorAt(0, QColor(0xF2, 0xF6, 0xFA));
    shine.setColorAt(0.6, QColor(0xB8, 0xCB, 0xE0));
    shine.setColorAt(1, QColor(0x8F, 0xA9, 0xC6));
    p.setBrush(shine);
    p.setPen(QPen(QColor(0x5C, 0x7A, 0x9E), 1));
    p.drawEllipse(r);
    p.setBrush(QColor(0xE3, 0xEA, 0xF3));
    p.drawEllipse(r.center(), r.width() * 0.14, r.height() * 0.14);
  } else {
    p.setBrush(QColor(0x1D, 0x4E, 0x89));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 4, 4);
    QFont f = p.font();
    f.setBold(true);
    // The text height follows the mark's height: 22 pixels give 22 * 11 / 20 = 12.
    f.setPixelSize(size.height() * 11 / 20);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
  }
  return picture;
}

// Draws the picture for exactly the given size, so a button resized later needs a new picture.
// Taking no focus keeps a click on it from moving the keyboard focus. The button is returned so
// that the constructor can create, place and store it in one statement.
TsuiImageButton* PlaceButton(TsuiImageButton* button, const QRect& geometry, TGlyph glyph, const QString& hint,
                             bool flat = false) {
  button->setGeometry(geometry);
  button->SetPicture(ButtonPicture(glyph, geometry.size(), flat), 4);
  button->setFocusPolicy(Qt::NoFocus);
  SetHint(button, hint, true);
  return button;
}

// The position bar's range strip, drawn over the bar from the window's BarImage.
class TBarOverlay : public QWidget {
 public:
  // Keeps the address of the window's image instead of a copy, so DrawTrimRange only has to
  // repaint after drawing. The image object has to outlive the overlay, and mouse events have to
  // pass through or the covered rows of the bar could not be dragged.
  TBarOverlay(QWidget* bar, const QImage* image) : QWidget(bar), FImage(image) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (FImage->isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, *FImage);
  }

 private:
  const QImage* FImage;
};

// Compares addresses and does not look into the clip, so it can be asked about an OldMovieImage
// whose clip has been deleted elsewhere. Null answers false, even while the list holds empty
// slots.
bool InProject(const TKvr_MovieImage* clip) {
  return clip && std::find(MyMovieImage.begin(), MyMovieImage.end(), clip) != MyMovieImage.end();
}

}  // namespace

// ---- Construction

TKvr_Video_DVD_Setup_Source_Clips_Form::TKvr_Video_DVD_Setup_Source_Clips_Form(QWidget* owner) : TForm(owner) {
  MaskFPUExceptions();
  // Without a system frame there is no system close button; suiImageButton_Exit on the skin takes
  // its place.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(810, 629);

  suiSkinForm1 = Make<TsuiSkinForm>(QStringLiteral("suiSkinForm1"), this);
  suiSkinForm1->SetCaption(QStringLiteral("Setup Source Video Clips"));
  QWidget* frame = suiSkinForm1;

  suiImageButton_Exit = PlaceButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Exit"), frame),
                                    QRect(780, 5, 22, 20), TGlyph::Close, QStringLiteral("Close"), true);

  auto label = [this](const QString& name, QWidget* parent, const QRect& geometry, const QString& caption) {
    return MakeLabel(this, name, parent, geometry, caption);
  };

  // Thumbnail column
  Panel_Image = Make<TsuiImagePanel>(QStringLiteral("Panel_Image"), frame);
  Panel_Image->setGeometry(14, 44, 111, 469);
  // The style rules below select the panel by this object name, which keeps its border and
  // background off the thumbnails inside it. Under another name the panel would lose its style.
  Panel_Image->setObjectName(QStringLiteral("Panel_Image"));
  Panel_Image->setStyleSheet(QStringLiteral(
      "#Panel_Image { background: #33404f; border: 1px solid #1d4e89; border-radius: 3px; }"
      "#Panel_Image TLabel { color: #e8eef5; }"));
  suiTrackBar_Image = Make<TsuiTrackBar>(QStringLiteral("suiTrackBar_Image"), frame);
  suiTrackBar_Image->setOrientation(Qt::Vertical);
  // A vertical QSlider has its minimum at the bottom. Both inversions put 0 at the top and make
  // the keys agree, so the position can serve as the index of the topmost visible clip.
  suiTrackBar_Image->setInvertedAppearance(true);
  suiTrackBar_Image->setInvertedControls(true);
  suiTrackBar_Image->setGeometry(128, 44, 24, 469);
  suiTrackBar_Image->setRange(0, 0);
  suiTrackBar_Image->setPageStep(1);

  suiImageButton_Add = PlaceButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Add"), frame),
                                   QRect(14, 523, 32, 30), TGlyph::Add, QStringLiteral("Add video file clip"));
  suiImageButton_Delete = PlaceButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Delete"), frame),
                                      QRect(53, 523, 32, 30), TGlyph::Delete, QStringLiteral("Remove video file clip"));
  suiImageButton_Up = PlaceButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Up"), frame),
                                  QRect(92, 523, 28, 30), TGlyph::Up, QStringLiteral("Move the clip up"));
  suiImageButton_Down = PlaceButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Down"), frame),
                                    QRect(124, 523, 28, 30), TGlyph::Down, QStringLiteral("Move the clip down"));

  // Preview
  Panel_Preview = Make<TPanel>(QStringLiteral("Panel_Preview"), frame);
  Panel_Preview->setGeometry(168, 44, 297, 222);
  Panel_Preview->setFrameShape(QFrame::NoFrame);
  // A child widget does not paint its palette's window colour by itself; without this the black
  // around a letterboxed video would be missing.
  Panel_Preview->setAutoFillBackground(true);
  QPalette black = Panel_Preview->palette();
  black.setColor(QPalette::Window, Qt::black);
  Panel_Preview->setPalette(black);
  // Covers the whole preview panel with the selected clip's still. PreviewClip hides it to uncover
  // the video and the stop handler shows it again.
  Image_Logo = Make<TImage>(QStringLiteral("Image_Logo"), Panel_Preview);
  Image_Logo->setGeometry(0, 0, 297, 222);
  Image_Logo->SetStretch(true);

  suiTrackBar = Make<TsuiTrackBar>(QStringLiteral("suiTrackBar"), frame);
  suiTrackBar->setGeometry(168, 270, 297, 24);
  suiTrackBar->setRange(0, 100);
  suiTrackBar->setPageStep(10);
  // The filter catches the release of the mouse on the bar, which is when the preview seeks.
  suiTrackBar->installEventFilter(this);
  BarImage = QImage(297, 3, QImage::Format_ARGB32);
  // A QImage made from a size has undefined pixels, so it is cleared before the overlay can paint
  // it.
  BarImage.fill(Qt::transparent);
  FBarOverlay = new TBarOverlay(suiTrackBar, &BarImage);
  FBarOverlay->setGeometry(0, 0, 297, 3);

  const int buttonTop = 300;
  suiImageButton_Preview = PlaceButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Preview"), frame),
                                       QRect(168, buttonTop, 53, 30), TGlyph::Play, QStringLiteral("Preview"));
  suiImageButton_Stop = PlaceButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Stop"), frame),
                                    QRect(229, buttonTop, 53, 30), TGlyph::Stop, QStringLiteral("Stop"));
  suiImageButton_SetBegin = PlaceButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_SetBegin"), frame),
                                        QRect(290, buttonTop, 53, 30), TGlyph::Begin, QStringLiteral("Set start point"));
  suiImageButton_SetEnd = PlaceButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_SetEnd"), frame),
                                      QRect(351, buttonTop, 53, 30), TGlyph::End, QStringLiteral("Set end point"));
  suiImageButton_SavePic = PlaceButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_SavePic"), frame),
                                       QRect(412, buttonTop, 53, 30), TGlyph::Camera, QStringLiteral("Save picture"));

  Label_Clipname = label(QStringLiteral("Label_Clipname"), frame, QRect(168, 342, 92, 18), QStringLiteral("Clip name : "));
  Label15 = label(QStringLiteral("Label15"), frame, QRect(260, 342, 205, 18), QString());
  QFont bold = Label15->font();
  bold.setBold(true);
  Label15->setFont(bold);

  suiRadioGroup = Make<TsuiRadioGroup>(QStringLiteral("suiRadioGroup"), frame);
  suiRadioGroup->setGeometry(168, 366, 297, 106);
  suiRadioGroup->SetCaption(QStringLiteral("Image Ratio Setting"));
  // The item index is stored as the clip's AspectRatio: 0 for square pixels, 1 for 4:3, 2 for
  // 16:9. Reordering the items would change the meaning of values already stored.
  suiRadioGroup->SetItems({QStringLiteral("1:1  For square pixels"), QStringLiteral("4:3  For standard TV"),
                           QStringLiteral("16:9 For wide screen TV")});
  suiRadioGroup->SetItemIndex(1);

  suiCheckBox = Make<TsuiCheckBox>(QStringLiteral("suiCheckBox"), frame);
  suiCheckBox->setGeometry(168, 480, 297, 22);
  suiCheckBox->SetCaption(QStringLiteral("Auto add letter box."));
  suiCheckBox->SetChecked(true);
  Label11 = label(QStringLiteral("Label11"), frame, QRect(190, 503, 275, 17), QStringLiteral("Add letter box to keep the original"));
  Label12 = label(QStringLiteral("Label12"), frame, QRect(190, 520, 275, 17), QStringLiteral("image scale."));

  // Clip information
  suiImagePanel_Info = Make<TsuiImagePanel>(QStringLiteral("suiImagePanel_Info"), frame);
  suiImagePanel_Info->setGeometry(482, 44, 258, 318);
  suiImagePanel_Info->setStyleSheet(QStringLiteral(
      "TsuiImagePanel#suiImagePanel_Info { background: #f7f9fc; border: 1px solid #9fb6d3; border-radius: 4px; }"));
  const QString captionNames[11] = {QStringLiteral("Label9"), QStringLiteral("Label10"), QStringLiteral("Label2"),
                                    QStringLiteral("Label3"), QStringLiteral("Label1"),  QStringLiteral("Label6"),
                                    QStringLiteral("Label4"), QStringLiteral("Label5"),  QStringLiteral("Label7"),
                                    QStringLiteral("Label8"), QStringLiteral("Label_SubTitle")};
  const QString captions[11] = {QStringLiteral("Start Point :"),        QStringLiteral("End Point :"),
                                QStringLiteral("Audio Play Duration :"), QStringLiteral("Video Play Duration :"),
                                QStringLiteral("Frames Rate : "),        QStringLiteral("Support Seek :"),
                                QStringLiteral("Resolution Width :"),    QStringLiteral("Resolution Height :"),
                                QStringLiteral("Audio Channels :"),      QStringLiteral("Video Channels :"),
                                QStringLiteral("Subtitle :")};
  // The four arrays run in parallel: entry i of each belongs to row i, whose top is 12 + 25 * i.
  // Value labels are named by 16 + i, so row 10, the subtitle, is Label26 at top 262, just above
  // the button at 284.
  TLabel** captionFields[11] = {&Label9, &Label10, &Label2, &Label3, &Label1, &Label6,
                                &Label4, &Label5,  &Label7, &Label8, &Label_SubTitle};
  TLabel** valueFields[11] = {&Label16, &Label17, &Label18, &Label19, &Label20, &Label21,
                              &Label22, &Label23, &Label24, &Label25, &Label26};
  for (int i = 0; i < 11; ++i) {
    const int top = 12 + 25 * i;
    *captionFields[i] = label(captionNames[i], suiImagePanel_Info, QRect(10, top, 134, 18), captions[i]);
    *valueFields[i] = label(QStringLiteral("Label%1").arg(16 + i), suiImagePanel_Info, QRect(146, top, 104, 18), QString());
  }
  suiButton_LoadSubtitle = Make<TsuiButton>(QStringLiteral("suiButton_LoadSubtitle"), suiImagePanel_Info);
  suiButton_LoadSubtitle->setGeometry(10, 284, 130, 24);
  suiButton_LoadSubtitle->SetCaption(QStringLiteral("Setup Subtitle"));

  // DVD options
  suiCheckBox1 = Make<TsuiCheckBox>(QStringLiteral("suiCheckBox1"), frame);
  suiCheckBox1->setGeometry(484, 378, 256, 22);
  suiCheckBox1->SetCaption(QStringLiteral("Add DVD menu."));
  suiCheckBox1->SetChecked(true);
  suiCheckBox_Chapter = Make<TsuiCheckBox>(QStringLiteral("suiCheckBox_Chapter"), frame);
  suiCheckBox_Chapter->setGeometry(484, 406, 256, 22);
  suiCheckBox_Chapter->SetCaption(QStringLiteral("Auto split DVD chapter"));
  suiCheckBox_Chapter->SetChecked(true);
  Label14 = label(QStringLiteral("Label14"), frame, QRect(506, 436, 76, 18), QStringLiteral("every "));
  suiComboBox_ChapterInterval = Make<TsuiComboBox>(QStringLiteral("suiComboBox_ChapterInterval"), frame);
  suiComboBox_ChapterInterval->setGeometry(584, 432, 130, 24);
  // The order has to match the switch in suiComboBox_ChapterIntervalChange and the choice of item
  // in FormShow.
  suiComboBox_ChapterInterval->addItems(
      {QStringLiteral("10 minutes"), QStringLiteral("15 minutes"), QStringLiteral("20 minutes")});
  suiComboBox_ChapterInterval->SetItemIndex(0);

  // Disc fill gauge
  Image_Vol = Make<TImage>(QStringLiteral("Image_Vol"), frame);
  Image_Vol->setGeometry(754, 44, 44, 44);
  Image_Vol->SetPicture(TargetMark(QString(), QSize(44, 44), true));
  suiProgressBar = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar"), frame);
  suiProgressBar->setOrientation(Qt::Vertical);
  suiProgressBar->setRange(0, 100);
  suiProgressBar->setTextVisible(false);
  suiProgressBar->setGeometry(764, 94, 24, 380);
  Image_SVCD = Make<TImage>(QStringLiteral("Image_SVCD"), frame);
  // Shares its rectangle with Image_VCD; PrepareSourceClipsForm hides both and then shows at most
  // one.
  Image_SVCD->setGeometry(752, 482, 48, 22);
  Image_SVCD->SetPicture(TargetMark(QStringLiteral("SVCD"), QSize(48, 22), false));
  Image_VCD = Make<TImage>(QStringLiteral("Image_VCD"), frame);
  Image_VCD->setGeometry(752, 482, 48, 22);
  Image_VCD->SetPicture(TargetMark(QStringLiteral("VCD"), QSize(48, 22), false));

  suiImageButton_Burn = PlaceButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Burn"), frame),
                                    QRect(600, 572, 140, 36), TGlyph::Next, QStringLiteral("Next step"));
  suiImageButton_Burn->SetCaption(QStringLiteral("Next"));
  QFont nextFont = suiImageButton_Burn->font();
  nextFont.setBold(true);
  suiImageButton_Burn->setFont(nextFont);

  // Loading progress, over the preview
  Panel_Progress = Make<TPanel>(QStringLiteral("Panel_Progress"), frame);
  Panel_Progress->setObjectName(QStringLiteral("Panel_Progress"));
  Panel_Progress->resize(314, 70);
  Panel_Progress->setStyleSheet(QStringLiteral(
      "#Panel_Progress { background: #f4f7fb; border: 1px solid #1d4e89; border-radius: 4px; }"));
  Label13 = label(QStringLiteral("Label13"), Panel_Progress, QRect(14, 10, 286, 20), QStringLiteral("Loading file, please wait..."));
  suiProgressBar1 = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar1"), Panel_Progress);
  suiProgressBar1->setGeometry(14, 38, 286, 18);
  suiProgressBar1->setRange(0, 100);
  Panel_Progress->hide();

  OpenDialog = Make<TOpenDialog>(QStringLiteral("OpenDialog"));
  // Several files may be chosen at once; suiImageButton_AddClick turns them into one batch.
  OpenDialog->Options |= TOpenDialog::ofAllowMultiSelect;
  SaveDialog = Make<TSaveDialog>(QStringLiteral("SaveDialog"));
  SaveDialog->Filter = SaveFilter();

  // Events
  connect(suiImageButton_Burn, &QAbstractButton::clicked, this, [this] { RunNext(); });
  connect(suiImageButton_Exit, &QAbstractButton::clicked, this, [this] { suiImageButton_ExitClick(); });
  SetDefaultButton(suiImageButton_Burn);
  SetCancelButton(suiImageButton_Exit);
  // The clicked signal comes from a user's click, not from setting the state in code.
  // PrepareSourceClipsForm therefore calls the handlers itself after it ticks the boxes.
  connect(suiCheckBox1, &QAbstractButton::clicked, this, [this] { suiCheckBox1Click(); });
  connect(suiCheckBox_Chapter, &QAbstractButton::clicked, this, [this] { suiCheckBox_ChapterClick(); });
  connect(suiComboBox_ChapterInterval, &QComboBox::activated, this, [this] { suiComboBox_ChapterIntervalChange(); });
  connect(suiCheckBox, &QAbstractButton::clicked, this, [this] { suiCheckBoxClick(); });
  suiRadioGroup->OnClick = [this] { suiRadioGroupClick(); };
  connect(suiButton_LoadSubtitle, &QAbstractButton::clicked, this, [this] { suiButton_LoadSubtitleClick(); });
  connect(suiImageButton_Add, &QAbstractButton::clicked, this, [this] { suiImageButton_AddClick(); });
  connect(suiImageButton_Delete, &QAbstractButton::clicked, this, [this] { suiImageButton_DeleteClick(); });
  connect(suiImageButton_Up, &QAbstractButton::clicked, this, [this] { suiImageButton_UpClick(); });
  connect(suiImageButton_Down, &QAbstractButton::clicked, this, [this] { suiImageButton_DownClick(); });
  // This signal also fires when code moves the bar or a lower maximum pushes its position back, so
  // the column is laid out again in those cases too. The clip list has to be valid whenever the
  // bar is changed.
  connect(suiTrackBar_Image, &QSlider::valueChanged, this, [this] { suiTrackBar_ImageChange(); });
  connect(suiImageButton_Preview, &QAbstractButton::clicked, this, [this] { suiImageButton_PreviewClick(); });
  connect(suiImageButton_Stop, &QAbstractButton::clicked, this, [this] { suiImageButton_StopClick(); });
  // Start and end share one handler, which tells them apart by the button handed in.
  connect(suiImageButton_SetBegin, &QAbstractButton::clicked, this,
          [this] { suiImageButton_SetBeginClick(suiImageButton_SetBegin); });
  connect(suiImageButton_SetEnd, &QAbstractButton::clicked, this,
          [this] { suiImageButton_SetBeginClick(suiImageButton_SetEnd); });
  connect(suiImageButton_SavePic, &QAbstractButton::clicked, this, [this] { suiImageButton_SavePicClick(); });

  SetMessageHandler(WM_GRAPH_POSITION, [this](TMessage& m) { PreviewPositionChanged(m); });
  SetMessageHandler(WM_CLIP_LOAD_FAILED, [this](TMessage& m) { ClipLoadFailed(m); });
  // Both answers lead to ClipLoaded, which looks at the clip itself to decide whether it has a
  // picture.
  SetMessageHandler(WM_CLIP_NO_PICTURE, [this](TMessage& m) { ClipLoaded(m); });
  SetMessageHandler(WM_CLIP_LOADED, [this](TMessage& m) { ClipLoaded(m); });

  // The five caption labels of the visible thumbnails.
  for (int k = 0; k < VisibleThumbs; ++k) {
    // The captions stay in their rows and only their texts change on scrolling, while the clip
    // widgets move.
    TLabel* caption = new TLabel(Panel_Image);
    caption->setGeometry(3, ThumbStep * k + 88, 106, 16);
    caption->setAlignment(Qt::AlignCenter);
    caption->setAttribute(Qt::WA_TranslucentBackground);
    // It reaches over the next thumbnail's top edge; clicks go to the thumbnail.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    ClipCaptions[k] = caption;
  }
  // Needs the labels, the bar and BarImage made above; it also draws the plain grey range strip.
  ShowClipInfo(-1);
  s_WorkFolderPath = GetWorkingFolder();
  Loader = nullptr;
  OldMovieImage = nullptr;
  Panel_Progress->move(255, 267);
  // In seconds, matching the first item of the interval box.
  ChapterInterval = 600;
  ReadDiscSizeConfig();
  FNext = &TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_BurnClick;
  // The hook captures no window: it gets the form as an argument and leaves other kinds of form
  // alone, so it holds no pointer that could outlive this window.
  SetLanguagePassHook(Section, [](TForm* form) {
    auto* w = qobject_cast<TKvr_Video_DVD_Setup_Source_Clips_Form*>(form);
    if (!w) return;
    ApplyLanguageToSkinForm(Section, w->suiSkinForm1);
    ApplyLanguageToImageButtons(Section, {w->suiImageButton_Exit, w->suiImageButton_Add, w->suiImageButton_Delete,
                                          w->suiImageButton_Up, w->suiImageButton_Down, w->suiImageButton_Preview,
                                          w->suiImageButton_Stop, w->suiImageButton_SetBegin, w->suiImageButton_SetEnd,
                                          w->suiImageButton_SavePic, w->suiImageButton_Burn});
    w->SaveDialog->Filter = SaveFilter();
  });
  ApplyLanguageToForm(this, Section);
}

// A loader posts its answer to this window's handle, so a running one is told to stop and waited
// for before the window goes. The clips are then detached, because Qt deletes children with their
// parent and MyMovieImage would keep dead pointers.
TKvr_Video_DVD_Setup_Source_Clips_Form::~TKvr_Video_DVD_Setup_Source_Clips_Form() {
  IsShowing = false;
  AbandonBatch();
  ReapAbandonedLoaders();
  // The clips belong to the project, not to this window's panel.
  for (TKvr_MovieImage* clip : MyMovieImage)
    if (clip && clip->parentWidget() == Panel_Image) clip->setParent(nullptr);
}

// ---- Preparing, showing, closing

bool TKvr_Video_DVD_Setup_Source_Clips_Form::PrepareSourceClipsForm(bool keep, int target) {
  // With keep the project's clips are taken over and shaped for this window; without it the
  // project is emptied. The answer is false only for a target other than DVD, SVCD and VCD, after
  // an error box.
  ReapAbandonedLoaders();
  if (keep) {
    for (int i = 0; i < static_cast<int>(MyMovieImage.size()); ++i) {
      TKvr_MovieImage* clip = MyMovieImage[i];
      if (!clip) continue;
      AdoptClip(clip, i);
      // The menu designer lays out the same clip objects as buttons of other sizes, so they may
      // come back larger or smaller. The picture is fitted again only when the size really
      // changed.
      if (clip->width() != TKvr_MovieImage::ThumbnailWidth || clip->height() != TKvr_MovieImage::ThumbnailHeight) {
        clip->resize(TKvr_MovieImage::ThumbnailWidth, TKvr_MovieImage::ThumbnailHeight);
        FitPictureToThumbnail(clip);
      }
    }
    const int count = static_cast<int>(MyMovieImage.size());
    // Seven clips give a maximum of 2, so the last position shows clips 2 to 6; up to five need no
    // scrolling.
    SetThumbnailScrollMax(count < 6 ? 0 : count - VisibleThumbs);
    LayoutClipThumbnails();
    SetNext(&TKvr_Video_DVD_Setup_Source_Clips_Form::GoToMenuStep);
    SetDvdControlsVisible(target == dtDvd);
  } else {
    // The preview may play one of the clips about to be deleted, so it ends first.
    if (GRAPH) suiImageButton_StopClick();
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    OldMovieImage = nullptr;
    MyMovieImage.clear();
    SelectedClip = -1;
    for (TLabel* caption : ClipCaptions) caption->clear();
    ShowClipInfo(-1);
    suiProgressBar->SetPosition(0);
    // Done after the list is cleared: lowering the maximum can move the bar and so lay out the
    // column, which must not meet deleted clips.
    SetThumbnailScrollMax(0);
    SetNext(&TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_BurnClick);
    SetDvdControlsVisible(false);
  }
  Image_Logo->show();
  TargetType = target;
  Image_VCD->hide();
  Image_SVCD->hide();
  Image_Vol->hide();
  switch (target) {
    case dtDvd:
      // The handlers are called by hand to enable the chapter controls, store the menu choice and
      // point Next at the menu step. Without keep, Next stays on suiImageButton_BurnClick, set
      // above.
      if (keep) {
        suiCheckBox1->SetChecked(true);
        suiCheckBox1Click();
        suiCheckBox_Chapter->SetChecked(true);
        suiCheckBox_ChapterClick();
      }
      break;
    case dtSvcd:
    case dtVcd:
      // Replaces the Next step set above: these targets have no menu step, so kept clips go
      // straight to the disc builder and a fresh project goes to the convert window.
      SetNext(keep ? &TKvr_Video_DVD_Setup_Source_Clips_Form::GoToDiscBuilder
                   : &TKvr_Video_DVD_Setup_Source_Clips_Form::GoToConvert);
      Image_Vol->show();
      (target == dtSvcd ? Image_SVCD : Image_VCD)->show();
      break;
    default:
      ShowMessageBox(TMsgDlgType::mtError, GetLangText(118));
      return false;
  }
  OpenDialog->FileName.clear();
  return true;
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::FormShow() {
  ApplyLanguageToForm(this, Section);
  // The language pass puts the interval box back on its first item; it shows the interval in use.
  suiComboBox_ChapterInterval->SetItemIndex(ChapterInterval >= 1200 ? 2 : ChapterInterval >= 900 ? 1 : 0);
  // The still is put back below only if the selected clip is still in the list; it may have been
  // deleted while the window was closed.
  Image_Logo->ClearPicture();
  // An Exit during loading leaves the controls disabled and the progress panel visible, since
  // AbandonBatch touches neither.
  EnableChildControls(true, this);
  suiTrackBar_Image->setEnabled(true);
  Panel_Progress->hide();
  // From here on the handlers of loader and preview messages act; while this is false they drop
  // what arrives.
  IsShowing = true;
  if (!MyMovieImage.empty()) {
    if (InProject(OldMovieImage)) Image_Logo->SetPicture(QPixmap::fromImage(OldMovieImage->Snapshot));
    ShowClipInfo(SelectedClip);
    SetTrimButtonsEnabled(false);
  }
}

// IsShowing falls first, so messages still queued are ignored while the batch and the preview are
// taken down.
void TKvr_Video_DVD_Setup_Source_Clips_Form::FormClose(TCloseAction&) {
  IsShowing = false;
  // Closed by the window system during a batch: the batch ends as on Exit, or Add would stay dead.
  if (Loader || FailedFiles) AbandonBatch();
  suiImageButton_StopClick();
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::ShowSubtitleFile(const TKvr_MovieImage* clip) {
  // Without a subtitle file a numbered text stands in. The tool tip carries the full path, which
  // may not fit the label's 104 pixels, and is emptied along with it.
  const QString file = clip->SubtitleFile.isEmpty() ? GetLangText(386) : clip->SubtitleFile;
  Label26->SetCaption(file);
  Label26->setToolTip(clip->SubtitleFile);
}

// The batch is abandoned before close, so FormClose finds nothing left of it and only ends the
// preview. CloseReason is 3 here and 1 when GoToMenuStep closes the window.
void TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_ExitClick() {
  IsShowing = false;
  AbandonBatch();
  CloseReason = 3;
  OldMovieImage = nullptr;
  close();
}

// ---- Option boxes

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiCheckBox1Click() {
  // The chapter box follows the menu box both ways: ticking the menu again ticks it too, even if
  // it had been cleared separately. Next then leads through the menu step or past it to the disc
  // builder.
  const bool checked = suiCheckBox1->Checked();
  suiCheckBox_Chapter->SetChecked(checked);
  suiCheckBox_Chapter->setEnabled(checked);
  suiComboBox_ChapterInterval->setEnabled(checked);
  WriteAddDvdMenu(checked);
  SetNext(checked ? &TKvr_Video_DVD_Setup_Source_Clips_Form::GoToMenuStep
                  : &TKvr_Video_DVD_Setup_Source_Clips_Form::GoToDiscBuilder);
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiCheckBox_ChapterClick() {
  suiComboBox_ChapterInterval->setEnabled(suiCheckBox_Chapter->Checked());
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiComboBox_ChapterIntervalChange() {
  // Converts the item to seconds. An index outside the three items leaves the interval as it was.
  switch (suiComboBox_ChapterInterval->ItemIndex()) {
    case 0: ChapterInterval = 600; break;
    case 1: ChapterInterval = 900; break;
    case 2: ChapterInterval = 1200; break;
    default: break;
  }
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiRadioGroupClick() {
  // Written straight to the selected clip; without a selection the choice is not stored.
  if (OldMovieImage) OldMovieImage->AspectRatio = suiRadioGroup->ItemIndex();
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiCheckBoxClick() {
  if (!OldMovieImage) return;
  OldMovieImage->AutoLetterBox = suiCheckBox->Checked();
  // A running preview is fitted again at once. FitVideoRect reads the box and not the clip, so the
  // box has to hold the new state by now.
  if (GRAPH) {
    const QRect r = FitVideoRect(OldMovieImage->VideoWidth, OldMovieImage->VideoHeight);
    GRAPH->SetVideoWindow(Panel_Preview, r.x(), r.y(), r.width(), r.height());
  }
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiButton_LoadSubtitleClick() {
  // Kept in a local, so the subtitle shown after the dialog belongs to the clip that was set up
  // even if the selection has changed meanwhile.
  TKvr_MovieImage* clip = OldMovieImage;
  if (!clip) return;
  if (Kvr_Video_DVD_Subtitle_Property_Form->LoadClipSubtitle(clip, TargetType))
    Kvr_Video_DVD_Subtitle_Property_Form->ShowModal();
  ShowSubtitleFile(clip);
}

// ---- Disc capacity

bool TKvr_Video_DVD_Setup_Source_Clips_Form::CheckDiscCapacity(bool warn) {
  // The target indexes both size tables, so a value outside 0 to 3 is counted as DVD.
  const int target = TargetType >= 0 && TargetType <= 3 ? TargetType : dtDvd;
  int s = 0;
  for (const TKvr_MovieImage* clip : MyMovieImage) {
    if (!clip) continue;
    // The longer of the two streams decides how much room a clip takes.
    const double d = clip->AudioDuration > clip->VideoDuration ? clip->AudioDuration : clip->VideoDuration;
    // The fraction is dropped at each step, so the sum is in whole seconds: two clips of 10.9
    // seconds give 10, then 20.
    s = static_cast<int>(s + d);
  }
  const int p = i_SizePerMin[target] * s;
  // The table holds a size per minute and s is in seconds, hence the division by 60. A rate of 30
  // and 120 seconds give p = 3600 and mb = 60; with a capacity of 240 the gauge stands at 25.
  const float mb = static_cast<float>(p * (1.0 / 60.0));
  const int capacity = i_FileSize[target];
  // An exact fit still counts as fitting. A capacity of 0 is taken as overfull, which also keeps
  // the division from it.
  if (capacity > 0 && static_cast<float>(capacity) >= mb) {
    suiProgressBar->SetPosition(static_cast<int>(mb * 100 / capacity));
    return true;
  }
  suiProgressBar->SetPosition(100);
  // With warn false only the gauge is wanted: an overfull disc fills it and still answers true,
  // without a box.
  if (!warn) return true;
  ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(323));
  return false;
}

// ---- Next paths

void TKvr_Video_DVD_Setup_Source_Clips_Form::RunNext() {
  // With no step set, the click does nothing.
  if (FNext) (this->*FNext)();
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::GoToMenuStep() {
  // Does not open the menu designer itself: it ends the preview, leaves 1 in CloseReason and
  // closes.
  suiImageButton_StopClick();
  CloseReason = 1;
  close();
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::GoToDiscBuilder() {
  // The window or box opened below may process events, and a second click on Next must not start
  // the step again inside the first.
  if (FInDiscBuilder) return;
  TBusyFlag busy(FInDiscBuilder);
  TProductionWindows* windows = ProductionWindows();
  // The preview is stopped only once the next window is prepared, so a refusal leaves it playing.
  if (windows && windows->PrepareDiscBuilder(TargetType)) {
    suiImageButton_StopClick();
    windows->ShowDiscBuilder(g_i_LanguageIndex, false);
  } else {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(103));
  }
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::GoToConvert() {
  // Same order as GoToDiscBuilder: refuse a nested call, prepare, and only then stop the preview.
  if (FInConvert) return;
  TBusyFlag busy(FInConvert);
  TProductionWindows* windows = ProductionWindows();
  if (windows && windows->PrepareConvert(false, TargetType)) {
    suiImageButton_StopClick();
    windows->ShowConvert(false, g_i_LanguageIndex);
  } else {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(110));
  }
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_BurnClick() {
  if (FInBurnClick) return;
  TBusyFlag busy(FInBurnClick);
  TProductionWindows* windows = ProductionWindows();
  if (windows && windows->PrepareConvert(false, TargetType)) {
    // The stop handler shows the still only when it finds a GRAPH, so the still is shown here for
    // the case in which the released thread had the picture.
    if (windows->ReleaseAuthoringThread()) Image_Logo->show();
    suiImageButton_StopClick();
    windows->ShowConvert(false, g_i_LanguageIndex);
  } else {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(119));
  }
}

// ---- Adding clips

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_AddClick() {
  if (Loader) return;  // a batch is running
  OpenDialog->Filter = AddFilter();
  OpenDialog->Title = GetLangText(324);
  // Opens in the folder of the last chosen files, or in the user's video folder the first time.
  OpenDialog->InitialDir = FLastClipFolder.isEmpty() ? UserVideosFolder() : FLastClipFolder;
  if (!OpenDialog->Execute()) return;
  if (!OpenDialog->Files.isEmpty()) FLastClipFolder = QFileInfo(OpenDialog->Files.first()).absolutePath();
  repaint();
  // Has to come before the new batch is set up. Answers of loaders left by an earlier Exit would
  // otherwise arrive during it and be taken for its own, since the handlers check only that some
  // batch is running.
  ReapAbandonedLoaders();
  delete FailedFiles;
  // A non-null list marks a batch from here until FinishAddingClips or AbandonBatch; the message
  // handlers and FormClose rely on that.
  FailedFiles = new QStringList;
  ChosenFiles = OpenDialog->Files;
  ChosenCount = static_cast<int>(ChosenFiles.size());
  StartedCount = 0;
  CountBefore = static_cast<int>(MyMovieImage.size());
  // Each chosen file gets its slot in advance: with 3 clips and 4 files CountBefore is 3 and slots
  // 3 to 6 stay null until their file has loaded. Code that walks the list during a batch has to
  // skip null entries.
  MyMovieImage.resize(CountBefore + ChosenCount, nullptr);
  suiProgressBar1->SetPosition(0);
  Panel_Progress->show();
  Panel_Progress->raise();
  // First everything is disabled, then EnableBatchControls gives back what may be used while files
  // load; the reverse order would undo it.
  EnableChildControls(false, this);
  EnableBatchControls();
  Loader = nullptr;
  LoadNextClip();
  OpenDialog->FileName.clear();
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::EnableBatchControls() {
  // Leaves Exit, the information and the thumbnails usable, so earlier clips can still be looked
  // at during loading. Controls that change the list or its order stay off.
  EnableChildControls(true, Panel_Progress);
  EnableChildControls(true, suiImagePanel_Info);
  EnableChildControls(true, Panel_Image);
  suiImageButton_Exit->setEnabled(true);
  for (TLabel* l : {Label11, Label12, Label14, Label_Clipname}) l->setEnabled(true);
  suiTrackBar_Image->setEnabled(false);
  // The button sits on suiImagePanel_Info, which was enabled as a whole above, so it has to be
  // disabled afterwards.
  suiButton_LoadSubtitle->setEnabled(false);
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::LoadNextClip() {
  // One step of the batch: free the loader that has answered, then start the next file or finish.
  // The first call comes from suiImageButton_AddClick, the later ones from the two message
  // handlers, so one loader runs at a time.
  if (Loader) {
    delete Loader;  // it has posted its answer; the destructor waits for its end
    Loader = nullptr;
  }
  if (StartedCount < ChosenCount) {
    // The slot number goes to the loader and comes back in the message's WParam; the handlers
    // subtract CountBefore to find the file.
    Loader = new TKvr_LoadFile(false, Handle(), 0, CountBefore + StartedCount, ChosenFiles[StartedCount]);
    StartedCount += 1;
  } else {
    FinishAddingClips();
  }
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::ClipLoadFailed(TMessage& message) {
  // An answer that arrives outside a running batch, for example after Exit, is ignored.
  if (!IsShowing || !Loader || !FailedFiles) return;
  // Slot 5 with CountBefore 3 is chosen file 2. The slot stays null and is removed when the batch
  // ends.
  const int k = static_cast<int>(message.WParam) - CountBefore;
  if (k >= 0 && k < ChosenCount) FailedFiles->append(ChosenFiles[k]);
  // StartedCount already includes the file just answered, so the second of four files gives 50.
  suiProgressBar1->SetPosition(StartedCount * 100 / std::max(ChosenCount, 1));
  LoadNextClip();
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::ClipLoaded(TMessage& message) {
  if (!IsShowing || !Loader || !FailedFiles) return;
  const int slot = static_cast<int>(message.WParam);
  const int k = slot - CountBefore;
  // The answer is posted while the thread may still be running; its Clip is read only after it has
  // ended.
  Loader->WaitFor();
  TKvr_MovieImage* clip = Loader->Clip;
  // The clip changes owner here, before LoadNextClip deletes the loader.
  Loader->Clip = nullptr;
  // A file without a picture is refused like one that does not load.
  if (clip && clip->HasPicture() && k >= 0 && k < ChosenCount && !MyMovieImage[slot]) {
    MyMovieImage[slot] = clip;
  } else {
    // Also reached when the slot number is out of range or the slot is taken, so a clip that finds
    // no place is freed and not leaked.
    delete clip;
    if (k >= 0 && k < ChosenCount) FailedFiles->append(ChosenFiles[k]);
  }
  suiProgressBar1->SetPosition(StartedCount * 100 / std::max(ChosenCount, 1));
  LoadNextClip();
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::AdoptClip(TKvr_MovieImage* clip, int index) {
  // Sets back what the menu designer may have changed on the same object: parent, mouse handlers,
  // event filter, arrows and cursor. The vertical position is left to LayoutClipThumbnails.
  clip->setParent(Panel_Image);
  clip->move(ThumbLeft, clip->y());
  clip->OnClick = [this, clip] { SelectSourceClip(clip); };
  clip->OnMouseMove = nullptr;
  clip->OnDblClick = nullptr;
  // The menu designer drags its clip buttons through its event filter; here they only select.
  if (Kvr_Video_DVD_Setup_DVD_Menu_Form) clip->removeEventFilter(Kvr_Video_DVD_Setup_DVD_Menu_Form);
  clip->ShowArrows = false;
  clip->setCursor(Qt::ArrowCursor);
  // Has to equal the clip's place in MyMovieImage, because SelectSourceClip takes SelectedClip
  // from it.
  clip->ClipIndex = index;
  // Qt hides a widget when its parent changes, so it has to be shown again.
  clip->show();
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::FinishAddingClips() {
  if (Loader) return;
  EnableChildControls(true, this);
  suiTrackBar_Image->setEnabled(true);
  Panel_Progress->hide();
  suiProgressBar1->SetPosition(0);

  const int f = FailedFiles ? static_cast<int>(FailedFiles->size()) : 0;
  QString report;
  // Joins the six numbered texts into lines, with a blank line after the last; the failed file
  // names follow. The report is shown only if a file failed.
  for (int n = 121; n <= 126; ++n) report += GetLangText(n) + (n < 126 ? QStringLiteral("\n") : QStringLiteral("\n\n"));
  for (int k = 0; k < f; ++k) report += FailedFiles->at(k) + QLatin1Char('\n');
  // The loaded clips keep their order at the front of the batch's slots; empty slots go.
  const auto batchBegin = MyMovieImage.begin() + CountBefore;
  // Slots holding A, null, B, null from 3 on become A at 3 and B at 4. The clips before the batch
  // are not touched.
  MyMovieImage.erase(std::remove(batchBegin, MyMovieImage.end(), nullptr), MyMovieImage.end());
  delete FailedFiles;
  FailedFiles = nullptr;

  const int count = static_cast<int>(MyMovieImage.size());
  // Only now are the new clips fitted and shown in the column: their final index is known once the
  // empty slots are gone.
  for (int i = CountBefore; i < count; ++i) {
    TKvr_MovieImage* clip = MyMovieImage[i];
    FitPictureToThumbnail(clip);
    AdoptClip(clip, i);
  }
  // Selects the newest clip. If no file loaded this is the last older one, and nothing happens
  // when it is selected already.
  if (count > 0) SelectSourceClip(MyMovieImage[count - 1]);
  SetThumbnailScrollMax(count >= 6 ? count - VisibleThumbs : 0);
  // Scrolls to the end: 8 clips give position 3 and show clips 3 to 7. The layout is called
  // separately because the position may not have changed.
  suiTrackBar_Image->SetPosition(suiTrackBar_Image->maximum());
  LayoutClipThumbnails();
  CheckDiscCapacity(true);
  // Enabling the whole window above turned these on as well, but they work only on a running
  // preview.
  SetTrimButtonsEnabled(false);
  ChosenFiles.clear();
  ChosenCount = StartedCount = 0;
  // Comes last, so the list and the controls are in order while the box is open.
  if (f > 0) {
    report += QStringLiteral("\n******************************");
    ShowMessageBox(TMsgDlgType::mtWarning, report);
  }
}

// On Exit during a batch the running loader is told to stop and the unfinished batch is dropped:
// its reserved slots and the clips it has delivered so far leave the project.
void TKvr_Video_DVD_Setup_Source_Clips_Form::AbandonBatch() {
  if (Loader) {
    // The loader is only asked to stop and then set aside. Deleting it here would wait for its end
    // and hold up the closing window; ReapAbandonedLoaders does that later.
    Loader->Terminate();
    FAbandonedLoaders.push_back(Loader);
  }
  Loader = nullptr;
  // Only during a batch does CountBefore mark where its slots begin. Without this test the clips
  // of a batch already finished would be deleted.
  if (FailedFiles) {
    delete FailedFiles;
    FailedFiles = nullptr;
    const int count = static_cast<int>(MyMovieImage.size());
    for (int i = std::min(CountBefore, count); i < count; ++i) {
      // Compared before the delete, so the selection does not keep pointing at a freed clip.
      if (MyMovieImage[i] == OldMovieImage) OldMovieImage = nullptr;
      delete MyMovieImage[i];
    }
    if (CountBefore < count) MyMovieImage.resize(CountBefore);
    if (SelectedClip >= static_cast<int>(MyMovieImage.size())) SelectedClip = -1;
  }
  ChosenFiles.clear();
  ChosenCount = StartedCount = 0;
}

// Waits for the loaders left running by Exit, lets their result messages arrive while nothing
// takes them, then frees the loaders and whatever clip each made.
void TKvr_Video_DVD_Setup_Source_Clips_Form::ReapAbandonedLoaders() {
  if (FAbandonedLoaders.empty()) return;
  const bool showing = IsShowing;
  // Makes the message handlers return at once; the former state comes back at the end.
  IsShowing = false;
  for (TKvr_LoadFile* loader : FAbandonedLoaders) loader->WaitFor();
  // After the waiting these loaders can post nothing more, so one pass drains their messages. It
  // has to come before they are deleted and while IsShowing is false.
  QCoreApplication::sendPostedEvents();
  for (TKvr_LoadFile* loader : FAbandonedLoaders) {
    delete loader->Clip;
    loader->Clip = nullptr;
    delete loader;
  }
  FAbandonedLoaders.clear();
  IsShowing = showing;
}

// ---- The thumbnail column

void TKvr_Video_DVD_Setup_Source_Clips_Form::SetThumbnailScrollMax(int max) {
  // A negative maximum counts as 0. Lowering it below the current position moves the bar and so
  // lays out the column.
  suiTrackBar_Image->setMaximum(std::max(max, 0));
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::LayoutClipThumbnails() {
  for (TLabel* caption : ClipCaptions) caption->clear();
  // The bar's position is the index of the topmost visible clip. At position 2, clip 4 is in row 2
  // with its top at 194.
  const int p = suiTrackBar_Image->Position();
  const int count = static_cast<int>(MyMovieImage.size());
  for (int i = 0; i < count; ++i) {
    TKvr_MovieImage* clip = MyMovieImage[i];
    if (!clip) continue;
    if (i < p) {
      clip->move(clip->x(), ParkedTop);
      continue;
    }
    const int k = i - p;
    // Rows from the sixth on start at 470, below the 469 pixels of the panel, and are cut off by
    // it; they need no hiding and get no caption.
    clip->move(clip->x(), ThumbStep * k + ThumbTop);
    if (k < VisibleThumbs) ClipCaptions[k]->SetCaption(clip->ClipName);
  }
  // Above the thumbnails, so that the next one does not hide the lowest line of the text (underscores).
  for (TLabel* caption : ClipCaptions) caption->raise();
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiTrackBar_ImageChange() { LayoutClipThumbnails(); }

void TKvr_Video_DVD_Setup_Source_Clips_Form::SelectSourceClip(TKvr_MovieImage* clip) {
  // Selecting the selected clip again does nothing, so a caller that needs a full refresh first
  // sets OldMovieImage to null, as the delete handler does.
  if (clip == OldMovieImage) return;
  // The old clip may have been deleted elsewhere, so it is touched only while it is in the list.
  if (InProject(OldMovieImage)) OldMovieImage->SetThumbnailSelected(false);
  OldMovieImage = clip;
  if (clip) {
    clip->SetThumbnailSelected(true);
    SelectedClip = clip->ClipIndex;
    Image_Logo->SetPicture(QPixmap::fromImage(clip->Snapshot));
  } else {
    SelectedClip = -1;
    Image_Logo->ClearPicture();
  }
  // Comes after the new still is set, because stopping a preview uncovers it.
  suiImageButton_StopClick();
  ShowClipInfo(SelectedClip);
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::ShowClipInfo(int index) {
  TLabel* values[12] = {Label15, Label16, Label17, Label18, Label19, Label20,
                        Label21, Label22, Label23, Label24, Label25, Label26};
  // An index outside the list or an empty slot clears the fields, puts the ratio on 4:3 and leaves
  // only the grey strip.
  if (index < 0 || index >= static_cast<int>(MyMovieImage.size()) || !MyMovieImage[index]) {
    for (TLabel* l : values) l->clear();
    Label26->setToolTip(QString());
    suiRadioGroup->SetItemIndex(1);
    DrawTrimRange(nullptr);
    return;
  }
  const TKvr_MovieImage* clip = MyMovieImage[index];
  const int average = QFontMetrics(font()).averageCharWidth();
  QString name = clip->ClipName;
  // Limits the name to about 160 pixels by the average character width: at 7 pixels a name of 23
  // characters is cut to 22.
  if (average > 0 && name.size() * average > 160) name = name.left(160 / average);
  Label15->SetCaption(name);
  Label20->SetCaption(QString::number(clip->FrameRate, 'f', 2));
  Label18->SetCaption(FormatTimecode(clip->AudioDuration));
  Label19->SetCaption(FormatTimecode(clip->VideoDuration));
  Label16->SetCaption(FormatTimecode(clip->StartPoint));
  Label17->SetCaption(FormatTimecode(clip->EndPoint));
  Label22->SetCaption(QString::number(clip->VideoWidth));
  Label23->SetCaption(QString::number(clip->VideoHeight));
  Label24->SetCaption(QString::number(clip->AudioChannels));
  Label25->SetCaption(QString::number(clip->VideoChannels));
  Label21->SetCaption(GetLangText(clip->CanSeek ? 384 : 385));
  ShowSubtitleFile(clip);
  DrawTrimRange(MyMovieImage[index]);
  // More than display: FitVideoRect takes the letterbox choice from this box, so it has to show
  // the selected clip's setting before a preview starts.
  suiCheckBox->SetChecked(clip->AutoLetterBox);
  suiRadioGroup->SetItemIndex(clip->AspectRatio);
}

// ---- Delete, up, down

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_DeleteClick() {
  if (MyMovieImage.empty() || !OldMovieImage) return;
  // The index of the last clip before the removal and also the number of clips left after it.
  const int e = static_cast<int>(MyMovieImage.size()) - 1;
  // Computed for the remaining clips: with 6 left the maximum is 1, with 5 it is 0. Done before
  // the delete, so a layout set off by the bar still finds living clips.
  SetThumbnailScrollMax(e > 5 ? e - VisibleThumbs : 0);
  suiImageButton_StopClick();
  if (SelectedClip > e) SelectedClip = e;
  if (SelectedClip < 0) return;
  // Decides the next selection: removing the last of three clips selects index 1, removing index 0
  // selects the clip that moves into its place.
  const bool wasLast = SelectedClip == e;
  delete MyMovieImage[SelectedClip];
  MyMovieImage.erase(MyMovieImage.begin() + SelectedClip);
  // Clips behind the gap moved down by one, so their ClipIndex follows.
  for (int i = SelectedClip; i < static_cast<int>(MyMovieImage.size()); ++i)
    if (MyMovieImage[i]) MyMovieImage[i]->ClipIndex = i;
  // The old pointer is dead by now; without this SelectSourceClip could take a new selection for
  // the same one and return.
  OldMovieImage = nullptr;
  if (!MyMovieImage.empty()) SelectSourceClip(MyMovieImage[wasLast ? SelectedClip - 1 : SelectedClip]);
  else SelectSourceClip(nullptr);
  // SelectSourceClip(nullptr) returned at once because the selection is already null, so the
  // fields and the still are cleared here.
  if (MyMovieImage.empty()) {
    SelectedClip = -1;
    ShowClipInfo(-1);
    Image_Logo->ClearPicture();
  }
  LayoutClipThumbnails();
  CheckDiscCapacity(false);
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_UpClick() {
  const int count = static_cast<int>(MyMovieImage.size());
  // The first clip cannot move up, and -1 for no selection is refused as well.
  if (!(SelectedClip > 0 && SelectedClip <= count - 1)) return;
  std::swap(MyMovieImage[SelectedClip], MyMovieImage[SelectedClip - 1]);
  // The first swap exchanged the places, this one the numbers: clip B moved from 2 to 1 still
  // carries 2 until it trades with its neighbour.
  std::swap(MyMovieImage[SelectedClip]->ClipIndex, MyMovieImage[SelectedClip - 1]->ClipIndex);
  SelectedClip -= 1;
  LayoutClipThumbnails();
  // If the clip left the column at the top, the bar follows it and that lays out the column again.
  if (SelectedClip < suiTrackBar_Image->Position()) suiTrackBar_Image->SetPosition(SelectedClip);
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_DownClick() {
  const int count = static_cast<int>(MyMovieImage.size());
  // Needs a neighbour below, so the last clip stays where it is.
  if (!(SelectedClip >= 0 && SelectedClip <= count - 2)) return;
  std::swap(MyMovieImage[SelectedClip], MyMovieImage[SelectedClip + 1]);
  std::swap(MyMovieImage[SelectedClip]->ClipIndex, MyMovieImage[SelectedClip + 1]->ClipIndex);
  SelectedClip += 1;
  LayoutClipThumbnails();
  // Position + 4 is the last of the five visible rows: at position 0 a clip moved to index 5
  // scrolls the column to 1.
  if (SelectedClip > suiTrackBar_Image->Position() + 4) suiTrackBar_Image->SetPosition(SelectedClip - 4);
}

// ---- Preview

void TKvr_Video_DVD_Setup_Source_Clips_Form::SetTrimButtonsEnabled(bool enabled) {
  suiImageButton_SetBegin->setEnabled(enabled);
  suiImageButton_SetEnd->setEnabled(enabled);
  suiImageButton_SavePic->setEnabled(enabled);
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::SetDvdControlsVisible(bool visible) {
  // The list type is spelled out because the controls are of different classes and no common type
  // could be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{suiCheckBox1, Label_SubTitle, Label26, suiButton_LoadSubtitle,
                                                    suiCheckBox_Chapter, Label14, suiComboBox_ChapterInterval})
    w->setVisible(visible);
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_PreviewClick() { PreviewClip(OldMovieImage); }

void TKvr_Video_DVD_Setup_Source_Clips_Form::PreviewClip(TKvr_MovieImage* clip) {
  // A file moved or deleted since it was added is skipped without a message.
  if (!clip || !QFileInfo(clip->FilePath).isFile()) return;
  // Replaces a running preview by hand and not through the stop handler, which would show the
  // still and reset the bar in between.
  if (GRAPH) {
    GRAPH->Stop();
    GRAPH->ReleaseGraph();
    delete GRAPH;
    GRAPH = nullptr;
  }
  repaint();
  // Kept for the seek, which turns the bar's percentage into seconds.
  PreviewDuration = clip->MediaDuration;
  GRAPH = new GraphGroup;
  GRAPH->UseSampleGrabber = true;
  GRAPH->CreateGraph();
  GRAPH->RenderMediaFile(clip->FilePathBuffer);
  Image_Logo->hide();
  const QRect r = FitVideoRect(clip->VideoWidth, clip->VideoHeight);
  // The video is placed in the panel before Run, so playback starts in the right place and size.
  GRAPH->SetVideoWindow(Panel_Preview, r.x(), r.y(), r.width(), r.height());
  GRAPH->Run();
  GRAPH->StartPositionThread();
  GRAPH->SetNotifyWindow(Handle(), WM_GRAPH_NOTIFY, 0);
  // Trim points and the bar need a source that can seek; saving a picture does not.
  suiImageButton_SetBegin->setEnabled(clip->CanSeek);
  suiImageButton_SetEnd->setEnabled(clip->CanSeek);
  suiTrackBar->setEnabled(clip->CanSeek);
  suiImageButton_SavePic->setEnabled(true);
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_StopClick() {
  // Does nothing without a preview, so callers need not check first.
  if (!GRAPH) return;
  GRAPH->Stop();
  GRAPH->ReleaseGraph();
  delete GRAPH;
  // Null is how the other methods recognise that no preview exists.
  GRAPH = nullptr;
  Image_Logo->show();
  suiTrackBar->SetPosition(0);
  SetTrimButtonsEnabled(false);
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::PreviewPositionChanged(TMessage& message) {
  // A position message may still be queued when the preview has been stopped and GRAPH is gone.
  if (!IsShowing || !GRAPH) return;
  // WParam selects the update: 0 takes over position and percentage and moves the bar, 1 takes
  // only the percentage, other values reset both percentage and bar.
  switch (message.WParam) {
    case 0:
      PreviewPosition = GRAPH->Position;
      PreviewPercent = GRAPH->Percent;
      repaint();
      // A percentage above 99 counts as the end of the clip and stops the preview.
      if (PreviewPercent > 99) suiImageButton_StopClick();
      if (suiTrackBar->Position() != PreviewPercent) suiTrackBar->SetPosition(PreviewPercent);
      break;
    case 1:
      PreviewPercent = GRAPH->Percent;
      repaint();
      break;
    default:
      PreviewPercent = 0;
      suiTrackBar->SetPosition(0);
      break;
  }
}

bool TKvr_Video_DVD_Setup_Source_Clips_Form::eventFilter(QObject* watched, QEvent* event) {
  // The bar's own handling moves it first; the seek follows once the release has been handled.
  if (watched == suiTrackBar && event->type() == QEvent::MouseButtonRelease)
    QMetaObject::invokeMethod(this, [this] { suiTrackBarMouseUp(); }, Qt::QueuedConnection);
  // The event is passed on even when a seek was queued, so the bar still finishes its own release.
  return TForm::eventFilter(watched, event);
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiTrackBarMouseUp() {
  if (GRAPH && GRAPH->State != 2 && OldMovieImage && OldMovieImage->CanSeek) {
    // The bar gives percent, the duration is in seconds and UNITS is DirectShow's 10,000,000 steps
    // per second: 25 on a clip of 120 seconds is 30 seconds, or 300,000,000.
    GRAPH->SeekTo(static_cast<REFERENCE_TIME>(UNITS * (suiTrackBar->Position() * PreviewDuration * 0.01)));
    GRAPH->Run();
  }
}

// ---- Trimming

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_SetBeginClick(QObject* sender) {
  TKvr_MovieImage* clip = OldMovieImage;
  if (!GRAPH || !clip || !clip->CanSeek) return;
  // Uses the position from the last position message, so a point can be set while the video keeps
  // playing.
  if (sender == suiImageButton_SetBegin) SetClipStart(clip, PreviewPosition);
  else SetClipEnd(clip, PreviewPosition);
  // Both times are read back from the clip, since the user may have declined or the value may have
  // been limited.
  Label16->SetCaption(FormatTimecode(clip->StartPoint));
  Label17->SetCaption(FormatTimecode(clip->EndPoint));
  DrawTrimRange(clip);
}

// Keeps StartPoint at or before EndPoint. With the end at 60, a start at 75 asks first: Yes sets
// the start to 60 and leaves an empty range, any other answer changes nothing.
void TKvr_Video_DVD_Setup_Source_Clips_Form::SetClipStart(TKvr_MovieImage* clip, double t) {
  if (t > clip->EndPoint) {
    if (ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(140), TMsgDlgButtons::mbYesNo) != mrYes) return;
    t = clip->EndPoint;
  }
  clip->StartPoint = t;
}

// The mirror of SetClipStart: an end before the start is, after a Yes, moved to the start.
void TKvr_Video_DVD_Setup_Source_Clips_Form::SetClipEnd(TKvr_MovieImage* clip, double t) {
  if (t < clip->StartPoint) {
    if (ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(141), TMsgDlgButtons::mbYesNo) != mrYes) return;
    t = clip->StartPoint;
  }
  clip->EndPoint = t;
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::DrawTrimRange(TKvr_MovieImage* clip) {
  const int B = suiTrackBar->width();
  if (BarImage.width() != B) {
    // The new image goes into the same member, so the overlay's pointer stays valid; the overlay
    // only has to take the new width.
    BarImage = QImage(B, 3, QImage::Format_ARGB32);
    if (FBarOverlay) FBarOverlay->resize(B, 3);
  }
  BarImage.fill(Qt::transparent);
  // A pen of width 2 on row 1 covers rows 0 and 1, from the first x to the last.
  auto line = [this](int x1, int x2, const QColor& colour) {
    // A range given backwards is drawn the right way round, and the + 1 below includes the last
    // pixel.
    if (x2 < x1) std::swap(x1, x2);
    QPainter p(&BarImage);
    p.fillRect(QRect(x1, 0, x2 - x1 + 1, 2), colour);
  };
  line(1, B - 1, QColor(128, 128, 128));
  // An unknown duration of 0 would divide by zero, so only the grey strip is drawn.
  if (clip && clip->MediaDuration > 0) {
    // Scales the time to the bar with a margin at both ends. At B = 297 and 100 seconds, a start
    // at 25 falls on 0.25 * 294 + 1 = 74 and an end at 100 on 295.
    const int a = static_cast<int>(clip->StartPoint / clip->MediaDuration * (B - 3) + 1);
    const int b = static_cast<int>(clip->EndPoint / clip->MediaDuration * (B - 3) + 1);
    // Points outside the clip's duration are held inside the image.
    line(std::clamp(a, 0, B - 1), std::clamp(b, 0, B - 1), QColor(0, 0, 255));
  }
  if (FBarOverlay) FBarOverlay->update();
  suiTrackBar->update();
}

QRect TKvr_Video_DVD_Setup_Source_Clips_Form::FitVideoRect(int w, int h) const {
  const int W = Panel_Preview->width(), H = Panel_Preview->height();
  // Without letterboxing, or with an unknown video size, the video is stretched over the whole
  // panel.
  if (!(suiCheckBox->Checked() && w > 0 && h > 0)) return QRect(0, 0, W, H);
  const float r = static_cast<float>(w) / static_cast<float>(h);
  int width, height;
  // A video wider in shape than the panel keeps the full width: 1280 x 720 in 297 x 222 becomes
  // 297 x 167 at y 27. A narrower one keeps the height: 480 x 640 becomes 166 x 222 at x 65. The
  // pixel size counts here, not the clip's AspectRatio.
  if (r > static_cast<float>(W) / static_cast<float>(H)) {
    height = static_cast<int>(static_cast<float>(W) / r);
    width = W;
  } else {
    width = static_cast<int>(r * static_cast<float>(H));
    height = H;
  }
  return QRect((W - width) / 2, (H - height) / 2, width, height);
}

void TKvr_Video_DVD_Setup_Source_Clips_Form::suiImageButton_SavePicClick() {
  if (!GRAPH) {
    QApplication::beep();
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(139));
    return;
  }
  // Holds the picture while the dialog is open, so the frame saved is the one seen at the click;
  // playback goes on after either answer.
  GRAPH->Pause();
  if (SaveDialog->Execute()) {
    QString name = SaveDialog->FileName;
    SaveDialog->FileName.clear();
    // The ending is compared without regard to case, and another one is kept: "shot.png" becomes
    // "shot.png.bmp".
    if (QFileInfo(name).suffix().toUpper() != QStringLiteral("BMP")) name += QStringLiteral(".bmp");
    GRAPH->SaveCurrentFrame(name);
    GRAPH->Run();
  } else {
    GRAPH->Run();
  }
}
