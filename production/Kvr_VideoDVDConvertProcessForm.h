#pragma once
// The convert window: encodes the project's clips into disc-ready files in the working folder
// (".vob" for DVD, ".mpg" for SVCD and VCD), or, for the menu creator, encodes the title menu
// still and authors the given VOB files with it into a DVD-Video folder. Nothing is burned.

#include <QString>
#include <functional>

#include "platform/encoder/EncoderLibrary.h"
#include "platform/forms/Form.h"
#include "production/EncoderSetup.h"

class TLabel;
class TTimer;
class TfsChooseFolder;
class TsuiCheckBox;
class TsuiComboBox;
class TsuiEdit;
class TsuiGroupBox;
class TsuiImageButton;
class TsuiMemo;
class TsuiProgressBar;
class TsuiSkinForm;

class TKvr_Video_DVD_Convert_Process_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Convert_Process_Form(QWidget* owner = nullptr);
  ~TKvr_Video_DVD_Convert_Process_Form() override;

  // Resets the window for a run; the opener then sets MenuCreatorMode and MenuLanguage and shows
  // it modally. Answers true.
  bool PrepareConvert(bool withMenus, int target);

  bool CheckWorkingFolder(bool quiet);
  void FinishRun(bool success);
  void EncodeNextClip();
  void EncoderMessage(TMessage& message);
  void MuxEncodedClip();
  void StepDone(TMessage& message);
  bool EncodeMenuBackground();
  void StartAuthoring();
  void WriteAuthorXml();
  void AuthoringDone(TMessage& message);
  bool FillEncoderParams(int clipIndex);

  // Published handlers.
  void suiImageButton_StartClick();
  void suiImageButton_StopClick();
  void suiImageButton1Click();
  void suiImageButton_BrowseClick();
  void suiImageButton_CheckClick();
  void Label4Click();
  void Label5Click();
  void TimerTimer();

  // Components.
  TsuiSkinForm* suiSkinForm1;
  TsuiGroupBox* suiGroupBox2;
  TLabel* Label1;
  TsuiEdit* suiEdit_WorkingFolder;
  TsuiImageButton* suiImageButton_Browse;
  TsuiImageButton* suiImageButton_Check;
  TsuiGroupBox* suiGroupBox3;
  TsuiCheckBox* Label4;
  TsuiCheckBox* Label5;
  TLabel* Label16;  // "Convert Engine :"
  TsuiComboBox* suiComboBox_ConvertEngine;
  TsuiMemo* Memo1;
  TLabel* Label8;
  TsuiProgressBar* suiProgressBar1;
  TLabel* Label9;
  TsuiProgressBar* suiProgressBar2;
  TLabel* Label10;
  TsuiProgressBar* suiProgressBar;
  TLabel* Label11;
  TLabel* Label_UsedTime;
  TLabel* Label12;
  TLabel* Label_FPS;
  TLabel* Label13;
  TLabel* Label_CurrentFame;
  TLabel* Label14;
  TLabel* Label_TotalTime;
  TLabel* Label_FileName;
  TsuiImageButton* suiImageButton_Start;
  TsuiImageButton* suiImageButton_Stop;
  TsuiImageButton* suiImageButton1;
  TTimer* Timer;
  TfsChooseFolder* fsChooseFolde;

  // Own members.
  int ClipCount = 0;
  int CurrentClipIndex = 0;
  int TickCount = 0;
  bool WithMenus = false;
  double TotalSeconds = 0;
  double DoneSeconds = 0;
  double ClipSeconds = 0;  // the larger duration of the current clip
  EncoderParams FEncoderParams;
  EncoderProgress FEncoderProgress;
  EncoderPathBuffers EncoderPaths;
  bool EncodingStage = false;
  int TotalMB = 0;
  bool EncoderRunning = false;
  bool Muxing = false;
  int TargetType = 0;
  int LastFps = 0;
  int LastPosition = 0;
  int StallTicks = 0;
  bool MenuCreatorMode = false;  // written by the opener
  int MenuLanguage = 0;          // written by the opener

  // Where the timer reads the encoder's progress (tests put a source of their own here).
  std::function<void(EncoderProgress*)> GetEncoderInfo = DLL_GetInfo;

  // True from Start until FinishRun: answers of a stopped run are ignored.
  bool RunActive() const { return FRunActive; }

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;

 private:
  void Log(const QString& line);
  void LogText(int number, const QString& tail = QString());
  void SetRunControls(bool running);
  void StopRunningJobs();
  bool FRunActive = false;
  int FIgnoredAnswers = 0;         // encoder answers of jobs given up on, still to come
  bool FAuthorXmlWritten = false;  // the last WriteAuthorXml saved the control file
  QString FAuthorDest;             // the DVD-Video folder the control file names
};

extern TKvr_Video_DVD_Convert_Process_Form* Kvr_Video_DVD_Convert_Process_Form;
