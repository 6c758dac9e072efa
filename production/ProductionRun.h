#pragma once
// One production run: the chain that turns the project's clips into disc files, a DVD-Video
// folder or a VideoCD image and hands over to the burn stage. The disc builder and the convert
// window each hold one, configured for their task; they forward their messages and timer to it
// and show what it reports (log lines, bars, labels, the timer and running state) through its
// signals. The chain needs no window: any message receiver can host it.
//
// The chain is an ordered list of steps; each says whether it runs for this target and these
// options. A step ends by starting the next one that runs (NextStep), or the run ends through
// FinishRun. Every end of the run, success, failure or Stop, goes through FinishRun.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "frame/ClipRecord.h"
#include "platform/encoder/EncoderLibrary.h"
#include "platform/forms/Messages.h"
#include "platform/win/WorkFolderLock.h"
#include "production/EncoderSetup.h"
#include "production/RunLeftovers.h"

class TBurnStage;
class TKvr_SpumuxThread;
class TRunScope;

// Where the run is. The clip stage is Encoding, ClipDone, Muxing and Subtitles, per clip.
enum class TRunState {
  Idle,
  Encoding,      // a clip's encoder job runs; its answer is awaited
  ClipDone,      // the clip's answer came; its next step is on the way
  Muxing,        // the clip's multiplex step
  Subtitles,     // the clip's subtitle step
  MenuStills,    // the title and chapter menu stills
  ChapterMenus,  // the chapter pages' buttons
  Authoring,     // the control file is written and the authoring thread runs
  Imaging,       // the VideoCD control file and image
  Burning,       // the burn stage has the run
};

// The lParam of WM_STEP_DONE. A clip's 998 answer posts the run's target (0 to 3): every value
// other than scMenuStillsDone means that a clip is through.
enum TStepCode : LPARAM { scMenuStillsDone = 6, scCdClipMuxed = 7, scDvdClipMuxed = 9 };

// The bars and labels the run writes; each window maps them to its own components.
enum class TRunBar { Converting, Muxing, Total };
enum class TRunLabel { UsedTime, Fps, CurrentTime, TotalTime, FileName };

// How the run differs between the two windows.
struct TRunConfig {
  bool StepTimer = true;       // the steps switch the timer; else it runs from Start to the end
  bool StallWatch = false;     // a clip whose encoding stalls for 21 ticks is skipped (text 136)
  bool ClipBars = false;       // converting bar per clip and total bar per run; else converting bar per run
  bool Subtitles = true;       // DVD clips with a subtitle file get their subtitle step
  bool ChapterPages = true;    // the menu designer's chapter pages become chapter menus
  bool AuthorAlways = true;    // DVD targets are always authored; else only with menus
  bool ConvertControlFile = false;  // the convert window's control file (its own folder "DVD_DISC")
  bool RemoveClipVobs = true;  // the clips' VOBs go once the DVD-Video folder is authored
  bool ClipsAreResults = false;  // a stopped run keeps the clips it finished; else they go too
  bool Burn = true;            // the burn stage follows (VideoCD image, DVD burn)
  bool ClearResOnSuccess = false;
  bool AuthoringNotice = true;  // text 32 once the authoring bar passes 95
  int StartText = 0;              // logged at Start, 0 for none
  int MissingSideFilesText = 0;   // logged when a clip's side files are missing, 0 for none
  int MissingMenuText = 34;       // box when the title menu's control file is missing
  int AuthoringText = 33;         // logged when the authoring thread starts
  double SpaceFactor = 2.1;       // free space needed, times the estimate
  int NotAbsoluteText = 21;       // box for a working folder that is not absolute

  static TRunConfig DiscBuilder();
  static TRunConfig Convert();
};

class ProductionRun : public QObject {
  Q_OBJECT

 public:
  explicit ProductionRun(const TRunConfig& config, QObject* parent = nullptr);
  ~ProductionRun() override;

  const TRunConfig& Config() const { return FConfig; }
  // The receiver of the encoder's, the authoring thread's and the subtitle thread's answers.
  void SetHost(HWND host) { FHost = host; }
  // The disc builder's burn stage, which takes the run over after authoring or the clip stage.
  void SetBurnStage(TBurnStage* stage) { FStage = stage; }
  TBurnStage* BurnStage() const { return FStage; }

  // ---- The run's input, set before Start ----
  int TargetType = 1;
  bool Pal = true;
  bool WithMenus = false;
  bool MenuCreatorMode = false;  // the clips are existing VOB files, authored as they are
  int MenuLanguage = 0;
  QString VolumeName;  // the disc builder's; the control file may add "_n"

  // Takes the clips, counts them and their time (TotalSeconds, DoneSeconds := 0).
  void LoadClips(const std::vector<TClipRecord*>& clips);
  // The working folder check against the clips' time (quiet: no boxes).
  bool CheckWorkingFolder(const QString& folder, bool quiet) const;
  // The working folder and RES exist or are made (texts 2 and 3 otherwise).
  bool MakeFolders() const;
  // The first step that runs; the window has made its checks.
  void Start();
  void FinishRun(bool success);
  // Stops what runs (the encoder; when silenced, the authoring, subtitle and image jobs too) so
  // that no answer of them moves the run on. Silenced, the files the run made in the working
  // folder go too (Leftovers), but for finished clips that are the run's results.
  void StopRunningJobs(bool silenceAuthoring = true);
  // Stop: asks (text 13); then, by what runs when the user answers, stops and ends the run, says
  // the burn cannot be stopped (text 18), or does nothing when the run is over.
  void Stop();
  // The 500 ms timer.
  void TimerTimer();

  // ---- The chain ----
  void EncodeNextClip();
  void EncoderMessage(TMessage& message);
  void LogEncoderFailure();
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
  bool WriteAuthorXml();
  bool WriteAuthorXmlWithChapterMenus();
  bool WriteSubtitleXml(int clipIndex, const QString& subtitleCopy);

  // ---- State ----
  TRunState State() const { return FState; }
  void SetState(TRunState state);
  bool RunActive() const { return FState != TRunState::Idle; }
  bool EncoderRunning() const { return FState == TRunState::Encoding; }
  bool Muxing() const { return FState == TRunState::Muxing; }
  // The clip and menu stages: the encoder's progress counts.
  bool EncodingStage() const;
  // The production stages, before the burn stage has the run.
  bool Converting() const { return RunActive() && FState != TRunState::Burning; }

  // Held on the working folder from Start to the end of the run: a second run there is refused.
  TWorkFolderLock WorkLock;

  std::vector<TClipRecord*> Clips;
  int ClipCount = 0;
  int CurrentClipIndex = 0;
  int ChapterPageIndex = 0;
  int TickCount = 0;
  double TotalSeconds = 0;
  double DoneSeconds = 0;
  double ClipSeconds = 0;  // the seconds the encoder makes of the current clip
  int TotalMB = 0;
  bool AuthoringNoticePending = false;
  int LastFps = 0, LastPosition = 0, StallTicks = 0;
  ::EncoderParams EncoderParams;
  ::EncoderProgress EncoderProgress;
  EncoderPathBuffers EncoderPaths;
  TKvr_SpumuxThread* SpumuxThread = nullptr;
  // Where the timer reads the encoder's progress (tests put a source of their own here).
  std::function<void(::EncoderProgress*)> GetEncoderInfo = DLL_GetInfo;
  // Milliseconds since Start; empty: the run's own clock (tests put a clock of their own here).
  std::function<qint64()> UsedMs;

  const TRunLeftovers& Leftovers() const { return FLeftovers; }

  // The MPEG files of an SVCD or VCD run, in disc order.
  QStringList MpegFiles() const;

 signals:
  void LogLine(const QString& line);
  void BarChanged(TRunBar bar, int position);
  void LabelChanged(TRunLabel label, const QString& text);
  void TimerWanted(bool on);
  // Start has begun the run (controls locked) or FinishRun has ended it.
  void RunningChanged(bool running);
  void VolumeNameChanged(const QString& volume);
  void StateChanged(TRunState state);

 private:
  struct TStep {
    TRunState State;
    bool (*Runs)(const ProductionRun& run);
    bool (ProductionRun::*Begin)();
  };
  static const std::vector<TStep>& Steps();
  // Starts the first step after `after` that runs; the run succeeds when none is left.
  void NextStep(TRunState after);
  bool BeginClips();
  bool BeginMenuStills();
  bool BeginChapterMenus();
  bool BeginImage();
  bool BeginBurn();

  void Log(const QString& line) { emit LogLine(line); }
  void LogText(int number, const QString& tail = QString());
  // The tools' warnings that mean the disc differs from what the user asked, in the user's log.
  void LogToolWarnings(const QStringList& warnings);
  void Bar(TRunBar bar, int position) { emit BarChanged(bar, position); }
  void Label(TRunLabel label, const QString& text) { emit LabelChanged(label, text); }
  void StepTimer(bool on);
  // "Used Time" from the run's clock: on each tick, at each step's end and at the run's end, so
  // that a run or step shorter than a tick still shows its time.
  void ShowUsedTime();
  bool WriteControlFile(bool chapterPages);
  // The stall watch of one tick; true when it skipped the clip.
  bool SkipStalledClip(int fps, int wholePosition);
  void StopEncoder();
  // The files of clip k in the working folder: its output, side files and subtitled copy.
  QStringList ClipFiles(int k) const;
  void RemoveLeftovers();
  bool IsDvd() const { return TargetType == 0 || TargetType == 1; }
  bool HasChapterPages() const;

  TRunConfig FConfig;
  TRunState FState = TRunState::Idle;
  HWND FHost = 0;
  TBurnStage* FStage = nullptr;
  QString FAuthorDest;  // the DVD-Video folder the control file names
  TRunLeftovers FLeftovers;  // what this run made in the working folder
  int FIgnoredAnswers = 0;  // encoder answers of stopped jobs still to come
  // Bumped by every Start and FinishRun: a synchronous step that lets messages through checks it
  // to see that its run was not ended meanwhile.
  unsigned FRunSerial = 0;
  // From Start to FinishRun: the run log and the hold on screen saver and sleep.
  std::unique_ptr<TRunScope> FScope;
  QElapsedTimer FClock;  // started by Start
};
