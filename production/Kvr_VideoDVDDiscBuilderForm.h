#pragma once
// The disc builder: the last window of the make-a-disc task. The user picks the working folder,
// PAL or NTSC, the writer, its speed and the volume name and presses Start; the window then runs
// the stage chain (encode each clip, its multiplex step and subtitles, the menu stills and
// chapter menus, the authoring control file and authoring, or the VideoCD image) and the burn
// stage, with a 500 ms progress timer and a log.

#include <QString>
#include <memory>

#include "platform/encoder/EncoderLibrary.h"
#include "platform/forms/Form.h"
#include "production/BurnStage.h"
#include "production/EncoderSetup.h"

class QImage;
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
class TKvr_SpumuxThread;
class TCueBurner;

class TKvr_Video_DVD_Disc_Builder_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Disc_Builder_Form(QWidget* owner = nullptr);
  ~TKvr_Video_DVD_Disc_Builder_Form() override;

  // The plain volume names by target.
  static const QString VolumeNames[4];

  // Resets the window for a new run of the target; false when the burner side is not usable
  // (the opener then shows text 103 instead of the window).
  bool PrepareBuild(int target);

  bool CheckWorkingFolder(bool quiet);
  // Ends a run, success or failure: every stage ends through it.
  void FinishRun(bool success);

  // Stage chain.
  void EncodeNextClip();
  void EncoderMessage(TMessage& message);
  void MuxEncodedClip();
  void StepDone(TMessage& message);
  bool EncodeMenuBackground();
  bool EncodeChapterBackgrounds();
  bool MuxChapterMenus();
  bool MuxChapterMenu();
  bool StartAuthoring();
  void AuthoringDone(TMessage& message);
  void StartSubtitleMux(int clipIndex);
  void SubtitleMuxDone(TMessage& message);
  // The authoring control file: without chapter pages, and with them.
  bool WriteAuthorXml();
  bool WriteAuthorXmlWithChapterMenus();
  // RES/subtitle.xml for clip n; false when a value cannot be written safely.
  bool WriteSubtitleXml(int clipIndex, const QString& subtitleCopy);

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
  TsuiGroupBox* suiGroupBox4;
  TLabel* Label2;
  TsuiComboBox* suiComboBox_Drive;
  TLabel* Label3;
  TsuiComboBox* suiComboBox_WriteSpeed;
  TLabel* Label6;
  TsuiEdit* suiEdit_VolumeName;
  TLabel* Label7;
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
  TCueBurner* CueBurnerDoburn;

  // Own members.
  int TickCount = 0;
  int ClipCount = 0;
  int CurrentClipIndex = 0;
  double TotalSeconds = 0;
  double DoneSeconds = 0;
  int ChapterPageIndex = 0;
  ::EncoderProgress EncoderProgress;
  ::EncoderParams EncoderParams;
  EncoderPathBuffers EncoderPaths;
  bool Converting = false;
  bool EncodingStage = false;
  int TotalMB = 0;
  bool EncoderRunning = false;
  bool Muxing = false;
  bool AuthoringNoticePending = false;
  int TargetType = 0;
  QString BaseVolumeName;
  TKvr_SpumuxThread* SpumuxThread = nullptr;
  // Index into LanguageCode for the authoring control file; written by the opener.
  int MenuLanguage = 0;
  // Build the title menu; PrepareBuild sets it, the clip list window clears it.
  bool WithMenus = true;

  // The burn stage: writers, speeds, medium checks, DVD burn, VideoCD image and CD burn, with
  // their members (WriterCount, BurnResult, DeviceWatchActive, CdBurnRunning, GetSWPProc ...).
  std::unique_ptr<TBurnStage> Stage;

  // True from Start until FinishRun: late answers of a stopped run are ignored.
  bool RunActive() const { return FRunActive; }
  // Start's last step before the chain: the run is going (Stop shown, settings locked).
  void EnterRunState();

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;

 private:
  void ApplyUniqueVolume(const QString& folder);
  void Log(const QString& line);
  void LogText(int number, const QString& tail = QString());
  void SetRunControls(bool running);
  void StopRunningJobs(bool silenceAuthoring);
  bool WriteAuthorControlFile(bool chapterPages);

  bool FRunActive = false;
  // Bumped by every Start and FinishRun: a synchronous step that lets messages through checks it
  // to see that its run was not ended meanwhile.
  unsigned FRunSerial = 0;
};

extern TKvr_Video_DVD_Disc_Builder_Form* Kvr_Video_DVD_Disc_Builder_Form;

// The unique volume rule: V, or V + "_" + n with the smallest n for which folder + name is free.
QString UniqueVolumeName(const QString& folder, const QString& volume);
