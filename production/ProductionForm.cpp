/*
 * Builds the controls that two windows share and passes the user's actions and the jobs' messages
 * on to Run, which does the work. The constructor makes the components without a place, then lays
 * them out from one table for the chosen window and ties timer, buttons and messages to Run. For a
 * run, ResetForRun loads the saved settings, TakeWorkingFolder settles the folder path,
 * CheckBeforeRun refuses or takes the folder's lock, and StartRun copies the choices into Run. Run
 * answers through RunningChanged, which leads to SetRunControls and locks the settings. TargetType
 * and s_WorkFolderPath are read by the checks, so both must be set before them.
 */
#include "production/ProductionForm.h"

#include <algorithm>

#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "frame/fsChooseFolder.h"
#include "platform/forms/Controls.h"
#include "platform/forms/IniFile.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"
#include "platform/skin/SkinPictures.h"
#include "platform/win/AppPaths.h"
#include "platform/win/FloatControl.h"
#include "platform/win/MessageBox.h"
#include "platform/win/PartFiles.h"
#include "production/HandleMovieThread.h"
#include "production/StartChecks.h"
#include "production/RunView.h"

namespace {

// Where each shared component stands in the disc builder and in the convert window.
struct TPlace {
  // Has to equal the name given to Make in the constructor, because the layout loop finds the
  // widget by it.
  const char* Name;
  // x, y, width and height within the widget's parent, not within the window.
  QRect Builder, Convert;
};
// Components inside a group box are placed relative to that box: Label1 at 12, 20 in suiGroupBox2
// at 12, 40 stands at 24, 60 of the frame in the disc builder. Start and Stop have the same
// rectangle in both layouts, since one of them is hidden while the other shows.
const TPlace Places[] = {
    {"suiGroupBox2", {12, 40, 616, 84}, {12, 38, 536, 84}},
    {"Label1", {12, 20, 400, 18}, {12, 20, 400, 18}},
    {"suiEdit_WorkingFolder", {12, 44, 480, 26}, {12, 44, 410, 26}},
    {"suiImageButton_Browse", {504, 42, 96, 30}, {432, 42, 92, 30}},
    {"suiImageButton_Check", {470, 16, 24, 22}, {500, 14, 24, 24}},
    {"suiGroupBox3", {12, 132, 180, 118}, {12, 128, 250, 60}},
    {"Label4", {16, 30, 150, 24}, {16, 26, 100, 22}},
    {"Label5", {16, 66, 150, 24}, {130, 26, 100, 22}},
    {"suiComboBox_ConvertEngine", {150, 260, 478, 24}, {276, 156, 272, 26}},
    {"Memo1", {12, 294, 616, 130}, {12, 198, 536, 112}},
    {"Label8", {14, 434, 150, 18}, {12, 318, 146, 18}},
    {"suiProgressBar1", {168, 434, 460, 18}, {160, 318, 388, 18}},
    {"Label9", {14, 458, 150, 18}, {12, 342, 146, 18}},
    {"suiProgressBar2", {168, 458, 460, 18}, {160, 342, 388, 18}},
    {"Label10", {14, 482, 150, 18}, {12, 366, 146, 18}},
    {"suiProgressBar", {168, 482, 460, 18}, {160, 366, 388, 18}},
    {"Label11", {14, 510, 80, 18}, {12, 394, 80, 18}},
    {"Label_UsedTime", {96, 510, 70, 18}, {92, 394, 60, 18}},
    {"Label12", {172, 510, 50, 18}, {156, 394, 34, 18}},
    {"Label_FPS", {224, 510, 50, 18}, {190, 394, 34, 18}},
    {"Label13", {280, 510, 100, 18}, {228, 394, 100, 18}},
    {"Label_CurrentFame", {382, 510, 70, 18}, {328, 394, 60, 18}},
    {"Label14", {458, 510, 90, 18}, {392, 394, 96, 18}},
    {"Label_TotalTime", {552, 510, 76, 18}, {488, 394, 60, 18}},
    {"Label_FileName", {14, 534, 614, 18}, {12, 416, 536, 18}},
    {"suiImageButton_Start", {426, 562, 96, 30}, {346, 438, 96, 30}},
    {"suiImageButton_Stop", {426, 562, 96, 30}, {346, 438, 96, 30}},
    {"suiImageButton1", {532, 562, 96, 30}, {452, 438, 96, 30}},
};

// The rectangle is left empty on purpose: the layout loop at the end of the component list gives
// the button its place.
TsuiImageButton* MakeButton(TForm* form, const QString& name, QWidget* parent, const QString& caption) {
  TsuiImageButton* button =
      PlaceImageButton(form->Make<TsuiImageButton>(name, parent), QRect(), QStringLiteral("SelectButton.png"), 4);
  button->SetCaption(caption);
  return button;
}

}  // namespace

// The order matters: components first, then their places, then the handlers, and last the run,
// which is given this window's handle and controls.
TProductionForm::TProductionForm(TProductionLayout layout, const TRunConfig& config, QWidget* owner)
    : TForm(owner), Run(config) {
  MaskFPUExceptions();
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

  suiSkinForm1 = Make<TsuiSkinForm>(QStringLiteral("suiSkinForm1"), this);
  QWidget* frame = suiSkinForm1;

  suiGroupBox2 = Make<TsuiGroupBox>(QStringLiteral("suiGroupBox2"), frame);
  suiGroupBox2->SetCaption(QStringLiteral("Working Folder"));
  Label1 = MakeLabel(this, QStringLiteral("Label1"), suiGroupBox2, QRect(), QStringLiteral("Free Space must > 5 GB"));
  suiEdit_WorkingFolder = Make<TsuiEdit>(QStringLiteral("suiEdit_WorkingFolder"), suiGroupBox2);
  suiImageButton_Browse = MakeButton(this, QStringLiteral("suiImageButton_Browse"), suiGroupBox2, QStringLiteral("Browse"));
  suiImageButton_Check = MakeButton(this, QStringLiteral("suiImageButton_Check"), suiGroupBox2, QStringLiteral("C"));
  // Stays hidden in both layouts, though its click is still connected below.
  suiImageButton_Check->hide();

  suiGroupBox3 = Make<TsuiGroupBox>(QStringLiteral("suiGroupBox3"), frame);
  suiGroupBox3->SetCaption(QStringLiteral("Output Setup"));
  Label4 = Make<TsuiCheckBox>(QStringLiteral("Label4"), suiGroupBox3);
  Label4->SetCaption(QStringLiteral("PAL"));
  // PAL is on and NTSC off from the start; Label4Click and Label5Click keep the two opposite from
  // then on.
  Label4->SetChecked(true);
  Label5 = Make<TsuiCheckBox>(QStringLiteral("Label5"), suiGroupBox3);
  Label5->SetCaption(QStringLiteral("NTSC"));

  suiComboBox_ConvertEngine = Make<TsuiComboBox>(QStringLiteral("suiComboBox_ConvertEngine"), frame);
  // The position in this list is what SaveWorkConfig stores and ResetForRun restores, so a changed
  // order would give saved settings another meaning.
  suiComboBox_ConvertEngine->addItems({GetLangText(342), GetLangText(343), GetLangText(344)});
  suiComboBox_ConvertEngine->SetItemIndex(0);

  Memo1 = Make<TsuiMemo>(QStringLiteral("Memo1"), frame);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  Label8 = MakeLabel(this, QStringLiteral("Label8"), frame, QRect(), QStringLiteral("Converting Process :"));
  suiProgressBar1 = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar1"), frame);
  Label9 = MakeLabel(this, QStringLiteral("Label9"), frame, QRect(), QStringLiteral("Muxing Process :"));
  suiProgressBar2 = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar2"), frame);
  Label10 = MakeLabel(this, QStringLiteral("Label10"), frame, QRect(), QString());
  suiProgressBar = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar"), frame);
  // The run reports its progress as whole percentages, so the three bars share the range 0 to 100.
  for (TsuiProgressBar* bar : {suiProgressBar1, suiProgressBar2, suiProgressBar}) {
    bar->setRange(0, 100);
    bar->SetPosition(0);
  }

  Label11 = MakeLabel(this, QStringLiteral("Label11"), frame, QRect(), QStringLiteral("Used Time :"));
  Label_UsedTime = MakeLabel(this, QStringLiteral("Label_UsedTime"), frame, QRect(), QStringLiteral("00:00:00"));
  Label12 = MakeLabel(this, QStringLiteral("Label12"), frame, QRect(), QStringLiteral("FPS :"));
  Label_FPS = MakeLabel(this, QStringLiteral("Label_FPS"), frame, QRect(), QStringLiteral("0"));
  Label13 = MakeLabel(this, QStringLiteral("Label13"), frame, QRect(), QStringLiteral("Current Time :"));
  Label_CurrentFame = MakeLabel(this, QStringLiteral("Label_CurrentFame"), frame, QRect(), QStringLiteral("00:00:00"));
  Label14 = MakeLabel(this, QStringLiteral("Label14"), frame, QRect(), QStringLiteral("Total Time :"));
  Label_TotalTime = MakeLabel(this, QStringLiteral("Label_TotalTime"), frame, QRect(), QStringLiteral("00:00:00"));
  Label_FileName = MakeLabel(this, QStringLiteral("Label_FileName"), frame, QRect(), QString());

  suiImageButton_Start = MakeButton(this, QStringLiteral("suiImageButton_Start"), frame, QStringLiteral("Start"));
  suiImageButton_Stop = MakeButton(this, QStringLiteral("suiImageButton_Stop"), frame, QStringLiteral("Stop"));
  suiImageButton_Stop->hide();
  suiImageButton1 = MakeButton(this, QStringLiteral("suiImageButton1"), frame, QStringLiteral("Close"));

  // Must follow the last Make call. The search goes down into the group boxes too; a name without
  // a widget is passed over silently, and a widget without an entry keeps its empty rectangle.
  for (const TPlace& place : Places)
    if (QWidget* widget = findChild<QWidget*>(QLatin1String(place.Name)))
      widget->setGeometry(layout == TProductionLayout::DiscBuilder ? place.Builder : place.Convert);

  Timer = Make<TTimer>(QStringLiteral("Timer"), this);
  // Two ticks a second. The run's stall watch counts these ticks, so another interval would also
  // change how long a stuck clip is waited for.
  Timer->SetInterval(500);
  // Off until a run asks for ticks.
  Timer->SetEnabled(false);
  Timer->OnTimer = [this](QObject*) { TimerTimer(); };
  fsChooseFolde = Make<TfsChooseFolder>(QStringLiteral("fsChooseFolde"), this);

  // Browse, Start and Close get no handler here; the protected methods below are what a derived
  // window can build theirs from.
  connect(suiImageButton_Stop, &QAbstractButton::clicked, this, [this] { suiImageButton_StopClick(); });
  connect(suiImageButton_Check, &QAbstractButton::clicked, this, [this] { suiImageButton_CheckClick(); });
  connect(Label4, &QAbstractButton::clicked, this, [this] { Label4Click(); });
  connect(Label5, &QAbstractButton::clicked, this, [this] { Label5Click(); });

  // The jobs report by messages posted to this window's handle, and these three handlers bring
  // them back to the run.
  SetMessageHandler(WM_AUTHORING_DONE, [this](TMessage& m) { AuthoringDone(m); });
  SetMessageHandler(WM_STEP_DONE, [this](TMessage& m) { StepDone(m); });
  SetMessageHandler(WM_ENCODER_NOTIFY, [this](TMessage& m) { EncoderMessage(m); });

  // The run posts its own step messages to this handle and gives it to its worker threads, so it
  // must be set before the first Start.
  Run.SetHost(Handle());
  ShowRunIn(Run, RunViewOf(this), this);
  // SetRunControls is virtual and is called when the signal comes, not now, so a derived window's
  // override takes part.
  connect(&Run, &ProductionRun::RunningChanged, this, [this](bool running) { SetRunControls(running); });
}

void TProductionForm::LogText(int number) { Memo1->Add(GetLangText(number)); }

// Brings back the saved engine, PAL choice and folder over whatever the controls held, so unsaved
// changes are lost here.
void TProductionForm::ResetForRun(int target) {
  Label_FileName->SetCaption(QString());
  for (TsuiProgressBar* bar : {suiProgressBar, suiProgressBar1, suiProgressBar2}) bar->SetPosition(0);
  Run.TickCount = 0;
  Timer->SetEnabled(false);
  Label_UsedTime->SetCaption(FormatDuration(0));
  Label_TotalTime->SetCaption(FormatDuration(0));
  Label_CurrentFame->SetCaption(FormatDuration(0));
  Label_FPS->SetCaption(QStringLiteral("0"));
  Memo1->Clear();
  Run.CurrentClipIndex = 0;
  // Kept in the window and in the run: CheckBeforeRun reads the window's copy, the run's steps
  // read their own.
  TargetType = target;
  Run.TargetType = target;
  suiComboBox_ConvertEngine->SetItemIndex(ReadConvertEngine());
  Label4->SetChecked(ReadOutputSetup());
  // NTSC has no setting of its own; it is derived as the opposite of PAL.
  Label5->SetChecked(!Label4->Checked());
  suiEdit_WorkingFolder->SetText(GetWorkingFolder());
}

bool TProductionForm::ChooseWorkingFolder() {
  // A cancelled dialog or an empty choice returns before anything is touched, so the old folder
  // stays in the edit, in s_WorkFolderPath and in the configuration.
  if (!fsChooseFolde->Execute()) return false;
  const QString chosen = fsChooseFolde->FolderName();
  if (chosen.isEmpty()) return false;
  suiEdit_WorkingFolder->SetText(IncludeTrailingPathDelimiter(chosen));
  // The check takes its path from the edit, so the new text has to be there first.
  CheckWorkingFolder(true);
  s_WorkFolderPath = suiEdit_WorkingFolder->Text();
  // The folder is saved at once; engine and PAL choice wait for SaveWorkConfig.
  TIniFile(ConfigFileName()).WriteString(QStringLiteral("Config"), QStringLiteral("Working Folder"), s_WorkFolderPath);
  return true;
}

// The run joins file names directly to this path: without the ending slash "/video/work" and
// "Title.vob" would become "/video/workTitle.vob". An empty text stays empty instead of turning
// into the root folder.
void TProductionForm::TakeWorkingFolder() {
  QString folder = suiEdit_WorkingFolder->Text();
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  suiEdit_WorkingFolder->SetText(folder);
  s_WorkFolderPath = folder;
}

// Saves s_WorkFolderPath, not the edit's text, so a typed folder is stored only after
// TakeWorkingFolder. PAL is stored as 1, NTSC as 0.
void TProductionForm::SaveWorkConfig() {
  WriteWorkConfig(s_WorkFolderPath, suiComboBox_ConvertEngine->ItemIndex(), Label4->Checked() ? 1 : 0);
}

// Each refusal shows its box and returns before the lock is tried, so a refused start leaves no
// folder held. Needs TargetType, s_WorkFolderPath and the run's clips to be set already.
bool TProductionForm::CheckBeforeRun(const QString& volumeName, bool menuCreator, bool burn) {
  // Targets 0 and 1 are both DVD, with and without menus; 2 and 3 are the CD targets.
  const bool dvd = TargetType < 2;
  QStringList names{s_WorkFolderPath, ResFolder()};
  if (!volumeName.isEmpty()) names << volumeName;
  // The menu creator authors the clips' own files without encoding them, so their full paths reach
  // the tools and have to be usable too.
  if (menuCreator)
    for (const TClipRecord* clip : Run.Clips)
      if (clip) names << clip->FilePath;
  const TUnusableName unusable = FirstUnusableName(names, dvd ? TNameUse::Dvd : TNameUse::Cd);
  // A negative position means that no name was refused.
  if (unusable.At >= 0) {
    ShowMessageBox(TMsgDlgType::mtError, UnusableNameText(unusable));
    return false;
  }

  const TRunConfig& config = Run.Config();
  // Subtitles count only when the target is DVD, the configuration has them and at least one clip
  // names a file; otherwise neither the tool nor the files are looked at.
  const bool subtitles = dvd && config.Subtitles &&
                         std::any_of(Run.Clips.begin(), Run.Clips.end(),
                                     [](const TClipRecord* c) { return c && !c->SubtitleFile.isEmpty(); });
  const bool author = dvd && (config.AuthorAlways || WithMenus || menuCreator);
  // Menus and clip subtitles need the same tool, so either one asks for it. The two burn flags
  // come from different places: the caller's burn for a DVD, the configuration's for a CD.
  const QString missing =
      FirstMissingTool(ToolsForRun(author, (author && WithMenus) || subtitles, dvd && burn, !dvd && config.Burn));
  if (!missing.isEmpty()) {
    ShowMessageBox(TMsgDlgType::mtError, MissingToolText(missing));
    return false;
  }

  if (subtitles) {
    TSubRipText text;
    // Reads the subtitle files before hours may go into encoding. The result is an index into
    // Run.Clips, negative when none is faulty, and text then carries the fault for the box.
    const int clip = FirstUnusableSubtitle(Run.Clips, &text);
    if (clip >= 0) {
      ShowMessageBox(TMsgDlgType::mtError, TSubRipFile::FaultText(text) + QLatin1Char('\n') + Run.Clips[size_t(clip)]->SubtitleFile);
      return false;
    }
  }

  // Comes last, since from here on the folder belongs to this run until FinishRun releases it.
  // Only InUse refuses the start.
  if (Run.WorkLock.Acquire(s_WorkFolderPath) == TWorkFolderLock::TResult::InUse) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(405).arg(s_WorkFolderPath));
    return false;
  }
  // Has to wait for the lock: before it, the part files could belong to another run still writing
  // them.
  RemoveOrphanPartFiles(s_WorkFolderPath);
  return true;
}

// The choices must all be copied before Start, because Start goes straight into the first step and
// that step reads them. The clips are expected to be loaded already.
void TProductionForm::StartRun(bool menuCreator, const QString& volumeName) {
  Run.TargetType = TargetType;
  Run.Pal = Label4->Checked();
  Run.WithMenus = WithMenus;
  Run.MenuCreatorMode = menuCreator;
  Run.MenuLanguage = MenuLanguage;
  Run.VolumeName = volumeName;
  Run.Start();
}

bool TProductionForm::CheckWorkingFolder(bool quiet) {
  // The space needed depends on the target, so the run must know the current one even when no run
  // has been started yet.
  Run.TargetType = TargetType;
  return Run.CheckWorkingFolder(suiEdit_WorkingFolder->Text(), quiet);
}

void TProductionForm::SetRunControls(bool running) {
  suiImageButton_Start->setVisible(!running);
  suiImageButton_Stop->setVisible(running);
  suiComboBox_ConvertEngine->setEnabled(!running);
  suiGroupBox2->setEnabled(!running);
  suiGroupBox3->setEnabled(!running);
  // Start emits its signal before the first step logs anything, so clearing here loses no line of
  // the new run. At the end the log is left alone. The repaint shows the locked controls at once,
  // before the first step keeps the program busy.
  if (running) {
    Memo1->Clear();
    repaint();
  }
}

void TProductionForm::suiImageButton_CheckClick() { CheckWorkingFolder(true); }
// The box has already changed when the click arrives, so one of the two is on afterwards: clicking
// PAL while it is checked switches to NTSC.
void TProductionForm::Label4Click() { Label5->SetChecked(!Label4->Checked()); }
void TProductionForm::Label5Click() { Label4->SetChecked(!Label5->Checked()); }
void TProductionForm::TimerTimer() { Run.TimerTimer(); }
void TProductionForm::FinishRun(bool success) { Run.FinishRun(success); }
void TProductionForm::EncoderMessage(TMessage& message) { Run.EncoderMessage(message); }
void TProductionForm::StepDone(TMessage& message) { Run.StepDone(message); }
void TProductionForm::AuthoringDone(TMessage& message) { Run.AuthoringDone(message); }
void TProductionForm::suiImageButton_StopClick() { Run.Stop(); }

void TProductionForm::ApplyProductionLanguage(const QString& section) {
  ApplyLanguageToSkinForm(section, suiSkinForm1);
  ApplyLanguageToImageButtons(section, {suiImageButton_Browse, suiImageButton_Start, suiImageButton_Stop, suiImageButton1});
  // The same numbers in the same order as in the constructor, because the index is the saved
  // setting.
  ApplyLangTextsToItems(suiComboBox_ConvertEngine, {342, 343, 344});
  fsChooseFolde->SetTitle(GetLangText(345));
}
