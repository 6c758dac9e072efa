#pragma once
// The clip property window of the DVD menu designer: a paused preview of one clip and a track bar
// that picks a time in it; in text mode also the caption text, font, size and colour of a
// title-menu button. The caller grabs the paused frame from GRAPH after mrOk, then stops the preview.

#include <QString>

#include "authoring/Kvr_PropertyFormParts.h"
#include "platform/forms/Form.h"

class GraphGroup;
class QFrame;
class QMouseEvent;
class TKvr_MovieImage;
class TLabel;
class TPanel;
class TsuiColorBox;
class TsuiEdit;
class TsuiFontComboBox;
class TsuiImageButton;
class TsuiSkinForm;
class TsuiTrackBar;

// The time a track bar position picks in a clip, kept inside the trim points and below 0.99 of the
// duration; answers the track bar position that shows the picked time.
int PickTrackTime(int position, double clipDuration, double startPoint, double endPoint, float& picked);

class TKvr_Video_DVD_Clip_Property_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Clip_Property_Form(QWidget* owner = nullptr);
  ~TKvr_Video_DVD_Clip_Property_Form() override;

  // True when the preview of MyMovieImage[index] is ready and paused at the clip's start point.
  bool PreviewClip(int index);
  bool StopPreview();
  void SetTextMode(bool mode);
  void SetFontAndText(const TFont& font, const QString& text);
  void GetFontAndText(TFont& font, QString& text) const;

  // The last time picked with the track bar, seconds; kept between shows.
  float PickedTime = 0;

  TsuiSkinForm* suiSkinForm1;
  TPanel* Panel_Preview;
  TsuiTrackBar* suiTrackBar;
  TLabel* Label2;
  TLabel* Label1;
  TsuiFontComboBox* suiFontComboBox;
  TLabel* Label5;
  TsuiFontSizeComboBox* suiFontSizeComboBox;
  TLabel* Label6;
  TsuiColorBox* suiColorBox;
  TLabel* Label9;
  TsuiEdit* suiEdit_Sample;
  QFrame* Bevel1;
  TsuiImageButton* suiImageButton2;
  TsuiImageButton* suiImageButton1;
  TsuiImageButton* suiImageButton_Close;

  void suiTrackBarMouseUp(QMouseEvent* event);

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void GraphPosition(TMessage& message);

  TKvr_MovieImage* CurrentClip = nullptr;
  double ClipDuration = 0;
  bool Playing = false;
  GraphGroup* FPreviewGraph = nullptr;  // the graph this window made, while it is GRAPH
};

extern TKvr_Video_DVD_Clip_Property_Form* Kvr_Video_DVD_Clip_Property_Form;
