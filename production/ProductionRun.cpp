/*
 * Drives a run through its steps, from encoding the clips to menus, authoring and a disc image or
 * burn. Start resets the run's state and calls NextStep, which walks the table in Steps, skips
 * what the target or configuration does not need and begins the next step. Long jobs work outside
 * the calls and answer by messages to the host window; EncoderMessage, StepDone, SubtitleMuxDone
 * and AuthoringDone take these up and lead on to the next clip or step. CurrentClipIndex, FState
 * and DoneSeconds are shared by these handlers and the timer. A run ends through FinishRun, which
 * raises FRunSerial so that code still on the stack can tell that its run is over.
 */
#include "production/ProductionRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "frame/RunScope.h"
#include "platform/dvdauthor/DvdAuthorLibrary.h"
#include "platform/dvdauthor/SpumuxCall.h"
#include "platform/forms/Form.h"
#include "platform/win/AppPaths.h"
#include "platform/win/MessageBox.h"
#include "production/AuthorXml.h"
#include "production/BurnStage.h"
#include "production/HandleMovieThread.h"
#include "production/Kvr_SpumuxThread.h"
#include "production/StartChecks.h"
#include "production/SubtitleXml.h"

namespace {

// Gives the owner write permission first, since Windows refuses to remove a read-only file. A
// missing path or a folder is passed over, and a failed removal is not reported.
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
  // With ten lines and a count of 4, mid starts at 6 and gives the last four; with three lines the
  // start would be -1 and is raised to 0, which gives all three.
  return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(QLatin1Char('\n'));
}

QString MenuXmlFile(bool pal) { return ResFolder() + (pal ? QStringLiteral("Menu_P.xml") : QStringLiteral("Menu_N.xml")); }

// Pages count from 0: "Chapter_", 0 and ".vob" give "Chapter_0.vob" in the folder, which must end
// with its slash.
QString ChapterFile(const QString& folder, const QString& prefix, int page, const QString& suffix) {
  return folder + prefix + QString::number(page) + suffix;
}

}  // namespace

// The disc builder runs on the field defaults of TRunConfig, so a changed default changes this
// window's runs.
TRunConfig TRunConfig::DiscBuilder() { return TRunConfig(); }

// Here the encoded clips themselves are the result: nothing is burned, and authoring happens only
// when menus are wanted. The text numbers go to GetLangText.
TRunConfig TRunConfig::Convert() {
  TRunConfig c;
  c.StepTimer = false;
  c.StallWatch = true;
  c.ClipBars = true;
  c.Subtitles = false;
  c.ChapterPages = false;
  c.AuthorAlways = false;
  c.ConvertControlFile = true;
  c.RemoveClipVobs = false;
  c.ClipsAreResults = true;
  c.Burn = false;
  c.ClearResOnSuccess = true;
  c.AuthoringNotice = false;
  c.StartText = 5;
  c.MissingSideFilesText = 6;
  c.MissingMenuText = 7;
  c.AuthoringText = 9;
  c.SpaceFactor = 1.1;
  c.NotAbsoluteText = 10;
  return c;
}

ProductionRun::ProductionRun(const TRunConfig& config, QObject* parent) : QObject(parent), FConfig(config) {}

ProductionRun::~ProductionRun() {
  // A subtitle thread may outlive the run object; with its window cleared it has nowhere left to
  // post its end.
  if (SpumuxThread) SpumuxThread->NotifyWindow = 0;
}

// ---- Steps ----------------------------------------------------------------------------------------

const std::vector<ProductionRun::TStep>& ProductionRun::Steps() {
  // The order of the entries is the order of the run. A step is taken when its condition holds at
  // the moment it is reached. A DVD in the convert configuration without menus passes only the
  // first condition, so it ends after the clips; an SVCD that is to be burned has Encoding and
  // then Imaging.
  static const std::vector<TStep> steps = {
      {TRunState::Encoding, [](const ProductionRun& r) { return !r.MenuCreatorMode; }, &ProductionRun::BeginClips},
      {TRunState::MenuStills, [](const ProductionRun& r) { return r.IsDvd() && r.WithMenus; },
       &ProductionRun::BeginMenuStills},
      {TRunState::ChapterMenus,
       [](const ProductionRun& r) { return r.IsDvd() && r.WithMenus && r.HasChapterPages(); },
       &ProductionRun::BeginChapterMenus},
      {TRunState::Authoring, [](const ProductionRun& r) { return r.IsDvd() && (r.FConfig.AuthorAlways || r.WithMenus); },
       &ProductionRun::StartAuthoring},
      {TRunState::Imaging, [](const ProductionRun& r) { return !r.IsDvd() && r.FConfig.Burn; }, &ProductionRun::BeginImage},
      {TRunState::Burning, [](const ProductionRun& r) { return r.IsDvd() && r.FConfig.Burn; }, &ProductionRun::BeginBurn},
  };
  return steps;
}

// Takes the step that has just ended, not the one to begin. A state without an entry, such as
// Idle, starts the table from the top.
void ProductionRun::NextStep(TRunState after) {
  ShowUsedTime();
  const std::vector<TStep>& steps = Steps();
  auto it = std::find_if(steps.begin(), steps.end(), [after](const TStep& s) { return s.State == after; });
  it = it == steps.end() ? steps.begin() : it + 1;
  for (; it != steps.end(); ++it) {
    if (!it->Runs(*this)) continue;
    // Read before Begin, because the step may end the run itself or let a Stop through. FinishRun
    // raises the serial, so a false result from an ended run does not finish it a second time.
    const unsigned serial = FRunSerial;
    // A step that fails ends the run, unless it was ended meanwhile (a Stop while it let messages through).
    if (!(this->*it->Begin)() && serial == FRunSerial && RunActive()) FinishRun(false);
    // One step is begun per call; that step's own end calls NextStep again, either from a later
    // message or from inside Begin.
    return;
  }
  // Reached when no later entry applies: the run has done all it was asked to.
  FinishRun(true);
}

bool ProductionRun::HasChapterPages() const { return FConfig.ChapterPages && !MyDVDChapter.empty(); }

bool ProductionRun::BeginClips() {
  if (FConfig.StartText) LogText(FConfig.StartText);
  CurrentClipIndex = 0;
  EncodeNextClip();
  // True even when the first clip could not be started, since EncodeNextClip has then finished the
  // run by itself.
  return true;
}

bool ProductionRun::BeginMenuStills() {
  SetState(TRunState::MenuStills);
  // A true result means that the stills are made and the end of the step is posted; StepDone goes
  // on from there.
  return EncodeMenuBackground();
}

bool ProductionRun::BeginChapterMenus() {
  SetState(TRunState::ChapterMenus);
  if (!MuxChapterMenus()) return false;
  ChapterPageIndex = 0;
  // The pages are multiplexed within this call and no message follows, so the step moves the run
  // on by itself.
  NextStep(TRunState::ChapterMenus);
  return true;
}

bool ProductionRun::BeginImage() {
  SetState(TRunState::Imaging);
  // Without a stage no image can be built, and NextStep turns the false into a failed run.
  if (!FStage) return false;
  FStage->Target = TargetType;
  FStage->MpegFiles = MpegFiles();
  FStage->BuildVcdXml();
  return true;
}

bool ProductionRun::BeginBurn() {
  SetState(TRunState::Burning);
  LogText(28);
  LogText(29);
  if (FStage) {
    FStage->Target = TargetType;
    FStage->BurnResult = -1;
  }
  // A computer without a writer is no failure: authoring is over, so the run ends well with a note
  // in the log. The result is true because the run is already finished here.
  if (!FStage || FStage->WriterCount < 1) {
    LogText(19);
    FinishRun(true);
    return true;
  }
  // Goes past StepTimer on purpose of no setting: ticks are wanted whenever the burn did start.
  if (FStage->StartDvdBurn()) emit TimerWanted(true);
  return true;
}

// ---- Life of a run ----------------------------------------------------------------------------------

void ProductionRun::SetState(TRunState state) {
  // A repeated state sends no signal, so listeners hear of changes only.
  if (FState == state) return;
  FState = state;
  emit StateChanged(state);
}

// The states in which the timer counts progress in clip time. Authoring, imaging and burning are
// left out because they measure by other means.
bool ProductionRun::EncodingStage() const {
  switch (FState) {
    case TRunState::Encoding:
    case TRunState::ClipDone:
    case TRunState::Muxing:
    case TRunState::Subtitles:
    case TRunState::MenuStills:
    case TRunState::ChapterMenus: return true;
    default: return false;
  }
}

void ProductionRun::LogText(int number, const QString& tail) { Log(GetLangText(number) + tail); }

void ProductionRun::StepTimer(bool on) {
  // With the setting off, as in the convert configuration, the timer runs without pause from Start
  // to FinishRun; with it on, the steps switch it as they begin and end.
  if (FConfig.StepTimer) emit TimerWanted(on);
}

void ProductionRun::ShowUsedTime() {
  // UsedMs, when set, takes the place of the clock. With neither a time source nor a running clock
  // the label keeps its last text.
  if (!UsedMs && !FClock.isValid()) return;
  const qint64 ms = UsedMs ? UsedMs() : FClock.elapsed();
  Label(TRunLabel::UsedTime, FormatDuration(static_cast<int>(std::max<qint64>(0, ms) / 1000)));
}

void ProductionRun::LoadClips(const std::vector<TClipRecord*>& clips) {
  // Copies the pointers, not the records, so the caller's records must stay alive and in place
  // while the run uses them.
  Clips = clips;
  ClipCount = static_cast<int>(Clips.size());
  TotalSeconds = 0;
  DoneSeconds = 0;
  // TotalSeconds is what the progress bars divide by and what the space check is given, so it must
  // be summed again whenever the clips change.
  for (const TClipRecord* clip : Clips) TotalSeconds += EncodedSeconds(clip);
}

bool ProductionRun::CheckWorkingFolder(const QString& folder, bool quiet) const {
  // Depends on TotalSeconds, so the clips have to be loaded before the answer means anything.
  return CheckWorkingFolderSpace(folder, TargetType, TotalSeconds, FConfig.SpaceFactor, FConfig.NotAbsoluteText, quiet);
}

bool ProductionRun::MakeFolders() const {
  const QString bare = ExcludeTrailingPathDelimiter(s_WorkFolderPath);
  // mkpath also creates missing parent folders. A folder that exists is left as it is.
  if (!QFileInfo(bare).isDir() && !QDir().mkpath(bare)) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(2) + QStringLiteral(":") + bare);
    return false;
  }
  const QString res = ExcludeTrailingPathDelimiter(ResFolder());
  if (!QFileInfo(res).isDir() && !QDir().mkpath(res)) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(3));
    return false;
  }
  return true;
}

// Expects the clips loaded and the choices such as TargetType, Pal and WithMenus set, as the first
// step begins before this returns.
void ProductionRun::Start() {
  static const char* const names[] = {"DVD with menus", "DVD", "SVCD", "VCD"};
  // The target picks the name: 2 without burning gives "SVCD files". The clamp keeps an unexpected
  // target inside the four names.
  FScope = std::make_unique<TRunScope>(QLatin1String(names[std::clamp(TargetType, 0, 3)]) +
                                       (FConfig.Burn ? QString() : QStringLiteral(" files")));
  CurrentClipIndex = 0;
  ChapterPageIndex = 0;
  TickCount = 0;
  FClock.start();
  LastFps = LastPosition = StallTicks = 0;
  // Clears the last run's figures, which the timer would otherwise show until the encoder reports
  // again.
  EncoderProgress = ::EncoderProgress();
  ClipSeconds = Clips.empty() ? 0 : EncodedSeconds(Clips.front());
  AuthoringNoticePending = FConfig.AuthoringNotice;
  SpumuxThread = nullptr;
  FLeftovers.Begin();
  // A new number for the new run: a loop left over from an earlier one no longer matches it.
  ++FRunSerial;
  Label(TRunLabel::TotalTime, FormatDuration(static_cast<int>(std::trunc(TotalSeconds))));
  for (TRunBar bar : {TRunBar::Converting, TRunBar::Muxing, TRunBar::Total}) Bar(bar, 0);
  // Leaves Idle before the signals go out and before the first step, which may already fail and
  // finish the run.
  SetState(TRunState::ClipDone);
  emit TimerWanted(true);
  // Has to come before NextStep: the window clears its log on this signal and would wipe the first
  // step's lines.
  emit RunningChanged(true);
  NextStep(TRunState::Idle);
}

// The order is deliberate: the time is shown while the run still counts as active, then the state,
// the folder lock and the serial are given up, and only then do the controls open and the closing
// lines appear.
void ProductionRun::FinishRun(bool success) {
  emit TimerWanted(false);
  // The run's last word on its time; a window closed without a run leaves the labels alone.
  if (RunActive()) ShowUsedTime();
  FClock.invalidate();
  SetState(TRunState::Idle);
  WorkLock.Release();
  // Tells NextStep and the chapter loops, which may be waiting further up the stack, that their
  // run has ended.
  ++FRunSerial;
  emit RunningChanged(false);
  if (success && FConfig.ClearResOnSuccess) ClearFolderFiles(ResFolder(), false);
  // After a success the files on the list are results, no longer something for RemoveLeftovers to
  // delete.
  if (success) FLeftovers.Keep();
  if (!success && FScope) Log(FScope->FailureLine());
  LogText(success ? 15 : 16);
  // Comes last because the failure line above is still taken from it.
  FScope.reset();
}

void ProductionRun::StopEncoder() {
  // Without a running job nothing may be counted: one ignored answer too many would swallow the
  // answer of the next clip, and the run would wait for it without end.
  if (!EncoderRunning()) return;
  // The stopped job still answers; that answer belongs to no clip.
  DLL_Stop();
  ++FIgnoredAnswers;
  SetState(TRunState::ClipDone);
}

void ProductionRun::StopRunningJobs(bool silenceAuthoring) {
  StopEncoder();
  // With false only the encoder is stopped; authoring, subtitle and image jobs go on and no file
  // is removed.
  if (!silenceAuthoring) return;
  // Asked now, as the lines below give up both threads and the answer would be lost.
  const bool authoring = handleMovieThread || SpumuxThread;
  ReleaseHandleMovieThread(true);
  // The thread may take a while to end; without a window it cannot report into a later run.
  if (SpumuxThread) SpumuxThread->NotifyWindow = 0;
  SpumuxThread = nullptr;
  // A stopped run leaves no dvdauthor or spumux writing on behind it.
  if (authoring) dvdauthor::StopAuthorJobs();
  // Nor an image build whose end would go on to burn.
  if (FStage) FStage->StopImage();
  // Follows the stops above, so that no job is still writing the files being removed.
  RemoveLeftovers();
}

void ProductionRun::RemoveLeftovers() {
  // Where clips are results, those before the current one are complete and kept: a stop during the
  // third clip, index 2, keeps clips 0 and 1 and removes what the third one left. The smaller of
  // the two limits also covers an index past the last clip.
  if (FConfig.ClipsAreResults)
    for (int k = 0; k < std::min(CurrentClipIndex, ClipCount); ++k) FLeftovers.Keep(ClipFiles(k));
  FLeftovers.RemoveAll();
}

QStringList ProductionRun::ClipFiles(int k) const {
  const TClipRecord* clip = Clips[size_t(k)];
  if (!clip) return {};
  const auto [audio, video, output] = EncodedStreamFiles(s_WorkFolderPath, clip->OutputName, TargetType);
  // Names every file a clip may leave: the result, the two side streams and the subtitled copy. An
  // OutputName of "a.vob" gives "asubtitle.vob" for the last one.
  return {output, audio, video, RemoveFileExtension(s_WorkFolderPath + clip->OutputName) + QStringLiteral("subtitle.vob")};
}

void ProductionRun::Stop() {
  if (!RunActive()) return;  // the run ended while the button was still on screen
  if (ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(13), TMsgDlgButtons::mbYesNo) != mrYes) return;
  // The run went on while the question was open: the answer is for what runs now.
  if (!RunActive()) return;
  // The run is not interrupted in such a stage; the user gets a notice and it goes on.
  if (!Converting()) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(18));
    return;
  }
  // Jobs are stopped and their files removed before FinishRun releases the folder's lock, so no
  // other run can be using the folder meanwhile.
  StopRunningJobs(true);
  FinishRun(false);
}

// ---- Timer --------------------------------------------------------------------------------------------

bool ProductionRun::SkipStalledClip(int fps, int wholePosition) {
  // Stalled means the same whole frame rate and the same whole second as at the last tick. Both
  // must be above zero, so an encoder that is still starting up is not taken for a stuck one.
  const bool stalled = fps == LastFps && wholePosition == LastPosition && EncoderRunning() && LastFps > 0 &&
                       LastPosition > 0;
  if (!stalled) {
    StallTicks = 0;
    return false;
  }
  // The first 20 equal ticks in a row are let pass and the 21st skips the clip, which is a little
  // over ten seconds at two ticks a second. A single differing tick starts the count again.
  if (++StallTicks <= 20 || CurrentClipIndex >= ClipCount) return false;
  StopEncoder();
  const TClipRecord* clip = Clips[size_t(CurrentClipIndex)];
  LogText(136, (clip ? clip->ClipName : QString()) + QStringLiteral(" ..."));
  // The skipped clip counts as done, since TotalSeconds includes it and the total could otherwise
  // not reach its end.
  DoneSeconds += EncodedSeconds(clip);
  ++CurrentClipIndex;
  LastFps = LastPosition = 0;
  EncoderProgress = ::EncoderProgress();
  EncodeNextClip();
  // Tells the timer to drop the figures it has read, which belong to the skipped clip.
  return true;
}

void ProductionRun::TimerTimer() {
  ++TickCount;
  ShowUsedTime();
  // While the stage reports a CD burn, the tick belongs to it and the encoder's figures are not
  // touched.
  if (FStage && FStage->UpdateCdBurnProgress()) return;
  // The library's function is asked only while something is being encoded; otherwise the last
  // figures stay. The pointer is tested because it may not be set.
  if (!Muxing() && EncodingStage() && GetEncoderInfo) GetEncoderInfo(&EncoderProgress);
  const int fps = static_cast<int>(std::trunc(EncoderProgress.FramesPerSecond));
  double pos = EncoderProgress.Position;
  if (FConfig.StallWatch && SkipStalledClip(fps, static_cast<int>(std::trunc(pos)))) return;
  LastFps = fps;
  LastPosition = static_cast<int>(std::trunc(pos));
  Label(TRunLabel::Fps, QString::number(fps));
  // MuxEncodedClip has already added this clip to DoneSeconds, so its position would be counted
  // twice.
  if (Muxing()) pos = 0;
  double cur = pos + DoneSeconds;
  // The disc builder's bar stands for the whole run: it never passes the run's time.
  if (!FConfig.ClipBars) cur = std::min(cur, TotalSeconds);
  Label(TRunLabel::CurrentTime, FormatDuration(static_cast<int>(std::trunc(cur))));
  // Keeps the divisions below away from zero. The labels above have been updated by then.
  if (!(TotalSeconds > 0) || (FConfig.ClipBars && !(ClipSeconds > 0))) return;
  // With 600 seconds in all, 150 done and the current clip at 30, this is 180 * 100 / 600 = 30
  // percent.
  const int total = std::clamp(static_cast<int>(std::trunc(cur * 100 / TotalSeconds)), 0, 100);
  if (FConfig.ClipBars) Bar(TRunBar::Converting, std::clamp(static_cast<int>(std::trunc(pos * 100 / ClipSeconds)), 0, 100));
  if (EncodingStage()) {
    if (FConfig.ClipBars) {
      Bar(TRunBar::Total, total);
    } else {
      Bar(TRunBar::Converting, total);
      // The thread gives a pointer to its counter, which may still be null; the bar then keeps its
      // place.
      if (SpumuxThread)
        if (const std::atomic<int>* percent = SpumuxThread->MuxPercent.load()) Bar(TRunBar::Muxing, percent->load());
    }
    return;
  }
  if (handleMovieThread) {
    // Authoring is measured in megabytes: 350 written of a total of 700 gives 50 percent. Without
    // a counter the bar stands at 100.
    const std::atomic<int>* cell = handleMovieThread->VobsMBCell.load();
    // All VOBs under one megabyte give a total of 0: count it as one.
    const int percent = cell ? std::min(100, cell->load() * 100 / std::max(1, TotalMB)) : 100;
    Bar(TRunBar::Converting, percent);
    // The menu creator encodes no clips: its authoring is the run's total.
    if (FConfig.ClipBars && MenuCreatorMode) Bar(TRunBar::Total, percent);
    if (percent > 95 && AuthoringNoticePending) {
      // Cleared at once, so the notice is logged a single time per run although later ticks are
      // above 95 percent too.
      AuthoringNoticePending = false;
      LogText(32);
    }
  } else if (FStage && FStage->GetSWPProc) {
    Bar(TRunBar::Converting, FStage->ImageProgressPercent());
  }
}

// ---- Clip stage ----------------------------------------------------------------------------------------

void ProductionRun::EncodeNextClip() {
  // Works on the clip CurrentClipIndex points to; whoever finishes or skips a clip must raise the
  // index first. Returning does not mean the clip is encoded, as the answer comes later in
  // EncoderMessage.
  ShowUsedTime();
  if (CurrentClipIndex >= ClipCount) {
    Label(TRunLabel::FileName, QString());
    // Every clip is through, also when no tick came since the last one began.
    const double done = FConfig.ClipBars ? DoneSeconds : std::min(DoneSeconds, TotalSeconds);
    Label(TRunLabel::CurrentTime, FormatDuration(static_cast<int>(std::trunc(done))));
    if (FConfig.ClipBars) Bar(TRunBar::Total, 100);
    Bar(TRunBar::Converting, 0);
    Bar(TRunBar::Muxing, 0);
    SetState(TRunState::ClipDone);
    StepTimer(true);
    // Past the last clip the encoding step is over. An empty list comes here directly and goes on
    // to the next step.
    NextStep(TRunState::Encoding);
    return;
  }
  TClipRecord* clip = Clips[size_t(CurrentClipIndex)];
  // A missing record ends the run here, unlike in loops such as MpegFiles, which pass over it.
  if (!clip) {
    FinishRun(false);
    return;
  }
  if (CurrentClipIndex > 0 && FConfig.ClipBars) Bar(TRunBar::Converting, 0);
  bool started = false;
  // From here on the clip's files are this run's.
  for (const QString& file : ClipFiles(CurrentClipIndex)) FLeftovers.WillMake(file);
  const bool fits = BeginClipJob(EncoderParams, EncoderPaths, *clip, TargetType, Pal, s_WorkFolderPath, FHost, started,
                                 [this] { StallTicks = 0; });
  SetState(TRunState::Encoding);
  // The divisor of the single clip's bar, so it has to change with the clip.
  ClipSeconds = EncodedSeconds(clip);
  Log(EncoderLogLine(GetLangText(137), *clip));
  Label(TRunLabel::FileName, EncoderFileLabel(*clip));
  StepTimer(true);
  // A path that does not fit the library's buffer would be cut: such a clip is not encoded.
  if (!fits || DLL_Run(ENCODER_RUN_ALL_CORES) != 0) {
    // A refused job still answers (887).
    if (fits) ++FIgnoredAnswers;
    // When the path did not fit, DLL_Run was not called at all: no answer is to be ignored and the
    // library has no reason to log.
    SetState(TRunState::ClipDone);
    FinishRun(false);
    if (fits) LogEncoderFailure();
  }
}

void ProductionRun::EncoderMessage(TMessage& message) {
  // A stopped or superseded job still answers; only the running job's answer counts.
  if (FIgnoredAnswers > 0) {
    // Each stopped or refused job raised the count by one, and its one answer takes it back down.
    --FIgnoredAnswers;
    return;
  }
  if (!EncoderRunning()) return;
  SetState(TRunState::ClipDone);
  StepTimer(false);
  switch (message.LParam) {
    // The library multiplexes by itself and never sends 888 or 889; the side-file step stays
    // for a library that does.
    case ENCODER_SIDE_FILES_DVD:
    case ENCODER_SIDE_FILES_VCD:
      MuxEncodedClip();
      break;
    case ENCODER_DONE:
      DoneSeconds += EncodedSeconds(Clips[size_t(CurrentClipIndex)]);
      // Posted instead of called, so the next clip starts from the message loop after this handler
      // has returned. TargetType as LParam marks it as a clip's end for StepDone.
      PostMessage(FHost, WM_STEP_DONE, 1, TargetType);
      break;
    default:
      // Any other answer counts as a failure and ends the run, so one bad clip is not silently
      // left out.
      FinishRun(false);
      LogEncoderFailure();
      break;
  }
}

// The library's reason for a failed clip, on the line after the run's own message.
void ProductionRun::LogEncoderFailure() {
  std::string detail;
  const EncoderFailure failure = GetEncoderFailure(&detail);
  // The index may stand past the last clip; the message then goes without a name.
  const TClipRecord* clip = CurrentClipIndex < ClipCount ? Clips[size_t(CurrentClipIndex)] : nullptr;
  const QString name = clip ? QStringLiteral(" ") + clip->ClipName : QString();
  switch (failure) {
    case EncoderFailure::None:
    // No reason to give: nothing failed, or the job was stopped.
    case EncoderFailure::Stopped: break;
    case EncoderFailure::DiskFull: LogText(650); break;
    case EncoderFailure::FolderNotWritable: LogText(651); break;
    case EncoderFailure::SourceMissing: LogText(652, name); break;
    case EncoderFailure::SourceReplaced: LogText(653, name); break;
    case EncoderFailure::SourceCut: LogText(654, name); break;
    case EncoderFailure::SourceUnreadable: LogText(655, name); break;
    case EncoderFailure::Other: LogText(656, QStringLiteral(" ") + QString::fromStdString(detail)); break;
  }
}

void ProductionRun::MuxEncodedClip() {
  SetState(TRunState::Muxing);
  const TClipRecord* clip = Clips[size_t(CurrentClipIndex)];
  // Added before multiplexing begins, which is why the timer takes the position as 0 in this
  // state.
  DoneSeconds += EncodedSeconds(clip);
  const auto [audio, video, output] = EncodedStreamFiles(s_WorkFolderPath, clip->OutputName, TargetType);
  if (QFileInfo::exists(audio) && QFileInfo::exists(video)) {
    LogText(138, clip->ClipName + QStringLiteral(" >>>"));
    // The old worker has to be given up before the pointer is overwritten below.
    ReleaseHandleMovieThread();
    StepTimer(true);
    handleMovieThread = new HandleMovieThread(true, FHost);
    handleMovieThread->Resume();
    SetMuxJob(handleMovieThread, TargetType, output, video, audio);
    return;
  }
  // A clip without both side files is skipped and the run goes on; a text number of 0 means that
  // nothing is logged.
  if (FConfig.MissingSideFilesText) LogText(FConfig.MissingSideFilesText);
  ++CurrentClipIndex;
  EncodeNextClip();
}

void ProductionRun::StepDone(TMessage& message) {
  // A message posted before the run ended can still arrive afterwards and must not start anything.
  if (!RunActive()) return;
  ReleaseHandleMovieThread();
  StepTimer(false);
  Bar(TRunBar::Muxing, 0);
  // LParam tells the two kinds of end apart: menu stills lead to the next step, anything else is
  // the end of a clip.
  if (message.LParam == scMenuStillsDone) {
    StepTimer(true);
    NextStep(TRunState::MenuStills);
    return;
  }
  SetState(TRunState::ClipDone);
  const TClipRecord* clip = CurrentClipIndex < ClipCount ? Clips[size_t(CurrentClipIndex)] : nullptr;
  // Subtitles are offered for DVD clips only; an SVCD or VCD clip has no VOB to carry them.
  if (FConfig.Subtitles && clip && !clip->SubtitleFile.isEmpty() && IsDvd()) {
    StepTimer(true);
    // The index stays on this clip until its subtitles are in; SubtitleMuxDone raises it.
    StartSubtitleMux(CurrentClipIndex);
  } else {
    ++CurrentClipIndex;
    EncodeNextClip();
  }
}

// ---- Subtitles ------------------------------------------------------------------------------------------

bool ProductionRun::WriteSubtitleXml(int clipIndex, const QString& subtitleCopy) {
  const TClipRecord* clip = Clips[size_t(clipIndex)];
  TSubtitleXmlInput in;
  in.SubtitleCopy = subtitleCopy;
  in.FontSize = clip->SubtitleFontSize;
  // The font follows the language of the clip's subtitles, so that its letters can be drawn.
  in.FontFile = ReadRegionFontFile(clip->SubtitleLanguage);
  in.Pal = Pal;
  // The same path that StartSubtitleMux hands to the thread; each clip with subtitles overwrites
  // it.
  return SaveSubtitleXml(SubtitleXmlLines(in), ResFolder() + QStringLiteral("subtitle.xml"));
}

// Writes the subtitled clip beside the encoded one and leaves the replacing to SubtitleMuxDone. A
// missing subtitle file costs the clip its subtitles only, while an unreadable one ends the run.
void ProductionRun::StartSubtitleMux(int clipIndex) {
  SetState(TRunState::Subtitles);
  const TClipRecord* clip = Clips[size_t(clipIndex)];
  const QString xml = ResFolder() + QStringLiteral("subtitle.xml");
  const QString base = RemoveFileExtension(s_WorkFolderPath + clip->OutputName);
  const QString vob = base + QStringLiteral(".vob");
  const QString muxed = base + QStringLiteral("subtitle.vob");
  QFile::remove(xml);
  // SubtitleMuxDone takes the presence of this file as success, so one left from earlier would
  // hide a failure.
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
  // "SRT" is kept and gives "Subtitle.SRT"; an empty suffix or one like "srt~" becomes "srt".
  if (!plainSuffix.match(suffix).hasMatch()) suffix = QStringLiteral("srt");
  const QString copy = ResFolder() + QStringLiteral("Subtitle.") + suffix;
  QFile::remove(copy);
  // The copy is the file in the one encoding the control file names; Start checked the file, but
  // it may have changed since.
  const TSubRipText text = ReadClipSubtitle(*clip);
  if (text.Fault != TSubRipFault::None) {
    Log(TSubRipFile::FaultText(text) + QLatin1Char(' ') + clip->SubtitleFile);
    FinishRun(false);
    return;
  }
  // The copy is written first, as the control file refers to it; if that fails the control file is
  // not attempted.
  if (!TSubRipFile::WriteUtf8(text, copy) || !WriteSubtitleXml(clipIndex, copy)) {
    Log(QStringLiteral("ERROR >> ") + GetLangText(348).arg(clip->SubtitleFile));
    FinishRun(false);
    return;
  }
  LogText(93, clip->ClipName + QStringLiteral(" >>>"));
  SpumuxThread = new TKvr_SpumuxThread(true, FHost, xml, vob, muxed);
  // A copy of the pointer for the handler: by the time this thread ends, the member may already
  // belong to the next clip's thread, which must not be cleared.
  TKvr_SpumuxThread* thread = SpumuxThread;
  SpumuxThread->OnTerminate = [this, thread](TThread*) {
    if (SpumuxThread == thread) SpumuxThread = nullptr;
  };
  // Started after the handler is set, so that even a very quick end is noticed.
  SpumuxThread->Start();
}

void ProductionRun::SubtitleMuxDone(TMessage&) {
  if (!RunActive()) return;
  StepTimer(false);
  SpumuxThread = nullptr;
  const TClipRecord* clip = Clips[size_t(CurrentClipIndex)];
  const QString base = RemoveFileExtension(s_WorkFolderPath + clip->OutputName);
  const QString vob = base + QStringLiteral(".vob");
  const QString muxed = base + QStringLiteral("subtitle.vob");
  // The multiplexer writes its output only when it succeeded; without it the clip would lose
  // the subtitles it was given, so the run ends.
  if (!QFileInfo(muxed).isFile()) {
    Log(QStringLiteral("ERROR >> ") + GetLangText(349).arg(clip->ClipName));
    // The last four lines that are not blank, where the tool's reason is most likely to stand.
    const QString account = LastLines(dvdauthor::LastAuthorLog(), 4);
    if (!account.isEmpty()) Log(account);
    FinishRun(false);
    return;
  }
  LogToolWarnings(dvdauthor::UserWarnings(dvdauthor::LastAuthorLog()));
  // QFile::rename does not replace an existing file, so the clip without subtitles has to go
  // first.
  QFile::remove(vob);
  QFile::rename(muxed, vob);
  // The clip is complete only now, under its usual name, and the next one may begin.
  ++CurrentClipIndex;
  Bar(TRunBar::Muxing, 0);
  EncodeNextClip();
}

// ---- Menus ----------------------------------------------------------------------------------------------

bool ProductionRun::EncodeMenuBackground() {
  const QImage picture(ResFolder() + (Pal ? QStringLiteral("backbitmap_P.bmp") : QStringLiteral("backbitmap_N.bmp")));
  // Also null when the picture is missing or cannot be read, which ends the run through NextStep.
  if (picture.isNull()) return false;
  FLeftovers.WillMake(s_WorkFolderPath + QStringLiteral("Title.vob"));
  if (!EncodeMenuStill(picture, Pal, s_WorkFolderPath + QStringLiteral("Title.vob"))) return false;
  // The backgrounds of the chapter pages are made in this step too; the ChapterMenus step only
  // multiplexes them.
  if (HasChapterPages()) {
    ChapterPageIndex = 0;
    if (!EncodeChapterBackgrounds()) return false;
  }
  // Goes on through StepDone, like a clip's end, with a value of its own in LParam.
  PostMessage(FHost, WM_STEP_DONE, 1, scMenuStillsDone);
  return true;
}

bool ProductionRun::EncodeChapterBackgrounds() {
  const int pages = static_cast<int>(MyDVDChapter.size());
  if (ChapterPageIndex >= pages) return false;
  // Compared after each processEvents: that call can deliver a Stop, which ends the run in the
  // middle of this loop.
  const unsigned serial = FRunSerial;
  for (int n = 0; n < pages; ++n) {
    QCoreApplication::processEvents();
    if (serial != FRunSerial) return false;
    const QImage picture(ChapterFile(ResFolder(), QStringLiteral("Chapter_"), n, QStringLiteral("_backbitmap.bmp")));
    if (picture.isNull()) return false;
    // PAL takes the page as drawn; NTSC stretches it to 720 x 480.
    FLeftovers.WillMake(ChapterFile(s_WorkFolderPath, QStringLiteral("Chapter_"), n, QStringLiteral(".vob")));
    if (!EncodeMenuStill(picture, Pal, ChapterFile(s_WorkFolderPath, QStringLiteral("Chapter_"), n, QStringLiteral(".vob"))))
      return false;
  }
  return true;
}

bool ProductionRun::MuxChapterMenus() {
  const int pages = static_cast<int>(MyDVDChapter.size());
  // No pages, or all of them done already, counts as success.
  if (ChapterPageIndex >= pages) return true;
  ReleaseHandleMovieThread();
  const unsigned serial = FRunSerial;
  for (int n = ChapterPageIndex; n < pages; ++n) {
    QCoreApplication::processEvents();
    if (serial != FRunSerial) return false;
    if (!MuxChapterMenu()) return false;
    // Moves in step with n, since MuxChapterMenu takes its page from the member. It is raised only
    // after a success, so a failure leaves it on the page that failed.
    ++ChapterPageIndex;
  }
  return true;
}

// Page 0 in PAL takes Chapter_0_P.xml and Chapter_0.vob and gives ChapterSub_0.vob. A false result
// ends the run.
bool ProductionRun::MuxChapterMenu() {
  const int n = ChapterPageIndex;
  if (n >= static_cast<int>(MyDVDChapter.size())) return false;
  const QString xml = ChapterFile(ResFolder(), QStringLiteral("Chapter_"), n, Pal ? QStringLiteral("_P.xml") : QStringLiteral("_N.xml"));
  if (!QFileInfo::exists(xml)) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(90));
    return false;
  }
  const QString input = ChapterFile(s_WorkFolderPath, QStringLiteral("Chapter_"), n, QStringLiteral(".vob"));
  const QString output = ChapterFile(s_WorkFolderPath, QStringLiteral("ChapterSub_"), n, QStringLiteral(".vob"));
  // Removes an older page, so that what stands there afterwards comes from this call.
  DeleteWithNormalAttributes(output);
  FLeftovers.WillMake(output);
  const TSpumuxOutcome outcome = RunSpumux(xml, input, output);
  switch (outcome.Result) {
    case TSpumuxResult::Done: break;
    case TSpumuxResult::NoSpumux: ShowMessageBox(TMsgDlgType::mtError, GetLangText(91)); return false;
    case TSpumuxResult::Failed: Log(QStringLiteral("ERROR >> ") + outcome.Error); return false;
    default: return false;
  }
  LogToolWarnings(dvdauthor::UserWarnings(dvdauthor::LastAuthorLog()));
  if (QFileInfo::exists(output))
    QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  // The plain page is removed only after the multiplexing succeeded.
  QFile::remove(input);
  return true;
}

void ProductionRun::LogToolWarnings(const QStringList& warnings) {
  for (const QString& warning : warnings) Log(GetLangText(500) + QLatin1Char(' ') + warning);
}

// ---- Authoring -----------------------------------------------------------------------------------------

bool ProductionRun::StartAuthoring() {
  // Writes the control file first and then starts the worker on it. The end comes as a message to
  // AuthoringDone, so true means no more than that authoring has begun.
  const QString menuXml = MenuXmlFile(Pal);
  if (WithMenus) {
    if (!QFileInfo::exists(menuXml)) {
      ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(FConfig.MissingMenuText));
      return false;
    }
    DeleteWithNormalAttributes(s_WorkFolderPath + QStringLiteral("TitleSub.vob"));
    FLeftovers.WillMake(s_WorkFolderPath + QStringLiteral("TitleSub.vob"));
    LogText(8);
  }
  if (!(HasChapterPages() && WithMenus ? WriteAuthorXmlWithChapterMenus() : WriteAuthorXml())) return false;
  ReleaseHandleMovieThread();
  StepTimer(true);
  dvdauthor::SetDefaultVideoFormatPal(Pal);
  handleMovieThread = new HandleMovieThread(true, FHost);
  handleMovieThread->Resume();
  if (WithMenus) handleMovieThread->MenuXmlPath = menuXml;
  else handleMovieThread->SpumuxEnabled = false;
  // Set after the menu settings, because the thread has already been resumed and must not meet the
  // command before them.
  handleMovieThread->Command = hmAuthor;
  LogText(FConfig.AuthoringText);
  return true;
}

bool ProductionRun::WriteAuthorXml() { return WriteControlFile(false); }

bool ProductionRun::WriteAuthorXmlWithChapterMenus() { return WriteControlFile(true); }

// Does more than write the file: it also sets FAuthorDest, the state and TotalMB, which
// AuthoringDone and the timer rely on.
bool ProductionRun::WriteControlFile(bool chapterPages) {
  TAuthorXmlInput in = AuthorXmlInputFromProject(Clips, Pal, MenuLanguage, WithMenus || FConfig.ConvertControlFile,
                                                 MenuCreatorMode);
  // The convert window uses a fixed folder name. Otherwise the folder comes from the volume name,
  // which may come back altered; the altered one is kept and signalled so that the window shows
  // what is really used.
  if (FConfig.ConvertControlFile) {
    in.Dest = AuthorDestFolder(s_WorkFolderPath, QStringLiteral("DVD_DISC"));
  } else {
    QString volume;
    in.Dest = AuthorDestFolder(s_WorkFolderPath, VolumeName, &volume);
    VolumeName = volume;
    emit VolumeNameChanged(volume);
  }
  FAuthorDest = in.Dest;
  // Put on the list before anything is written there, so a stop during authoring can remove the
  // folder.
  FLeftovers.WillMakeFolder(FAuthorDest);
  if (chapterPages && !QFileInfo::exists(IntroMenuFile(in))) {
    ShowMessageBox(TMsgDlgType::mtError,
                   GetLangText(144) + QStringLiteral(" \"") + IntroMenuFile(in) + QStringLiteral("\"."));
    return false;
  }
  // The convert setting is looked at first and decides alone; the chapter pages matter only
  // without it.
  const QStringList lines = FConfig.ConvertControlFile ? AuthorXmlLinesConvert(in)
                            : chapterPages             ? AuthorXmlLinesChapterMenus(in)
                                                       : AuthorXmlLinesPlain(in);
  if (!SaveAuthorXml(lines)) return false;
  // The clip and menu stages are over.
  SetState(TRunState::Authoring);
  // The timer divides the written megabytes by this. It is filled by CheckAuthorVobs or by the sum
  // below, which drops each file's fraction.
  TotalMB = 0;
  if (!FConfig.ConvertControlFile) return CheckAuthorVobs(in, TotalMB);
  // The menu creator's VOBs are the user's own files, authored as they are.
  for (const TClipRecord* clip : Clips)
    if (clip) TotalMB += static_cast<int>(GetFileSizeMB(clip->FilePath));
  return true;
}

void ProductionRun::AuthoringDone(TMessage& message) {
  if (!RunActive()) return;
  // Both are copied out of the worker now, because it is released a few lines further down.
  const QString failure = handleMovieThread ? handleMovieThread->FailureText() : QString();
  const QStringList warnings = handleMovieThread ? handleMovieThread->Warnings() : QStringList();
  StepTimer(false);
  ReleaseHandleMovieThread();
  // The encoded clips were only input for the DVD folder. They are removed before the outcome is
  // looked at, so a failed authoring does not leave them either.
  if (FConfig.RemoveClipVobs)
    for (int k = 0; k < ClipCount; ++k) {
      if (Clips[size_t(k)])
        DeleteWithNormalAttributes(RemoveFileExtension(s_WorkFolderPath + Clips[size_t(k)]->OutputName) +
                                   QStringLiteral(".vob"));
      DeleteWithNormalAttributes(ChapterFile(s_WorkFolderPath, QStringLiteral("ChapterSub_"), k, QStringLiteral(".vob")));
    }
  DeleteWithNormalAttributes(s_WorkFolderPath + QStringLiteral("TitleSub.vob"));
  DeleteWithNormalAttributes(s_WorkFolderPath + QStringLiteral("Title.vob"));

  Label(TRunLabel::CurrentTime, FormatDuration(static_cast<int>(std::trunc(TotalSeconds))));
  if (FConfig.ClipBars) {
    Bar(TRunBar::Converting, 100);
  } else {
    Bar(TRunBar::Converting, 0);
    Bar(TRunBar::Muxing, 0);
  }
  // The tools' answer and the folder they leave decide: a failed authoring is never a success.
  const QString ifo = FAuthorDest + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO");
  LogToolWarnings(warnings);
  // Either sign is enough for a failure: the worker's answer, or a folder without its main IFO
  // file even though the answer was good.
  if (message.WParam == AUTHORING_FAILED || !QFileInfo::exists(ifo)) {
    Log(QStringLiteral("ERROR >> ") + GetLangText(347));
    const QString account = LastLines(failure, 6);
    if (!account.isEmpty()) Log(account);
    FinishRun(false);
    return;
  }
  if (FConfig.ClipBars) Bar(TRunBar::Total, 100);
  // Goes on to burning where the configuration has it; otherwise no entry is left and the run ends
  // as a success.
  NextStep(TRunState::Authoring);
}

// Keeps the order of the clips and passes over missing records. An OutputName of "a.vob" stands
// for "a.mpg" in the working folder.
QStringList ProductionRun::MpegFiles() const {
  QStringList files;
  for (const TClipRecord* clip : Clips)
    if (clip) files << RemoveFileExtension(s_WorkFolderPath + clip->OutputName) + QStringLiteral(".mpg");
  return files;
}
