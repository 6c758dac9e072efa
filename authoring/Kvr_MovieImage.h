#pragma once
// The record of one source clip, which is also the small picture control that shows its thumbnail
// (clip list, menu designer canvas); and the chapter thumbnail control of the chapter pages.
//
// The pictures are QImage: the clip loading thread makes and fills them, and QPixmap may only be
// used on the main thread. The controls themselves are widgets and live on the main thread.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

#include "frame/ClipRecord.h"
#include "platform/forms/Controls.h"

class QEvent;

// The control carries the clip record: production code reads it as a plain TClipRecord.
class TKvr_MovieImage : public TImage, public TClipRecord {
  Q_OBJECT

 public:
  static constexpr int ThumbnailWidth = 97;
  static constexpr int ThumbnailHeight = 74;
  static constexpr int VideoCodecNameMax = 511;

  // Clips are made without an owner; whoever removes one from the project deletes it.
  TKvr_MovieImage(QWidget* owner, int clipNumber);
  ~TKvr_MovieImage() override;

  // Clears the control's picture and draws the thumbnail (with the selection frame when highlighted).
  void RedrawThumbnail();
  void SetThumbnailSelected(bool selected);
  // Keeps the first VideoCodecNameMax characters.
  void SetVideoCodecName(const QString& name);
  // False for a file without a picture of its own (a sound file): nothing a disc could show.
  bool HasPicture() const { return VideoWidth > 0 && VideoHeight > 0; }

  QString BitmapFolder;  // program folder + "BMP/"
  bool Dragging = false;
  bool Highlighted = false;
  QImage Thumbnail;  // what the control draws
  QImage Snapshot;   // a full-size still frame
  // Hover arrows from "Left.bmp", "Right.bmp", "Top.bmp", "Bottom.bmp"; empty when they did not load.
  QImage LeftArrow, RightArrow, TopArrow, BottomArrow;
  bool ShowArrows = false;  // arrows on hover (menu designer canvas)

 protected:
  bool event(QEvent* event) override;
  // Hover drawing; the event then goes on to the image control.
  void MovieImageWndProc(QEvent* event);
};

class TKvr_Image : public TImage {
  Q_OBJECT

 public:
  explicit TKvr_Image(QWidget* owner = nullptr);
  ~TKvr_Image() override;

  // Draws SavedPicture on the control's canvas at (0, 0).
  void RestoreSavedPicture();

  // Hover arrows from "Left.bmp", "Right.bmp", "Top.bmp", "Bottom.bmp"; empty when they did not load.
  QImage LeftArrow, RightArrow, TopArrow, BottomArrow;
  QImage SavedPicture;  // the picture as it was when the mouse entered

 protected:
  bool event(QEvent* event) override;
  // Hover arrows and restore; the event then goes on to the image control.
  void ImageWndProc(QEvent* event);
};

// The records of the clips, in the list's order; a slot without a clip stays null.
std::vector<TClipRecord*> ClipRecords(const std::vector<TKvr_MovieImage*>& clips);

// Rebuilds the clip's Thumbnail from its Snapshot at the control's size, then redraws the control.
// Nothing happens for a null clip or a control without size.
void FitPictureToThumbnail(TKvr_MovieImage* clip);
