/*
 * Lets the user arrange a DVD title menu and one chapter menu per clip on a small canvas, then
 * renders them as stills, button masks and subpicture control files. The controls on the canvas
 * are the data: rendering reads their geometry and scales it to the frame. MyMovieImage,
 * ClipLabels and MyDVDChapter share the clip index, and ShownPage is -1 for the title page or the
 * index of the chapter page shown. PrepareMenuForm sets the mode and must run before Next or Back
 * is used. GRAPH is shared with the clip property window, so a preview is stopped before another
 * starts.
 */
#include "authoring/Kvr_VideoDVDSetupDVDMenuForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "authoring/Kvr_GraphGroupClass.h"
#include "authoring/Kvr_LoadFileThread.h"
#include "authoring/Kvr_MovieImage.h"
#include "authoring/ProductionWindows.h"
#include "authoring/Kvr_PropertyFormParts.h"
#include "authoring/Kvr_VideoDVDClipPropertyForm.h"
#include "authoring/Kvr_VideoDVDSetupChapterForm.h"
#include "authoring/Kvr_VideoDVDTextPropertyForm.h"
#include "authoring/MenuCaption.h"
#include "frame/Burnpubfunction.h"
#include "frame/Kvr_pubfunction.h"
#include "frame/LanguageLoader.h"
#include "frame/XmlEscape.h"
#include "platform/encoder/EncoderLibrary.h"
#include "platform/forms/Controls.h"
#include "platform/forms/IniFile.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"
#include "platform/skin/SkinPictures.h"
#include "platform/win/AppPaths.h"
#include "platform/win/FloatControl.h"
#include "platform/win/MessageBox.h"

TKvr_Video_DVD_Setup_DVD_Menu_Form* Kvr_Video_DVD_Setup_DVD_Menu_Form = nullptr;

namespace {

const QString Section = QStringLiteral("TKvr_Video_DVD_Setup_DVD_Menu_Form");

constexpr int W = TKvr_Video_DVD_Setup_DVD_Menu_Form::CanvasWidth;
constexpr int H = TKvr_Video_DVD_Setup_DVD_Menu_Form::CanvasHeight;

// Canvas to menu frame: double-precision quotients, products truncated toward zero.
constexpr double ScaleX = 720.0 / 468.0;
// The two frame heights need their own vertical factor, while ScaleX serves both because both
// frames are 720 wide. A canvas y of 100 becomes 163 with ScaleP and 136 with ScaleN.
constexpr double ScaleP = 576.0 / 352.0;
constexpr double ScaleN = 480.0 / 352.0;
int Scaled(double v, double f) { return static_cast<int>(v * f); }

// Almost black, yet different from Black. It must stay equal to the 010101 that WriteSpumuxXml
// names as transparent, or the mask's background would show on the menu.
const QColor TransparentColour(1, 1, 1);
const QColor HighlightColour(105, 101, 194);
const QColor SelectColour(255, 251, 240);
const QColor NavColour(0, 0, 255);
const QColor Black(0, 0, 0);
const QColor CaptionColour(255, 255, 255);

// Limits for a button resized by hand, in canvas pixels; both the smallest and the largest size
// are 4:3.
constexpr int MinButtonW = 56, MaxButtonW = 280, MinButtonH = 42, MaxButtonH = 210;
// The width in pixels of the band along a button's edge where SetEdgeCursor offers resizing
// instead of moving.
constexpr int EdgeZone = 5;
// A broken catalogue must not make the window build thousands of thumbnails.
constexpr int MaxPresets = 200;
constexpr int MaxPresetPoints = 99;

QString ProgramPath(const QString& relative) { return ProgramFolder() + relative; }

QImage LoadPicture(const QString& path, const char* format = nullptr) {
  QImage picture;
  if (!picture.load(path, format)) return QImage();
  return picture;
}

// A preset name becomes part of a path: only a plain file name is taken.
bool IsPlainName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         name != QLatin1String(".") && name != QLatin1String("..");
}

QString PresetPicturePath(const QString& name) {
  return IsPlainName(name) ? ProgramPath(QStringLiteral("Background/") + name + QStringLiteral(".jpg")) : QString();
}

QImage LoadPresetPicture(const QString& name) {
  const QString path = PresetPicturePath(name);
  return path.isEmpty() ? QImage() : LoadPicture(path, "JPG");
}

// A field of a fixed-column line (first character 1), trimmed, read like atol.
long FieldValue(const QString& line, int first, int last) {
  if (first > line.size()) return 0;
  const QString field = line.mid(first - 1, last - first + 1).trimmed();
  int i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == QLatin1Char('-') || field[i] == QLatin1Char('+'))) negative = field[i++] == QLatin1Char('-');
  long value = 0;
  for (; i < field.size() && field[i].isDigit() && field[i].unicode() < 128; ++i) {
    value = value * 10 + (field[i].unicode() - '0');
    if (value > 1000000000L) break;
  }
  return negative ? -value : value;
}

// Draws like the class library's rectangle: the brush fills the inside, then the pen outlines
// (l, t) - (r - 1, b - 1), its width centred on that outline. No smoothing anywhere.
void DrawRectangle(QImage& image, int l, int t, int r, int b, int pen, const QColor& penColour,
                   const QColor& brush) {
  const QRect bounds = image.rect();
  // Clipped to the image, because the pen of a rectangle on the border reaches outside it; without
  // the clipping the writes to the scan line would leave the buffer.
  auto fill = [&](int x0, int y0, int x1, int y1, const QColor& c) {  // inclusive corners
    const QRect area = QRect(QPoint(x0, y0), QPoint(x1, y1)).intersected(bounds);
    if (area.isEmpty()) return;
    const QRgb value = c.rgb();
    for (int y = area.top(); y <= area.bottom(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      std::fill(line + area.left(), line + area.right() + 1, value);
    }
  };
  if (r - l > 2 && b - t > 2) fill(l + 1, t + 1, r - 2, b - 2, brush);
  // The pen is split around the outline: a width of 4 gives before = 2 and after = 1, so the top
  // edge covers lines t - 2 to t + 1. A width of 1 gives 0 and 0, just the outline itself.
  const int before = pen / 2, after = pen - 1 - pen / 2;
  const int xl = l, xr = r - 1, yt = t, yb = b - 1;
  fill(xl - before, yt - before, xr + before, yt + after, penColour);   // top
  fill(xl - before, yb - after, xr + before, yb + before, penColour);   // bottom
  fill(xl - before, yt - before, xl + after, yb + before, penColour);   // left
  fill(xr - after, yt - before, xr + before, yb + before, penColour);   // right
}

// Every pixel of the picture that differs from its pixel (0, 0) is set at (x0 + i, y0 + j),
// in its own colour or, when given, in one fixed colour.
void KeyedCopy(QImage& target, const QImage& picture, int x0, int y0, const QColor* colour = nullptr) {
  if (picture.isNull()) return;
  // Converted before the key is read, so that key and pixels are compared in one 32-bit format and
  // the scan lines can be read as QRgb.
  const QImage source = picture.convertToFormat(QImage::Format_RGB32);
  const QRgb key = source.pixel(0, 0);
  for (int j = 0; j < source.height(); ++j) {
    const int y = y0 + j;
    if (y < 0 || y >= target.height()) continue;
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(j));
    auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int i = 0; i < source.width(); ++i) {
      const int x = x0 + i;
      if (x < 0 || x >= target.width() || in[i] == key) continue;
      out[x] = colour ? colour->rgb() : (in[i] | 0xFF000000u);
    }
  }
}

// Nearest-pixel scaling blends nothing, so a stretched mask still holds just the colours drawn
// into it. Smooth scaling would mix frame and transparent colour along the edges, and those pixels
// would no longer count as transparent.
QImage PlainStretch(const QImage& image, int w, int h) {
  return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
}

void DrawStretched(QImage& target, const QImage& picture) {
  if (picture.isNull()) return;
  QPainter painter(&target);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target.rect(), picture);
}

// A file of the class library that cannot be written raises; here the caller learns it.
void SaveOrThrow(const QImage& image, const QString& path, const char* format) {
  // Caught in RenderMenus, which shows the text with the path in it and keeps Next from going on.
  if (!image.save(path, format)) throw std::runtime_error(GetLangText(339).arg(path).toStdString());
}

// A button region of a subpicture control file, in menu-frame pixels (x1, y1 inclusive).
struct Region {
  int x0, y0, x1, y1;
  // An inverted region counts as empty, which lets CutAway start from an empty best and compare
  // impossible cuts without a special case.
  long Area() const { return x1 < x0 || y1 < y0 ? 0 : long(x1 - x0 + 1) * (y1 - y0 + 1); }
  bool Overlaps(const Region& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

Region ButtonRegion(const QRect& canvas, double fy, int frameHeight) {
  Region r{static_cast<int>(canvas.left() * ScaleX - 1), static_cast<int>(canvas.top() * fy - 1),
           static_cast<int>((canvas.left() + canvas.width()) * ScaleX + 1),
           static_cast<int>((canvas.top() + canvas.height()) * fy + 1)};
  // Even lines on both edges: the subpicture tool warns that odd ones may not show right.
  r.y0 &= ~1;
  r.y1 = (r.y1 + 1) & ~1;
  r.x0 = std::clamp(r.x0, 0, 719);
  r.x1 = std::clamp(r.x1, 0, 719);
  // The limit is the last even line, 574 of 576 or 478 of 480, so clamping keeps the edges even.
  r.y0 = std::clamp(r.y0, 0, frameHeight - 2);
  r.y1 = std::clamp(r.y1, 0, frameHeight - 2);
  return r;
}

// The largest part of a that does not overlap b, by one straight cut.
Region CutAway(const Region& a, const Region& b) {
  // Starts empty, and stays so when b covers a in such a way that no cut leaves a pixel;
  // SeparateRegions tests for that.
  Region best{a.x0, a.y0, a.x0 - 1, a.y0 - 1};
  // The step of 2 leaves one column or line free between the two regions and, as the y values are
  // even, keeps them even. On equal areas the earlier candidate wins, so cuts to the left or right
  // go before cuts above or below.
  const Region candidates[4] = {{a.x0, a.y0, std::min(a.x1, b.x0 - 2), a.y1},
                                {std::max(a.x0, b.x1 + 2), a.y0, a.x1, a.y1},
                                {a.x0, a.y0, a.x1, std::min(a.y1, b.y0 - 2)},
                                {a.x0, std::max(a.y0, b.y1 + 2), a.x1, a.y1}};
  for (const Region& c : candidates)
    if (c.Area() > best.Area()) best = c;
  return best;
}

// Overlapping buttons of one menu are shrunk apart (a menu with overlapping buttons highlights
// pieces of its neighbours). Buttons on exactly the same place share it in side-by-side strips;
// then each overlapping pair loses the smaller part. Shrinking never makes a new overlap.
void SeparateRegions(std::vector<Region>& regions) {
  std::vector<bool> done(regions.size(), false);
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (done[i]) continue;
    std::vector<std::size_t> same{i};
    for (std::size_t j = i + 1; j < regions.size(); ++j)
      if (!done[j] && regions[j].x0 == regions[i].x0 && regions[j].y0 == regions[i].y0 &&
          regions[j].x1 == regions[i].x1 && regions[j].y1 == regions[i].y1)
        same.push_back(j);
    // A copy, because the loop below rewrites regions[i] itself as the first strip.
    const Region whole = regions[i];
    const int k = static_cast<int>(same.size());
    const int width = whole.x1 - whole.x0 + 1;
    for (int s = 0; s < k; ++s) {
      Region& r = regions[same[s]];
      // Two regions on columns 0 to 99 become 0 to 48 and 50 to 99. A region that shares its place
      // with no other has k = 1 and gets its own columns back unchanged.
      r.x0 = whole.x0 + width * s / k;
      r.x1 = std::max(r.x0, whole.x0 + width * (s + 1) / k - (s + 1 < k ? 2 : 1));
      done[same[s]] = true;
    }
  }
  // Cutting one pair can change what is left to do for the next, so the pairs are gone through
  // again until a pass changes nothing. The pass count is bounded by the number of regions, which
  // ends the loop in any case.
  for (std::size_t pass = 0; pass < regions.size() + 1; ++pass) {
    bool changed = false;
    for (std::size_t j = 1; j < regions.size(); ++j)
      for (std::size_t i = 0; i < j; ++i) {
        Region& a = regions[i];
        Region& b = regions[j];
        if (!a.Overlaps(b)) continue;
        const Region cutB = CutAway(b, a), cutA = CutAway(a, b);
        // The region that keeps the larger rest is the one that is cut; on a tie the later button
        // gives way.
        if (cutB.Area() > 0 && cutB.Area() >= cutA.Area()) {
          b = cutB;
        } else if (cutA.Area() > 0) {
          a = cutA;
        } else {  // all but the same place: halves of the shared columns
          const int left = std::max(a.x0, b.x0), right = std::min(a.x1, b.x1), mid = (left + right) / 2;
          a.x0 = left;
          a.x1 = std::max(left, mid - 1);
          b.x0 = std::min(right, mid + 1);
          b.x1 = right;
        }
        changed = true;
      }
    if (!changed) break;
  }
  // A button squeezed out keeps one pixel column: its line must still name a region.
  for (Region& r : regions) {
    if (r.x1 < r.x0) r.x1 = r.x0;
    if (r.y1 < r.y0) r.y1 = r.y0;
  }
}

// The subpicture control file of one menu and standard.
void WriteSpumuxXml(const QString& path, const QString& highlight, const QString& select,
                    const std::vector<QRect>& buttons, double fy, int frameHeight) {
  // Turns canvas rectangles into one control file whose button lines keep the order of the list
  // given. The same list is passed for both standards and differs only by the vertical factor and
  // the frame height.
  std::vector<Region> regions;
  for (const QRect& b : buttons) {
    // Buttons past the limit get no line. RenderMenus reckons with the same limit when it tells
    // the user how many clips can't be chosen.
    if (static_cast<int>(regions.size()) >= TKvr_Video_DVD_Setup_DVD_Menu_Form::MaxMenuButtons) break;
    regions.push_back(ButtonRegion(b, fy, frameHeight));
  }
  SeparateRegions(regions);
  QString text;
  const QString nl = QStringLiteral("\r\n");
  // The folder may hold characters such as & that would break an XML attribute.
  const QString res = XmlEscape(ResFolder());
  text += QStringLiteral("<subpictures>") + nl;
  text += QStringLiteral("  <stream>") + nl;
  text += QStringLiteral("    <spu start=\"00:00:00.0\" end=\"00:00:00.0\"") + nl;
  text += QStringLiteral("         highlight=\"") + res + XmlEscape(highlight) + QStringLiteral("\"") + nl;
  text += QStringLiteral("         select=\"") + res + XmlEscape(select) + QStringLiteral("\"") + nl;
  text += QStringLiteral("         transparent=\"010101\" force=\"yes\"") + nl;
  text += QStringLiteral("         autoorder=\"rows\">") + nl;
  for (const Region& r : regions)
    text += QStringLiteral("    <button x0=\"%1\" y0=\"%2\" x1=\"%3\" y1=\"%4\"/>").arg(r.x0).arg(r.y0).arg(r.x1).arg(r.y1) + nl;
  text += QStringLiteral("    </spu>") + nl + QStringLiteral("  </stream>") + nl + QStringLiteral("</subpictures>") + nl;
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
  // leaves no half-written control file under the final name.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
    throw std::runtime_error(GetLangText(339).arg(path).toStdString());
}

// mkpath also succeeds when the folder is already there, so the render methods can call this each
// time.
bool EnsureResFolder() {
  const QString folder = ResFolder();
  return QDir().mkpath(ExcludeTrailingPathDelimiter(folder));
}

void SetLabelColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

// A caption drawn on a menu still as the canvas shows it, scaled to the frame.
void DrawScaledCaption(QPainter& painter, const TMenuCaption* caption, double fy) {
  // The painter is scaled, not the caption: font, line breaks and position stay in canvas units,
  // so the text breaks on the still where it breaks on the screen.
  painter.save();
  painter.scale(ScaleX, fy);
  caption->DrawAt(painter, caption->pos());
  painter.restore();
}

// A font set in pixels reports no point size, so it is converted at 96 dots per inch: 16 pixels
// count as 12 points. The result is at least 1, as FitTitle multiplies by it.
int PointSize(const QFont& font) {
  return font.pointSize() > 0 ? font.pointSize() : std::max(1, font.pixelSize() * 3 / 4);
}

}  // namespace

// ---- Window ---------------------------------------------------------------------------------

TKvr_Video_DVD_Setup_DVD_Menu_Form::TKvr_Video_DVD_Setup_DVD_Menu_Form(QWidget* owner) : TForm(owner) {
  MaskFPUExceptions();

  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(810, 629);

  suiSkinForm1 = Make<TsuiSkinForm>(QStringLiteral("suiSkinForm1"), this);
  suiSkinForm1->SetCaption(QStringLiteral("Setup DVD Menu"));
  QWidget* frame = suiSkinForm1;

  suiImageButton_Exit = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Exit"), frame),
                                         QRect(782, 5, 20, 20), QStringLiteral("SelectClose.png"), 3,
                                         QStringLiteral("Close"));

  suiImagePanel_Preview = Make<TsuiImagePanel>(QStringLiteral("suiImagePanel_Preview"), frame);
  suiImagePanel_Preview->setGeometry(30, 75, 468, 351);
  suiImagePanel_Preview->setStyleSheet(QStringLiteral("TsuiImagePanel { background: black; border: none; }"));
  Image = Make<TImage>(QStringLiteral("Image"), suiImagePanel_Preview);
  Image->setGeometry(0, 0, W, H);
  Image->SetStretch(true);

  Label_Title = Make<TMenuCaption>(QStringLiteral("Label_Title"), suiImagePanel_Preview, Qt::AlignLeft);
  // The title may wrap to three lines; FitTitle uses this limit whenever the text or the font
  // changes.
  Label_Title->MaxLines = 3;
  QFont titleFont(QStringLiteral("MS Sans Serif"));
  titleFont.setPointSize(14);
  titleFont.setBold(true);
  Label_Title->setFont(titleFont);
  SetLabelColour(Label_Title, Qt::white);
  Label_Title->SetCaption(GetLangText(337));
  Label_Title->move(248, 24);
  Label_Title->setCursor(Qt::PointingHandCursor);
  Label_Title->installEventFilter(this);

  auto* caption = Make<TLabel>(QStringLiteral("Label2"), frame);
  caption->setGeometry(30, 50, 300, 20);
  caption->SetCaption(QStringLiteral("Design the title menu of the disc:"));

  suiProgressBar = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar"), frame);
  suiProgressBar->setOrientation(Qt::Vertical);
  suiProgressBar->setGeometry(515, 75, 22, 351);
  suiProgressBar->setTextVisible(false);
  SetHint(suiProgressBar, GetLangText(338), true);

  suiImagePanel_Background = Make<TsuiImagePanel>(QStringLiteral("suiImagePanel_Background"), frame);
  suiImagePanel_Background->setGeometry(589, 44, 106, 467);
  suiImagePanel_Background->setStyleSheet(
      QStringLiteral("TsuiImagePanel { background: #dde3ea; border: 1px solid #b8c7da; border-radius: 4px; }"));
  suiTrackBar_Image = Make<TsuiTrackBar>(QStringLiteral("suiTrackBar_Image"), frame);
  suiTrackBar_Image->setOrientation(Qt::Vertical);
  // A vertical slider has its minimum at the bottom. Inverted, position 0 is at the top, where
  // PositionBackgroundThumbnails puts the first preset.
  suiTrackBar_Image->setInvertedAppearance(true);
  suiTrackBar_Image->setGeometry(703, 44, 22, 467);
  // No travel until LoadBackgroundCatalogue knows how many presets there are.
  suiTrackBar_Image->setRange(0, 0);
  connect(suiTrackBar_Image, &QSlider::valueChanged, this, [this] { suiTrackBar_ImageChange(); });
  auto* presetsCaption = Make<TLabel>(QStringLiteral("Label3"), frame);
  presetsCaption->setGeometry(589, 515, 140, 18);
  presetsCaption->SetCaption(QStringLiteral("Backgrounds"));

  auto placeButton = [&](TsuiImageButton*& button, const char* name, const QRect& r, const QString& text,
                         const QString& hint) {
    // Stores the new button in the member passed by reference, so the lines below both create and
    // assign.
    button = PlaceImageButton(Make<TsuiImageButton>(QString::fromLatin1(name), frame), r,
                              QStringLiteral("SelectButton.png"), 4, hint);
    button->SetCaption(text);
  };
  placeButton(suiImageButton_Preview, "suiImageButton_Preview", QRect(30, 436, 70, 28), QStringLiteral("Play"),
              QStringLiteral("Play the selected clip"));
  placeButton(suiImageButton_Stop, "suiImageButton_Stop", QRect(104, 436, 70, 28), QStringLiteral("Stop"),
              QStringLiteral("Stop playing"));
  placeButton(suiImageButton_PreviousChapter, "suiImageButton_PreviousChapter", QRect(196, 436, 96, 28),
              QStringLiteral("Title page"), QStringLiteral("Show the title page"));
  placeButton(suiImageButton_NextChapter, "suiImageButton_NextChapter", QRect(296, 436, 104, 28),
              QStringLiteral("Chapter page"), QStringLiteral("Show the chapter page of the selected clip"));
  placeButton(suiImageButton_LoadImage, "suiImageButton_LoadImage", QRect(404, 436, 94, 28),
              QStringLiteral("Picture..."), QStringLiteral("Add background picture"));
  suiImageButton_PreviousChapter->setEnabled(false);
  suiImageButton_NextChapter->setEnabled(false);

  btn1 = Make<TsuiButton>(QStringLiteral("btn1"), frame);
  btn1->setGeometry(30, 472, 110, 26);
  btn1->SetCaption(QStringLiteral("Setup Chapter"));
  btn1->hide();

  Label_BackGround = Make<TLabel>(QStringLiteral("Label_BackGround"), frame);
  Label_BackGround->setGeometry(150, 476, 313, 18);
  Label_BackMusic = Make<TLabel>(QStringLiteral("Label_BackMusic"), frame);
  Label_BackMusic->setGeometry(150, 496, 313, 18);

  Label1 = Make<TLabel>(QStringLiteral("Label1"), frame);
  Label1->setGeometry(30, 524, 160, 22);
  Label1->SetCaption(QStringLiteral("Select audio language :"));
  suiComboBox_Language = Make<TsuiComboBox>(QStringLiteral("suiComboBox_Language"), frame);
  suiComboBox_Language->setGeometry(192, 522, 180, 24);
  // The activated signal comes from a choice by the user; setting the index in code, as FormCreate
  // and PrepareMenuForm do, doesn't resize the title.
  connect(suiComboBox_Language, qOverload<int>(&QComboBox::activated), this, [this] { suiComboBox_LanguageChange(); });

  placeButton(suiImageButton_AddVOB, "suiImageButton_AddVOB", QRect(30, 580, 96, 30), QStringLiteral("Add VOB"),
              QStringLiteral("Add video clip"));
  placeButton(suiImageButton_DeleteVOB, "suiImageButton_DeleteVOB", QRect(130, 580, 96, 30),
              QStringLiteral("Delete VOB"), QStringLiteral("Remove video clip"));
  suiImageButton1 = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton1"), frame),
                                     QRect(420, 580, 96, 30), QStringLiteral("SelectButton.png"), 4);
  suiImageButton1->setEnabled(false);
  suiImageButton1->hide();
  placeButton(suiImageButton_Back, "suiImageButton_Back", QRect(596, 580, 96, 30), QStringLiteral("Back"),
              QStringLiteral("Previous step"));
  placeButton(suiImageButton_Next, "suiImageButton_Next", QRect(700, 580, 96, 30), QStringLiteral("Next"),
              QStringLiteral("Next step"));

  Panel_Progress = Make<TPanel>(QStringLiteral("Panel_Progress"), frame);
  Panel_Progress->setGeometry(255, 267, 336, 65);
  Panel_Progress->setFrameShape(QFrame::StyledPanel);
  Panel_Progress->setAutoFillBackground(true);
  Label13 = Make<TLabel>(QStringLiteral("Label13"), Panel_Progress);
  Label13->setGeometry(12, 8, 312, 20);
  Label13->SetCaption(QStringLiteral("Creating chapter image, please waitting..."));
  suiProgressBar1 = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar1"), Panel_Progress);
  suiProgressBar1->setGeometry(12, 34, 312, 18);
  Panel_Progress->hide();

  OpenDialog = Make<TOpenDialog>(QStringLiteral("OpenDialog"));
  PopupMenu = Make<TPopupMenu>(QStringLiteral("PopupMenu"), this);
  CreateChpaterbyManual1 = Make<TMenuItem>(QStringLiteral("CreateChpaterbyManual1"), QStringLiteral("Create Chpater by Manual"), PopupMenu);
  N1 = Make<TMenuItem>(QStringLiteral("N1"), QStringLiteral("-"), PopupMenu);
  N1->setSeparator(true);
  DeleteChapter1 = Make<TMenuItem>(QStringLiteral("DeleteChapter1"), QStringLiteral("Delete Selected Chapter"), PopupMenu);
  PopupMenu->addAction(CreateChpaterbyManual1);
  PopupMenu->addAction(N1);
  PopupMenu->addAction(DeleteChapter1);
  CreateChpaterbyManual1->OnClick = [this] { CreateChpaterbyManual1Click(); };
  DeleteChapter1->OnClick = [this] { DeleteChapter1Click(); };

  Timer = Make<TTimer>(QStringLiteral("Timer"), this);
  Timer->SetEnabled(false);
  Timer->SetInterval(1000);
  Timer->OnTimer = [this](QObject*) { TimerTimer(); };

  connect(suiImageButton_Exit, &QAbstractButton::clicked, this, [this] { SetModalResult(mrCancel); });
  SetCancelButton(suiImageButton_Exit);
  connect(suiImageButton_AddVOB, &QAbstractButton::clicked, this, [this] { suiImageButton_AddVOBClick(); });
  connect(suiImageButton_DeleteVOB, &QAbstractButton::clicked, this, [this] { suiImageButton_DeleteVOBClick(); });
  connect(suiImageButton_LoadImage, &QAbstractButton::clicked, this, [this] { suiImageButton_LoadImageClick(); });
  connect(suiImageButton_Preview, &QAbstractButton::clicked, this, [this] { suiImageButton_PreviewClick(); });
  connect(suiImageButton_Stop, &QAbstractButton::clicked, this, [this] { suiImageButton_StopClick(); });
  connect(suiImageButton_PreviousChapter, &QAbstractButton::clicked, this, [this] { suiImageButton_PreviousChapterClick(); });
  connect(suiImageButton_NextChapter, &QAbstractButton::clicked, this, [this] { suiImageButton_NextChapterClick(); });
  connect(btn1, &QAbstractButton::clicked, this, [this] { btn1Click(); });
  // Next and Back get their handlers from PrepareMenuForm.
  connect(suiImageButton_Next, &QAbstractButton::clicked, this, [this] {
    if (FNextClick) FNextClick();
  });
  connect(suiImageButton_Back, &QAbstractButton::clicked, this, [this] {
    // A handler goes before a plain result. In the mode that adds VOB files PrepareMenuForm sets
    // FBackClick; in builder mode it clears it, and Back closes the window with mrRetry.
    if (FBackClick) FBackClick();
    else if (FBackResult != mrNone) SetModalResult(FBackResult);
  });

  SetMessageHandler(WM_GRAPH_POSITION, [this](TMessage& m) { PreviewPositionChanged(m); });
  SetMessageHandler(WM_CLIP_LOAD_FAILED, [this](TMessage& m) { ClipLoadFailed(m); });
  // Shares the handler of a loaded clip, because ClipLoaded checks for a picture itself and drops
  // a clip that has none.
  SetMessageHandler(WM_CLIP_NO_PICTURE, [this](TMessage& m) { ClipLoaded(m); });
  SetMessageHandler(WM_CLIP_LOADED, [this](TMessage& m) { ClipLoaded(m); });

  TitleDragging = false;
  {
    const QImage navShape = LoadPicture(ProgramPath(QStringLiteral("BMP/BackPng.bmp")), "BMP");
    // The navigation picture's height is also the strip at the bottom that buttons must keep clear
    // of; without the picture 10 pixels stay free.
    NavStripHeight = navShape.isNull() ? 10 : navShape.height();
    FNavShapeSize = navShape.size();
  }
  // Comes after NavStripHeight is set, since FitTitle clamps the title against that strip.
  FitTitle();
  TitleBackground = QImage();
  // Comes after TitleBackground is emptied, since loading the catalogue already applies the first
  // preset to it.
  LoadBackgroundCatalogue();
  Panel_Progress->move(255, 267);
  FormCreate();
  // Image buttons and menu items are not handled by the common loader.
  SetLanguagePassHook(Section, [](TForm* form) {
    auto* w = qobject_cast<TKvr_Video_DVD_Setup_DVD_Menu_Form*>(form);
    if (!w) return;
    ApplyLanguageToImageButtons(Section, {w->suiImageButton_Preview, w->suiImageButton_Stop,
                                          w->suiImageButton_PreviousChapter, w->suiImageButton_NextChapter,
                                          w->suiImageButton_LoadImage, w->suiImageButton_AddVOB,
                                          w->suiImageButton_DeleteVOB, w->suiImageButton_Back,
                                          w->suiImageButton_Next, w->suiImageButton_Exit});
    ApplyLanguageToMenuItems(Section, {w->CreateChpaterbyManual1, w->DeleteChapter1});
    ApplyLanguageToSkinForm(Section, w->suiSkinForm1);
    // This hint is a numbered text, not an entry of the window's section, so a language pass has
    // to set it again.
    SetHint(w->suiProgressBar, GetLangText(338), true);
  });
  ApplyLanguageToForm(this, Section);
}

// Controls that have a parent are deleted by Qt together with it. So the clips are taken off the
// canvas first, and the captions and the title are deleted here only when ShowMenuPage has left
// them without a parent.
TKvr_Video_DVD_Setup_DVD_Menu_Form::~TKvr_Video_DVD_Setup_DVD_Menu_Form() {
  // The clips are the project's; they must not die with the canvas that shows them.
  for (TKvr_MovieImage* clip : MyMovieImage)
    if (clip && clip->parentWidget() == suiImagePanel_Preview) clip->setParent(nullptr);
  // While a chapter page shows, the title page's own controls hang on no widget: they are still ours.
  for (TLabel* label : ClipLabels)
    if (label && !label->parent()) delete label;
  if (Label_Title && !Label_Title->parent()) delete Label_Title;
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::FormCreate() {
  suiComboBox_Language->clear();
  ShowRegionLanguages(suiComboBox_Language);
  suiComboBox_Language->SetItemIndex(g_i_LanguageIndex);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::FormShow() {
  // ClipLoaded and ClipLoadFailed ignore the loader's messages while this is false.
  IsShowing = true;
  // Before the pass: items the language file gives for the list win.
  ShowRegionLanguages(suiComboBox_Language);
  ApplyLanguageToForm(this, Section);
  btn1->hide();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::FormClose(TCloseAction&) {
  IsShowing = false;
  // The preview draws into this window's panel, so it must not outlive the window's time on
  // screen.
  StopPreview();
}

// ---- Preparing ------------------------------------------------------------------------------

void TKvr_Video_DVD_Setup_DVD_Menu_Form::WireClipButton(TKvr_MovieImage* clip) {
  // Changing the parent hides a widget in Qt, which is why show() ends this method. The event
  // filter handles the clip's mouse events while it hangs on this canvas.
  clip->setParent(suiImagePanel_Preview);
  clip->OnClick = [this, clip] { SelectClip(clip); };
  clip->OnDblClick = [this, clip] { ClipButtonDblClick(clip); };
  clip->OnMouseMove = nullptr;
  clip->removeEventFilter(this);
  clip->installEventFilter(this);
  clip->ShowArrows = true;
  clip->show();
}

TMenuCaption* TKvr_Video_DVD_Setup_DVD_Menu_Form::MakeClipLabel(const QString& caption) {
  auto* label = new TMenuCaption(suiImagePanel_Preview);
  SetLabelColour(label, CaptionColour);
  label->SetCaption(caption);
  // This is just a first size for up to the full canvas width. Place and final line breaks come
  // from FitClipCaptions once the buttons are laid out.
  label->resize(label->LayOut(W, label->MaxLines));
  label->show();
  return label;
}

// Builder mode keeps the clips already in MyMovieImage and gives each a button and a caption; the
// other mode deletes the clips and starts an empty menu to which VOB files are added. Both end on
// the title page with the default title and without chapter pages.
bool TKvr_Video_DVD_Setup_DVD_Menu_Form::PrepareMenuForm(bool builderMode) {
  suiImageButton_AddVOB->setVisible(!builderMode);
  suiImageButton_DeleteVOB->setVisible(!builderMode);
  for (TMenuCaption* label : ClipLabels) delete label;
  ClipLabels.clear();

  if (builderMode) {
    SetDefaultButton(suiImageButton_Next);
    // One slot per clip, null where the clip is missing, so that an index means the same clip in
    // both lists.
    ClipLabels.assign(MyMovieImage.size(), nullptr);
    for (std::size_t i = 0; i < MyMovieImage.size(); ++i) {
      TKvr_MovieImage* clip = MyMovieImage[i];
      if (!clip) continue;
      WireClipButton(clip);
      clip->setCursor(Qt::PointingHandCursor);
      // The caption is the file name less as many final characters as its extension has.
      const QString name = clip->ClipName;
      const int dot = name.lastIndexOf(QLatin1Char('.'));
      ClipLabels[i] = MakeClipLabel(dot >= 0 ? name.left(dot) : name);
    }
    FBackResult = mrRetry;
    FBackClick = nullptr;
    FNextClick = [this] { GoToDiscBuilder(); };
    // Uses the points of preset 0 because ApplyBackground(0) further down makes that preset the
    // background.
    if (BackgroundCount > 0) LayoutClipButtons(static_cast<int>(MyMovieImage.size()), Backgrounds[0].Points);
    else LayoutClipButtonsInRow();
  } else {
    SetDefaultButton(suiImageButton_AddVOB);
    // The preview may be playing one of the clips deleted next, so it is stopped first.
    // OldMovieImage and SelectedClip are reset after it, since both refer to a deleted clip.
    StopPreview();
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage.clear();
    OldMovieImage = nullptr;
    SelectedClip = -1;
    FBackResult = mrNone;
    FBackClick = [this] { GoBack(); };
    FNextClick = [this] { GoToConvert(); };
    suiProgressBar->SetPosition(0);
  }

  // ClearChapterPage deletes the controls and images behind the pages' raw pointers, so it has to
  // run before MyDVDChapter is emptied.
  for (int i = 0; i < static_cast<int>(MyDVDChapter.size()); ++i) ClearChapterPage(i);
  // The title page's controls are on the canvas again, whatever page was shown last.
  Label_Title->setParent(suiImagePanel_Preview);
  Label_Title->show();
  if (BackgroundCount > 0) {
    Label_BackGround->SetCaption(QString());
    ApplyBackground(0);
  } else {
    DrawPageBackground(TitleBackground);
  }
  MyDVDChapter.clear();
  suiImageButton_PreviousChapter->setEnabled(false);
  suiImageButton_NextChapter->setEnabled(false);
  btn1->hide();
  TerminateAuthoringThread();
  suiComboBox_Language->SetItemIndex(g_i_LanguageIndex);
  ShownPage = -1;
  Label_Title->SetCaption(GetLangText(337));
  // Last, because captions keep clear of the title, whose text has just been set.
  FitClipCaptions();
  return true;
}

// Keeps OldMovieImage, the selected clip, and SelectedClip, its index, in step. The old clip's
// mark is taken off through the pointer, so a caller that has deleted that clip must set
// OldMovieImage to null before calling. Passing null clears the selection.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::SelectClip(TKvr_MovieImage* clip) {
  if (clip && clip == OldMovieImage) return;
  if (OldMovieImage) OldMovieImage->SetThumbnailSelected(false);
  OldMovieImage = clip;
  if (clip) {
    clip->SetThumbnailSelected(true);
    SelectedClip = clip->ClipIndex;
  } else {
    SelectedClip = -1;
  }
}

// Estimates the disc's fill from the playing time: an hour is 3600 seconds, counted as 1728 MB,
// and shows 40 on the bar. For each clip the longer of its sound and picture counts, and the sum
// is cut to whole seconds after each clip. When the sum exceeds the disc the bar is set to full,
// and quiet only leaves out the message.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::UpdateDiscFillBar(bool quiet) {
  double s = 0;
  for (TKvr_MovieImage* clip : MyMovieImage)
    if (clip) s = std::trunc(s + std::max(clip->AudioDuration, clip->VideoDuration));
  const float mb = static_cast<float>(s) * 0.48f;
  int position;
  if (mb <= static_cast<float>(DefaultDiscSizes[dsDvdCapacity])) {
    position = static_cast<int>(mb / 43.0f);
  } else {
    if (!quiet) ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(102));
    position = 100;
  }
  // The bar ignores values above its maximum: 4300 MB and more show full.
  suiProgressBar->SetPosition(std::min(position, suiProgressBar->maximum()));
}

// ---- Title text and clip buttons ------------------------------------------------------------

void TKvr_Video_DVD_Setup_DVD_Menu_Form::suiComboBox_LanguageChange() {
  Label_Title->resize(static_cast<int>(Label_Title->text().size()) * PointSize(Label_Title->font()), Label_Title->height());
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::FitTitle() {
  // As wide as a character of the font's size per character, or as the text really is, but never
  // wider than the canvas: a longer title wraps.
  const int limit = 458 - 10;
  // A title of 12 characters at 14 points asks for 168 pixels, even if the text itself is
  // narrower.
  const int wanted = static_cast<int>(Label_Title->text().size()) * PointSize(Label_Title->font());
  const QSize need = Label_Title->LayOut(limit, Label_Title->MaxLines);
  const int width = std::min(limit, std::max(wanted, need.width()));
  Label_Title->resize(width, need.height());
  // The first layout was measured for the full limit; the text is broken again for the width it
  // really got.
  Label_Title->LayOut(width, Label_Title->MaxLines);
  ClampControl(Label_Title);
  FitClipCaptions();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::Label_TitleDblClick() {
  if (TKvr_Video_DVD_Text_Property_Form* textForm = Kvr_Video_DVD_Text_Property_Form) {
    textForm->SetFontAndText(LabelFont(Label_Title), Label_Title->text());
    if (textForm->ShowModal() == mrOk) {
      // The label's present font goes in as the starting value for GetFontAndText.
      TFont font = LabelFont(Label_Title);
      QString text;
      textForm->GetFontAndText(font, text);
      SetLabelFont(Label_Title, font);
      Label_Title->SetCaption(text);
      FitTitle();
    }
  }
  // eventFilter treats the double click as a press right after this returns. The flag swallows
  // that press; otherwise the title would stick to the pointer once the dialog has closed.
  SuppressNextPress = true;
}

// Edits a clip's caption and its thumbnail frame. PreviewClip must succeed before anything is
// shown, because the frame is later taken from the graph it leaves paused.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::ClipButtonDblClick(TKvr_MovieImage* clip) {
  TKvr_Video_DVD_Clip_Property_Form* property = Kvr_Video_DVD_Clip_Property_Form;
  if (!clip || !property || !property->PreviewClip(clip->ClipIndex)) return;
  const int index = clip->ClipIndex;
  TLabel* label = index >= 0 && index < static_cast<int>(ClipLabels.size()) ? ClipLabels[index] : nullptr;
  if (label) property->SetFontAndText(LabelFont(label), label->text());
  property->SetTextMode(true);
  if (property->ShowModal() == mrOk) {
    repaint();
    if (label) {
      TFont font = LabelFont(label);
      QString text;
      property->GetFontAndText(font, text);
      SetLabelFont(label, font);
      label->SetCaption(text);
      PlaceClipCaption(index);
    }
    // The frame is taken while the preview graph still exists, so StopPreview has to stay below.
    // If no frame can be taken, the clip keeps its old Snapshot.
    if (GRAPH) {
      const QImage frame = GrabPreviewFrame();
      if (!frame.isNull()) {
        clip->Snapshot = frame;
        FitPictureToThumbnail(clip);
      }
    }
  }
  // A cancelled dialog must not leave its preview graph running either.
  property->StopPreview();
  // Set only after the dialog was shown. When the preview could not start, the early return leaves
  // the flag alone and the press that follows counts as an ordinary one.
  SuppressNextPress = true;
}

// ---- User background picture ------------------------------------------------------------------

void TKvr_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_LoadImageClick() {
  OpenDialog->Filter = GetLangText(340) + QStringLiteral("|*.jpg;*.bmp|") + GetLangText(325) +
                       QStringLiteral(" (*.bmp,*.BMP)|*.bmp|") + GetLangText(341) + QStringLiteral(" (*.jpg,*.JPG)|*.jpg");
  OpenDialog->FileName.clear();
  if (!OpenDialog->Execute() || OpenDialog->FileName.isEmpty()) return;
  const QString file = OpenDialog->FileName;
  // The last four characters decide which decoder is used; a name that doesn't end in .bmp is read
  // as JPG.
  const bool bitmap = file.right(4).toUpper() == QLatin1String(".BMP");
  Image->SetStretch(true);
  const QImage picture = LoadPicture(file, bitmap ? "BMP" : "JPG");
  if (picture.isNull()) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(112));
    BackgroundFile.clear();
    return;
  }
  if (ShownPage < 0) {
    BackgroundFile = file;
    // No preset applies any more. LayoutAllClipButtons then uses the row layout, and a click on
    // the preset used before counts as a change again.
    BackgroundIndex = -1;
    TitleBackground = picture;
    Label_BackGround->SetCaption(file);
    DrawPageBackground(TitleBackground);
  } else {
    // On a chapter page the picture replaces just that page's own background; the title page and
    // the other chapter pages keep theirs.
    DVDChapter& page = MyDVDChapter[ShownPage];
    if (!page.PageBackground) page.PageBackground = new QImage();
    *page.PageBackground = picture;
    DrawPageBackground(*page.PageBackground);
  }
}

// Fills the canvas with black and stretches the picture over it without smoothing, so an empty
// picture gives a black page. The picture itself isn't changed, which lets rendering scale the
// original to the frame.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::DrawPageBackground(const QImage& background) {
  Image->ClearPicture();
  QPixmap canvas(W, H);
  canvas.fill(Qt::black);
  if (!background.isNull()) {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, W, H), background);
  }
  Image->SetPicture(canvas);
}

// ---- Preview ----------------------------------------------------------------------------------

void TKvr_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_PreviewClick() {
  if (!OldMovieImage || !QFileInfo::exists(OldMovieImage->FilePath)) return;
  // StartPreview overwrites GRAPH, so the graph still there must be released first.
  StopPreview();
  repaint();
  StartPreview(OldMovieImage);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_StopClick() { StopPreview(); }

void TKvr_Video_DVD_Setup_DVD_Menu_Form::suiImagePanel_PreviewMouseUp() {}

// ---- Menu-creator mode: VOB files ------------------------------------------------------------


void TKvr_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_DeleteVOBClick() {
  if (MyMovieImage.empty() || !OldMovieImage) return;
  const int last = static_cast<int>(MyMovieImage.size()) - 1;
  // The clip about to be deleted may be the one that is playing.
  StopPreview();
  if (SelectedClip > last) SelectedClip = last;
  if (SelectedClip < 0) return;
  const int gone = SelectedClip;
  delete MyMovieImage[gone];
  if (gone < static_cast<int>(ClipLabels.size())) {
    delete ClipLabels[gone];
    // Caption and clip are removed at the same index, which keeps the two lists parallel; the loop
    // below then renumbers the clips that moved up.
    ClipLabels.erase(ClipLabels.begin() + gone);
  }
  MyMovieImage.erase(MyMovieImage.begin() + gone);
  for (int i = gone; i < static_cast<int>(MyMovieImage.size()); ++i)
    if (MyMovieImage[i]) MyMovieImage[i]->ClipIndex = i;
  // Cleared before SelectClip, which would otherwise take the selection mark off the clip just
  // deleted.
  OldMovieImage = nullptr;
  // The clip that moved into the gap is selected, or the one before it when the last was deleted:
  // of three clips, deleting index 0 selects the new 0 and deleting index 2 selects 1.
  if (!MyMovieImage.empty()) SelectClip(MyMovieImage[gone == last ? gone - 1 : gone]);
  else SelectClip(nullptr);
  LayoutAllClipButtons();
  UpdateDiscFillBar(false);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::LayoutAllClipButtons() {
  if (BackgroundIndex >= 0 && BackgroundIndex < static_cast<int>(Backgrounds.size()))
    LayoutClipButtons(static_cast<int>(MyMovieImage.size()), Backgrounds[BackgroundIndex].Points);
  else
    LayoutClipButtonsInRow();
}

// ---- Back and Next ----------------------------------------------------------------------------

void TKvr_Video_DVD_Setup_DVD_Menu_Form::GoBack() { SetModalResult(mrCancel); }

bool TKvr_Video_DVD_Setup_DVD_Menu_Form::RenderMenus(bool withChapters) {
  // A file that cannot be written ends Next here with the error, before production starts on
  // half-written menus.
  try {
    // The order matters: the title still decides whether the chapter menus get their button.
    RenderTitleBackground();
    RenderTitleMenuMasks();
    if (withChapters && !MyDVDChapter.empty()) {
      RenderChapterBackgrounds();
      RenderChapterMenuMasks();
    }
  } catch (const std::exception& e) {
    ShowMessageBox(TMsgDlgType::mtError, QString::fromUtf8(e.what()));
    return false;
  }
  // Clips past the menu's button limit are still authored and play in turn, but cannot be chosen
  // in the menu: the user hears of it now rather than on the player.
  int clips = 0;
  // The comparison adds 1 for each clip that exists, so empty slots don't count.
  for (const TKvr_MovieImage* clip : MyMovieImage) clips += clip != nullptr;
  // The navigation button to the chapter menus takes one of the menu's buttons. HasChapterMenus
  // has its final value here because the rendering above has already cleared it if the picture
  // could not be read.
  const int room = MaxMenuButtons - (HasChapterMenus ? 1 : 0);
  if (clips > room)
    ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(450).arg(room).arg(clips - room));
  return true;
}

// ---- Chapter pages ----------------------------------------------------------------------------

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ShowProgressPanel() {
  // Everything is disabled first and then the canvas, the panel and the Exit button are given
  // back, so the order counts. HideProgressPanel must follow, or the rest of the window stays
  // disabled.
  EnableChildControls(false, this);
  EnableChildControls(true, suiImagePanel_Preview);
  EnableChildControls(true, Panel_Progress);
  suiImageButton_Exit->setEnabled(true);
  suiProgressBar1->SetPosition(0);
  Panel_Progress->show();
  Panel_Progress->raise();
  repaint();
  // The pictures are made without the event loop: the panel and its caption are drawn now.
  Panel_Progress->repaint();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::HideProgressPanel() {
  Panel_Progress->hide();
  EnableChildControls(true, this);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::TimerTimer() {
  // Switched off at the first tick, so enabling the timer once plans the chapters once. It also
  // keeps a new tick from coming while events are handled during the picture grabbing.
  Timer->SetEnabled(false);
  if (MyMovieImage.empty()) return;
  ShowProgressPanel();
  PlanChapters();
  HideProgressPanel();
}

// With an interval of 300 seconds, a clip of 250 seconds gets 2 chapters, one of 650 gets 2 and
// one of 6000 gets 12, the upper limit. A clip that can't seek gets just its start.
int TKvr_Video_DVD_Setup_DVD_Menu_Form::PlannedChapterCount(const TKvr_MovieImage* clip) const {
  if (!clip || !clip->CanSeek) return 1;
  const double length = clip->EndPoint - clip->StartPoint;
  if (ChapterInterval <= 0) return 1;  // no interval: one chapter at the start
  if (length < ChapterInterval) return 2;
  return static_cast<int>(std::min(12.0, std::trunc(length / ChapterInterval)));
}

// Replaces all chapter pages with evenly spaced ones. The chapter counts are worked out for all
// clips before the first page is built, since the progress bar needs the total from its first step
// on.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::PlanChapters() {
  for (int i = 0; i < static_cast<int>(MyDVDChapter.size()); ++i) ClearChapterPage(i);
  MyDVDChapter.assign(MyMovieImage.size(), DVDChapter());
  SnapshotTotal = 0;
  SnapshotDone = 0;
  std::vector<int> counts;
  for (TKvr_MovieImage* clip : MyMovieImage) {
    counts.push_back(PlannedChapterCount(clip));
    SnapshotTotal += counts.back();
  }
  for (int i = 0; i < static_cast<int>(MyDVDChapter.size()); ++i) {
    MyDVDChapter[i].PageBackground = nullptr;
    ClearChapterPage(i);
    BuildChapterPage(i, counts[i]);
  }
  suiImageButton_PreviousChapter->setEnabled(true);
  suiImageButton_NextChapter->setEnabled(true);
}

QString TKvr_Video_DVD_Setup_DVD_Menu_Form::PageBackgroundPreset() const {
  if (Backgrounds.empty()) return QString();
  // With three or more presets the chapter pages start on the second, otherwise on the first;
  // without presets the name is empty and the page stays black.
  return Backgrounds[Backgrounds.size() > 2 ? 1 : 0].Name;
}

// Expects a page that ClearChapterPage has emptied, since the background pointer is overwritten
// without a delete. The new image belongs to the page.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::StartChapterPage(int page) {
  DVDChapter& chapter = MyDVDChapter[page];
  chapter.Clip = page < static_cast<int>(MyMovieImage.size()) ? MyMovieImage[page] : nullptr;
  chapter.PageBackground = new QImage(W, H, QImage::Format_RGB32);
  chapter.PageBackground->fill(Qt::black);
  if (!Backgrounds.empty()) {
    const QImage picture = LoadPresetPicture(PageBackgroundPreset());
    if (!picture.isNull()) *chapter.PageBackground = picture;
  }
}

// Fills slot k of the page's lists, which the caller must have sized beforehand. The thumbnail and
// its time label start hidden and without a parent; showing the page puts them on the canvas.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::MakeChapter(int page, int k, double seconds) {
  DVDChapter& chapter = MyDVDChapter[page];
  auto* thumbnail = new TKvr_Image(nullptr);
  AddComponent(thumbnail);
  thumbnail->setObjectName(QStringLiteral("ChapterThumbnail"));
  // Four to a row, at most three rows for twelve chapters: chapter 5 goes to column 1 of row 1, at
  // x 140 and y 135.
  thumbnail->setGeometry(50 + 90 * (k % 4), 45 + 90 * (k / 4), 80, 60);
  thumbnail->SetStretch(true);
  thumbnail->setCursor(Qt::PointingHandCursor);
  thumbnail->installEventFilter(this);
  thumbnail->hide();
  chapter.Thumbnails[k] = thumbnail;
  // A stand-by picture that stays if no frame of the clip can be grabbed.
  chapter.Snapshots[k] = new QImage(LoadPicture(ProgramPath(QStringLiteral("BMP/VideoP.bmp")), "BMP"));
  chapter.Times[k] = seconds;
  auto* label = new TMenuCaption(nullptr, Qt::AlignLeft);
  AddComponent(label);
  label->MaxLines = 1;
  SetLabelColour(label, CaptionColour);
  label->SetCaption(FormatDuration(static_cast<int>(seconds)));
  label->resize(label->LayOut(W, 1));
  label->move(thumbnail->x(), thumbnail->y() + thumbnail->height() + 5);
  label->hide();
  chapter.TimeLabels[k] = label;
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::BuildChapterPage(int page, int count) {
  StartChapterPage(page);
  DVDChapter& chapter = MyDVDChapter[page];
  chapter.Thumbnails.assign(count, nullptr);
  chapter.Snapshots.assign(count, nullptr);
  chapter.Times.assign(count, 0);
  chapter.TimeLabels.assign(count, nullptr);
  const TKvr_MovieImage* clip = chapter.Clip;
  for (int k = 0; k < count; ++k) {
    double t = clip ? clip->StartPoint + k * ChapterInterval : 0;
    // A start past the end of the clip moves to its middle. A clip trimmed to 0 to 250 seconds
    // with an interval of 300 gets its second chapter at 125 instead of 300.
    if (clip && t > clip->EndPoint) t = (clip->StartPoint + clip->EndPoint) / 2;
    MakeChapter(page, k, t);
  }
  MakeChapterSnapshots(page);
}

int TKvr_Video_DVD_Setup_DVD_Menu_Form::GrabChapterPicture(const QString& path, const QString& seconds,
                                                           const QString& size, const QString& jpg) {
  // The whole path goes to the encoder layer: a cut path would name another file.
  const QByteArray source = QFile::encodeName(path);
  DLL_InitEncoderDLL(Handle());
  // The byte arrays are temporaries that live until this statement ends, so their pointers are
  // valid for the length of the call but must not be kept.
  return Get_PictureFromMediaFile(source.constData(), seconds.toLatin1().constData(),
                                  size.trimmed().toLatin1().constData(), QFile::encodeName(jpg).constData());
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::CountChapterPicture() {
  ++SnapshotDone;
  // Whole percent, rounded down: 3 of 7 pictures show 42. The test prevents a division by zero.
  if (SnapshotTotal > 0) suiProgressBar1->SetPosition(SnapshotDone * 100 / SnapshotTotal);
}

// Gets the chapter pictures in two ways: the encoder library is asked for one chapter after
// another, and the chapters it fails on are collected and taken from a playing graph in one go, so
// that the graph is built just once.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::MakeChapterSnapshots(int page) {
  DVDChapter& chapter = MyDVDChapter[page];
  TKvr_MovieImage* clip = chapter.Clip;
  if (!clip) return;
  const QString jpg = SnapshotFolder() + QStringLiteral("s-chapter.jpg");
  const QString bmp = SnapshotFolder() + QStringLiteral("s-chapter.bmp");
  const QString size = QString::number(clip->VideoWidth) + QLatin1Char('x') + QString::number(clip->VideoHeight);
  std::vector<int> remembered;
  for (int k = 0; k < static_cast<int>(chapter.Times.size()); ++k) {
    const int s = static_cast<int>(chapter.Times[k]);
    // Stays negative when the encoder isn't asked at all, which sends the chapter to the graph.
    // That happens without a known duration or picture size and for codec names that start with
    // "rv".
    int r = -1;
    if (clip->VideoDuration > 0 && clip->VideoWidth > 0 && clip->VideoHeight > 0 &&
        clip->VideoCodecName.left(2).toLower() != QLatin1String("rv")) {
      // An older picture of the same name would otherwise pass for this chapter's if the grab
      // fails without writing a file.
      QFile::remove(jpg);
      r = GrabChapterPicture(clip->FilePath, QString::number(s), size, jpg);
    }
    QImage picture;
    if (r >= 0 && QFileInfo::exists(jpg) && GetFileSizeBytes(jpg) > 0) {
      picture = LoadPicture(jpg, "JPG");
      // The picture is passed through a BMP file. If that can't be written, the JPG picture is
      // used as it is; if it can't be read back, the chapter goes to the graph.
      if (!picture.isNull() && picture.save(bmp, "BMP")) picture = LoadPicture(bmp, "BMP");
    }
    if (!picture.isNull()) {
      *chapter.Snapshots[k] = picture;
      DrawChapterThumbnail(page, k);
      CountChapterPicture();
    } else {
      remembered.push_back(k);
    }
  }
  if (!remembered.empty()) GrabChapterPicturesFromGraph(page, remembered);
}

// Draws the snapshot at the thumbnail's present size, so it has to be called again after each
// change of size. The time label is moved along below the thumbnail.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::DrawChapterThumbnail(int page, int k) {
  if (page < 0 || page >= static_cast<int>(MyDVDChapter.size())) return;
  DVDChapter& chapter = MyDVDChapter[page];
  if (k < 0 || k >= static_cast<int>(chapter.Thumbnails.size()) || !chapter.Thumbnails[k]) return;
  TKvr_Image* thumbnail = chapter.Thumbnails[k];
  const QImage empty;
  const QImage& snapshot = chapter.Snapshots[k] ? *chapter.Snapshots[k] : empty;
  // The frame letter-boxed on black, as a clip button's thumbnail.
  thumbnail->SetPicture(QPixmap::fromImage(FitPictureToThumbnail(snapshot, thumbnail->width(), thumbnail->height())));
  thumbnail->SavedPicture = QImage();
  if (chapter.TimeLabels[k])
    chapter.TimeLabels[k]->move(thumbnail->x(), thumbnail->y() + thumbnail->height() + 5);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ClearChapterPage(int page) {
  if (page < 0 || page >= static_cast<int>(MyDVDChapter.size())) return;
  DVDChapter& chapter = MyDVDChapter[page];
  // A drag in progress would otherwise go on with a deleted thumbnail.
  if (DraggedThumbnail &&
      std::find(chapter.Thumbnails.begin(), chapter.Thumbnails.end(), DraggedThumbnail) != chapter.Thumbnails.end())
    DraggedThumbnail = nullptr;
  chapter.Clip = nullptr;
  delete chapter.PageBackground;
  chapter.PageBackground = nullptr;
  for (TKvr_Image* thumbnail : chapter.Thumbnails) delete thumbnail;
  for (QImage* snapshot : chapter.Snapshots) delete snapshot;
  for (TLabel* label : chapter.TimeLabels) delete label;
  chapter.Thumbnails.clear();
  chapter.Snapshots.clear();
  chapter.TimeLabels.clear();
  chapter.Times.clear();
  // Set whichever page was cleared. A caller that goes on showing a page has to set ShownPage
  // again, as CreateChpaterbyManual1Click does.
  ShownPage = -1;
}

// Swaps pages by parent: the controls of the page that leaves are taken off the canvas, which
// hides them without deleting them, and those of page p are put on it. ShownPage decides which
// controls are taken off, so it must match what is on the canvas. Pages from -1 to the last
// chapter page are accepted.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::ShowMenuPage(int p) {
  if (p >= static_cast<int>(MyDVDChapter.size()) || p < -1) return;
  if (ShownPage < 0) {
    for (TKvr_MovieImage* clip : MyMovieImage)
      if (clip) clip->setParent(nullptr);
    for (TMenuCaption* label : ClipLabels)
      if (label) label->setParent(nullptr);
    Label_Title->setParent(nullptr);
  } else if (ShownPage < static_cast<int>(MyDVDChapter.size())) {
    for (TKvr_Image* thumbnail : MyDVDChapter[ShownPage].Thumbnails) thumbnail->setParent(nullptr);
    for (TLabel* label : MyDVDChapter[ShownPage].TimeLabels) label->setParent(nullptr);
  }
  ShownPage = p;
  auto put = [this](QWidget* control) {
    // show() has to follow, because setParent hides the control.
    control->setParent(suiImagePanel_Preview);
    control->show();
  };
  if (p < 0) {
    for (TKvr_MovieImage* clip : MyMovieImage)
      if (clip) put(clip);
    for (TMenuCaption* label : ClipLabels)
      if (label) put(label);
    put(Label_Title);
    btn1->hide();
    DrawPageBackground(TitleBackground);
  } else {
    for (TKvr_Image* thumbnail : MyDVDChapter[p].Thumbnails) put(thumbnail);
    for (TLabel* label : MyDVDChapter[p].TimeLabels) put(label);
    btn1->show();
    DrawPageBackground(MyDVDChapter[p].PageBackground ? *MyDVDChapter[p].PageBackground : QImage());
  }
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_NextChapterClick() {
  // The page shown is that of the selected clip, so without a selection nothing happens.
  if (OldMovieImage && OldMovieImage->ClipIndex != ShownPage) ShowMenuPage(OldMovieImage->ClipIndex);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_PreviousChapterClick() {
  if (OldMovieImage && ShownPage != -1) ShowMenuPage(-1);
}

int TKvr_Video_DVD_Setup_DVD_Menu_Form::ChapterIndexOnShownPage(const TKvr_Image* thumbnail) const {
  // Also answers -1 while the title page shows; callers use this to skip the chapter tables.
  if (ShownPage < 0 || ShownPage >= static_cast<int>(MyDVDChapter.size())) return -1;
  const auto& thumbnails = MyDVDChapter[ShownPage].Thumbnails;
  const auto it = std::find(thumbnails.begin(), thumbnails.end(), thumbnail);
  return it == thumbnails.end() ? -1 : static_cast<int>(it - thumbnails.begin());
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::btn1Click() { CreateChpaterbyManual1Click(); }

void TKvr_Video_DVD_Setup_DVD_Menu_Form::DeleteChapter1Click() {
  if (ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(114), TMsgDlgButtons::mbYesNo) != mrYes) return;
  // PopupChapter was set by the right click that opened the menu. The first chapter can't be
  // deleted, and a page keeps at least one.
  if (PopupChapter == 0) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(115));
    return;
  }
  if (ShownPage < 0 || ShownPage >= static_cast<int>(MyDVDChapter.size())) return;
  DVDChapter& chapter = MyDVDChapter[ShownPage];
  const int count = static_cast<int>(chapter.Thumbnails.size());
  if (count > 1) {
    const int k = std::clamp(PopupChapter, 0, count - 1);
    // As in ClearChapterPage, the drag pointer must not point to the thumbnail deleted next.
    if (DraggedThumbnail == chapter.Thumbnails[k]) DraggedThumbnail = nullptr;
    delete chapter.Thumbnails[k];
    delete chapter.Snapshots[k];
    delete chapter.TimeLabels[k];
    // Four parallel lists: the same index has to go from each, or times and pictures would belong
    // to different chapters.
    chapter.Thumbnails.erase(chapter.Thumbnails.begin() + k);
    chapter.Snapshots.erase(chapter.Snapshots.begin() + k);
    chapter.TimeLabels.erase(chapter.TimeLabels.begin() + k);
    chapter.Times.erase(chapter.Times.begin() + k);
  } else {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(116));
  }
}

// ---- Presets ------------------------------------------------------------------------------------

int TKvr_Video_DVD_Setup_DVD_Menu_Form::LoadBackgroundCatalogue() {
  QFile file(ProgramPath(QStringLiteral("Background.ini")));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    BackgroundCount = -1;
    return -1;
  }
  QStringList lines;
  QTextStream in(&file);
  while (!in.atEnd()) lines << in.readLine();
  if (lines.isEmpty()) {
    BackgroundCount = 0;
    return 0;
  }
  long n = FieldValue(lines[0], 23, 32);
  // Only presets whose block of five lines is complete are taken.
  n = std::min<long>({n, (lines.size() - 1) / 5, MaxPresets});
  BackgroundCount = static_cast<int>(n);
  if (BackgroundCount < 1) return 0;

  for (TImage* thumb : BackgroundThumbs) delete thumb;
  Backgrounds.assign(n, BackgroundProperty());
  BackgroundThumbs.assign(n, nullptr);
  for (int i = 0; i < n; ++i) {
    BackgroundProperty& preset = Backgrounds[i];
    preset.Name = lines[5 * i + 2].trimmed();
    preset.PointCount = static_cast<int>(std::clamp<long>(FieldValue(lines[5 * i + 3], 15, 24), 0, MaxPresetPoints));
    preset.Points.assign(preset.PointCount, QPoint());
    for (int j = 0; j < preset.PointCount; ++j) {
      // Three characters for each number, one number every five columns: point 0 is in columns 10
      // to 12, point 1 in 15 to 17.
      preset.Points[j].setY(static_cast<int>(FieldValue(lines[5 * i + 4], 10 + 5 * j, 12 + 5 * j)));
      preset.Points[j].setX(static_cast<int>(FieldValue(lines[5 * i + 5], 10 + 5 * j, 12 + 5 * j)));
    }
  }
  int read = 0;
  for (int i = 0; i < n; ++i) {
    auto* thumb = Make<TImage>(QStringLiteral("BackgroundThumb") + QString::number(i), suiImagePanel_Background);
    thumb->setGeometry(3, 30, 97, 74);
    thumb->SetStretch(true);
    thumb->setCursor(Qt::PointingHandCursor);
    thumb->OnClick = [this, thumb] { BackgroundThumbnailClick(thumb); };
    const QImage picture = LoadPresetPicture(Backgrounds[i].Name);
    if (!picture.isNull()) {
      QPixmap small(97, 74);
      small.fill(Qt::black);
      QPainter painter(&small);
      painter.drawImage(QRect(0, 0, 97, 74), picture);
      // Painting has to end before the pixmap is handed on.
      painter.end();
      thumb->SetPicture(small);
      ++read;
    }
    BackgroundThumbs[i] = thumb;
  }
  // Four thumbnails fit in the panel, so ten presets give positions 0 to 6.
  suiTrackBar_Image->setMaximum(n > 4 ? static_cast<int>(n) - 4 : 0);
  PositionBackgroundThumbnails();
  ApplyBackground(0);
  if (read == 0) ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(111));
  return static_cast<int>(n);
}

// The thumbnail at the track bar's position comes first, at y 30, and the next ones follow 120
// pixels apart. Those before it are parked at 510, below the panel's height of 467, where they
// can't be seen.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::PositionBackgroundThumbnails() {
  const int p = suiTrackBar_Image->Position();
  for (int i = 0; i < static_cast<int>(BackgroundThumbs.size()); ++i)
    BackgroundThumbs[i]->move(BackgroundThumbs[i]->x(), i < p ? 510 : 30 + 120 * (i - p));
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::suiTrackBar_ImageChange() { PositionBackgroundThumbnails(); }

// On the title page a preset changes both the picture and the button layout; on a chapter page it
// changes just that page's picture.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::BackgroundThumbnailClick(TImage* thumbnail) {
  Label_BackGround->SetCaption(QString());
  const int p = suiTrackBar_Image->Position();
  int i = -1;
  for (int k = p; k <= p + 4 && k < static_cast<int>(BackgroundThumbs.size()); ++k)
    if (BackgroundThumbs[k] == thumbnail) i = k;
  if (i < 0) return;
  if (ShownPage == -1) {
    // The preset already in use is left alone, so buttons moved by hand aren't put back by a
    // second click.
    if (i == BackgroundIndex) return;
    ApplyBackground(i);
    LayoutClipButtons(static_cast<int>(MyMovieImage.size()), Backgrounds[i].Points);
  } else if (ShownPage < static_cast<int>(MyDVDChapter.size())) {
    const QImage picture = LoadPresetPicture(Backgrounds[i].Name);
    if (picture.isNull()) return;
    DVDChapter& page = MyDVDChapter[ShownPage];
    if (!page.PageBackground) page.PageBackground = new QImage();
    *page.PageBackground = picture;
    DrawPageBackground(picture);
  }
}

// Makes preset i the title background. If its picture can't be read, the former background, its
// file name and its index all stay as they were.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::ApplyBackground(int i) {
  if (i < 0 || i >= static_cast<int>(Backgrounds.size())) return;
  const QImage picture = LoadPresetPicture(Backgrounds[i].Name);
  if (picture.isNull()) return;
  BackgroundFile = PresetPicturePath(Backgrounds[i].Name);
  BackgroundIndex = i;
  Image->SetStretch(false);
  TitleBackground = picture;
  DrawPageBackground(TitleBackground);
}

// ---- Layout -------------------------------------------------------------------------------------

QRect TKvr_Video_DVD_Setup_DVD_Menu_Form::ButtonFootprint(const QRect& button) const {
  // Room for two caption lines under it, and a little on every side.
  const TMenuCaption probe;
  // If two caption lines take 26 pixels, a button of 97 x 74 claims 113 x 111. The height comes
  // from a default caption, not from the clip's own font.
  return button.adjusted(-8, -4, 8, 3 + probe.HeightOf(2) + 4);
}

std::vector<QRect> TKvr_Video_DVD_Setup_DVD_Menu_Form::FixedMenuAreas() const {
  std::vector<QRect> areas;
  // A title without text takes no room, so buttons and captions may go there.
  if (!Label_Title->text().isEmpty()) areas.push_back(Label_Title->geometry());
  // Where the chapter menus' navigation button goes on the title menu.
  if (FNavShapeSize.isValid()) areas.emplace_back(5, H - FNavShapeSize.height() - 5, FNavShapeSize.width(), FNavShapeSize.height());
  return areas;
}

bool TKvr_Video_DVD_Setup_DVD_Menu_Form::FindFreePlace(const QSize& size, const std::vector<QRect>& taken,
                                                      const std::vector<int>& rows, QPoint& place) const {
  std::vector<QRect> blocked = taken;
  for (const QRect& area : FixedMenuAreas()) blocked.push_back(area.adjusted(-4, -4, 4, 4));
  // The footprint of a button at (0, 0), moved to each place tried. Its left edge is -8, which the
  // step to the next x has to make up for.
  const QRect probe = ButtonFootprint(QRect(0, 0, size.width(), size.height()));
  // The heights of the preset's own rows are tried first, so that an added clip lines up with
  // them; then come the heights from 10 down to the navigation strip in steps of 2.
  std::vector<int> tops = rows;
  for (int y = 10; y <= H - NavStripHeight - size.height(); y += 2) tops.push_back(y);
  for (int y : tops) {
    if (y < 10 || y + size.height() > H - NavStripHeight || y + probe.bottom() > H - 5) continue;
    for (int x = 10; x + size.width() <= 458;) {
      const QRect footprint = probe.translated(x, y);
      const auto hit = std::find_if(blocked.begin(), blocked.end(), [&](const QRect& b) { return footprint.intersects(b); });
      if (hit == blocked.end()) {
        place = QPoint(x, y);
        return true;
      }
      // On past what is in the way.
      x = std::max(x + 2, hit->right() + 1 - probe.left());
    }
  }
  return false;
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::LayoutClipButtons(int count, const std::vector<QPoint>& points) {
  // Callers may pass a count larger than the number of clips.
  count = std::min(count, static_cast<int>(MyMovieImage.size()));
  // Clips beyond the preset's points go where they hide nothing; when there is no such place,
  // every clip moves into rows that fit.
  std::vector<QRect> taken;
  std::vector<int> rows;
  std::vector<int> extra;
  for (int i = 0; i < count; ++i) {
    TKvr_MovieImage* clip = MyMovieImage[i];
    if (!clip) continue;
    if (i < static_cast<int>(points.size())) {
      clip->move(points[i].x(), points[i].y());
      taken.push_back(ButtonFootprint(clip->geometry()));
      if (std::find(rows.begin(), rows.end(), points[i].y()) == rows.end()) rows.push_back(points[i].y());
    } else {
      extra.push_back(i);
    }
  }
  std::sort(rows.begin(), rows.end());
  for (int i : extra) {
    TKvr_MovieImage* clip = MyMovieImage[i];
    QPoint place;
    // One clip without a place is enough to give up the preset's points: the grid then moves the
    // clips already placed as well.
    if (!FindFreePlace(clip->size(), taken, rows, place)) {
      LayoutClipButtonsInGrid(count);
      return;
    }
    clip->move(place);
    // Marked as taken at once, so the next extra clip doesn't land on this one.
    taken.push_back(ButtonFootprint(clip->geometry()));
  }
  FitClipCaptions();
}

// Arranges the clips in centred rows with the largest buttons that fit. It searches first for a
// size, then spreads the rows over the height left, and redraws the thumbnails of the clips whose
// size changed.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::LayoutClipButtonsInGrid(int count) {
  std::vector<TKvr_MovieImage*> clips;
  for (int i = 0; i < count && i < static_cast<int>(MyMovieImage.size()); ++i)
    if (MyMovieImage[i]) clips.push_back(MyMovieImage[i]);
  const int n = static_cast<int>(clips.size());
  if (n == 0) return;
  const TMenuCaption probe;
  // Below the title when it sits in the upper part of the canvas.
  int top = 10;
  if (!Label_Title->text().isEmpty() && Label_Title->parentWidget() && Label_Title->y() < H / 3)
    top = std::max(top, Label_Title->geometry().bottom() + 8);
  // Captions may go below the buttons' limit, but not off the picture nor onto the navigation button.
  const int bottom = FNavShapeSize.isValid() ? H - FNavShapeSize.height() - 5 - 3 : H - 5;
  const int gapX = 12, gapY = 6;
  int w = 97, h = 74, lines = 2, cols = 1, rows = 1;
  bool fits = false;
  // Tries sizes from the largest down and, for each, two caption lines before one, so a caption
  // line is given up before the button shrinks by a pixel.
  for (int tryW = 97; tryW >= 24 && !fits; --tryW) {
    for (int tryLines = 2; tryLines >= 1 && !fits; --tryLines) {
      const int tryH = tryW * 74 / 97;
      // The added gap stands for the one that the last column doesn't need: at 97 pixels (448 +
      // 12) / (97 + 12) gives 4 columns.
      const int c = std::max(1, (448 + gapX) / (tryW + gapX));
      const int r = (n + c - 1) / c;
      const int rowH = tryH + 3 + probe.HeightOf(tryLines) + 2;
      const int need = r * rowH + (r - 1) * gapY;
      const int lastButtonBottom = top + (r - 1) * (rowH + gapY) + tryH;
      // Two limits: captions included, the rows must end above bottom, and the last row's buttons
      // alone must end above the navigation strip.
      if (need <= bottom - top && lastButtonBottom <= H - NavStripHeight) {
        w = tryW, h = tryH, lines = tryLines, cols = c, rows = r;
        fits = true;
      }
    }
  }
  // With too many clips for any size tried, the smallest buttons are used, and the limit on y
  // further down keeps them above the strip.
  if (!fits) {
    w = 24, h = 18, lines = 1;
    cols = std::max(1, (448 + gapX) / (w + gapX));
    rows = (n + cols - 1) / cols;
  }
  const int rowH = h + 3 + probe.HeightOf(lines) + 2;
  // The rows share the free height evenly, the last row's buttons still above the strip.
  const int spare = std::max(0, (bottom - top) - (rows * rowH + (rows - 1) * gapY));
  const int room = std::max(0, (H - NavStripHeight) - (top + (rows - 1) * (rowH + gapY) + h));
  // The last row is moved down by rows times the step, hence the division of room by rows; spare
  // is shared by the gaps above, between and below them. With three rows, a spare height of 40
  // gives 10 and a room of 24 gives 8, so the step is 8.
  const int step = std::min(spare / (rows + 1), room / rows);
  for (int k = 0; k < n; ++k) {
    const int r = k / cols, c = k % cols;
    const int inRow = std::min(cols, n - r * cols);
    // A short last row is centred by its own width: with ten clips in four columns the last row
    // holds two, is 206 pixels wide at full size and starts at x 131.
    const int total = inRow * w + (inRow - 1) * gapX;
    const int x = 10 + (448 - total) / 2 + c * (w + gapX);
    const int y = top + step + r * (rowH + gapY + step);
    TKvr_MovieImage* clip = clips[k];
    if (clip->size() != QSize(w, h)) {
      clip->resize(w, h);
      FitPictureToThumbnail(clip);
    }
    clip->move(x, std::min(y, H - NavStripHeight - h));
  }
  FitClipCaptions();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::LayoutClipButtonsInRow() {
  for (int i = 0; i < static_cast<int>(MyMovieImage.size()); ++i) {
    if (!MyMovieImage[i]) continue;
    // The buttons go 40 pixels apart from x 20 on; from the tenth clip on they share x 360.
    MyMovieImage[i]->move(std::min(20 + 40 * i, 360), 216);
  }
  FitClipCaptions();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::PlaceClipCaption(int i) {
  if (i < 0 || i >= static_cast<int>(ClipLabels.size()) || i >= static_cast<int>(MyMovieImage.size())) return;
  // A caption's room depends on its neighbours: they are all placed again.
  FitClipCaptions();
}

// Gives each clip caption a box that keeps clear of the buttons, the title and the navigation
// button, then breaks the text to fit. Whatever moves a button, the title or a text has to call
// this again, since one caption's room depends on the others.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::FitClipCaptions() {
  std::vector<CaptionRequest> requests;
  // Clips without a caption make no request, so the position in the answer differs from the clip
  // index; this list leads back to it.
  std::vector<int> owners;
  for (int i = 0; i < static_cast<int>(ClipLabels.size()) && i < static_cast<int>(MyMovieImage.size()); ++i) {
    TMenuCaption* label = ClipLabels[i];
    const TKvr_MovieImage* clip = MyMovieImage[i];
    if (!label || !clip) continue;
    requests.push_back({clip->geometry(), label->HeightOf(1), label->HeightOf(label->MaxLines)});
    owners.push_back(i);
  }
  const std::vector<QRect> boxes = FitCaptionBoxes(requests, FixedMenuAreas(), QRect(10, 10, 448, H - 15));
  for (std::size_t k = 0; k < owners.size(); ++k) {
    TMenuCaption* label = ClipLabels[owners[k]];
    const QRect& box = boxes[k];
    const QRect& button = requests[k].Button;
    // As many lines as the box holds, but at least one: with 13 pixels for one line and 26 for
    // two, a box of 20 gives one.
    int lines = 1;
    while (lines < label->MaxLines && label->HeightOf(lines + 1) <= box.height()) ++lines;
    const QSize size = label->LayOut(box.width(), lines);
    // Centred under the button as far as its box allows.
    int x = button.x() + (button.width() - size.width()) / 2;
    // The left limit is applied last, so a caption as wide as its box starts at the box's left
    // edge.
    x = std::max(box.left(), std::min(x, box.right() + 1 - size.width()));
    label->setGeometry(x, box.top(), size.width(), size.height());
  }
}

// ---- Moving and resizing ------------------------------------------------------------------------

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ClampControl(QWidget* control) {
  if (!control) return;
  int left = control->x(), top = control->y();
  if (left < 10) left = 10;
  if (top < 10) top = 10;
  if (left + control->width() > 458) left = 458 - control->width();
  if (top + control->height() > H - NavStripHeight) top = H - NavStripHeight - control->height();
  control->move(left, top);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ClampToCanvas() { ClampControl(OldMovieImage); }
void TKvr_Video_DVD_Setup_DVD_Menu_Form::ClampChapterThumbnailToCanvas() { ClampControl(DraggedThumbnail); }

// The cursor isn't just a hint: a press reads its shape to choose between moving and resizing, and
// ResizeByEdge reads it for the direction. On a button 74 high, y below 5 or above 69 resizes the
// height; at a corner height goes before width.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::SetEdgeCursor(QWidget* control, QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int w = control->width(), h = control->height();
  if (at.y() < EdgeZone || at.y() > h - EdgeZone) control->setCursor(Qt::SizeVerCursor);
  else if (at.x() < EdgeZone || at.x() > w - EdgeZone) control->setCursor(Qt::SizeHorCursor);
  else control->setCursor(Qt::PointingHandCursor);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ResizeByEdge(QWidget* control, QMouseEvent* event) {
  const int dx = DragPoint.x() - DragStart.x(), dy = DragPoint.y() - DragStart.y();
  const QPoint at = event->position().toPoint();
  QRect r = control->geometry();
  const Qt::CursorShape shape = control->cursor().shape();
  if (shape == Qt::SizeVerCursor) {
    const int oldH = r.height();
    // The half of the button under the pointer tells which edge is being dragged. At the upper
    // edge the bottom stays put: a height of 74 dragged up by 10 becomes 84 and y falls by 10. As
    // y is worked out from the limited height, the button doesn't wander once it reaches its
    // smallest or largest size.
    if (at.y() < oldH / 2) {
      const int newH = std::clamp(oldH - dy, MinButtonH, MaxButtonH);
      r = QRect(r.x(), r.y() + oldH - newH, r.width(), newH);
    } else {
      r.setHeight(std::clamp(oldH + dy, MinButtonH, MaxButtonH));
    }
  } else if (shape == Qt::SizeHorCursor) {
    const int oldW = r.width();
    if (at.x() < oldW / 2) {
      const int newW = std::clamp(oldW - dx, MinButtonW, MaxButtonW);
      r = QRect(r.x() + oldW - newW, r.y(), newW, r.height());
    } else {
      r.setWidth(std::clamp(oldW + dx, MinButtonW, MaxButtonW));
    }
  }
  control->setGeometry(r);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::Label_TitleMouseDown(QMouseEvent* event) {
  // The press that belongs to a double click is used up here and starts no drag.
  if (SuppressNextPress) {
    SuppressNextPress = false;
    return;
  }
  // Screen coordinates, because the title moves under the pointer, which would shift positions
  // measured inside it.
  DragStart = event->globalPosition().toPoint();
  TitleDragging = true;
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::Label_TitleMouseMove(QMouseEvent* event) {
  if (!TitleDragging) return;
  DragPoint = event->globalPosition().toPoint();
  Label_Title->move(Label_Title->pos() + (DragPoint - DragStart));
  // Each move adds just the distance since the last one.
  DragStart = DragPoint;
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::Label_TitleMouseUp(QMouseEvent*) {
  TitleDragging = false;
  ClampControl(Label_Title);
  FitClipCaptions();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ClipButtonMouseDown(TKvr_MovieImage* clip, QMouseEvent* event) {
  if (SuppressNextPress) {
    SuppressNextPress = false;
    return;
  }
  clip->raise();
  // The hand cursor means the press was inside the edge band. The mode is fixed for the whole
  // drag, whatever the pointer passes over later.
  MoveMode = clip->cursor().shape() == Qt::PointingHandCursor;
  clip->Dragging = true;
  DragStart = event->globalPosition().toPoint();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ClipButtonMouseMove(TKvr_MovieImage* clip, QMouseEvent* event) {
  // Without a button pressed, a move just sets the cursor that the next press will read.
  if (!clip->Dragging) {
    SetEdgeCursor(clip, event);
    return;
  }
  DragPoint = event->globalPosition().toPoint();
  if (MoveMode) {
    clip->move(clip->pos() + (DragPoint - DragStart));
    // While a button is moved its caption follows at once; after a resize the captions are placed
    // on release.
    PlaceClipCaption(clip->ClipIndex);
  } else {
    ResizeByEdge(clip, event);
  }
  DragStart = DragPoint;
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ClipButtonMouseUp(TKvr_MovieImage* clip, QMouseEvent*) {
  // The picture is fitted to the new size once, on release, instead of at each step of the resize.
  // The caption comes after the clamping, which may still move the button.
  if (clip->Dragging && !MoveMode) FitPictureToThumbnail(clip);
  ClampToCanvas();
  clip->Dragging = false;
  PlaceClipCaption(clip->ClipIndex);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ChapterThumbnailMouseDown(TKvr_Image* thumbnail, QMouseEvent* event) {
  if (SuppressNextPress) {
    SuppressNextPress = false;
    return;
  }
  // For chapter thumbnails this pointer takes the place of a clip's Dragging flag: null means that
  // no drag is under way.
  DraggedThumbnail = thumbnail;
  thumbnail->raise();
  MoveMode = thumbnail->cursor().shape() == Qt::PointingHandCursor;
  DragStart = event->globalPosition().toPoint();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ChapterThumbnailMouseMove(TKvr_Image* thumbnail, QMouseEvent* event) {
  if (DraggedThumbnail != thumbnail) {
    SetEdgeCursor(thumbnail, event);
    return;
  }
  DragPoint = event->globalPosition().toPoint();
  if (MoveMode) thumbnail->move(thumbnail->pos() + (DragPoint - DragStart));
  else ResizeByEdge(thumbnail, event);
  DragStart = DragPoint;
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ChapterThumbnailMouseUp(TKvr_Image* thumbnail, QMouseEvent* event) {
  if (!DraggedThumbnail) return;
  // Looked up before anything else, since the picture, the label and the popup menu all need the
  // chapter's index on the page shown.
  const int k = ChapterIndexOnShownPage(DraggedThumbnail);
  if (!MoveMode && k >= 0) DrawChapterThumbnail(ShownPage, k);
  ClampChapterThumbnailToCanvas();
  // After the clamping, so that the time label ends up below the thumbnail's final place.
  if (k >= 0 && MyDVDChapter[ShownPage].TimeLabels[k])
    MyDVDChapter[ShownPage].TimeLabels[k]->move(DraggedThumbnail->x(),
                                                DraggedThumbnail->y() + DraggedThumbnail->height() + 5);
  if (event->button() == Qt::RightButton && k >= 0) {
    // Set before the menu opens, because DeleteChapter1Click reads it. A choice from the menu may
    // delete the thumbnail, so after this block only the pointer is cleared.
    PopupChapter = k;
    PopupMenu->Popup(event->globalPosition().toPoint().x(), event->globalPosition().toPoint().y());
  }
  DraggedThumbnail = nullptr;
}

// The canvas controls' mouse events, in the class library's order: a release clicks first, then
// reports the release; a double click also counts as the press that follows it.
bool TKvr_Video_DVD_Setup_DVD_Menu_Form::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                     type == QEvent::MouseMove || type == QEvent::MouseButtonDblClick;
  if (!mouse) return TForm::eventFilter(watched, event);
  auto* me = static_cast<QMouseEvent*>(event);
  // The title is recognised by its pointer, the clips and chapter thumbnails further down by their
  // type and by hanging on the canvas.
  if (watched == Label_Title) {
    if (type == QEvent::MouseButtonDblClick) {
      Label_TitleDblClick();
      Label_TitleMouseDown(me);
    } else if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
      Label_TitleMouseDown(me);
    } else if (type == QEvent::MouseMove) {
      Label_TitleMouseMove(me);
    } else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
      Label_TitleMouseUp(me);
    }
    return true;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  // Clips lent to another window keep this filter; it acts only on this canvas.
  if (!widget || widget->parentWidget() != suiImagePanel_Preview) return TForm::eventFilter(watched, event);
  if (auto* clip = qobject_cast<TKvr_MovieImage*>(watched)) {
    switch (type) {
      case QEvent::MouseButtonDblClick:
        ClipButtonDblClick(clip);
        ClipButtonMouseDown(clip, me);
        break;
      case QEvent::MouseButtonPress:
        ClipButtonMouseDown(clip, me);
        break;
      case QEvent::MouseMove:
        ClipButtonMouseMove(clip, me);
        break;
      default:  // release
        // A release outside the button isn't a click. The selection comes before
        // ClipButtonMouseUp, whose clamping acts on the selected clip.
        if (me->button() == Qt::LeftButton && clip->rect().contains(me->position().toPoint())) SelectClip(clip);
        ClipButtonMouseUp(clip, me);
        break;
    }
    return true;
  }
  if (auto* thumbnail = qobject_cast<TKvr_Image*>(watched)) {
    switch (type) {
      case QEvent::MouseButtonDblClick:
        ChapterThumbnailDblClick(thumbnail);
        ChapterThumbnailMouseDown(thumbnail, me);
        return true;
      case QEvent::MouseButtonPress:
        ChapterThumbnailMouseDown(thumbnail, me);
        return false;  // the control restores its picture on a right press
      case QEvent::MouseMove:
        ChapterThumbnailMouseMove(thumbnail, me);
        return false;
      default:
        ChapterThumbnailMouseUp(thumbnail, me);
        return true;
    }
  }
  return TForm::eventFilter(watched, event);
}

// ---- Rendering ----------------------------------------------------------------------------------

bool TKvr_Video_DVD_Setup_DVD_Menu_Form::RenderTitleBackground() {
  if (!EnsureResFolder()) return false;
  const QString res = ResFolder();
  QImage still(720, 576, QImage::Format_RGB32);
  still.fill(Qt::black);
  DrawStretched(still, TitleBackground);
  {
    QPainter painter(&still);
    if (!Label_Title->text().isEmpty()) DrawScaledCaption(painter, Label_Title, ScaleP);
    for (std::size_t i = 0; i < MyMovieImage.size(); ++i) {
      TKvr_MovieImage* clip = MyMovieImage[i];
      if (!clip) continue;
      const QRect g = clip->geometry();
      const int x = Scaled(g.x(), ScaleX), y = Scaled(g.y(), ScaleP);
      const int w = Scaled(g.width(), ScaleX), h = Scaled(g.height(), ScaleP);
      // The clip is enlarged for a moment so that its thumbnail is made from the snapshot at frame
      // resolution instead of being blown up from the canvas. A clip of 97 x 74 is drawn at 149 x
      // 121, then gets its canvas size and thumbnail back.
      clip->resize(w, h);
      FitPictureToThumbnail(clip);
      painter.drawImage(x, y, clip->Thumbnail);
      clip->resize(g.size());
      FitPictureToThumbnail(clip);
      const TMenuCaption* label = i < ClipLabels.size() ? ClipLabels[i] : nullptr;
      if (label && !label->text().isEmpty()) DrawScaledCaption(painter, label, ScaleP);
    }
  }
  HasChapterMenus = !MyDVDChapter.empty();
  if (HasChapterMenus) {
    const QImage nav = LoadPicture(ProgramPath(QStringLiteral("BMP/BackPic.bmp")), "BMP");
    // Without the navigation picture the menu has no way to the chapters, so the flag goes off and
    // no mask or button line is made for it.
    if (nav.isNull()) HasChapterMenus = false;
    else KeyedCopy(still, nav, 5, 576 - nav.height() - 5);
  }
  SaveOrThrow(still, res + QStringLiteral("backbitmap_P.bmp"), "BMP");
  // The finished still is squeezed as a whole, captions and buttons included.
  const QImage ntsc = PlainStretch(still, 720, 480);
  SaveOrThrow(ntsc, res + QStringLiteral("backbitmap_N.bmp"), "BMP");
  SaveOrThrow(still, res + QStringLiteral("backbitmap_P.jpg"), "JPG");
  SaveOrThrow(ntsc, res + QStringLiteral("backbitmap_N.jpg"), "JPG");
  return true;
}

bool TKvr_Video_DVD_Setup_DVD_Menu_Form::RenderChapterBackgrounds() {
  if (!EnsureResFolder()) return false;
  const QString res = ResFolder();
  // One still for each chapter page, numbered like the clips. Here just the 576-line picture is
  // written.
  for (int n = 0; n < static_cast<int>(MyDVDChapter.size()); ++n) {
    DVDChapter& page = MyDVDChapter[n];
    QImage still(720, 576, QImage::Format_RGB32);
    still.fill(Qt::black);
    if (page.PageBackground) DrawStretched(still, *page.PageBackground);
    {
      QPainter painter(&still);
      for (int k = 0; k < static_cast<int>(page.Thumbnails.size()); ++k) {
        TKvr_Image* thumbnail = page.Thumbnails[k];
        const QRect g = thumbnail->geometry();
        const int x = Scaled(g.x(), ScaleX), y = Scaled(g.y(), ScaleP);
        const int w = Scaled(g.width(), ScaleX), h = Scaled(g.height(), ScaleP);
        // The same brief enlargement as for the clips: DrawChapterThumbnail draws at the
        // thumbnail's present size. The loop's last two calls restore the canvas size and picture.
        thumbnail->resize(w, h);
        DrawChapterThumbnail(n, k);
        painter.drawPixmap(QRect(x, y, w, h), thumbnail->Picture(), QRect(0, 0, w, h));
        // The first chapter is the clip's start on the disc, whatever its time in the source.
        const int t = k == 0 ? 0 : static_cast<int>(page.Times[k]);
        // A temporary caption takes the font and colours of the page's label, so the label on the
        // canvas keeps showing the source time while the still shows the time on the disc.
        TMenuCaption stamp(nullptr, Qt::AlignLeft);
        stamp.MaxLines = 1;
        if (const TLabel* label = page.TimeLabels[k]) {
          stamp.setFont(label->font());
          stamp.setPalette(label->palette());
        }
        stamp.SetCaption(FormatDuration(t));
        // Placed from the canvas geometry saved in g, since the thumbnail itself is enlarged at
        // this point.
        stamp.setGeometry(QRect(QPoint(g.x(), g.y() + g.height() + 5), stamp.LayOut(W, 1)));
        DrawScaledCaption(painter, &stamp, ScaleP);
        thumbnail->resize(g.size());
        DrawChapterThumbnail(n, k);
      }
    }
    if (HasChapterMenus) {
      const QImage nav = LoadPicture(ProgramPath(QStringLiteral("BMP/BackPic.bmp")), "BMP");
      if (nav.isNull()) HasChapterMenus = false;
      else KeyedCopy(still, nav, 5, 576 - nav.height() - 5);
    }
    // RenderChapterMenuMasks builds its names from the same page number, so stills, masks and
    // control files of a page belong together by name.
    const QString base = res + QStringLiteral("Chapter_") + QString::number(n);
    SaveOrThrow(still, base + QStringLiteral("_backbitmap.bmp"), "BMP");
    SaveOrThrow(still, base + QStringLiteral("_backbitmap.jpg"), "JPG");
  }
  return true;
}

// One menu's masks and control files: button rectangles on the canvas, file names by prefix.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::RenderMenuMasks(const std::vector<QRect>& buttons, const QString& prefix,
                                                        const QString& xmlPrefix, bool navSelectColour) {
  const QString res = ResFolder();
  // Drawn at canvas size once for each state and stretched to both frame sizes on saving.
  QImage mask(W, H, QImage::Format_RGB32);
  DrawRectangle(mask, 0, 0, W, H, 1, Black, TransparentColour);
  // Draws frames 4 pixels wide around the buttons. The inside is filled with the transparent
  // colour, so where buttons overlap, the later one wipes out what lies under it.
  auto drawButtons = [&](const QColor& frameColour) {
    for (const QRect& b : buttons)
      DrawRectangle(mask, b.left() - 1, b.top() - 1, b.left() + b.width() + 1, b.top() + b.height() + 1, 4,
                    frameColour, TransparentColour);
  };
  // Answers whether the navigation button was drawn and keeps its canvas rectangle for the control
  // files. The shape is drawn in one colour, with the pixels that match its corner left out.
  auto drawNav = [&](const QColor& colour) {
    if (!HasChapterMenus) return false;
    const QImage shape = LoadPicture(ProgramPath(QStringLiteral("BMP/BackPng.bmp")), "BMP");
    if (shape.isNull()) return false;
    NavButtonRect = QRect(5, H - shape.height() - 5, shape.width(), shape.height());
    KeyedCopy(mask, shape, 5, H - shape.height() - 5, &colour);
    return true;
  };
  auto save = [&](const QString& kind) {
    SaveOrThrow(PlainStretch(mask, 720, 480), res + prefix + kind + QStringLiteral("_N.png"), "PNG");
    SaveOrThrow(PlainStretch(mask, 720, 576), res + prefix + kind + QStringLiteral("_P.png"), "PNG");
  };
  drawButtons(HighlightColour);
  drawNav(NavColour);
  save(QStringLiteral("highlight"));
  // Wipes the highlight frames so that the same image can take the select frames.
  DrawRectangle(mask, 0, 0, W, H, 4, Black, TransparentColour);
  drawButtons(SelectColour);
  // In the title menu the navigation button takes the select colour; in chapter menus it keeps its
  // highlight colour.
  const bool nav = drawNav(navSelectColour ? SelectColour : NavColour);
  save(QStringLiteral("select"));

  std::vector<QRect> lines;
  // The navigation button comes first, so it keeps its line when WriteSpumuxXml stops at the
  // button limit; the clips at the end drop out instead.
  if (nav) lines.push_back(NavButtonRect);
  lines.insert(lines.end(), buttons.begin(), buttons.end());
  // Both files get the same canvas rectangles, each scaled with the vertical factor of its own
  // standard.
  WriteSpumuxXml(res + xmlPrefix + QStringLiteral("_P.xml"), prefix + QStringLiteral("highlight_P.png"),
                 prefix + QStringLiteral("select_P.png"), lines, ScaleP, 576);
  WriteSpumuxXml(res + xmlPrefix + QStringLiteral("_N.xml"), prefix + QStringLiteral("highlight_N.png"),
                 prefix + QStringLiteral("select_N.png"), lines, ScaleN, 480);
}

bool TKvr_Video_DVD_Setup_DVD_Menu_Form::RenderTitleMenuMasks() {
  if (!EnsureResFolder()) return false;
  std::vector<QRect> buttons;
  // In the order of the clips and with empty slots left out, so the button lines follow the clips'
  // order.
  for (const TKvr_MovieImage* clip : MyMovieImage)
    if (clip) buttons.push_back(clip->geometry());
  RenderMenuMasks(buttons, QString(), QStringLiteral("Menu"), true);
  return true;
}

bool TKvr_Video_DVD_Setup_DVD_Menu_Form::RenderChapterMenuMasks() {
  if (!EnsureResFolder()) return false;
  for (int n = 0; n < static_cast<int>(MyDVDChapter.size()); ++n) {
    std::vector<QRect> buttons;
    for (const TKvr_Image* thumbnail : MyDVDChapter[n].Thumbnails) buttons.push_back(thumbnail->geometry());
    // Page 0 gives masks such as Chapter_0_highlight_P.png and the control file Chapter_0_P.xml;
    // the control file's prefix has no final underscore because its ending brings one.
    const QString prefix = QStringLiteral("Chapter_") + QString::number(n) + QLatin1Char('_');
    RenderMenuMasks(buttons, prefix, QStringLiteral("Chapter_") + QString::number(n), false);
  }
  return true;
}

// ---- Calls into the other windows and layers ---------------------------------------------------

void TKvr_Video_DVD_Setup_DVD_Menu_Form::StartPreview(TKvr_MovieImage* clip) {
  // Expects GRAPH to be null, or the former graph would be lost without being released; the caller
  // runs StopPreview first.
  GRAPH = new GraphGroup;
  GRAPH->UseSampleGrabber = true;
  GRAPH->CreateGraph();
  if (CheckMediaFile(clip->FilePath)) GRAPH->RenderMediaFile(clip->FilePathBuffer);
  // UNITS is one second in DirectShow time, so playing starts a tenth of a second into the clip.
  if (clip->CanSeek) GRAPH->SeekTo(UNITS / 10);
  GRAPH->SetVideoWindow(suiImagePanel_Preview, 0, 0, suiImagePanel_Preview->width(), suiImagePanel_Preview->height());
  GRAPH->Run();
  GRAPH->StartPositionThread();
  GRAPH->SetNotifyWindow(Handle(), WM_GRAPH_NOTIFY, 0);
}

// May be called at any time, as it does nothing without a graph. GRAPH is set to null because
// other methods test it to learn whether a preview exists.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::StopPreview() {
  if (!GRAPH) return;
  GRAPH->Stop();
  GRAPH->ReleaseGraph();
  delete GRAPH;
  GRAPH = nullptr;
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::PreviewPositionChanged(TMessage& message) {
  // A clip that has played to its end releases its graph, just as the Stop button does.
  if (GRAPH && message.WParam == 0 && GRAPH->Percent == 100) StopPreview();
}

// The frame goes through a file in the snapshot folder. An empty image means failure, and callers
// then keep the picture they have.
QImage TKvr_Video_DVD_Setup_DVD_Menu_Form::GrabPreviewFrame() {
  if (!GRAPH) return QImage();
  const QString file = SnapshotFolder() + QStringLiteral("t-1.bmp");
  QFile::remove(file);  // an old frame must not pass for this one
  if (FAILED(GRAPH->SaveCurrentFrame(file))) return QImage();
  return LoadPicture(file, "BMP");
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::GrabChapterPicturesFromGraph(int page, const std::vector<int>& chapters) {
  DVDChapter& chapter = MyDVDChapter[page];
  TKvr_MovieImage* clip = chapter.Clip;
  const QString bmp = SnapshotFolder() + QStringLiteral("s-chapter.bmp");
  // A graph of its own rather than GRAPH. It is built silent and with a hidden window of no size,
  // so grabbing neither plays sound nor shows video.
  GraphGroup graph;
  graph.UseSampleGrabber = true;
  graph.UseNullAudioRenderer = true;
  graph.CreateGraph();
  if (CheckMediaFile(clip->FilePath)) graph.RenderMediaFile(clip->FilePathBuffer);
  graph.ShowVideoWindow(false);
  graph.SetVideoWindow(suiImagePanel_Preview, 0, 0, 0, 0);
  HRESULT status = graph.ShowVideoWindow(false);
  for (int k : chapters) {
    // Widened before multiplying: 600 seconds are 6,000,000,000 units, which don't fit in 32 bits.
    // A clip that can't seek is played on from where it is.
    if (clip->CanSeek) status = graph.SeekTo(static_cast<REFERENCE_TIME>(static_cast<int>(chapter.Times[k])) * UNITS);
    // Failed results are negative, and the sign bit survives the OR, so one test covers both the
    // seek and the start.
    status = status | graph.Run();
    if (status < 0) continue;  // the chapter keeps the default picture
    // Waits at most 100 times 10 ms for the graph, handling events meanwhile so that the window
    // keeps responding, and gives it 800 ms more once State is 0.
    for (int wait = 0; wait < 100; ++wait) {
      if (graph.State == 0) {
        QThread::msleep(800);
        break;
      }
      QThread::msleep(10);
      QCoreApplication::processEvents();
    }
    // The picture of the chapter before must not be read again when saving this one fails.
    QFile::remove(bmp);
    graph.SaveCurrentFrame(bmp);
    const QImage picture = LoadPicture(bmp, "BMP");
    if (!picture.isNull()) *chapter.Snapshots[k] = picture;
    // Paused before the next chapter's seek. The thumbnail is drawn in any case; without a frame
    // it shows the default picture.
    graph.Pause();
    DrawChapterThumbnail(page, k);
    CountChapterPicture();
  }
  graph.Stop();
  graph.ReleaseGraph();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::TerminateAuthoringThread() {
  if (TProductionWindows* windows = ProductionWindows()) windows->ReleaseAuthoringThread();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_AddVOBClick() {
  OpenDialog->Filter = QStringLiteral("VOB File (*.vob,*.VOB)|*.vob");
  if (!OpenDialog->Execute()) return;
  // Reserves the clip's slot, whose index the loader gets. If the slot is still null when loading
  // ends, AddLoadedClip takes that as failure.
  MyMovieImage.push_back(nullptr);
  // Nothing else may change the clip list while a slot waits; AddLoadedClip enables the controls
  // again.
  EnableChildControls(false, this);
  FLoadingFile = OpenDialog->FileName;
  Loader = new TKvr_LoadFile(false, Handle(), 0, static_cast<int>(MyMovieImage.size()) - 1, OpenDialog->FileName);
  OpenDialog->FileName.clear();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ClipLoadFailed(TMessage&) {
  if (!IsShowing) return;
  // No clip was put into the slot, so this takes the failure path there.
  AddLoadedClip();
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::ClipLoaded(TMessage& message) {
  if (!IsShowing) return;
  const std::size_t slot = message.WParam;
  // The clip is taken over just once, and only into a slot that is still waiting for it.
  if (Loader && Loader->Clip && slot < MyMovieImage.size() && !MyMovieImage[slot]) {
    Loader->WaitFor();
    // A file without a picture is refused like one that does not load.
    if (Loader->Clip->HasPicture()) MyMovieImage[slot] = Loader->Clip;
    else delete Loader->Clip;
    // The clip now belongs to the project or is gone, so the loader must not refer to it any
    // longer when it is deleted.
    Loader->Clip = nullptr;
  }
  AddLoadedClip();
}

// Ends a load in either case: it frees the loader and enables the window, then drops the empty
// slot with a message or adds the new clip with button and caption.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::AddLoadedClip() {
  if (Loader) {
    Loader->WaitFor();
    delete Loader;
    Loader = nullptr;
  }
  EnableChildControls(true, this);
  if (!MyMovieImage.empty() && !MyMovieImage.back()) {
    MyMovieImage.pop_back();
    // The box names the file.
    ShowMessageBox(TMsgDlgType::mtWarning,
                   FLoadingFile.isEmpty() ? GetLangText(113) : GetLangText(113) + QStringLiteral("\n") + FLoadingFile);
    FLoadingFile.clear();
    return;
  }
  FLoadingFile.clear();
  if (MyMovieImage.empty()) return;
  TKvr_MovieImage* clip = MyMovieImage.back();
  clip->ClipIndex = static_cast<int>(MyMovieImage.size()) - 1;
  WireClipButton(clip);
  // Brings the captions level with the clips before the new one, so that the caption pushed next
  // gets the clip's index.
  ClipLabels.resize(MyMovieImage.size() - 1, nullptr);
  // The last four characters go, so "film.vob" becomes "film"; a name shorter than that gives an
  // empty caption.
  ClipLabels.push_back(MakeClipLabel(clip->ClipName.left(std::max<qsizetype>(0, clip->ClipName.size() - 4))));
  if (!OldMovieImage) SelectClip(MyMovieImage.front());
  LayoutAllClipButtons();
  // Quiet: adding a clip past the disc's size just fills the bar, while deleting one may show the
  // message.
  UpdateDiscFillBar(true);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::GoToDiscBuilder() {
  TProductionWindows* windows = ProductionWindows();
  // The next window is prepared before anything is rendered, so if that fails no menu files are
  // written.
  if (!windows || !windows->PrepareDiscBuilder(dtDvdWithMenu)) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(103));
    return;
  }
  // The preview is released before the menus are rendered and the next window opens.
  StopPreview();
  if (!RenderMenus(true)) return;
  windows->ShowDiscBuilder(suiComboBox_Language->ItemIndex(), true);
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::GoToConvert() {
  TProductionWindows* windows = ProductionWindows();
  if (!windows || !windows->PrepareConvert(true, dtDvdWithMenu)) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(110));
    return;
  }
  StopPreview();
  // Without chapter pages: in this mode the clips have been added by hand and just the title menu
  // is made.
  if (!RenderMenus(false)) return;
  windows->ShowConvert(true, suiComboBox_Language->ItemIndex());
}

// Picks a new frame and time for one chapter with the clip property window. The preview is that of
// the selected clip, and text mode is off because a chapter's label is made from its time.
void TKvr_Video_DVD_Setup_DVD_Menu_Form::ChapterThumbnailDblClick(TKvr_Image* thumbnail) {
  TKvr_Video_DVD_Clip_Property_Form* property = Kvr_Video_DVD_Clip_Property_Form;
  if (!OldMovieImage || !property || !property->PreviewClip(OldMovieImage->ClipIndex)) return;
  property->SetTextMode(false);
  if (property->ShowModal() == mrOk) {
    repaint();
    const int k = ChapterIndexOnShownPage(thumbnail);
    if (GRAPH && k >= 0) {
      DVDChapter& page = MyDVDChapter[ShownPage];
      const QImage frame = GrabPreviewFrame();
      if (!frame.isNull()) {
        *page.Snapshots[k] = frame;
        DrawChapterThumbnail(ShownPage, k);
      }
      // The first chapter keeps its start time; only its picture changes.
      if (k > 0) {
        page.Times[k] = property->PickedTime;
        page.TimeLabels[k]->SetCaption(FormatDuration(static_cast<int>(property->PickedTime)));
        // The new time may need another width, and the label isn't resized by setting its text.
        if (auto* caption = qobject_cast<TMenuCaption*>(page.TimeLabels[k])) caption->resize(caption->LayOut(W, 1));
      }
    }
  }
  property->StopPreview();
  SuppressNextPress = true;
}

void TKvr_Video_DVD_Setup_DVD_Menu_Form::CreateChpaterbyManual1Click() {
  const int p = ShownPage;
  if (p < 0 || p >= static_cast<int>(MyDVDChapter.size()) || p >= static_cast<int>(MyMovieImage.size()) ||
      !MyMovieImage[p])
    return;
  // A clip that can't seek can't be opened at a chapter time, so the editor isn't offered.
  if (!MyMovieImage[p]->CanSeek) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(117));
    return;
  }
  TKvr_Video_DVD_Setup_Chapter_Form* editor = Kvr_Video_DVD_Setup_Chapter_Form;
  if (!editor) return;
  editor->LoadClipChapters(p);
  if (editor->ShowModal() != mrOk) return;
  ClearChapterPage(p);
  // ClearChapterPage has set this to -1, but the page is still the one on the canvas and is filled
  // again below.
  ShownPage = p;
  ShowProgressPanel();
  StartChapterPage(p);
  DVDChapter& page = MyDVDChapter[p];
  const int n = std::clamp(editor->ChapterCount, 0, static_cast<int>(editor->ChapterSeconds.size()));
  // All four lists are sized before MakeChapter writes to them by index. The editor's times come
  // sorted, so the chapters are numbered in playing order.
  page.Thumbnails.assign(n, nullptr);
  page.Snapshots.assign(n, nullptr);
  page.Times.assign(n, 0);
  page.TimeLabels.assign(n, nullptr);
  for (int k = 0; k < n; ++k) MakeChapter(p, k, editor->ChapterSeconds[k]);
  // The progress bar counts just this page's pictures.
  SnapshotDone = 0;
  SnapshotTotal = n;
  MakeChapterSnapshots(p);
  // MakeChapter leaves its controls without a parent. As this page is already shown, they are put
  // on the canvas here instead of by ShowMenuPage.
  for (TKvr_Image* t : page.Thumbnails) {
    t->setParent(suiImagePanel_Preview);
    t->show();
  }
  for (TLabel* label : page.TimeLabels) {
    label->setParent(suiImagePanel_Preview);
    label->show();
  }
  DrawPageBackground(page.PageBackground ? *page.PageBackground : QImage());
  HideProgressPanel();
}
