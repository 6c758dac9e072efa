/*
 * Builds the burning window in code and steers one burn at a time through its TBurnStage, which
 * does the checks, the image and the writing. PrepareBurn must come first: it resets the window,
 * proposes a volume name and sets up the writer for the disc type. Start then branches on
 * TargetType, handing the stage either the IFO file or the MPEG files. The stage reports back
 * through its Finished signal and window messages, and FinishRun closes the run. Which of Start
 * and Stop is hidden is the window's record of whether a run is on.
 */
#include "production/TKvr_VideoDVDDiscBurningProcessForm.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "drivelib/DrvCueBurner.h"
#include "production/BurnStage.h"
#include "production/BurnStageView.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "frame/RunScope.h"
#include "platform/forms/Controls.h"
#include "platform/forms/IniFile.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"
#include "platform/skin/SkinPictures.h"
#include "platform/win/AppPaths.h"
#include "platform/win/FloatControl.h"
#include "platform/win/MessageBox.h"

TKvr_Video_DVD_Disc_Burning_Process_Form* Kvr_Video_DVD_Disc_Burning_Process_Form = nullptr;

namespace {

const QString Section = QStringLiteral("TKvr_Video_DVD_Disc_Burning_Process_Form");

// Indexed by target number, so the DVD name stands twice, for 0 and 1.
const QString VolumeNames[4] = {QStringLiteral("DVD_DISC"), QStringLiteral("DVD_DISC"), QStringLiteral("SVCD_DISC"),
                                QStringLiteral("VCD_DISC")};

constexpr int FormWidth = 560;
constexpr int FormHeight = 440;

}  // namespace

TKvr_Video_DVD_Disc_Burning_Process_Form::TKvr_Video_DVD_Disc_Burning_Process_Form(QWidget* owner) : TForm(owner) {
  MaskFPUExceptions();
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("Burning Process"));
  setFixedSize(FormWidth, FormHeight);

  suiSkinForm1 = Make<TsuiSkinForm>(QStringLiteral("suiSkinForm1"), this);
  suiSkinForm1->SetCaption(QStringLiteral("Burning Process"));
  QWidget* frame = suiSkinForm1;

  auto label = [&](const QString& name, const QString& caption, const QRect& geometry) {
    return MakeLabel(this, name, frame, geometry, caption);
  };
  // Labels start at 16 and fields at 16 + 130 = 146, which leaves 560 - 146 - 16 = 398 for a
  // full-width field.
  const int left = 16, labelWidth = 130, fieldLeft = left + labelWidth, fieldWidth = FormWidth - fieldLeft - 16;

  Label_Drive = label(QStringLiteral("Label_Drive"), QStringLiteral("Writer:"), QRect(left, 44, labelWidth, 24));
  suiComboBox_Drive = Make<TsuiComboBox>(QStringLiteral("suiComboBox_Drive"), frame);
  suiComboBox_Drive->setGeometry(fieldLeft, 44, fieldWidth, 24);

  Label_WriteSpeed =
      label(QStringLiteral("Label_WriteSpeed"), QStringLiteral("Write speed:"), QRect(left, 76, labelWidth, 24));
  suiComboBox_WriteSpeed = Make<TsuiComboBox>(QStringLiteral("suiComboBox_WriteSpeed"), frame);
  suiComboBox_WriteSpeed->setGeometry(fieldLeft, 76, 200, 24);

  Label_VolumeName =
      label(QStringLiteral("Label_VolumeName"), QStringLiteral("Volume name:"), QRect(left, 108, labelWidth, 24));
  suiEdit_VolumeName = Make<TsuiEdit>(QStringLiteral("suiEdit_VolumeName"), frame);
  suiEdit_VolumeName->setGeometry(fieldLeft, 108, 200, 24);
  // Twelve characters hold the longest proposed name with a two-digit number, such as
  // "SVCD_DISC_12".
  suiEdit_VolumeName->setMaxLength(12);
  suiEdit_VolumeName->SetText(QStringLiteral("DVD_DISC"));

  Memo1 = Make<TsuiMemo>(QStringLiteral("Memo1"), frame);
  Memo1->setGeometry(left, 142, FormWidth - 2 * left, 170);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  Label_Progress = label(QStringLiteral("Label_Progress"), QStringLiteral("Progress:"), QRect(left, 322, labelWidth, 20));
  suiProgressBar = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar"), frame);
  suiProgressBar->setGeometry(fieldLeft, 322, fieldWidth, 20);
  suiProgressBar->setRange(0, 100);

  Label_Used = label(QStringLiteral("Label_Used"), QStringLiteral("Elapsed time:"), QRect(left, 350, labelWidth, 20));
  Label_UsedTime = label(QStringLiteral("Label_UsedTime"), FormatDuration(0), QRect(fieldLeft, 350, 100, 20));
  Label_Remain =
      label(QStringLiteral("Label_Remain"), QStringLiteral("Remaining time:"), QRect(300, 350, labelWidth, 20));
  Label_RemainTime = label(QStringLiteral("Label_RemainTime"), FormatDuration(0), QRect(300 + labelWidth, 350, 100, 20));

  // The buttons are placed from the right edge: Close starts at 560 - 16 - 96 = 448, and Start at
  // 342, which leaves a gap of 10 between them.
  const int buttonTop = FormHeight - 46;
  suiImageButton_Start = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Start"), frame),
                                          QRect(FormWidth - 16 - 96 - 10 - 96, buttonTop, 96, 30),
                                          QStringLiteral("SelectButton.png"), 4, QStringLiteral("Start burning"));
  suiImageButton_Start->SetCaption(QStringLiteral("Start"));
  // Stop lies exactly over Start. SetRunControls shows one and hides the other, so the two must
  // keep the same geometry.
  suiImageButton_Stop = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_Stop"), frame),
                                         suiImageButton_Start->geometry(), QStringLiteral("SelectButton.png"), 4,
                                         QStringLiteral("Stop"));
  suiImageButton_Stop->SetCaption(QStringLiteral("Stop"));
  suiImageButton_Stop->hide();
  suiImageButton1 = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton1"), frame),
                                     QRect(FormWidth - 16 - 96, buttonTop, 96, 30), QStringLiteral("SelectButton.png"),
                                     4, QStringLiteral("Close"));
  suiImageButton1->SetCaption(QStringLiteral("Close"));

  Timer = Make<TTimer>(QStringLiteral("Timer"), this);
  Timer->SetEnabled(false);
  // One tick a second: TimerTimer counts ticks as elapsed seconds, so another interval would
  // falsify both times shown.
  Timer->SetInterval(1000);
  Timer->OnTimer = [this](QObject*) { TimerTimer(); };

  CueBurnerDoburn = Make<TCueBurner>(QStringLiteral("CueBurnerDoburn"), this);
  ApplyCueBurnerSettings(CueBurnerDoburn);

  connect(suiImageButton_Start, &QAbstractButton::clicked, this, [this] { suiImageButton_StartClick(); });
  connect(suiImageButton_Stop, &QAbstractButton::clicked, this, [this] { suiImageButton_StopClick(); });
  connect(suiImageButton1, &QAbstractButton::clicked, this, [this] { suiImageButton1Click(); });
  SetCancelButton(suiImageButton1);

  // The stage is made after the components, since it takes the burner and its view points at the
  // widgets. The destructor lets it go first for the same reason.
  Stage = std::make_unique<TBurnStage>(TBurnStageConfig::BurningWindow(), CueBurnerDoburn);
  ShowBurnStageIn(*Stage, BurnStageViewOf(this), this);
  connect(Stage.get(), &TBurnStage::Finished, this, [this](bool success) { FinishRun(success); });
  Stage->InstallMessageHandlers(*this);
  // The image progress also moves the remaining time.
  SetMessageHandler(WM_IMAGE_PROGRESS, [this](TMessage& m) { ImageProgress(m); });

  // Image buttons are not handled by the common loader.
  SetLanguagePassHook(Section, [](TForm* form) {
    // The hook captures nothing and gets the form as an argument, so it holds no pointer to a
    // window that may be gone. Forms of another class are passed over.
    auto* w = qobject_cast<TKvr_Video_DVD_Disc_Burning_Process_Form*>(form);
    if (!w) return;
    ApplyLanguageToSkinForm(Section, w->suiSkinForm1);
    ApplyLanguageToImageButtons(Section, {w->suiImageButton_Start, w->suiImageButton_Stop, w->suiImageButton1});
  });
  ApplyLanguageToForm(this, Section);
}

// The stage waits for its threads while the components it works on still exist.
TKvr_Video_DVD_Disc_Burning_Process_Form::~TKvr_Video_DVD_Disc_Burning_Process_Form() { Stage.reset(); }

// Asks isHidden rather than isVisible: a button in a closed window is not visible either, but it
// counts as hidden only when it was hidden itself. So the answer stays right while the window is
// closed.
bool TKvr_Video_DVD_Disc_Burning_Process_Form::Running() const { return suiImageButton_Start->isHidden(); }

// The texts are applied again at each showing, so a language chosen since the window was built
// takes effect.
void TKvr_Video_DVD_Disc_Burning_Process_Form::FormShow() { ApplyLanguageToForm(this, Section); }

void TKvr_Video_DVD_Disc_Burning_Process_Form::FormClose(TCloseAction&) { Stage->DeviceWatchActive = false; }

// A busy stage or burner is refused before any control or counter is reset, so a run still going
// keeps its display and its target. Otherwise the window returns to its starting state, and the
// result is what the stage says about the writer for this disc type.
bool TKvr_Video_DVD_Disc_Burning_Process_Form::PrepareBurn(int target) {
  Stage->RefusalShown = false;
  // A window closed during a run still burns; its writer is not free for another run.
  if (Stage->DvdBurnThread || Stage->ImagerThread || CueBurnerDoburn->Burning()) return false;
  SetRunControls(false);
  suiComboBox_Drive->clear();
  Label_UsedTime->SetCaption(FormatDuration(0));
  Label_RemainTime->SetCaption(FormatDuration(0));
  // 23:59:59, the highest start value, because ImageProgress only ever lowers it.
  RemainingSeconds = 86399;
  Memo1->Clear();
  suiProgressBar->SetMax(100);
  suiProgressBar->SetPosition(0);
  Timer->SetEnabled(false);
  TargetType = target;
  Stage->Target = target;
  Stage->CueFilePath.clear();

  // The clamp keeps the table index valid for any target; one outside 0 to 3 is turned down
  // further below, after the window has been reset.
  const QString name = VolumeNames[std::clamp(target, 0, 3)];
  QString volume = name;
  // Finds the first name not yet used by a folder in the work folder: with "DVD_DISC" and
  // "DVD_DISC_1" present it proposes "DVD_DISC_2". A plain file of that name does not count. The
  // path is joined without a separator, so it must end in one.
  if (!s_WorkFolderPath.isEmpty() && QFileInfo(s_WorkFolderPath + name).isDir())
    for (int n = 1;; ++n) {
      const QString candidate = name + QLatin1Char('_') + QString::number(n);
      if (!QFileInfo(s_WorkFolderPath + candidate).isDir()) {
        volume = candidate;
        break;
      }
    }
  suiEdit_VolumeName->SetText(volume);
  if (target < dtDvdWithMenu || target > dtVcd) return false;
  return Stage->InitBurnerForDiscType(target);
}

void TKvr_Video_DVD_Disc_Burning_Process_Form::SetRunControls(bool running) {
  // The scope is made once at the start of a run and left alone when the controls are released,
  // because FinishRun still needs it for the failure line.
  if (running && !RunScope) RunScope = std::make_unique<TRunScope>(QStringLiteral("burn"));
  suiImageButton_Start->setVisible(!running);
  suiImageButton_Stop->setVisible(running);
  // The stage keeps the writer and speed lists disabled for the whole run.
  Stage->LockControls(running);
  suiEdit_VolumeName->setEnabled(!running);
}

bool TKvr_Video_DVD_Disc_Burning_Process_Form::EnsureResFolder() {
  const QString folder = ExcludeTrailingPathDelimiter(ResFolder());
  // mkpath also creates missing parent folders. The box appears only when that fails.
  if (QFileInfo(folder).isDir() || QDir().mkpath(folder)) return true;
  ShowMessageBox(TMsgDlgType::mtError, GetLangText(3), TMsgDlgButtons::mbOK);
  return false;
}

// Checks run from the writer to the medium and then to the files, and nothing is locked until they
// have passed. The number of writers matters for DVD only; a chosen drive is needed for both kinds
// of disc.
void TKvr_Video_DVD_Disc_Burning_Process_Form::suiImageButton_StartClick() {
  const bool dvd = TargetType <= dtDvd;
  if ((dvd && Stage->WriterCount == 0) || suiComboBox_Drive->ItemIndex() < 0) {
    ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(131), TMsgDlgButtons::mbOK);
    return;
  }
  if (!Stage->PreBurnCheck()) return;
  Timer->SetEnabled(true);
  Memo1->Add(GetLangText(132));
  ElapsedSeconds = 0;
  // A refusal below leaves the window prepared, with its timer stopped.
  if (!dvd) {
    // An empty volume name is allowed, but only after the user answers Yes. The second test runs
    // only when the first holds, so a filled name brings no box.
    if (suiEdit_VolumeName->Text().isEmpty() &&
        ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(20), TMsgDlgButtons::mbYesNo) != mrYes) {
      Timer->SetEnabled(false);
      return;
    }
    // Must come before the stage starts: if the stage finishes at once, FinishRun releases the
    // controls, and locking them after that would leave the window stuck in its running state.
    SetRunControls(true);
    Stage->MpegFiles = MPGFiles;
    Stage->BuildVcdXml();
    return;
  }
  if (IFOFiles.isEmpty()) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(133), TMsgDlgButtons::mbOK);
    Timer->SetEnabled(false);
    return;
  }
  if (!EnsureResFolder()) {
    Timer->SetEnabled(false);
    return;
  }
  if (suiEdit_VolumeName->Text().isEmpty() &&
      ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(20), TMsgDlgButtons::mbYesNo) != mrYes) {
    Timer->SetEnabled(false);
    return;
  }
  Memo1->Add(GetLangText(43));
  Memo1->Add(GetLangText(29));
  SetRunControls(true);
  // Only the first IFO file is handed over; the list was found not empty above.
  Stage->IfoFile = IFOFiles.value(0);
  // Reset before the start, so the result of an earlier burn cannot be read as this one's.
  Stage->BurnResult = -1;
  Stage->StartDvdBurn();
}

void TKvr_Video_DVD_Disc_Burning_Process_Form::suiImageButton_StopClick() {
  ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(18), TMsgDlgButtons::mbOK);
}

void TKvr_Video_DVD_Disc_Burning_Process_Form::suiImageButton1Click() {
  // The question comes only during a run, and any answer but Yes keeps the window open. Closing
  // does not wait for the run; PrepareBurn refuses a new one until the stage and the burner are
  // free.
  if (Running() && ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(134), TMsgDlgButtons::mbYesNo) != mrYes) return;
  CueBurnerDoburn->LoadMedium(false);
  close();
}

void TKvr_Video_DVD_Disc_Burning_Process_Form::TimerTimer() {
  Label_UsedTime->SetCaption(FormatDuration(ElapsedSeconds));
  ++ElapsedSeconds;
  Stage->UpdateCdBurnProgress();
}

void TKvr_Video_DVD_Disc_Burning_Process_Form::ImageProgress(TMessage& message) {
  // The message carries progress on a scale of 0 to 65535. It is capped before scaling, so the bar
  // cannot pass 100; 16384 gives 25.
  const int percent = static_cast<int>(std::min<WPARAM>(message.WParam, 65535) * 100 / 65535);
  suiProgressBar->SetPosition(percent);
  // Projects the whole time from the share done: 60 seconds at 25 percent make 240 in all, so 180
  // remain. The max avoids a division by zero at 0 percent.
  const int estimate = ElapsedSeconds * 100 / std::max(percent, 1) - ElapsedSeconds;
  // Taking the smaller value keeps the shown time from rising when progress slows down.
  RemainingSeconds = std::min(RemainingSeconds, estimate);
  Label_RemainTime->SetCaption(FormatDuration(RemainingSeconds));
}

void TKvr_Video_DVD_Disc_Burning_Process_Form::suiComboBox_DriveChange() {
  Stage->WriterChosen(suiComboBox_Drive->ItemIndex());
}

// Both kinds of disc end here. Success clears the files in the work folder "RES"; after a failure
// they are left in place. The scope is released last, since the failure line is read from it.
void TKvr_Video_DVD_Disc_Burning_Process_Form::FinishRun(bool success) {
  Timer->SetEnabled(false);
  SetRunControls(false);
  if (success) {
    ClearFolderFiles(ResFolder(), false);
    Memo1->Add(GetLangText(15));
  } else {
    if (RunScope) Memo1->Add(RunScope->FailureLine());
    Memo1->Add(GetLangText(16));
  }
  RunScope.reset();
}
