#pragma once
// The burn stage that the disc builder and the burning window each carry as a member. DVD side:
// the writer list, the medium check, the speeds, the space check, the burn and progress threads,
// the retry offer, burner messages into the log and rescans on device changes. CD side: the
// VideoCD control file, the image thread and the cue/bin write through the window's cue-sheet
// burner. The two windows differ in a few points, set by TBurnStageConfig.
//
// The stage holds no widgets: it publishes the writer and speed lists, whether they may be
// changed, log lines, the burn bar and the end of a run as signals, and takes the user's choices
// and the volume name as values (ShowBurnStageIn binds a window's components). While a run goes
// (LockControls) the lists stay disabled and the writer stays as chosen, whatever a medium
// check finds. A window makes the stage, calls InstallMessageHandlers once, destroys the stage
// before its components, and from its run timer calls UpdateCdBurnProgress; it clears
// DeviceWatchActive when it closes.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/forms/Messages.h"
#include "platform/vcdimage/VcdImageLibrary.h"
#include "platform/win/DeviceChange.h"
#include "platform/win/WorkFolderLock.h"
#include "production/BurnLog.h"
#include "production/Cdvddevice.h"

class TThread;
class TCueBurner;
class CBurnThread;
class CDiscWriteProgressThread;
class ThreadVCDImager;

// How the disc builder's stage and the burning window's differ.
struct TBurnStageConfig {
  bool ImageMessages = true;        // the image library's done and notice messages are heard
  bool LogInsertedDisc = true;      // a medium check names the disc it found
  bool NeedsWriter = true;          // a DVD run without a writer is refused (text 19)
  bool IfoInWorkingFolder = true;   // the IFO burned is the working folder's VIDEO_TS of the volume, and must exist (text 56)
  bool SetMaxSpeedOnList = true;    // listing a CD writer's speeds sets its fastest
  bool ResFolderForImage = false;   // RES is made before the VideoCD control file (text 3)
  bool WorkFolderForImage = false;  // the image goes to the working folder of the settings (text 2)
  int CdDoneText = 53;
  bool RetryIsWarning = true;       // the retry box after a failed DVD burn: warning, else confirmation
  int DiscWaitMs = 20000;           // how long a run waits for a disc put in after text 44
  bool ImageWithoutWriter = true;   // with no usable CD writer the VideoCD image is the run's result

  static TBurnStageConfig DiscBuilder();
  static TBurnStageConfig BurningWindow();
};

// The image library's messages to the window (WM_USER + 116, + 117; WM_IMAGE_PROGRESS, + 128,
// comes with the library).
constexpr UINT WM_IMAGE_DONE = WM_USER + 116;
constexpr UINT WM_IMAGE_NOTICE = WM_USER + 117;

// The CD write speeds offered: KB/s = factor x 176.
inline constexpr int kCdSpeedCount = 8;
inline constexpr const char* CdSpeedNames[kCdSpeedCount] = {"CD-1 X",  "CD-2 X",  "CD-4 X",  "CD-8 X",
                                                            "CD-16 X", "CD-32 X", "CD-48 X", "CD-52 X"};
inline constexpr int CdSpeedFactors[kCdSpeedCount] = {1, 2, 4, 8, 16, 32, 48, 52};
inline constexpr int kCdSpeedUnit = 176;

inline constexpr int kMaxListedWriters = 10;

// The cue-sheet burner's settings for the CD write: disc at once, underrun protection, a 4 MB
// cache, the session left open, a real write without power calibration, the drive's read speed.
void ApplyCueBurnerSettings(TCueBurner* burner);

class TBurnStage : public QObject {
  Q_OBJECT

 public:
  TBurnStage(const TBurnStageConfig& config, TCueBurner* burner);
  // Stops and waits for the stage's threads; their end handlers then no longer run.
  ~TBurnStage() override;

  const TBurnStageConfig& Config() const { return FConfig; }

  // The window's message map: 537 DeviceChanged; 1140, 1141 to the image handlers (or to
  // nothing), 1152 to ImageProgress. Also registers the window for device-change notifications.
  void InstallMessageHandlers(TMessageReceiver& window);

  // ---- What the window tells the stage ----
  int Target = -1;     // the run's TDiscTarget
  QString VolumeName;  // the volume edit's text
  QString IfoFile;     // burning window: the IFO file to burn
  QStringList MpegFiles;  // the MPEG files of an SVCD or VCD image, in disc order
  // The user picked another entry of the writer or speed list. While the controls are locked a
  // writer choice is refused and the held writer is shown again.
  void WriterChosen(int index);
  void SpeedChosen(int index);
  // Whether the user may change the writer and speed lists: false from Start to the run's end.
  void LockControls(bool locked);
  bool ControlsLocked() const { return FLocked; }
  int WriterItem() const { return FWriterItem; }
  int SpeedItem() const { return FSpeedItem; }

  // ---- DVD side ----
  void ScanWriters();
  bool CheckMedia(int index, int verbose);
  void FillDvdSpeeds();
  bool IsMediaAcceptable();
  bool CheckDiscSpace(const QString& folder);
  bool StartDvdBurn();
  void DvdBurnDone(TThread* sender);
  void DeviceChanged(TMessage& message);
  bool PreBurnCheck();
  // The user's writer choice: the medium check (DVD) or the writer's speeds (CD).
  void suiComboBox_DriveChange(QObject* sender);
  // Clears the burner log sinks and registers the stage's sink on channel 1: the burner's lines
  // then come as LogLine of this stage.
  void RegisterLogSink();
  // One log line (main thread).
  void Log(const QString& line);
  void LogText(int number);

  // ---- CD side ----
  bool InitBurnerForDiscType(int target);
  // A CD target without a usable writer (ImageWithoutWriter): the image is built and kept.
  bool ImageOnly() const { return FNoWriterText != 0; }
  // InitBurnerForDiscType refused with a box of its own that says why.
  bool RefusalShown = false;
  void FillCdSpeeds(int index);
  void VcdImageDone(TThread* sender);
  void CdWriteDone(TCueBurner* sender, const QString& error);
  // The run timer's CD step: while CdBurnRunning the burn bar follows the written bytes; answers
  // whether it did (the tick then ends).
  bool UpdateCdBurnProgress();

  // ---- VideoCD image ----
  void BuildVcdXml();
  void StartVcdImager();
  // The volume name lower-cased, cut to 10 characters, trimmed.
  QString VolumeId() const;
  // Stops a running image build; its end then only releases the library.
  void StopImage();
  // GetSWP's a + b, less 100 above 100; -1 while no image library is loaded.
  int ImageProgressPercent() const;
  void ImageDoneMessage(TMessage& message);
  void ImageNoticeMessage(TMessage& message);
  void ImageProgress(TMessage& message);

  // ---- Members ----
  int WriterIndexes[kMaxListedWriters] = {};
  int WriterCount = 0;
  bool WriterCapabilities[16] = {};
  CDevice* SelectedDevice = nullptr;
  bool MediumReady = false;
  QString MediumStatus;
  TSpeeds WriterSpeeds;
  double MediumFreeSize = 0;
  double BurnFolderSize = 0;
  QString BurnFolder;
  QString BurnVolumeLabel;
  TBurnOptions BurnOptions;
  // 1 burned, 0 failed, -1 while a burn runs or before one.
  std::atomic<int> BurnResult{-1};
  bool DeviceWatchActive = false;
  CBurnThread* DvdBurnThread = nullptr;
  CDiscWriteProgressThread* DvdProgressThread = nullptr;

  vcdimage::TImageLibrary ImageLibrary = nullptr;
  TGetSWP GetSWPProc = nullptr;
  ThreadVCDImager* ImagerThread = nullptr;
  QString CueFilePath;
  QString BinFilePath;
  int RunTotal = 0;  // MB of the MPEG files (disc builder)
  bool ImageNoticeShown = false;
  bool CdBurnRunning = false;
  std::unique_ptr<int> ProgressCell;

 signals:
  void LogLine(const QString& line);
  // The writer list and its current entry; the current entry alone.
  void WritersChanged(const QStringList& items, int current);
  void WriterSelected(int current);
  void SpeedsChanged(const QStringList& items, int current);
  // Whether each list may be used now.
  void ListsEnabled(bool writers, bool speeds);
  void BurnProgress(int position, int maximum);
  // A burn has started: Stop replaces Start.
  void BurnStarted();
  // The VideoCD control file is saved; the image is built, before the CD write.
  void VcdXmlSaved();
  void ImageBuilt();
  // The run ends: every end of the stage's part goes through here.
  void Finished(bool success);

 private:
  void EndRun(bool success);
  void SetNoDiscSpeedItem();
  void SetWriters(const QStringList& items, int current);
  void SelectWriter(int current);
  // enabled: 1 or 0, or -1 to leave the list as usable as it was.
  void SetSpeeds(const QStringList& items, int current, int enabled);
  void PublishEnabled();
  void SetBar(int position, int maximum);
  bool AskForDisc(int text);
  void RescanNow();
  void StartDvdThreads();
  bool FailImage();
  // Both image files exist; else the run ends as a failure and a box names the missing one.
  bool ImageFilesPresent();
  // The image-only end: the log and one box say why nothing is burned and where the image is.
  void KeepImage();

  TBurnStageConfig FConfig;
  HWND FWindowHandle = 0;
  bool FStartEndedRun = false;   // StartDvdBurn ended the run itself
  bool FRescanPending = false;   // a device change came while a burn ran
  bool FCdWriting = false;       // BurnCD accepted a write that has not ended yet
  QString FStartRefusal;         // why BurnCD refused to start, as it told OnWriteDone
  int FNoWriterText = 0;         // why no CD writer can be used (text 38 or 39), 0 with a writer
  bool FLocked = false;
  QStringList FWriterItems, FSpeedItems;
  int FWriterItem = -1, FSpeedItem = -1;
  bool FWritersEnabled = true, FSpeedsEnabled = true;
  int FBarPosition = 0, FBarMaximum = 100;
  QPointer<TCueBurner> FBurner;
  TWorkFolderLock FWorkLock;     // the working folder the image goes to, held to the run's end
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The log line of one burner message at the given time; empty for levels other than 0 to 3.
QString BurnLogLine(int level, const QString& text, const QString& time);
// The current local time in the system's time format (hours, minutes, seconds).
QString BurnLogTime();

