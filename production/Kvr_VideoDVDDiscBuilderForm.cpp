#include "production/Kvr_VideoDVDDiscBuilderForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <cmath>
#include <vector>

#include "authoring/Kvr_MovieImage.h"
#include "drivelib/DrvCueBurner.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "frame/fsChooseFolder.h"
#include "platform/dvdauthor/DvdAuthorLibrary.h"
#include "platform/forms/Controls.h"
#include "platform/forms/IniFile.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"
#include "platform/skin/SkinPictures.h"
#include "platform/vcdimage/VcdImageLibrary.h"
#include "platform/win/AppPaths.h"
#include "platform/win/FloatControl.h"
#include "platform/win/MessageBox.h"
#include "production/AuthorXml.h"
#include "production/HandleMovieThread.h"
#include "production/Kvr_SpumuxThread.h"
#include "production/ThreadVCDImager.h"

TKvr_Video_DVD_Disc_Builder_Form* Kvr_Video_DVD_Disc_Builder_Form = nullptr;

const QString TKvr_Video_DVD_Disc_Builder_Form::VolumeNames[4] = {
    QStringLiteral("DVD_DISC"), QStringLiteral("DVD_DISC"), QStringLiteral("SVCD_DISC"), QStringLiteral("VCD_DISC")};

namespace {

const QString Section = QStringLiteral("TKvr_Video_DVD_Disc_Builder_Form");

// A volume name becomes a folder name in the working folder: no separators, no control
// characters, no leading dot (so never "." or ".."), at most 12 characters.
const QRegularExpression VolumeNamePattern(QStringLiteral("([^./\\\\\\x00-\\x1f][^/\\\\\\x00-\\x1f]{0,11})?"));

bool IsDvdTarget(int target) { return target == dtDvdWithMenu || target == dtDvd; }

void DeleteWithNormalAttributes(const QString& path) {
  if (!QFileInfo(path).isFile()) return;
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  QFile::remove(path);
}

// The tool's account of a failure as a few log lines.
QString LastLines(const QString& text, int count) {
  QStringList lines;
  for (const QString& line : text.split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty()) lines << line.trimmed();
  return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(QLatin1Char('\n'));
}

TsuiProgressBar* MakeBar(TForm* form, const QString& name, QWidget* parent, const QRect& geometry) {
  TsuiProgressBar* bar = form->Make<TsuiProgressBar>(name, parent);
  bar->setGeometry(geometry);
  bar->setRange(0, 100);
  bar->SetPosition(0);
  return bar;
}

}  // namespace

QString UniqueVolumeName(const QString& folder, const QString& volume) {
  // No working folder yet: never look at the current directory instead.
  if (folder.isEmpty() || !QFileInfo(folder + volume).isDir()) return volume;
  for (int n = 1;; ++n) {
    const QString candidate = volume + QLatin1Char('_') + QString::number(n);
    if (!QFileInfo(folder + candidate).exists()) return candidate;
  }
}

TKvr_Video_DVD_Disc_Builder_Form::TKvr_Video_DVD_Disc_Builder_Form(QWidget* owner) : TForm(owner) {
  MaskFPUExceptions();
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(640, 604);

  suiSkinForm1 = Make<TsuiSkinForm>(QStringLiteral("suiSkinForm1"), this);
  suiSkinForm1->SetCaption(QStringLiteral("Video DVD Disc Builder"));
  QWidget* frame = suiSkinForm1;

  suiGroupBox2 = Make<TsuiGroupBox>(QStringLiteral("suiGroupBox2"), frame);
  suiGroupBox2->setGeometry(12, 40, 616, 84);
  suiGroupBox2->SetCaption(QStringLiteral("Working Folder"));
  Label1 = MakeLabel(this, QStringLiteral("Label1"), suiGroupBox2, QRect(12, 20, 400, 18),
                     QStringLiteral("Free Space must > 5 GB"));
  suiEdit_WorkingFolder = Make<TsuiEdit>(QStringLiteral("suiEdit_WorkingFolder"), suiGroupBox2);
  suiEdit_WorkingFolder->setGeometry(12, 44, 480, 26);
  suiImageButton_Browse = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Browse"), suiGroupBox2),
                                           QRect(504, 42, 96, 30), QStringLiteral("SelectButton.png"), 4);
  suiImageButton_Browse->SetCaption(QStringLiteral("Browse"));
  suiImageButton_Check = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Check"), suiGroupBox2),
                                          QRect(470, 16, 24, 22), QStringLiteral("SelectButton.png"), 4);
  suiImageButton_Check->SetCaption(QStringLiteral("C"));
  suiImageButton_Check->hide();

  suiGroupBox3 = Make<TsuiGroupBox>(QStringLiteral("suiGroupBox3"), frame);
  suiGroupBox3->setGeometry(12, 132, 180, 118);
  suiGroupBox3->SetCaption(QStringLiteral("Output Setup"));
  Label4 = Make<TsuiCheckBox>(QStringLiteral("Label4"), suiGroupBox3);
  Label4->setGeometry(16, 30, 150, 24);
  Label4->SetCaption(QStringLiteral("PAL"));
  Label4->SetChecked(true);
  Label5 = Make<TsuiCheckBox>(QStringLiteral("Label5"), suiGroupBox3);
  Label5->setGeometry(16, 66, 150, 24);
  Label5->SetCaption(QStringLiteral("NTSC"));

  suiGroupBox4 = Make<TsuiGroupBox>(QStringLiteral("suiGroupBox4"), frame);
  suiGroupBox4->setGeometry(200, 132, 428, 118);
  suiGroupBox4->SetCaption(QStringLiteral("Burner Device"));
  Label2 = MakeLabel(this, QStringLiteral("Label2"), suiGroupBox4, QRect(12, 26, 100, 22), QStringLiteral("Writer :"));
  suiComboBox_Drive = Make<TsuiComboBox>(QStringLiteral("suiComboBox_Drive"), suiGroupBox4);
  suiComboBox_Drive->setGeometry(116, 24, 300, 24);
  Label3 = MakeLabel(this, QStringLiteral("Label3"), suiGroupBox4, QRect(12, 54, 100, 22), QStringLiteral("Speed :"));
  suiComboBox_WriteSpeed = Make<TsuiComboBox>(QStringLiteral("suiComboBox_WriteSpeed"), suiGroupBox4);
  suiComboBox_WriteSpeed->setGeometry(116, 52, 300, 24);
  Label6 = MakeLabel(this, QStringLiteral("Label6"), suiGroupBox4, QRect(12, 84, 100, 22),
                     QStringLiteral("Volume Name :"));
  suiEdit_VolumeName = Make<TsuiEdit>(QStringLiteral("suiEdit_VolumeName"), suiGroupBox4);
  suiEdit_VolumeName->setGeometry(116, 82, 160, 24);
  // Typing is held to 12 characters that make a safe folder name; the unique volume rule may add
  // "_" and a number beyond them.
  suiEdit_VolumeName->setValidator(new QRegularExpressionValidator(VolumeNamePattern, suiEdit_VolumeName));
  suiEdit_VolumeName->SetText(VolumeNames[dtDvd]);

  Label7 = MakeLabel(this, QStringLiteral("Label7"), frame, QRect(14, 262, 130, 22), QStringLiteral("Convert Engine :"));
  suiComboBox_ConvertEngine = Make<TsuiComboBox>(QStringLiteral("suiComboBox_ConvertEngine"), frame);
  suiComboBox_ConvertEngine->setGeometry(150, 260, 478, 24);
  suiComboBox_ConvertEngine->addItems({QStringLiteral("Preference by picture quality (much bigger output size)"),
                                       QStringLiteral("Preference by converting speed"),
                                       QStringLiteral("Preference by max speed and min size")});
  suiComboBox_ConvertEngine->SetItemIndex(0);

  Memo1 = Make<TsuiMemo>(QStringLiteral("Memo1"), frame);
  Memo1->setGeometry(12, 294, 616, 130);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  Label8 = MakeLabel(this, QStringLiteral("Label8"), frame, QRect(14, 434, 150, 18), QStringLiteral("Converting Process :"));
  suiProgressBar1 = MakeBar(this, QStringLiteral("suiProgressBar1"), frame, QRect(168, 434, 460, 18));
  Label9 = MakeLabel(this, QStringLiteral("Label9"), frame, QRect(14, 458, 150, 18), QStringLiteral("Muxing Process :"));
  suiProgressBar2 = MakeBar(this, QStringLiteral("suiProgressBar2"), frame, QRect(168, 458, 460, 18));
  Label10 = MakeLabel(this, QStringLiteral("Label10"), frame, QRect(14, 482, 150, 18), QStringLiteral("Burning Process :"));
  suiProgressBar = MakeBar(this, QStringLiteral("suiProgressBar"), frame, QRect(168, 482, 460, 18));

  Label11 = MakeLabel(this, QStringLiteral("Label11"), frame, QRect(14, 510, 80, 18), QStringLiteral("Used Time :"));
  Label_UsedTime = MakeLabel(this, QStringLiteral("Label_UsedTime"), frame, QRect(96, 510, 70, 18), QStringLiteral("00:00:00"));
  Label12 = MakeLabel(this, QStringLiteral("Label12"), frame, QRect(172, 510, 50, 18), QStringLiteral("FPS :"));
  Label_FPS = MakeLabel(this, QStringLiteral("Label_FPS"), frame, QRect(224, 510, 50, 18), QStringLiteral("0"));
  Label13 = MakeLabel(this, QStringLiteral("Label13"), frame, QRect(280, 510, 100, 18), QStringLiteral("Current Time :"));
  Label_CurrentFame = MakeLabel(this, QStringLiteral("Label_CurrentFame"), frame, QRect(382, 510, 70, 18),
                                QStringLiteral("00:00:00"));
  Label14 = MakeLabel(this, QStringLiteral("Label14"), frame, QRect(458, 510, 90, 18), QStringLiteral("Total Time :"));
  Label_TotalTime = MakeLabel(this, QStringLiteral("Label_TotalTime"), frame, QRect(552, 510, 76, 18),
                              QStringLiteral("00:00:00"));
  Label_FileName = MakeLabel(this, QStringLiteral("Label_FileName"), frame, QRect(14, 534, 614, 18), QString());

  suiImageButton_Start = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Start"), frame),
                                          QRect(426, 562, 96, 30), QStringLiteral("SelectButton.png"), 4);
  suiImageButton_Start->SetCaption(QStringLiteral("Start"));
  suiImageButton_Stop = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Stop"), frame),
                                         QRect(426, 562, 96, 30), QStringLiteral("SelectButton.png"), 4);
  suiImageButton_Stop->SetCaption(QStringLiteral("Stop"));
  suiImageButton_Stop->hide();
  suiImageButton1 = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton1"), frame),
                                     QRect(532, 562, 96, 30), QStringLiteral("SelectButton.png"), 4);
  suiImageButton1->SetCaption(QStringLiteral("Close"));

  Timer = Make<TTimer>(QStringLiteral("Timer"), this);
  Timer->SetInterval(500);
  Timer->SetEnabled(false);
  Timer->OnTimer = [this](QObject*) { TimerTimer(); };
  fsChooseFolde = Make<TfsChooseFolder>(QStringLiteral("fsChooseFolde"), this);
  CueBurnerDoburn = Make<TCueBurner>(QStringLiteral("CueBurnerDoburn"), this);
  ApplyCueBurnerSettings(CueBurnerDoburn);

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
  SetMessageHandler(WM_SUBTITLE_MUX_DONE, [this](TMessage& m) { SubtitleMuxDone(m); });
  SetMessageHandler(WM_ENCODER_NOTIFY, [this](TMessage& m) { EncoderMessage(m); });

  const TBurnStageControls controls = BurnStageControlsOf(this);
  TBurnStageHooks hooks;
  hooks.Target = [this] { return TargetType; };
  hooks.FinishRun = [this](bool success) { FinishRun(success); };
  hooks.RunTimerTicks = [this] { return TickCount; };
  hooks.VcdXmlSaved = [this] { AuthoringNoticePending = false; };
  hooks.ImageBuilt = [this] {
    suiProgressBar1->SetPosition(100);
    suiProgressBar2->SetPosition(0);
    EncodingStage = false;
    // The production stages are over: Stop now refuses, as for the DVD burn.
    Converting = false;
  };
  Stage = std::make_unique<TBurnStage>(TBurnWindow::DiscBuilder, controls, hooks);
  Stage->InstallMessageHandlers(*this);

  // Image buttons are not handled by the common loader.
  SetLanguagePassHook(Section, [](TForm* form) {
    auto* w = qobject_cast<TKvr_Video_DVD_Disc_Builder_Form*>(form);
    if (!w) return;
    const TIniFile file(LanguageFilePath());
    for (TsuiImageButton* b : {w->suiImageButton_Browse, w->suiImageButton_Start, w->suiImageButton_Stop, w->suiImageButton1}) {
      const QString caption = file.ReadString(Section, b->objectName() + QStringLiteral(".Caption"), QString());
      if (!caption.isEmpty()) b->SetCaption(caption);
      const QString hint = file.ReadString(Section, b->objectName() + QStringLiteral(".Hint"), QString());
      if (!hint.isEmpty()) SetHint(b, hint, true);
    }
  });
  ApplyLanguageToForm(this, Section);
  Stage->DeviceWatchActive = false;
}

// The stage waits for its threads while the components it works on still exist.
TKvr_Video_DVD_Disc_Builder_Form::~TKvr_Video_DVD_Disc_Builder_Form() {
  if (SpumuxThread) SpumuxThread->NotifyWindow = 0;
  Stage.reset();
}

void TKvr_Video_DVD_Disc_Builder_Form::Log(const QString& line) { Memo1->Add(line); }

void TKvr_Video_DVD_Disc_Builder_Form::LogText(int number, const QString& tail) { Log(GetLangText(number) + tail); }

void TKvr_Video_DVD_Disc_Builder_Form::ApplyUniqueVolume(const QString& folder) {
  suiEdit_VolumeName->SetText(UniqueVolumeName(folder, suiEdit_VolumeName->Text()));
}

bool TKvr_Video_DVD_Disc_Builder_Form::PrepareBuild(int target) {
  Label_FileName->SetCaption(QString());
  suiComboBox_ConvertEngine->SetItemIndex(ReadConvertEngine());
  Label4->SetChecked(ReadOutputSetup());
  suiEdit_WorkingFolder->SetText(GetWorkingFolder());
  Label5->SetChecked(!Label4->Checked());
  suiProgressBar->SetPosition(0);
  suiProgressBar1->SetPosition(0);
  suiProgressBar2->SetPosition(0);
  TickCount = 0;
  suiComboBox_Drive->clear();
  suiComboBox_WriteSpeed->clear();
  Timer->SetEnabled(false);
  EncoderRunning = false;
  Stage->CdBurnRunning = false;
  WithMenus = true;
  Label_UsedTime->SetCaption(FormatDuration(0));
  Label_TotalTime->SetCaption(FormatDuration(0));
  Label_CurrentFame->SetCaption(FormatDuration(0));
  Label_FPS->SetCaption(QStringLiteral("0"));
  Memo1->Clear();
  CurrentClipIndex = 0;
  TargetType = target;
  BaseVolumeName = target >= 0 && target < 4 ? VolumeNames[target] : VolumeNames[dtDvd];
  suiEdit_VolumeName->SetText(BaseVolumeName);
  ApplyUniqueVolume(s_WorkFolderPath);
  Stage->GetSWPProc = nullptr;
  SpumuxThread = nullptr;
  Stage->DeviceWatchActive = true;
  return Stage->InitBurnerForDiscType(target);
}

void TKvr_Video_DVD_Disc_Builder_Form::FormShow() { ApplyLanguageToForm(this, Section); }

void TKvr_Video_DVD_Disc_Builder_Form::SetRunControls(bool running) {
  suiImageButton_Start->setVisible(!running);
  suiImageButton_Stop->setVisible(running);
  suiComboBox_ConvertEngine->setEnabled(!running);
  suiGroupBox2->setEnabled(!running);
  suiGroupBox3->setEnabled(!running);
  suiGroupBox4->setEnabled(!running);
}

void TKvr_Video_DVD_Disc_Builder_Form::suiImageButton_StartClick() {
  TotalSeconds = 0;
  DoneSeconds = 0;
  QString folder = suiEdit_WorkingFolder->Text();
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  suiEdit_WorkingFolder->SetText(folder);
  s_WorkFolderPath = folder;

  if (suiComboBox_Drive->currentIndex() < 0) ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(19));

  ClipCount = static_cast<int>(MyMovieImage.size());
  for (const TKvr_MovieImage* clip : MyMovieImage) TotalSeconds += LargerDuration(clip);

  if (!CheckWorkingFolder(false)) return;

  if (suiEdit_VolumeName->Text().isEmpty()) {
    if (ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(20), TMsgDlgButtons::mbYesNo) != mrYes) {
      Timer->SetEnabled(false);
      return;
    }
  } else if (!QRegularExpression(QRegularExpression::anchoredPattern(VolumeNamePattern.pattern()))
                  .match(suiEdit_VolumeName->Text())
                  .hasMatch()) {
    // The name becomes a folder in the working folder.
    ShowMessageBox(TMsgDlgType::mtError,
                   QStringLiteral("The volume name may not contain \"/\" or \"\\\" or start with a dot."));
    return;
  }

  if (ClipCount == 0) {
    LogText(4);
    return;
  }
  if (Stage->WriterCount > 0 && !Stage->PreBurnCheck()) return;

  const QString bare = ExcludeTrailingPathDelimiter(s_WorkFolderPath);
  if (!QFileInfo(bare).isDir() && !QDir().mkpath(bare)) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(2) + QStringLiteral(":") + bare);
    return;
  }
  ApplyUniqueVolume(s_WorkFolderPath);
  SetOutputFileNames(suiEdit_VolumeName->Text(), TargetType);
  const QString res = ExcludeTrailingPathDelimiter(ResFolder());
  if (!QFileInfo(res).isDir() && !QDir().mkpath(res)) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(3));
    return;
  }
  Label_TotalTime->SetCaption(FormatDuration(static_cast<int>(TotalSeconds)));
  WriteWorkConfig(s_WorkFolderPath, suiComboBox_ConvertEngine->ItemIndex(), Label4->Checked() ? 1 : 0);

  CurrentClipIndex = 0;
  TickCount = 0;
  Timer->SetEnabled(true);
  AuthoringNoticePending = true;
  suiProgressBar->SetPosition(0);
  suiProgressBar1->SetPosition(0);
  suiProgressBar2->SetPosition(0);
  Converting = true;
  EncodingStage = true;
  EnterRunState();
  Memo1->Clear();
  repaint();
  EncodeNextClip();
}

bool TKvr_Video_DVD_Disc_Builder_Form::CheckWorkingFolder(bool quiet) {
  // The disc image is made in the working folder as well.
  return CheckWorkingFolderSpace(suiEdit_WorkingFolder->Text(), TargetType, TotalSeconds, 2.1, 21, quiet);
}

void TKvr_Video_DVD_Disc_Builder_Form::suiImageButton_BrowseClick() {
  if (!fsChooseFolde->Execute()) return;
  QString folder = fsChooseFolde->FolderName();
  if (folder.isEmpty()) return;
  folder = IncludeTrailingPathDelimiter(folder);
  suiEdit_WorkingFolder->SetText(folder);
  CheckWorkingFolder(true);
  s_WorkFolderPath = suiEdit_WorkingFolder->Text();
  TIniFile(ConfigFileName()).WriteString(QStringLiteral("Config"), QStringLiteral("Working Folder"), s_WorkFolderPath);
  suiEdit_VolumeName->SetText(VolumeNames[std::clamp(TargetType, 0, 3)]);
  ApplyUniqueVolume(folder);
}

void TKvr_Video_DVD_Disc_Builder_Form::suiImageButton_CheckClick() { CheckWorkingFolder(true); }
void TKvr_Video_DVD_Disc_Builder_Form::Label4Click() { Label5->SetChecked(!Label4->Checked()); }
void TKvr_Video_DVD_Disc_Builder_Form::Label5Click() { Label4->SetChecked(!Label5->Checked()); }

void TKvr_Video_DVD_Disc_Builder_Form::TimerTimer() {
  ++TickCount;
  Label_UsedTime->SetCaption(FormatDuration(TickCount / 2));
  if (Stage->UpdateCdBurnProgress()) return;
  if (!Muxing && EncodingStage) DLL_GetInfo(&EncoderProgress);
  Label_FPS->SetCaption(QString::number(static_cast<int>(EncoderProgress.FramesPerSecond)));
  const double pos = Muxing ? 0.0 : EncoderProgress.Position;
  const double cur = std::min(pos + DoneSeconds, TotalSeconds);
  Label_CurrentFame->SetCaption(FormatDuration(static_cast<int>(cur)));
  if (!(TotalSeconds > 0)) return;
  const int pct = static_cast<int>(cur / TotalSeconds * 100);
  if (EncodingStage) {
    suiProgressBar1->SetPosition(pct);
    if (SpumuxThread) {
      if (const std::atomic<int>* percent = SpumuxThread->MuxPercent.load()) suiProgressBar2->SetPosition(percent->load());
    }
    return;
  }
  if (handleMovieThread) {
    if (const std::atomic<int>* cell = handleMovieThread->VobsMBCell.load()) {
      // All VOBs under one megabyte give a total of 0: count it as one.
      suiProgressBar1->SetPosition(std::min(100, cell->load() * 100 / std::max(1, TotalMB)));
      if (suiProgressBar1->Position() > 95 && AuthoringNoticePending) {
        AuthoringNoticePending = false;
        LogText(32);
      }
    } else {
      suiProgressBar1->SetPosition(100);
    }
  } else if (Stage->GetSWPProc) {
    suiProgressBar1->SetPosition(Stage->ImageProgressPercent());
  }
}

void TKvr_Video_DVD_Disc_Builder_Form::EnterRunState() {
  FRunActive = true;
  ++FRunSerial;
  SetRunControls(true);
}

void TKvr_Video_DVD_Disc_Builder_Form::FinishRun(bool success) {
  Timer->SetEnabled(false);
  FRunActive = false;
  ++FRunSerial;
  SetRunControls(false);
  suiEdit_VolumeName->SetText(BaseVolumeName);
  LogText(success ? 15 : 16);
}

void TKvr_Video_DVD_Disc_Builder_Form::StopRunningJobs(bool silenceAuthoring) {
  if (EncoderRunning) DLL_Stop();
  EncoderRunning = false;
  if (silenceAuthoring) {
    const bool authoring = handleMovieThread || SpumuxThread;
    ReleaseHandleMovieThread(true);
    if (SpumuxThread) SpumuxThread->NotifyWindow = 0;
    SpumuxThread = nullptr;
    // A stopped run leaves no dvdauthor or spumux writing on behind it.
    if (authoring) dvdauthor::StopAuthorJobs();
    // Nor an image build whose end would go on to burn: its end only releases the library.
    if (ThreadVCDImager* imager = Stage->ImagerThread) {
      TBurnStage* stage = Stage.get();
      imager->OnTerminate = [stage](TThread*) {
        stage->GetSWPProc = nullptr;
        if (stage->ImageLibrary) vcdimage::FreeImageLibrary(stage->ImageLibrary);
        stage->ImageLibrary = nullptr;
        stage->ImagerThread = nullptr;
      };
      vcdimage::StopVcdBuild();
    }
  }
}

void TKvr_Video_DVD_Disc_Builder_Form::suiImageButton_StopClick() {
  if (ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(13), TMsgDlgButtons::mbYesNo) != mrYes) return;
  if (Converting) {
    StopRunningJobs(true);
    FinishRun(false);
  } else {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(18));
  }
}

void TKvr_Video_DVD_Disc_Builder_Form::suiImageButton1Click() {
  if (suiImageButton_Start->isHidden() &&
      ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(17), TMsgDlgButtons::mbYesNo) != mrYes)
    return;
  repaint();
  if (Converting) StopRunningJobs(true);
  // Closing runs FormClose, which ends the run.
  close();
}

void TKvr_Video_DVD_Disc_Builder_Form::FormClose(TCloseAction&) {
  Stage->DeviceWatchActive = false;
  if (FRunActive && Converting) StopRunningJobs(true);
  ClearFolderFiles(ResFolder(), false);
  FinishRun(false);
}

// ---- Stage chain ------------------------------------------------------------------------------

void TKvr_Video_DVD_Disc_Builder_Form::EncodeNextClip() {
  if (CurrentClipIndex >= ClipCount) {
    Label_FileName->SetCaption(QString());
    suiProgressBar1->SetPosition(0);
    suiProgressBar2->SetPosition(0);
    Muxing = false;
    Timer->SetEnabled(true);
    if (TargetType == dtSvcd || TargetType == dtVcd) {
      Stage->BuildVcdXml();
    } else if (!EncodeMenuBackground() && FRunActive) {
      // (A run stopped while the chapter stills were made has ended already.)
      FinishRun(false);
    }
    return;
  }
  TKvr_MovieImage* clip = MyMovieImage[CurrentClipIndex];
  if (!clip) {
    FinishRun(false);
    return;
  }
  const TClipRecord& job = *clip;
  const bool fits = BeginClipJob(EncoderParams, EncoderPaths, job, TargetType, Label4->Checked(), s_WorkFolderPath,
                                 Handle(), EncoderRunning);
  Log(EncoderLogLine(GetLangText(137), QStringLiteral(":"), job));
  Label_FileName->SetCaption(EncoderFileLabel(job));
  Muxing = false;
  Timer->SetEnabled(true);
  // A path that does not fit the library's buffer would be cut: such a clip is not encoded.
  if (!fits || DLL_Run(ENCODER_RUN_ALL_CORES) != 0) {
    EncoderRunning = false;
    FinishRun(false);
  }
}

void TKvr_Video_DVD_Disc_Builder_Form::EncoderMessage(TMessage& message) {
  // A stopped or superseded job still answers; only the running job's answer counts.
  if (!EncoderRunning || !FRunActive) return;
  EncoderRunning = false;
  Timer->SetEnabled(false);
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

void TKvr_Video_DVD_Disc_Builder_Form::MuxEncodedClip() {
  Muxing = true;
  TKvr_MovieImage* clip = MyMovieImage[CurrentClipIndex];
  DoneSeconds += LargerDuration(clip);
  const auto [audio, video, output] = EncodedStreamFiles(s_WorkFolderPath, clip->OutputName, TargetType);
  if (QFileInfo::exists(audio) && QFileInfo::exists(video)) {
    LogText(138, clip->ClipName + QStringLiteral(" >>>"));
    ReleaseHandleMovieThread();
    Timer->SetEnabled(true);
    handleMovieThread = new HandleMovieThread(true, Handle());
    handleMovieThread->Resume();
    SetMuxJob(handleMovieThread, TargetType, output, video, audio);
    return;
  }
  ++CurrentClipIndex;
  EncodeNextClip();
}

void TKvr_Video_DVD_Disc_Builder_Form::StepDone(TMessage& message) {
  if (!FRunActive) return;
  ReleaseHandleMovieThread();
  Timer->SetEnabled(false);
  suiProgressBar2->SetPosition(0);
  if (message.LParam == 6) {
    Timer->SetEnabled(true);
    EncoderRunning = false;
    const unsigned serial = FRunSerial;
    const bool muxed = MyDVDChapter.empty() || MuxChapterMenus();
    if (serial != FRunSerial) return;  // stopped while the chapter menus were made
    if (muxed) {
      ChapterPageIndex = 0;
      if (StartAuthoring()) return;
    }
    FinishRun(false);
    return;
  }
  TKvr_MovieImage* clip = CurrentClipIndex < ClipCount ? MyMovieImage[CurrentClipIndex] : nullptr;
  // Subtitles are offered for DVD clips only; an SVCD or VCD clip has no VOB to carry them.
  if (clip && !clip->SubtitleFile.isEmpty() && IsDvdTarget(TargetType)) {
    Timer->SetEnabled(true);
    StartSubtitleMux(CurrentClipIndex);
  } else {
    ++CurrentClipIndex;
    EncodeNextClip();
  }
}

bool TKvr_Video_DVD_Disc_Builder_Form::EncodeMenuBackground() {
  if (!WithMenus) {
    if (!StartAuthoring()) FinishRun(false);
    return true;
  }
  const bool pal = Label4->Checked();
  const QImage picture(ResFolder() + (pal ? QStringLiteral("backbitmap_P.bmp") : QStringLiteral("backbitmap_N.bmp")));
  if (picture.isNull()) return false;
  if (!EncodeMenuStill(picture, pal, s_WorkFolderPath + QStringLiteral("Title.vob"))) return false;
  if (!MyDVDChapter.empty()) {
    ChapterPageIndex = 0;
    if (!EncodeChapterBackgrounds()) return false;
  }
  PostMessage(Handle(), WM_STEP_DONE, 1, 6);
  return true;
}

bool TKvr_Video_DVD_Disc_Builder_Form::EncodeChapterBackgrounds() {
  const int pages = static_cast<int>(MyDVDChapter.size());
  if (ChapterPageIndex >= pages) return false;
  const unsigned serial = FRunSerial;
  for (int n = 0; n < pages; ++n) {
    QCoreApplication::processEvents();
    if (serial != FRunSerial) return false;
    const QImage picture(ResFolder() + QStringLiteral("Chapter_") + QString::number(n) + QStringLiteral("_backbitmap.bmp"));
    if (picture.isNull()) return false;
    // PAL takes the page as drawn; NTSC stretches it to 720 x 480.
    if (!EncodeMenuStill(picture, Label4->Checked(), s_WorkFolderPath + QStringLiteral("Chapter_") + QString::number(n) + QStringLiteral(".vob")))
      return false;
  }
  return true;
}

bool TKvr_Video_DVD_Disc_Builder_Form::MuxChapterMenus() {
  const int pages = static_cast<int>(MyDVDChapter.size());
  if (ChapterPageIndex >= pages) return true;
  ReleaseHandleMovieThread();
  const unsigned serial = FRunSerial;
  for (int n = ChapterPageIndex; n < pages; ++n) {
    QCoreApplication::processEvents();
    if (serial != FRunSerial) return false;
    if (!MuxChapterMenu()) return false;
    ++ChapterPageIndex;
  }
  return true;
}

bool TKvr_Video_DVD_Disc_Builder_Form::MuxChapterMenu() {
  const int n = ChapterPageIndex;
  if (n >= static_cast<int>(MyDVDChapter.size())) return false;
  const QString page = QString::number(n);
  const QString xml = ResFolder() + QStringLiteral("Chapter_") + page +
                      (Label4->Checked() ? QStringLiteral("_P.xml") : QStringLiteral("_N.xml"));
  if (!QFileInfo::exists(xml)) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(90));
    return false;
  }
  const QString input = s_WorkFolderPath + QStringLiteral("Chapter_") + page + QStringLiteral(".vob");
  const QString output = s_WorkFolderPath + QStringLiteral("ChapterSub_") + page + QStringLiteral(".vob");
  DeleteWithNormalAttributes(output);
  dvdauthor::TAuthorLibrary library = dvdauthor::LoadAuthorLibrary();
  if (!library) return false;
  auto spumux = reinterpret_cast<TSpumuxMain>(dvdauthor::GetAuthorProc(library, "spumux_main"));
  if (!spumux) {
    dvdauthor::FreeAuthorLibrary(library);
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(91));
    return false;
  }
  const QByteArray x = xml.toUtf8(), i = input.toUtf8(), o = output.toUtf8();
  if (x.size() > 511 || i.size() > 511 || o.size() > 511) {
    dvdauthor::FreeAuthorLibrary(library);
    return false;
  }
  char xb[512] = {}, ib[512] = {}, ob[512] = {};
  std::copy(x.begin(), x.end(), xb);
  std::copy(i.begin(), i.end(), ib);
  std::copy(o.begin(), o.end(), ob);
  try {
    spumux(xb, ib, ob);
  } catch (const std::exception& error) {
    dvdauthor::FreeAuthorLibrary(library);
    Log(QStringLiteral("ERROR >> ") + QString::fromUtf8(error.what()));
    return false;
  }
  dvdauthor::FreeAuthorLibrary(library);
  if (QFileInfo::exists(output))
    QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  QFile::remove(input);
  return true;
}

bool TKvr_Video_DVD_Disc_Builder_Form::StartAuthoring() {
  const bool pal = Label4->Checked();
  QString menuXml;
  if (WithMenus) {
    menuXml = ResFolder() + (pal ? QStringLiteral("Menu_P.xml") : QStringLiteral("Menu_N.xml"));
    if (!QFileInfo::exists(menuXml)) {
      ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(34));
      return false;
    }
    DeleteWithNormalAttributes(s_WorkFolderPath + QStringLiteral("TitleSub.vob"));
    LogText(8);
    if (!(MyDVDChapter.empty() ? WriteAuthorXml() : WriteAuthorXmlWithChapterMenus())) return false;
  } else {
    if (!WriteAuthorXml()) return false;
  }
  ReleaseHandleMovieThread();
  Timer->SetEnabled(true);
  dvdauthor::SetDefaultVideoFormatPal(pal);
  handleMovieThread = new HandleMovieThread(true, Handle());
  handleMovieThread->Resume();
  if (WithMenus) handleMovieThread->MenuXmlPath = menuXml;
  else handleMovieThread->SpumuxEnabled = false;
  handleMovieThread->Command = hmAuthor;
  LogText(33);
  return true;
}

void TKvr_Video_DVD_Disc_Builder_Form::AuthoringDone(TMessage& message) {
  if (!FRunActive) return;
  const QString failure = handleMovieThread ? handleMovieThread->FailureText() : QString();
  Timer->SetEnabled(false);
  ReleaseHandleMovieThread();
  for (int k = 0; k < ClipCount; ++k) {
    if (MyMovieImage[k]) DeleteWithNormalAttributes(RemoveFileExtension(s_WorkFolderPath + MyMovieImage[k]->OutputName) +
                                                    QStringLiteral(".vob"));
    DeleteWithNormalAttributes(s_WorkFolderPath + QStringLiteral("ChapterSub_") + QString::number(k) +
                               QStringLiteral(".vob"));
  }
  DeleteWithNormalAttributes(s_WorkFolderPath + QStringLiteral("TitleSub.vob"));
  DeleteWithNormalAttributes(s_WorkFolderPath + QStringLiteral("Title.vob"));

  Label_CurrentFame->SetCaption(FormatDuration(static_cast<int>(TotalSeconds)));
  suiProgressBar1->SetPosition(0);
  suiProgressBar2->SetPosition(0);
  Converting = false;
  // The tools' answer and the folder they leave decide: a failed authoring is never a success.
  const QString ifo = s_WorkFolderPath + suiEdit_VolumeName->Text() + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO");
  if (message.WParam == AUTHORING_FAILED || !QFileInfo::exists(ifo)) {
    Log(QStringLiteral("ERROR >> The DVD-Video folder could not be authored."));
    const QString account = LastLines(failure, 6);
    if (!account.isEmpty()) Log(account);
    FinishRun(false);
    return;
  }
  LogText(28);
  LogText(29);
  Stage->BurnResult = -1;
  if (Stage->WriterCount < 1) {
    LogText(19);
    FinishRun(true);
    return;
  }
  if (Stage->StartDvdBurn()) Timer->SetEnabled(true);
}

// ---- Subtitles --------------------------------------------------------------------------------

bool TKvr_Video_DVD_Disc_Builder_Form::WriteSubtitleXml(int clipIndex, const QString& subtitleCopy) {
  const TKvr_MovieImage* clip = MyMovieImage[clipIndex];
  const bool pal = Label4->Checked();
  const QString rate = pal ? QStringLiteral("\"25\"") : QStringLiteral("\"29.97\"");
  const QString characterSet =
      clip->SubtitleLanguage >= 0 && clip->SubtitleLanguage < CharacterSet.size() ? CharacterSet[clip->SubtitleLanguage]
                                                                                   : QString();
  const QStringList lines = {
      QStringLiteral("<subpictures>"),
      QStringLiteral("   <stream>"),
      QStringLiteral("      <textsub filename=\"") + XmlEscape(subtitleCopy) + QStringLiteral("\" characterset=\"") +
          XmlEscape(characterSet) + QLatin1Char('"'),
      QStringLiteral("         fontsize=\"") + QString::number(clip->SubtitleFontSize) + QStringLiteral("\" font=\"") +
          XmlEscape(ReadRegionFontFile(clip->SubtitleLanguage)) + QStringLiteral("\" horizontal-alignment=\"center\""),
      QStringLiteral("         vertical-alignment=\"bottom\" left-margin=\"60\" right-margin=\"60\""),
      QStringLiteral("         top-margin=\"20\" bottom-margin=\"30\""),
      QStringLiteral("         subtitle-fps=") + rate + QStringLiteral(" movie-fps=") + rate,
      QStringLiteral("         movie-width=\"720\" movie-height=") +
          (pal ? QStringLiteral("\"576\"") : QStringLiteral("\"480\"")),
      QStringLiteral("      />"),
      QStringLiteral("   </stream>"),
      QStringLiteral("</subpictures>"),
  };
  QFile file(ResFolder() + QStringLiteral("subtitle.xml"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray text = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
  return file.write(text) == text.size();
}

void TKvr_Video_DVD_Disc_Builder_Form::StartSubtitleMux(int clipIndex) {
  TKvr_MovieImage* clip = MyMovieImage[clipIndex];
  const QString xml = ResFolder() + QStringLiteral("subtitle.xml");
  const QString base = RemoveFileExtension(s_WorkFolderPath + clip->OutputName);
  const QString vob = base + QStringLiteral(".vob");
  const QString muxed = base + QStringLiteral("subtitle.vob");
  QFile::remove(xml);
  DeleteWithNormalAttributes(muxed);
  if (!QFileInfo(clip->SubtitleFile).isFile()) {
    ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(92));
    ++CurrentClipIndex;
    EncodeNextClip();
    return;
  }
  // The copy keeps the extension as written, when it is a plain one.
  QString suffix = QFileInfo(clip->SubtitleFile).suffix();
  static const QRegularExpression plainSuffix(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
  if (!plainSuffix.match(suffix).hasMatch()) suffix = QStringLiteral("srt");
  const QString copy = ResFolder() + QStringLiteral("Subtitle.") + suffix;
  QFile::remove(copy);
  if (!QFile::copy(clip->SubtitleFile, copy) || !WriteSubtitleXml(clipIndex, copy)) {
    Log(QStringLiteral("ERROR >> The subtitle file cannot be prepared: ") + clip->SubtitleFile);
    FinishRun(false);
    return;
  }
  LogText(93, clip->ClipName + QStringLiteral(" >>>"));
  SpumuxThread = new TKvr_SpumuxThread(true, Handle(), xml, vob, muxed);
  TKvr_SpumuxThread* thread = SpumuxThread;
  SpumuxThread->OnTerminate = [this, thread](TThread*) {
    if (SpumuxThread == thread) SpumuxThread = nullptr;
  };
  SpumuxThread->Start();
}

void TKvr_Video_DVD_Disc_Builder_Form::SubtitleMuxDone(TMessage&) {
  if (!FRunActive) return;
  Timer->SetEnabled(false);
  SpumuxThread = nullptr;
  TKvr_MovieImage* clip = MyMovieImage[CurrentClipIndex];
  const QString base = RemoveFileExtension(s_WorkFolderPath + clip->OutputName);
  const QString vob = base + QStringLiteral(".vob");
  const QString muxed = base + QStringLiteral("subtitle.vob");
  // The multiplexer writes its output only when it succeeded; without it the clip would lose
  // the subtitles it was given, so the run ends.
  if (!QFileInfo(muxed).isFile()) {
    Log(QStringLiteral("ERROR >> The subtitles could not be added to ") + clip->ClipName);
    const QString account = LastLines(dvdauthor::LastAuthorLog(), 4);
    if (!account.isEmpty()) Log(account);
    FinishRun(false);
    return;
  }
  QFile::remove(vob);
  QFile::rename(muxed, vob);
  ++CurrentClipIndex;
  suiProgressBar2->SetPosition(0);
  EncodeNextClip();
}

// ---- Authoring control file -------------------------------------------------------------------

bool TKvr_Video_DVD_Disc_Builder_Form::WriteAuthorXml() { return WriteAuthorControlFile(false); }

bool TKvr_Video_DVD_Disc_Builder_Form::WriteAuthorXmlWithChapterMenus() { return WriteAuthorControlFile(true); }

bool TKvr_Video_DVD_Disc_Builder_Form::WriteAuthorControlFile(bool chapterPages) {
  TAuthorXmlInput in = AuthorXmlInputFromProject(ClipRecords(MyMovieImage), Label4->Checked(), MenuLanguage, WithMenus);
  QString volume;
  in.Dest = AuthorDestFolder(s_WorkFolderPath, suiEdit_VolumeName->Text(), &volume);
  suiEdit_VolumeName->SetText(volume);
  if (chapterPages && !QFileInfo::exists(IntroMenuFile(in))) {
    ShowMessageBox(TMsgDlgType::mtError,
                   GetLangText(144) + QStringLiteral(" \"") + IntroMenuFile(in) + QStringLiteral("\"."));
    return false;
  }
  if (!SaveAuthorXml(chapterPages ? AuthorXmlLinesChapterMenus(in) : AuthorXmlLinesPlain(in))) return false;
  EncodingStage = false;
  TotalMB = 0;
  return CheckAuthorVobs(in, TotalMB);
}
