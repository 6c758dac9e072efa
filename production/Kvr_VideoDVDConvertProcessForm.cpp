/*
 * Drives the convert window on top of TProductionForm: the start button passes a chain of checks
 * and then hands the clips to the shared run. Each check that fails returns before StartRun,
 * leaving the window ready for another try. Stopping goes through StopRun, whether it comes from
 * the close button or from the window closing in mid-run.
 */
#include "production/Kvr_VideoDVDConvertProcessForm.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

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
#include "production/HandleMovieThread.h"
#include "production/RunView.h"

TKvr_Video_DVD_Convert_Process_Form* Kvr_Video_DVD_Convert_Process_Form = nullptr;

namespace {

const QString Section = QStringLiteral("TKvr_Video_DVD_Convert_Process_Form");

}  // namespace

TKvr_Video_DVD_Convert_Process_Form::TKvr_Video_DVD_Convert_Process_Form(QWidget* owner)
    : TProductionForm(TProductionLayout::Convert, TRunConfig::Convert(), owner) {
  setFixedSize(560, 476);
  suiSkinForm1->SetCaption(QStringLiteral("Video DVD Convert Process"));
  Label10->SetCaption(QStringLiteral("Total Process :"));
  Label16 = MakeLabel(this, QStringLiteral("Label16"), suiSkinForm1, QRect(276, 132, 272, 18),
                      QStringLiteral("Convert Engine :"));
  suiSkinForm1->setGeometry(rect());

  connect(suiImageButton_Start, &QAbstractButton::clicked, this, [this] { suiImageButton_StartClick(); });
  connect(suiImageButton1, &QAbstractButton::clicked, this, [this] { suiImageButton1Click(); });
  SetDefaultButton(suiImageButton_Start);
  SetCancelButton(suiImageButton1);
  connect(suiImageButton_Browse, &QAbstractButton::clicked, this, [this] { suiImageButton_BrowseClick(); });

  // The hook receives a general form, so the cast guards against one of another class.
  SetLanguagePassHook(Section, [](TForm* form) {
    if (auto* w = qobject_cast<TKvr_Video_DVD_Convert_Process_Form*>(form)) w->ApplyProductionLanguage(Section);
  });
  ApplyLanguageToForm(this, Section);
}

TKvr_Video_DVD_Convert_Process_Form::~TKvr_Video_DVD_Convert_Process_Form() {
  // Cleared only when it points here, so that destroying one window does not lose another.
  if (Kvr_Video_DVD_Convert_Process_Form == this) Kvr_Video_DVD_Convert_Process_Form = nullptr;
}

void TKvr_Video_DVD_Convert_Process_Form::FormShow() { ApplyLanguageToForm(this, Section); }

bool TKvr_Video_DVD_Convert_Process_Form::PrepareConvert(bool withMenus, int target) {
  // The reset comes first; the buttons are then put in their idle state, with Start shown and Stop
  // hidden.
  ResetForRun(target);
  suiImageButton_Start->show();
  suiImageButton_Stop->hide();
  WithMenus = withMenus;
  return true;
}

void TKvr_Video_DVD_Convert_Process_Form::suiImageButton_BrowseClick() { ChooseWorkingFolder(); }

void TKvr_Video_DVD_Convert_Process_Form::suiImageButton_StartClick() {
  Run.LoadClips(ClipRecords(MyMovieImage));
  TakeWorkingFolder();
  if (!CheckWorkingFolder(false)) return;
  SaveWorkConfig();
  // Folders are created only once the working folder has been accepted.
  if (!Run.MakeFolders()) return;
  // A clip without its record cannot be encoded; the clip list never hands one over.
  if (Run.ClipCount == 0 || std::count(Run.Clips.begin(), Run.Clips.end(), nullptr) > 0) {
    LogText(4);
    return;
  }
  // Nothing is burned, so the volume name is empty here and in StartRun.
  if (!CheckBeforeRun(QString(), MenuCreatorMode, false)) return;
  SetOutputFileNames(QStringLiteral("VOB"), TargetType);
  StartRun(MenuCreatorMode, QString());
}

void TKvr_Video_DVD_Convert_Process_Form::StopRun() {
  // The jobs are stopped before the run is ended, so none is still at work when the window returns
  // to idle.
  Run.StopRunningJobs(true);
  FinishRun(false);
}

void TKvr_Video_DVD_Convert_Process_Form::suiImageButton1Click() {
  if (Run.EncoderRunning()) {
    // Answering no leaves both the run and the window as they were.
    if (ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(17), TMsgDlgButtons::mbYesNo) != mrYes) return;
    StopRun();
  }
  // Authoring can be active while the encoder is idle; it is stopped without a question.
  if (handleMovieThread) StopRun();
  close();
}

void TKvr_Video_DVD_Convert_Process_Form::FormClose(TCloseAction&) {
  // A window closed in the middle of a run (Escape) leaves no job behind.
  if (Run.RunActive()) StopRun();
  Timer->SetEnabled(false);
  suiImageButton_Start->show();
  suiImageButton_Stop->hide();
}
