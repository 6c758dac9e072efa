#pragma once
// What the disc builder and the convert window share: the working folder, PAL / NTSC and engine
// controls, the log, the three bars and the time labels, Start, Stop and Close, the run timer,
// and the production run they show. Each window adds its own controls and its end of the run.

#include <QString>

#include "platform/forms/Form.h"
#include "production/ProductionRun.h"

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

// The two windows' layouts: their shared components stand in different places.
enum class TProductionLayout { DiscBuilder, Convert };

class TProductionForm : public TForm {
  Q_OBJECT

 public:
  TProductionForm(TProductionLayout layout, const TRunConfig& config, QWidget* owner);

  bool CheckWorkingFolder(bool quiet);
  // The language pass both windows add to the common one: title bar, Browse / Start / Stop / Close,
  // the conversion preferences (renamed in place, the choice stays) and the folder chooser's title.
  void ApplyProductionLanguage(const QString& section);
  // Ends a run, success or failure: every stage ends through it.
  void FinishRun(bool success);

  // The run's messages, forwarded to it.
  void EncoderMessage(TMessage& message);
  void StepDone(TMessage& message);
  void AuthoringDone(TMessage& message);

  // Published handlers.
  void suiImageButton_StopClick();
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
  int TargetType = 0;
  bool WithMenus = false;
  // Index into LanguageCode for the authoring control file; written by the opener.
  int MenuLanguage = 0;

  // The run: the stage chain from the clips to the disc files, the DVD-Video folder or the
  // VideoCD image.
  ProductionRun Run;

 protected:
  // The window's state for a new run of the target: bars, labels, log, engine, PAL and the
  // working folder as saved.
  void ResetForRun(int target);
  // The folder dialog's choice as the working folder, checked and saved; false when none.
  bool ChooseWorkingFolder();
  // Start's working folder: the edit's text with its trailing "/", also as s_WorkFolderPath.
  void TakeWorkingFolder();
  // The working folder, engine and PAL choice into Config.ini.
  void SaveWorkConfig();
  // Start's checks before any long work, each with its box: a name the tools cannot take, a
  // missing tool, a subtitle file spumux could not read, a working folder another run holds.
  // True when the run may start; it then holds the working folder until it ends, and the part
  // files killed runs left there are gone.
  bool CheckBeforeRun(const QString& volumeName, bool menuCreator, bool burn);
  // Hands the window's choices to the run and starts it.
  void StartRun(bool menuCreator, const QString& volumeName);
  // Locks the settings while a run goes; a window with more settings adds them.
  virtual void SetRunControls(bool running);
  void LogText(int number);
};
