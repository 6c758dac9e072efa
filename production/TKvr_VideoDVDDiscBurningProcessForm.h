#pragma once
// The burning window: writes an existing VIDEO_TS folder to a DVD, or builds a cue/bin image of
// existing SVCD / VCD MPEG files and writes it to a CD. The setup window hands it the four file
// lists, calls PrepareBurn and shows it modally.

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/forms/Form.h"

class TBurnStage;
class TRunScope;
class TCueBurner;
class TLabel;
class TTimer;
class TsuiComboBox;
class TsuiEdit;
class TsuiImageButton;
class TsuiMemo;
class TsuiProgressBar;
class TsuiSkinForm;

class TKvr_Video_DVD_Disc_Burning_Process_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Disc_Burning_Process_Form(QWidget* owner = nullptr);
  ~TKvr_Video_DVD_Disc_Burning_Process_Form() override;

  // Handed over by the setup window before PrepareBurn.
  QStringList IFOFiles, VOBFiles, BUPFiles, MPGFiles;
  int TargetType = 1;  // TDiscTarget: 0 and 1 DVD, 2 SVCD, 3 VCD
  int ElapsedSeconds = 0;
  int RemainingSeconds = 86399;

  TsuiSkinForm* suiSkinForm1;
  TLabel* Label_Drive;
  TsuiComboBox* suiComboBox_Drive;
  TLabel* Label_WriteSpeed;
  TsuiComboBox* suiComboBox_WriteSpeed;
  TLabel* Label_VolumeName;
  TsuiEdit* suiEdit_VolumeName;
  TsuiMemo* Memo1;
  TLabel* Label_Progress;
  TsuiProgressBar* suiProgressBar;
  TLabel* Label_Used;
  TLabel* Label_UsedTime;
  TLabel* Label_Remain;
  TLabel* Label_RemainTime;
  TsuiImageButton* suiImageButton_Start;
  TsuiImageButton* suiImageButton_Stop;
  TsuiImageButton* suiImageButton1;
  TTimer* Timer;
  TCueBurner* CueBurnerDoburn;

  // The burn stage: writer list, medium checks, DVD burn, VideoCD image and CD write.
  std::unique_ptr<TBurnStage> Stage;
  // From the start of a burn to its end: the run log and the hold on screen saver and sleep.
  std::unique_ptr<TRunScope> RunScope;

  // Prepares a run; false when the burner side cannot be used.
  bool PrepareBurn(int target);
  void suiImageButton_StartClick();
  void suiImageButton_StopClick();
  void suiImageButton1Click();
  void TimerTimer();
  void suiComboBox_DriveChange();
  void ImageProgress(TMessage& message);
  // Ends a run.
  void FinishRun(bool success);

  // True while a run is in progress (Start is hidden).
  bool Running() const;

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;

 private:
  bool EnsureResFolder();
  void SetRunControls(bool running);
};

extern TKvr_Video_DVD_Disc_Burning_Process_Form* Kvr_Video_DVD_Disc_Burning_Process_Form;
