#pragma once
// The clip list window: the project's clips as a column of thumbnails, adding them one loading
// thread at a time, ordering and deleting them, previewing and trimming the selected clip, its
// picture ratio, letter box and subtitle, the disc fill gauge, and the Next paths by task and target.

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/OpenDialog.h"

class QWidget;
class TImage;
class TLabel;
class TPanel;
class TKvr_LoadFile;
class TKvr_MovieImage;
class TsuiButton;
class TsuiCheckBox;
class TsuiComboBox;
class TsuiImageButton;
class TsuiImagePanel;
class TsuiProgressBar;
class TsuiRadioGroup;
class TsuiSkinForm;
class TsuiTrackBar;

class TKvr_Video_DVD_Setup_Source_Clips_Form : public TForm {
  Q_OBJECT

 public:
  using TNextOperation = void (TKvr_Video_DVD_Setup_Source_Clips_Form::*)();

  explicit TKvr_Video_DVD_Setup_Source_Clips_Form(QWidget* owner = nullptr);
  ~TKvr_Video_DVD_Setup_Source_Clips_Form() override;

  // keep false starts a new project; keep true takes the project's clips back from the menu
  // designer. False (after an error box) for a target other than DVD, SVCD or VCD.
  bool PrepareSourceClipsForm(bool keep, int target);
  // The disc fill estimate into the gauge; false only when warn is set and the disc is too small.
  bool CheckDiscCapacity(bool warn);

  // ---- Public fields read and written by other windows
  int CloseReason = 0;  // 1 on to the DVD menu step, 3 Exit
  int SelectedClip = -1;
  double ChapterInterval = 600;  // seconds

  // ---- Components
  TsuiSkinForm* suiSkinForm1;
  TsuiImageButton* suiImageButton_Exit;
  TPanel* Panel_Preview;
  TImage* Image_Logo;
  TsuiTrackBar* suiTrackBar;
  TsuiImageButton* suiImageButton_Preview;
  TsuiImageButton* suiImageButton_Stop;
  TsuiImageButton* suiImageButton_SetBegin;
  TsuiImageButton* suiImageButton_SetEnd;
  TsuiImageButton* suiImageButton_SavePic;
  TLabel* Label_Clipname;
  TLabel* Label15;
  TsuiRadioGroup* suiRadioGroup;
  TsuiCheckBox* suiCheckBox;
  TLabel* Label11;
  TLabel* Label12;
  TsuiCheckBox* suiCheckBox_Chapter;
  TLabel* Label14;
  TsuiComboBox* suiComboBox_ChapterInterval;
  TsuiCheckBox* suiCheckBox1;
  TsuiImagePanel* suiImagePanel_Info;
  TLabel* Label9;
  TLabel* Label10;
  TLabel* Label2;
  TLabel* Label3;
  TLabel* Label1;
  TLabel* Label6;
  TLabel* Label4;
  TLabel* Label5;
  TLabel* Label7;
  TLabel* Label8;
  TLabel* Label_SubTitle;
  TLabel* Label16;
  TLabel* Label17;
  TLabel* Label18;
  TLabel* Label19;
  TLabel* Label20;
  TLabel* Label21;
  TLabel* Label22;
  TLabel* Label23;
  TLabel* Label24;
  TLabel* Label25;
  TLabel* Label26;
  TsuiButton* suiButton_LoadSubtitle;
  TsuiImagePanel* Panel_Image;
  TsuiTrackBar* suiTrackBar_Image;
  TsuiProgressBar* suiProgressBar;
  TImage* Image_Vol;
  TImage* Image_SVCD;
  TImage* Image_VCD;
  TsuiImageButton* suiImageButton_Add;
  TsuiImageButton* suiImageButton_Delete;
  TsuiImageButton* suiImageButton_Up;
  TsuiImageButton* suiImageButton_Down;
  TsuiImageButton* suiImageButton_Burn;
  TPanel* Panel_Progress;
  TLabel* Label13;
  TsuiProgressBar* suiProgressBar1;
  TOpenDialog* OpenDialog;
  TSaveDialog* SaveDialog;

  // ---- Handlers and operations of the window's frame
  void suiImageButton_BurnClick();
  void GoToMenuStep();
  void GoToDiscBuilder();
  void GoToConvert();
  // The Next operation installed on the Next button.
  TNextOperation NextOperation() const { return FNext; }
  void suiCheckBox1Click();
  void suiCheckBox_ChapterClick();
  void suiComboBox_ChapterIntervalChange();
  void suiCheckBoxClick();
  void suiRadioGroupClick();
  void suiButton_LoadSubtitleClick();
  void suiImageButton_ExitClick();

  // ---- Adding and arranging clips
  void suiImageButton_AddClick();
  void LoadNextClip();
  void ClipLoadFailed(TMessage& message);
  void ClipLoaded(TMessage& message);
  void FinishAddingClips();
  void LayoutClipThumbnails();
  void suiTrackBar_ImageChange();
  void SelectSourceClip(TKvr_MovieImage* clip);
  void ShowClipInfo(int index);
  void suiImageButton_DeleteClick();
  void suiImageButton_UpClick();
  void suiImageButton_DownClick();

  // ---- Preview and trimming
  void suiImageButton_PreviewClick();
  void PreviewClip(TKvr_MovieImage* clip);
  void suiImageButton_StopClick();
  void PreviewPositionChanged(TMessage& message);
  void suiTrackBarMouseUp();
  void suiImageButton_SetBeginClick(QObject* sender);
  void SetClipStart(TKvr_MovieImage* clip, double t);
  void SetClipEnd(TKvr_MovieImage* clip, double t);
  void DrawTrimRange(TKvr_MovieImage* clip);
  QRect FitVideoRect(int w, int h) const;
  void suiImageButton_SavePicClick();

  // ---- State (read by tests and by the window's own parts)
  int TargetType = 1;
  bool IsShowing = false;
  TKvr_LoadFile* Loader = nullptr;
  std::array<TLabel*, 5> ClipCaptions{};
  QStringList ChosenFiles;
  int ChosenCount = 0;
  int StartedCount = 0;
  int CountBefore = 0;
  QStringList* FailedFiles = nullptr;
  int PreviewPercent = 0;
  double PreviewPosition = 0;
  double PreviewDuration = 0;
  // The position bar's range picture: grey base line and the selected clip's trim range in blue.
  QImage BarImage;

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetNext(TNextOperation next) { FNext = next; }
  void RunNext();
  void AdoptClip(TKvr_MovieImage* clip, int index);
  void SetDvdControlsVisible(bool visible);
  void ShowSubtitleFile(const TKvr_MovieImage* clip);
  void SetTrimButtonsEnabled(bool enabled);
  void SetThumbnailScrollMax(int max);
  void EnableBatchControls();
  void AbandonBatch();
  void ReapAbandonedLoaders();

  TNextOperation FNext = nullptr;
  bool FInDiscBuilder = false;
  bool FInConvert = false;
  bool FInBurnClick = false;
  // Loaders told to terminate on Exit; freed with their clips once they have ended.
  std::vector<TKvr_LoadFile*> FAbandonedLoaders;
  QWidget* FBarOverlay = nullptr;
  // Where the next Add dialog opens: the user's videos folder at first, then the last one used.
  QString FLastClipFolder;
};

extern TKvr_Video_DVD_Setup_Source_Clips_Form* Kvr_Video_DVD_Setup_Source_Clips_Form;
