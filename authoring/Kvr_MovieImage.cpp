#include "authoring/Kvr_MovieImage.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "frame/Burnpubfunction.h"
#include "platform/win/AppPaths.h"

namespace {

// The system colour of an active window border, as Windows draws it by default.
const QColor ActiveBorderColour(180, 180, 180);
const QColor SelectedFrameColour(255, 255, 0);
const QColor HoverFrameColour(0, 0, 255);
constexpr int FrameWidth = 2;

QString ArrowFolder() { return ProgramFolder() + QStringLiteral("BMP/"); }

// A frame along the edges of a W x H canvas, as a pen of width 2 draws the rectangle (1, 1, W, H);
// the inside stays as it is.
void DrawFrame(QPainter& canvas, const QColor& colour, int W, int H) {
  canvas.fillRect(0, 0, W, FrameWidth, colour);
  canvas.fillRect(0, H - FrameWidth, W, FrameWidth, colour);
  canvas.fillRect(0, 0, FrameWidth, H, colour);
  canvas.fillRect(W - FrameWidth, 0, FrameWidth, H, colour);
}

QImage LoadArrow(const QString& folder, const char* name) {
  QImage arrow;
  arrow.load(folder + QLatin1String(name));  // a missing or unreadable picture stays empty
  return arrow;
}

template <class Control>
void LoadArrows(Control& control, const QString& folder) {
  control.LeftArrow = LoadArrow(folder, "Left.bmp");
  control.RightArrow = LoadArrow(folder, "Right.bmp");
  control.TopArrow = LoadArrow(folder, "Top.bmp");
  control.BottomArrow = LoadArrow(folder, "Bottom.bmp");
}

// Sets every pixel of the arrow that differs from its key colour (its pixel at 0, 0) with the
// arrow's top left corner at (x, y). Arrows of one pixel in width or height are not drawn.
void DrawKeyedArrow(QPainter& canvas, const QImage& arrow, int x, int y) {
  if (arrow.width() <= 1 || arrow.height() <= 1) return;
  QImage keyed = arrow.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = keyed.pixel(0, 0);
  for (int j = 0; j < keyed.height(); ++j) {
    auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(j));
    for (int i = 0; i < keyed.width(); ++i) line[i] = line[i] == key ? qRgba(0, 0, 0, 0) : (line[i] | 0xFF000000u);
  }
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  canvas.drawImage(QPoint(x, y), keyed);
}

// Each arrow is centred on its edge with its own size, one pixel in from the edge.
template <class Control>
void DrawArrows(const Control& control, QPainter& canvas, int W, int H) {
  DrawKeyedArrow(canvas, control.TopArrow, W / 2 - control.TopArrow.width() / 2, 1);
  DrawKeyedArrow(canvas, control.BottomArrow, W / 2 - control.BottomArrow.width() / 2,
                 H - control.BottomArrow.height() - 1);
  DrawKeyedArrow(canvas, control.LeftArrow, 1, H / 2 - control.LeftArrow.height() / 2);
  DrawKeyedArrow(canvas, control.RightArrow, W - control.RightArrow.width() - 1,
                 H / 2 - control.RightArrow.height() / 2);
}

}  // namespace

// ---- TKvr_MovieImage ----------------------------------------------------------------------------

TKvr_MovieImage::TKvr_MovieImage(QWidget* owner, int clipNumber) : TImage(owner) {
  ClipIndex = clipNumber;
  SetStretch(true);
  setGeometry(x(), 0, ThumbnailWidth, ThumbnailHeight);
  BitmapFolder = ArrowFolder();
  Thumbnail = QImage(ThumbnailWidth, ThumbnailHeight, QImage::Format_RGB32);
  Thumbnail.fill(Qt::white);
  LoadArrows(*this, BitmapFolder);
  RedrawThumbnail();
}

TKvr_MovieImage::~TKvr_MovieImage() = default;

void TKvr_MovieImage::RedrawThumbnail() {
  ClearPicture();
  DrawOnCanvas([this](QPainter& canvas) { canvas.fillRect(0, 0, width(), height(), ActiveBorderColour); });
  SetThumbnailSelected(Highlighted);
}

void TKvr_MovieImage::SetThumbnailSelected(bool selected) {
  Highlighted = selected;
  DrawOnCanvas([this, selected](QPainter& canvas) {
    canvas.drawImage(0, 0, Thumbnail);
    if (selected) DrawFrame(canvas, SelectedFrameColour, width(), height());
  });
}

void TKvr_MovieImage::SetVideoCodecName(const QString& name) { VideoCodecName = name.left(VideoCodecNameMax); }

bool TKvr_MovieImage::event(QEvent* event) {
  MovieImageWndProc(event);
  return TImage::event(event);
}

void TKvr_MovieImage::MovieImageWndProc(QEvent* event) {
  switch (event->type()) {
    case QEvent::Leave:
      SetThumbnailSelected(Highlighted);  // paints over the hover frame and arrows
      break;
    case QEvent::Enter:
      DrawOnCanvas([this](QPainter& canvas) {
        DrawFrame(canvas, HoverFrameColour, width(), height());
        if (ShowArrows) DrawArrows(*this, canvas, width(), height());
      });
      break;
    default:
      break;
  }
}

// ---- TKvr_Image ---------------------------------------------------------------------------------

TKvr_Image::TKvr_Image(QWidget* owner) : TImage(owner) { LoadArrows(*this, ArrowFolder()); }

TKvr_Image::~TKvr_Image() = default;

void TKvr_Image::RestoreSavedPicture() {
  if (SavedPicture.isNull()) return;
  DrawOnCanvas([this](QPainter& canvas) {
    canvas.setCompositionMode(QPainter::CompositionMode_Source);
    canvas.drawImage(0, 0, SavedPicture);
  });
}

bool TKvr_Image::event(QEvent* event) {
  ImageWndProc(event);
  return TImage::event(event);
}

void TKvr_Image::ImageWndProc(QEvent* event) {
  const bool rightPress = event->type() == QEvent::MouseButtonPress &&
                          static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
  if (event->type() == QEvent::Leave || rightPress) {
    // A picture replaced while the mouse was over the control is not overwritten.
    if (SavedPicture.size() == Picture().size()) RestoreSavedPicture();
  } else if (event->type() == QEvent::Enter) {
    DrawOnCanvas([](QPainter&) {});  // a control without a picture gets its canvas first
    SavedPicture = Picture().toImage();
    DrawOnCanvas([this](QPainter& canvas) { DrawArrows(*this, canvas, width(), height()); });
  }
}

// ---- Shared helper ------------------------------------------------------------------------------

void FitPictureToThumbnail(TKvr_MovieImage* clip) {
  if (!clip || clip->width() <= 0 || clip->height() <= 0) return;
  clip->Thumbnail = FitPictureToThumbnail(clip->Snapshot, clip->width(), clip->height());
  clip->RedrawThumbnail();
}

std::vector<TClipRecord*> ClipRecords(const std::vector<TKvr_MovieImage*>& clips) {
  return std::vector<TClipRecord*>(clips.begin(), clips.end());
}
