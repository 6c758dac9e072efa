/*
 * Drives the window that encodes the clips, authors the disc and burns it or leaves an image. The
 * shared run handles production and TBurnStage the burning; the constructor connects the two, so
 * that a finished stage ends the run. PrepareBuild must come before the window is shown for a run,
 * because it sets the target, the volume name and the burner. The start button then validates
 * everything and settles the final volume name before the run begins. Closing the window stops the
 * jobs and ends the run.
 */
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
#include "production/HandleMovieThread.h"
#include "production/BurnStageView.h"
#include "production/RunView.h"

TKvr_Video_DVD_Disc_Builder_Form* Kvr_Video_DVD_Disc_Builder_Form = nullptr;

// Indexed by disc target; the first two entries are both DVD.
const QString TKvr_Video_DVD_Disc_Builder_Form::VolumeNames[4] = {
    QStringLiteral("DVD_DISC"), QStringLiteral("DVD_DISC"), QStringLiteral("SVCD_DISC"), QStringLiteral("VCD_DISC")};

namespace {

const QString Section = QStringLiteral("TKvr_Video_DVD_Disc_Builder_Form");

// A volume name becomes a folder name in the working folder: no separators, no control
// characters, no leading dot (so never "." or ".."), at most 12 characters.
const QRegularExpression VolumeNamePattern(QStringLiteral("([^./\\\\\\x00-\\x1f][^/\\\\\\x00-\\x1f]{0,11})?"));

}  // namespace

// The folder must end in "/", because the name is simply appended. With DVD_DISC and DVD_DISC_1
// present the answer is DVD_DISC_2.
QString UniqueVolumeName(const QString& folder, const QString& volume) {
  // No working folder yet: never look at the current directory instead.
  if (folder.isEmpty() || !QFileInfo(folder + volume).isDir()) return volume;
  for (int n = 1;; ++n) {
    const QString candidate = volume + QLatin1Char('_') + QString::number(n);
    if (!QFileInfo(folder + candidate).exists()) return candidate;
  }
}

TKvr_Video_DVD_Disc_Builder_Form::TKvr_Video_DVD_Disc_Builder_Form(QWidget* owner)
    : TProductionForm(TProductionLayout::DiscBuilder, TRunConfig::DiscBuilder(), owner) {
  setFixedSize(640, 604);
  suiSkinForm1->SetCaption(QStringLiteral("Video DVD Disc Builder"));
  QWidget* frame = suiSkinForm1;
  Label10->SetCaption(QStringLiteral("Burning Process :"));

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
  suiSkinForm1->setGeometry(rect());

  CueBurnerDoburn = Make<TCueBurner>(QStringLiteral("CueBurnerDoburn"), this);
  ApplyCueBurnerSettings(CueBurnerDoburn);

  connect(suiImageButton_Start, &QAbstractButton::clicked, this, [this] { suiImageButton_StartClick(); });
  connect(suiImageButton1, &QAbstractButton::clicked, this, [this] { suiImageButton1Click(); });
  SetDefaultButton(suiImageButton_Start);
  SetCancelButton(suiImageButton1);
  connect(suiImageButton_Browse, &QAbstractButton::clicked, this, [this] { suiImageButton_BrowseClick(); });
  SetMessageHandler(WM_SUBTITLE_MUX_DONE, [this](TMessage& m) { SubtitleMuxDone(m); });
  // When a run ends, the plain name returns in place of the numbered or typed one.
  connect(&Run, &ProductionRun::RunningChanged, this, [this](bool running) {
    if (!running) suiEdit_VolumeName->SetText(BaseVolumeName);
  });
  // The run can change the name itself, and the edit field follows.
  connect(&Run, &ProductionRun::VolumeNameChanged, this, [this](const QString& volume) { suiEdit_VolumeName->SetText(volume); });

  Stage = std::make_unique<TBurnStage>(TBurnStageConfig::DiscBuilder(), CueBurnerDoburn);
  ShowBurnStageIn(*Stage, BurnStageViewOf(this), this);
  connect(Stage.get(), &TBurnStage::Finished, this, [this](bool success) { FinishRun(success); });
  connect(Stage.get(), &TBurnStage::VcdXmlSaved, this, [this] { Run.AuthoringNoticePending = false; });
  connect(Stage.get(), &TBurnStage::ImageBuilt, this, [this] {
    suiProgressBar1->SetPosition(100);
    suiProgressBar2->SetPosition(0);
    // The production stages are over: Stop now refuses, as for the DVD burn.
    Run.SetState(TRunState::Burning);
  });
  // The run keeps a plain pointer to the stage, which the destructor has to take back.
  Run.SetBurnStage(Stage.get());
  Stage->InstallMessageHandlers(*this);

  // Image buttons, the title bar and the engine list are not handled by the common loader.
  SetLanguagePassHook(Section, [](TForm* form) {
    if (auto* w = qobject_cast<TKvr_Video_DVD_Disc_Builder_Form*>(form)) w->ApplyProductionLanguage(Section);
  });
  ApplyLanguageToForm(this, Section);
  // Device watching stays off until PrepareBuild turns it on, and FormClose turns it off again.
  Stage->DeviceWatchActive = false;
}

// The stage waits for its threads while the components it works on still exist.
TKvr_Video_DVD_Disc_Builder_Form::~TKvr_Video_DVD_Disc_Builder_Form() {
  // Detached before the stage is destroyed, so the run is never left with a dangling pointer.
  Run.SetBurnStage(nullptr);
  Stage.reset();
}

void TKvr_Video_DVD_Disc_Builder_Form::ApplyUniqueVolume(const QString& folder) {
  suiEdit_VolumeName->SetText(UniqueVolumeName(folder, suiEdit_VolumeName->Text()));
}

bool TKvr_Video_DVD_Disc_Builder_Form::PrepareBuild(int target) {
  ResetForRun(target);
  suiComboBox_Drive->clear();
  suiComboBox_WriteSpeed->clear();
  Stage->CdBurnRunning = false;
  Stage->Target = target;
  WithMenus = true;
  // Kept without a number so that later runs start from it. Numbering an already numbered name
  // would give DVD_DISC_1_1. An unknown target gets the DVD name.
  BaseVolumeName = target >= 0 && target < 4 ? VolumeNames[target] : VolumeNames[dtDvd];
  suiEdit_VolumeName->SetText(BaseVolumeName);
  // This name is provisional: the working folder and the text can still change before Start, which
  // applies the rule again.
  ApplyUniqueVolume(s_WorkFolderPath);
  Stage->GetSWPProc = nullptr;
  Stage->DeviceWatchActive = true;
  // The answer is the burner's, so the opener learns whether the stage could be set up for this
  // disc type.
  return Stage->InitBurnerForDiscType(target);
}

void TKvr_Video_DVD_Disc_Builder_Form::FormShow() { ApplyLanguageToForm(this, Section); }

void TKvr_Video_DVD_Disc_Builder_Form::SetRunControls(bool running) {
  // The base class handles the shared controls; the burner group and the stage's own controls are
  // locked on top of that.
  TProductionForm::SetRunControls(running);
  suiGroupBox4->setEnabled(!running);
  Stage->LockControls(running);
}

void TKvr_Video_DVD_Disc_Builder_Form::suiImageButton_StartClick() {
  // Taken first, because the checks and folder names below depend on the working folder.
  TakeWorkingFolder();

  // Without a CD writer the run's end says once where the image is.
  if (suiComboBox_Drive->currentIndex() < 0 && !Stage->ImageOnly())
    ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(19));

  Run.LoadClips(ClipRecords(MyMovieImage));
  if (!CheckWorkingFolder(false)) return;

  // An empty name passes the input pattern, whose group is optional, so it is caught here and
  // needs the user's consent.
  if (suiEdit_VolumeName->Text().isEmpty()) {
    if (ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(20), TMsgDlgButtons::mbYesNo) != mrYes) {
      Timer->SetEnabled(false);
      return;
    }
  } else if (!QRegularExpression(QRegularExpression::anchoredPattern(VolumeNamePattern.pattern()))
                  .match(suiEdit_VolumeName->Text())
                  .hasMatch()) {
    // The name becomes a folder in the working folder.
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(346));
    return;
  }

  if (Run.ClipCount == 0) {
    LogText(4);
    return;
  }
  // The disc is checked before any folder is made, so a refusal leaves nothing behind in the
  // working folder.
  if (Stage->WriterCount > 0 && !Stage->PreBurnCheck()) return;
  if (!Run.MakeFolders()) return;
  if (!CheckBeforeRun(suiEdit_VolumeName->Text(), false, Stage->WriterCount > 0)) return;
  // Must precede the next steps: the output names and StartRun both read the edit field and have
  // to agree on the numbered name.
  ApplyUniqueVolume(s_WorkFolderPath);
  SetOutputFileNames(suiEdit_VolumeName->Text(), TargetType);
  SaveWorkConfig();
  StartRun(false, suiEdit_VolumeName->Text());
}

void TKvr_Video_DVD_Disc_Builder_Form::suiImageButton_BrowseClick() {
  // A cancelled choice leaves the typed name alone.
  if (!ChooseWorkingFolder()) return;
  // Uniqueness depends on the folder, so the name restarts from the target's default, and a typed
  // name is dropped. Otherwise a number needed in the old folder would be carried into the new
  // one.
  suiEdit_VolumeName->SetText(VolumeNames[std::clamp(TargetType, 0, 3)]);
  ApplyUniqueVolume(s_WorkFolderPath);
}

// Sent by the subpicture thread after success and failure alike; the run decides what follows.
void TKvr_Video_DVD_Disc_Builder_Form::SubtitleMuxDone(TMessage& message) { Run.SubtitleMuxDone(message); }

void TKvr_Video_DVD_Disc_Builder_Form::suiImageButton1Click() {
  // A hidden Start button marks a run in progress, and only then is the user asked.
  if (suiImageButton_Start->isHidden() &&
      ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(17), TMsgDlgButtons::mbYesNo) != mrYes)
    return;
  // Redraws at once, before stopping the jobs can hold up the event loop.
  repaint();
  if (Run.Converting()) Run.StopRunningJobs(true);
  // Closing runs FormClose, which ends the run.
  close();
}

void TKvr_Video_DVD_Disc_Builder_Form::FormClose(TCloseAction&) {
  Stage->DeviceWatchActive = false;
  // The window can also close without its close button, so the jobs are stopped here too.
  if (Run.Converting()) Run.StopRunningJobs(true);
  // Comes after the stop, because the authoring thread reads Author.xml from this folder.
  ClearFolderFiles(ResFolder(), false);
  FinishRun(false);
}
