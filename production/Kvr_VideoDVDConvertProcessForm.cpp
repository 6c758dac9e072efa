#include "production/Kvr_VideoDVDConvertProcessForm.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cmath>

#include "authoring/Kvr_MovieImage.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "frame/fsChooseFolder.h"
#include "platform/dvdauthor/DvdAuthorLibrary.h"
#include "platform/forms/Controls.h"
#include "platform/forms/IniFile.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"
#include "platform/skin/SkinPictures.h"
#include "platform/win/AppPaths.h"
#include "platform/win/FloatControl.h"
#include "platform/win/MessageBox.h"
#include "production/AuthorXml.h"
#include "production/HandleMovieThread.h"

TKvr_Video_DVD_Convert_Process_Form* Kvr_Video_DVD_Convert_Process_Form = nullptr;

namespace {

const QString Section = QStringLiteral("TKvr_Video_DVD_Convert_Process_Form");

void DeleteIfExists(const QString& path) {
  if (QFileInfo::exists(path)) QFile::remove(path);
}

TsuiImageButton* MakeButton(TForm* form, const QString& name, QWidget* parent, const QRect& r, const QString& caption) {
  TsuiImageButton* button =
      PlaceImageButton(form->Make<TsuiImageButton>(name, parent), r, QStringLiteral("SelectButton.png"), 4);
  button->SetCaption(caption);
  return button;
}

}  // namespace

TKvr_Video_DVD_Convert_Process_Form::TKvr_Video_DVD_Convert_Process_Form(QWidget* owner) : TForm(owner) {
  Set8087CW(MCW_EM);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(560, 476);

  suiSkinForm1 = Make<TsuiSkinForm>(QStringLiteral("suiSkinForm1"), this);
  suiSkinForm1->SetCaption(QStringLiteral("Video DVD Convert Process"));
  QWidget* frame = suiSkinForm1;

  suiGroupBox2 = Make<TsuiGroupBox>(QStringLiteral("suiGroupBox2"), frame);
  suiGroupBox2->setGeometry(12, 38, 536, 84);
  suiGroupBox2->SetCaption(QStringLiteral("Working Folder"));
  Label1 = MakeLabel(this, QStringLiteral("Label1"), suiGroupBox2, QRect(12, 20, 400, 18),
                     QStringLiteral("Free Space must > 5 GB"));
  suiEdit_WorkingFolder = Make<TsuiEdit>(QStringLiteral("suiEdit_WorkingFolder"), suiGroupBox2);
  suiEdit_WorkingFolder->setGeometry(12, 44, 410, 26);
  suiImageButton_Browse = MakeButton(this, QStringLiteral("suiImageButton_Browse"), suiGroupBox2,
                                     QRect(432, 42, 92, 30), QStringLiteral("Browse"));
  suiImageButton_Check = MakeButton(this, QStringLiteral("suiImageButton_Check"), suiGroupBox2, QRect(500, 14, 24, 24),
                                    QStringLiteral("C"));
  suiImageButton_Check->hide();

  suiGroupBox3 = Make<TsuiGroupBox>(QStringLiteral("suiGroupBox3"), frame);
  suiGroupBox3->setGeometry(12, 128, 250, 60);
  suiGroupBox3->SetCaption(QStringLiteral("Output Setup"));
  Label4 = Make<TsuiCheckBox>(QStringLiteral("Label4"), suiGroupBox3);
  Label4->setGeometry(16, 26, 100, 22);
  Label4->SetCaption(QStringLiteral("PAL"));
  Label4->SetChecked(true);
  Label5 = Make<TsuiCheckBox>(QStringLiteral("Label5"), suiGroupBox3);
  Label5->setGeometry(130, 26, 100, 22);
  Label5->SetCaption(QStringLiteral("NTSC"));

  Label16 =
      MakeLabel(this, QStringLiteral("Label16"), frame, QRect(276, 132, 272, 18), QStringLiteral("Convert Engine :"));
  suiComboBox_ConvertEngine = Make<TsuiComboBox>(QStringLiteral("suiComboBox_ConvertEngine"), frame);
  suiComboBox_ConvertEngine->setGeometry(276, 156, 272, 26);
  suiComboBox_ConvertEngine->addItems({QStringLiteral("Preference by picture quality (much bigger output size)"),
                                       QStringLiteral("Preference by converting speed"),
                                       QStringLiteral("Preference by max speed and min size")});

  Memo1 = Make<TsuiMemo>(QStringLiteral("Memo1"), frame);
  Memo1->setGeometry(12, 198, 536, 112);
  Memo1->setReadOnly(true);

  const int barLeft = 160, barWidth = 388;
  Label8 =
      MakeLabel(this, QStringLiteral("Label8"), frame, QRect(12, 318, 146, 18), QStringLiteral("Converting Process :"));
  suiProgressBar1 = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar1"), frame);
  suiProgressBar1->setGeometry(barLeft, 318, barWidth, 18);
  Label9 =
      MakeLabel(this, QStringLiteral("Label9"), frame, QRect(12, 342, 146, 18), QStringLiteral("Muxing Process :"));
  suiProgressBar2 = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar2"), frame);
  suiProgressBar2->setGeometry(barLeft, 342, barWidth, 18);
  Label10 =
      MakeLabel(this, QStringLiteral("Label10"), frame, QRect(12, 366, 146, 18), QStringLiteral("Total Process :"));
  suiProgressBar = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar"), frame);
  suiProgressBar->setGeometry(barLeft, 366, barWidth, 18);
  for (TsuiProgressBar* bar : {suiProgressBar1, suiProgressBar2, suiProgressBar}) {
    bar->setRange(0, 100);
    bar->SetPosition(0);
  }

  Label11 = MakeLabel(this, QStringLiteral("Label11"), frame, QRect(12, 394, 80, 18), QStringLiteral("Used Time :"));
  Label_UsedTime =
      MakeLabel(this, QStringLiteral("Label_UsedTime"), frame, QRect(92, 394, 60, 18), QStringLiteral("00:00:00"));
  Label12 = MakeLabel(this, QStringLiteral("Label12"), frame, QRect(156, 394, 34, 18), QStringLiteral("FPS :"));
  Label_FPS = MakeLabel(this, QStringLiteral("Label_FPS"), frame, QRect(190, 394, 34, 18), QStringLiteral("0"));
  Label13 =
      MakeLabel(this, QStringLiteral("Label13"), frame, QRect(228, 394, 100, 18), QStringLiteral("Current Time :"));
  Label_CurrentFame =
      MakeLabel(this, QStringLiteral("Label_CurrentFame"), frame, QRect(328, 394, 60, 18), QStringLiteral("00:00:00"));
  Label14 = MakeLabel(this, QStringLiteral("Label14"), frame, QRect(392, 394, 96, 18), QStringLiteral("Total Time :"));
  Label_TotalTime =
      MakeLabel(this, QStringLiteral("Label_TotalTime"), frame, QRect(488, 394, 60, 18), QStringLiteral("00:00:00"));
  Label_FileName = MakeLabel(this, QStringLiteral("Label_FileName"), frame, QRect(12, 416, 536, 18), QString());

  suiImageButton_Start =
      MakeButton(this, QStringLiteral("suiImageButton_Start"), frame, QRect(346, 438, 96, 30), QStringLiteral("Start"));
  suiImageButton_Stop =
      MakeButton(this, QStringLiteral("suiImageButton_Stop"), frame, QRect(346, 438, 96, 30), QStringLiteral("Stop"));
  suiImageButton_Stop->hide();
  suiImageButton1 =
      MakeButton(this, QStringLiteral("suiImageButton1"), frame, QRect(452, 438, 96, 30), QStringLiteral("Close"));

  Timer = Make<TTimer>(QStringLiteral("Timer"), this);
  Timer->SetInterval(500);
  Timer->SetEnabled(false);
  Timer->OnTimer = [this](QObject*) { TimerTimer(); };
  fsChooseFolde = Make<TfsChooseFolder>(QStringLiteral("fsChooseFolde"), this);
  fsChooseFolde->SetTitle(QStringLiteral("Slect a folder as the working folder"));

  suiSkinForm1->setGeometry(rect());

  connect(suiImageButton_Start, &QAbstractButton::clicked, this, [this] { suiImageButton_StartClick(); });
  connect(suiImageButton_Stop, &QAbstractButton::clicked, this, [this] { suiImageButton_StopClick(); });
  connect(suiImageButton1, &QAbstractButton::clicked, this, [this] { suiImageButton1Click(); });
  SetDefaultButton(suiImageButton_Start);
  SetCancelButton(suiImageButton1);
  connect(suiImageButton_Browse, &QAbstractButton::clicked, this, [this] { suiImageButton_BrowseClick(); });
  connect(suiImageButton_Check, &QAbstractButton::clicked, this, [this] { suiImageButton_CheckClick(); });
  connect(Label4, &QAbstractButton::clicked, this, [this] { Label4Click(); });
  connect(Label5, &QAbstractButton::clicked, this, [this] { Label5Click(); });

  SetMessageHandler(WM_AUTHORING_DONE, [this](TMessage& m) { AuthoringDone(m); });
  SetMessageHandler(WM_STEP_DONE, [this](TMessage& m) { StepDone(m); });
  SetMessageHandler(WM_ENCODER_NOTIFY, [this](TMessage& m) { EncoderMessage(m); });

  ApplyLanguageToForm(this, Section);
}

TKvr_Video_DVD_Convert_Process_Form::~TKvr_Video_DVD_Convert_Process_Form() {
  if (Kvr_Video_DVD_Convert_Process_Form == this) Kvr_Video_DVD_Convert_Process_Form = nullptr;
}

void TKvr_Video_DVD_Convert_Process_Form::FormShow() { ApplyLanguageToForm(this, Section); }

void TKvr_Video_DVD_Convert_Process_Form::Log(const QString& line) { Memo1->Add(line); }

void TKvr_Video_DVD_Convert_Process_Form::LogText(int number, const QString& tail) { Log(GetLangText(number) + tail); }

bool TKvr_Video_DVD_Convert_Process_Form::PrepareConvert(bool withMenus, int target) {
  Label_FileName->SetCaption(QString());
  for (TsuiProgressBar* bar : {suiProgressBar, suiProgressBar1, suiProgressBar2}) bar->SetPosition(0);
  TickCount = 0;
  EncoderRunning = false;
  Timer->SetEnabled(false);
  suiImageButton_Start->show();
  suiImageButton_Stop->hide();
  Label_UsedTime->SetCaption(FormatDuration(0));
  Label_TotalTime->SetCaption(FormatDuration(0));
  Label_CurrentFame->SetCaption(FormatDuration(0));
  Label_FPS->SetCaption(QStringLiteral("0"));
  Memo1->Clear();
  CurrentClipIndex = 0;
  TargetType = target;
  WithMenus = withMenus;
  suiComboBox_ConvertEngine->SetItemIndex(ReadConvertEngine());
  Label4->SetChecked(ReadOutputSetup());
  Label5->SetChecked(!Label4->Checked());
  suiEdit_WorkingFolder->SetText(GetWorkingFolder());
  return true;
}

void TKvr_Video_DVD_Convert_Process_Form::suiImageButton_BrowseClick() {
  if (!fsChooseFolde->Execute()) return;
  const QString chosen = fsChooseFolde->FolderName();
  if (chosen.isEmpty()) return;
  suiEdit_WorkingFolder->SetText(IncludeTrailingPathDelimiter(chosen));
  CheckWorkingFolder(true);
  s_WorkFolderPath = suiEdit_WorkingFolder->Text();
  TIniFile(ConfigFileName()).WriteString(QStringLiteral("Config"), QStringLiteral("Working Folder"), s_WorkFolderPath);
}

void TKvr_Video_DVD_Convert_Process_Form::suiImageButton_CheckClick() { CheckWorkingFolder(true); }
void TKvr_Video_DVD_Convert_Process_Form::Label4Click() { Label5->SetChecked(!Label4->Checked()); }
void TKvr_Video_DVD_Convert_Process_Form::Label5Click() { Label4->SetChecked(!Label5->Checked()); }

bool TKvr_Video_DVD_Convert_Process_Form::CheckWorkingFolder(bool quiet) {
  return CheckWorkingFolderSpace(suiEdit_WorkingFolder->Text(), TargetType, TotalSeconds, 1.1, 10, quiet);
}

void TKvr_Video_DVD_Convert_Process_Form::SetRunControls(bool running) {
  suiImageButton_Start->setVisible(!running);
  suiImageButton_Stop->setVisible(running);
  suiComboBox_ConvertEngine->setEnabled(!running);
  suiGroupBox2->setEnabled(!running);
  suiGroupBox3->setEnabled(!running);
}

void TKvr_Video_DVD_Convert_Process_Form::suiImageButton_StartClick() {
  TotalSeconds = 0;
  DoneSeconds = 0;
  LastFps = 0;
  LastPosition = 0;
  StallTicks = 0;
  ClipCount = static_cast<int>(MyMovieImage.size());
  for (const TKvr_MovieImage* clip : MyMovieImage) TotalSeconds += LargerDuration(clip);

  QString folder = suiEdit_WorkingFolder->Text();
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  suiEdit_WorkingFolder->SetText(folder);
  s_WorkFolderPath = folder;
  if (!CheckWorkingFolder(false)) return;
  WriteWorkConfig(folder, suiComboBox_ConvertEngine->ItemIndex(), Label4->Checked() ? 1 : 0);

  const QString bare = ExcludeTrailingPathDelimiter(folder);
  if (!QDir().mkpath(bare)) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(2) + ":" + bare);
    return;
  }
  if (!QDir().mkpath(ResFolder())) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(3));
    return;
  }
  if (ClipCount == 0) {
    LogText(4);
    return;
  }
  // A clip without its record cannot be encoded; the clip list never hands one over.
  for (const TKvr_MovieImage* clip : MyMovieImage)
    if (!clip) {
      LogText(4);
      return;
    }
  SetOutputFileNames(QStringLiteral("VOB"), TargetType);

  ClipSeconds = LargerDuration(MyMovieImage[0]);
  CurrentClipIndex = 0;
  TickCount = 0;
  FIgnoredAnswers = 0;
  Timer->SetEnabled(true);
  Label_TotalTime->SetCaption(FormatDuration(static_cast<int>(std::trunc(TotalSeconds))));
  EncodingStage = true;
  FRunActive = true;
  SetRunControls(true);
  for (TsuiProgressBar* bar : {suiProgressBar, suiProgressBar1, suiProgressBar2}) bar->SetPosition(0);
  Memo1->Clear();
  repaint();

  if (!MenuCreatorMode) {
    LogText(5);
    EncodeNextClip();
  } else if (!EncodeMenuBackground()) {
    FinishRun(false);
  }
}

void TKvr_Video_DVD_Convert_Process_Form::EncodeNextClip() {
  if (CurrentClipIndex >= ClipCount) {
    suiProgressBar->SetPosition(100);
    suiProgressBar1->SetPosition(0);
    suiProgressBar2->SetPosition(0);
    Label_FileName->SetCaption(QString());
    EncoderRunning = false;
    FinishRun(true);
    return;
  }
  if (CurrentClipIndex > 0) suiProgressBar1->SetPosition(0);
  const TKvr_MovieImage* m = MyMovieImage[CurrentClipIndex];
  const TClipRecord& clip = *m;
  if (!FillEncoderParams(CurrentClipIndex)) {
    FinishRun(false);
    return;
  }
  DLL_InitEncoderDLL(Handle());
  DLL_CreateParam(FEncoderParams);
  StallTicks = 0;
  EncoderRunning = true;
  const TEncodeSpan span = EncoderTrimTimes(clip);
  DLL_SetStartEndTime(span.Start, span.End);
  ClipSeconds = LargerDuration(m);
  Log(EncoderLogLine(GetLangText(137), QString(), clip));
  Label_FileName->SetCaption(EncoderFileLabel(clip));
  DLL_Run(ENCODER_RUN_ALL_CORES);
}

bool TKvr_Video_DVD_Convert_Process_Form::FillEncoderParams(int clipIndex) {
  if (clipIndex < 0 || clipIndex >= static_cast<int>(MyMovieImage.size()) || !MyMovieImage[clipIndex]) return false;
  return ::FillEncoderParams(FEncoderParams, EncoderPaths, *MyMovieImage[clipIndex], TargetType,
                             Label4->Checked(), s_WorkFolderPath, Handle());
}

void TKvr_Video_DVD_Convert_Process_Form::EncoderMessage(TMessage& message) {
  // The answer of a job given up on (a stalled clip, a stopped run) belongs to no clip.
  if (FIgnoredAnswers > 0) {
    --FIgnoredAnswers;
    return;
  }
  if (!FRunActive || !EncoderRunning) return;
  EncoderRunning = false;
  switch (message.LParam) {
    case ENCODER_SIDE_FILES_DVD:
    case ENCODER_SIDE_FILES_VCD:
      MuxEncodedClip();
      break;
    case ENCODER_DONE:
      DoneSeconds += LargerDuration(MyMovieImage[CurrentClipIndex]);
      PostMessage(Handle(), WM_STEP_DONE, 1, TargetType);
      break;
    default:
      FinishRun(false);
      break;
  }
}

void TKvr_Video_DVD_Convert_Process_Form::MuxEncodedClip() {
  Muxing = true;
  const TKvr_MovieImage* m = MyMovieImage[CurrentClipIndex];
  DoneSeconds += LargerDuration(m);
  const auto [audio, video, output] = EncodedStreamFiles(s_WorkFolderPath, m->OutputName, TargetType);
  if (QFileInfo::exists(audio) && QFileInfo::exists(video)) {
    Log(GetLangText(138) + m->ClipName + " >>>");
    ReleaseHandleMovieThread();
    handleMovieThread = new HandleMovieThread(true, Handle());
    handleMovieThread->Resume();
    SetMuxJob(handleMovieThread, TargetType, output, video, audio);
    return;
  }
  LogText(6);
  CurrentClipIndex += 1;
  EncodeNextClip();
}

void TKvr_Video_DVD_Convert_Process_Form::StepDone(TMessage& message) {
  ReleaseHandleMovieThread();
  if (!FRunActive) return;
  Muxing = false;
  suiProgressBar2->SetPosition(0);
  if (message.LParam == 6) {
    EncoderRunning = false;
    StartAuthoring();
    return;
  }
  CurrentClipIndex += 1;
  EncodeNextClip();
}

bool TKvr_Video_DVD_Convert_Process_Form::EncodeMenuBackground() {
  const bool pal = Label4->Checked();
  QImage picture;
  if (!picture.load(ResFolder() + (pal ? "backbitmap_P.bmp" : "backbitmap_N.bmp"))) return false;
  if (!EncodeMenuStill(picture, pal, s_WorkFolderPath + "Title.vob")) return false;
  PostMessage(Handle(), WM_STEP_DONE, 1, 6);
  return true;
}

void TKvr_Video_DVD_Convert_Process_Form::StartAuthoring() {
  if (!WithMenus) {
    suiImageButton_Start->show();
    suiImageButton_Stop->hide();
    return;
  }
  WithMenus = false;
  const QString menuXml = ResFolder() + (Label4->Checked() ? "Menu_P.xml" : "Menu_N.xml");
  if (!QFileInfo::exists(menuXml)) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(7));
    // Nothing can follow without the title menu: the run ends here rather than waiting for Stop.
    FinishRun(false);
    return;
  }
  WithMenus = true;
  LogText(8);
  WriteAuthorXml();
  if (!FAuthorXmlWritten) {
    FinishRun(false);
    return;
  }
  ReleaseHandleMovieThread();
  handleMovieThread = new HandleMovieThread(true, Handle());
  handleMovieThread->Resume();
  handleMovieThread->MenuXmlPath = menuXml;
  handleMovieThread->Command = hmAuthor;
  LogText(9);
}

void TKvr_Video_DVD_Convert_Process_Form::WriteAuthorXml() {
  FAuthorXmlWritten = false;
  if (!WithMenus) {
    suiImageButton_Start->show();
    suiImageButton_Stop->hide();
    return;
  }
  TAuthorXmlInput in = AuthorXmlInputFromProject(ClipRecords(MyMovieImage), Label4->Checked(), MenuLanguage, true, MenuCreatorMode);
  in.Dest = AuthorDestFolder(s_WorkFolderPath, QStringLiteral("DVD_DISC"));
  FAuthorDest = in.Dest;
  FAuthorXmlWritten = SaveAuthorXml(AuthorXmlLinesConvert(in));
  EncodingStage = false;
  TotalMB = 0;
  for (const TKvr_MovieImage* clip : MyMovieImage)
    if (clip) TotalMB += static_cast<int>(GetFileSizeMB(clip->FilePath));
}

void TKvr_Video_DVD_Convert_Process_Form::AuthoringDone(TMessage& message) {
  // A failed title menu or authoring leaves no usable folder; its account goes into the log.
  QString failure;
  if (handleMovieThread && message.WParam == AUTHORING_FAILED) failure = handleMovieThread->FailureText();
  Label_CurrentFame->SetCaption(FormatDuration(static_cast<int>(std::trunc(TotalSeconds))));
  suiProgressBar1->SetPosition(100);
  ReleaseHandleMovieThread();
  if (!FRunActive) return;
  DeleteIfExists(s_WorkFolderPath + "TitleSub.vob");
  DeleteIfExists(s_WorkFolderPath + "Title.vob");
  const bool ok = message.WParam != AUTHORING_FAILED && QFileInfo(FAuthorDest + "/VIDEO_TS").isDir();
  if (!ok && !failure.isEmpty()) Log(failure);
  FinishRun(ok);
}

void TKvr_Video_DVD_Convert_Process_Form::FinishRun(bool success) {
  Timer->SetEnabled(false);
  SetRunControls(false);
  FRunActive = false;
  if (success) {
    ClearFolderFiles(ResFolder(), false);
    LogText(15);
  } else {
    LogText(16);
  }
}

void TKvr_Video_DVD_Convert_Process_Form::StopRunningJobs() {
  if (EncoderRunning) {
    DLL_Stop();
    ++FIgnoredAnswers;
  }
  EncoderRunning = false;
  if (handleMovieThread) {
    ReleaseHandleMovieThread(true);
    // The thread finishes the step it is in: its tools are stopped so that it ends now.
    dvdauthor::StopAuthorJobs();
  }
}

void TKvr_Video_DVD_Convert_Process_Form::suiImageButton_StopClick() {
  if (!FRunActive) return;  // the run ended while the button was still on screen
  if (ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(13), TMsgDlgButtons::mbYesNo) != mrYes) return;
  StopRunningJobs();
  FinishRun(false);
}

void TKvr_Video_DVD_Convert_Process_Form::suiImageButton1Click() {
  if (EncoderRunning) {
    if (ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(17), TMsgDlgButtons::mbYesNo) != mrYes) return;
    StopRunningJobs();
    FinishRun(false);
  }
  if (handleMovieThread) {
    StopRunningJobs();
    FinishRun(false);
  }
  close();
}

void TKvr_Video_DVD_Convert_Process_Form::FormClose(TCloseAction&) {
  // A window closed in the middle of a run (Escape) leaves no job behind.
  if (FRunActive) {
    StopRunningJobs();
    FinishRun(false);
  }
  Timer->SetEnabled(false);
  suiImageButton_Start->show();
  suiImageButton_Stop->hide();
}

void TKvr_Video_DVD_Convert_Process_Form::TimerTimer() {
  TickCount += 1;
  Label_UsedTime->SetCaption(FormatDuration(TickCount / 2));
  if (!Muxing && EncodingStage && GetEncoderInfo) GetEncoderInfo(&FEncoderProgress);
  const int fps = static_cast<int>(std::trunc(FEncoderProgress.FramesPerSecond));
  double pos = FEncoderProgress.Position;
  const int wholePos = static_cast<int>(std::trunc(pos));

  if (fps == LastFps && LastPosition == wholePos && EncodingStage && !Muxing && LastFps > 0 && LastPosition > 0) {
    StallTicks += 1;
    if (StallTicks > 20 && CurrentClipIndex < ClipCount) {
      // The stalled job is stopped; its late answer is dropped.
      if (EncoderRunning) {
        DLL_Stop();
        ++FIgnoredAnswers;
      }
      EncoderRunning = false;
      const TKvr_MovieImage* m = MyMovieImage[CurrentClipIndex];
      LogText(136, m->ClipName + " ...");
      DoneSeconds += LargerDuration(m);
      CurrentClipIndex += 1;
      LastFps = 0;
      LastPosition = 0;
      FEncoderProgress = EncoderProgress();
      EncodeNextClip();
      return;
    }
  } else {
    StallTicks = 0;
  }
  LastFps = fps;
  LastPosition = wholePos;
  Label_FPS->SetCaption(QString::number(fps));

  if (Muxing) pos = 0;
  const double cur = pos + DoneSeconds;
  Label_CurrentFame->SetCaption(FormatDuration(static_cast<int>(std::trunc(cur))));
  if (TotalSeconds <= 0 || ClipSeconds <= 0) return;
  const int total = static_cast<int>(std::trunc(cur * 100 / TotalSeconds));
  const int clip = static_cast<int>(std::trunc(pos * 100 / ClipSeconds));
  suiProgressBar1->SetPosition(std::clamp(clip, 0, 100));
  if (EncodingStage) {
    suiProgressBar->SetPosition(std::clamp(total, 0, 100));
  } else if (handleMovieThread) {
    const std::atomic<int>* cell = handleMovieThread->VobsMBCell.load();
    // Authoring of VOBs below one megabyte in all has nothing to measure against.
    const int value = cell && TotalMB > 0 ? (cell->load() * 100) / TotalMB : 100;
    suiProgressBar1->SetPosition(std::clamp(value, 0, 100));
  }
}
