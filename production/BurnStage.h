#pragma once
// The burn stage that the disc builder and the burning window each carry as a member. DVD side:
// the writer list, the medium check, the speeds, the space check, the burn and progress threads,
// the retry offer, burner messages into the window's log and rescans on device changes. CD side:
// the VideoCD control file, the image thread and the cue/bin write through the window's cue-sheet
// burner. The two windows differ in a few points, chosen by TBurnWindow.
//
// A window makes the stage after its components, calls InstallMessageHandlers once, destroys the
// stage before its components, and from its run timer calls UpdateCdBurnProgress (the disc
// builder also shows ImageProgressPercent while GetSWPProc is set). Runs end through the
// FinishRun hook; the window clears DeviceWatchActive when it closes.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/forms/Messages.h"
#include "platform/vcdimage/VcdImageLibrary.h"
#include "platform/win/DeviceChange.h"
#include "production/BurnLog.h"
#include "production/Cdvddevice.h"

class QWidget;
class TThread;
class TTimer;
class TsuiComboBox;
class TsuiEdit;
class TsuiImageButton;
class TsuiMemo;
class TsuiProgressBar;
class TCueBurner;
class CBurnThread;
class CDiscWriteProgressThread;
class ThreadVCDImager;

enum class TBurnWindow : int { DiscBuilder = 0, BurningWindow = 1 };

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

// The window's published components the stage works on; the window keeps them.
struct TBurnStageControls {
  QWidget* Window = nullptr;  // repainted around questions
  TsuiComboBox* suiComboBox_Drive = nullptr;
  TsuiComboBox* suiComboBox_WriteSpeed = nullptr;
  TsuiEdit* suiEdit_VolumeName = nullptr;
  TsuiMemo* Memo1 = nullptr;
  TsuiProgressBar* suiProgressBar = nullptr;  // the burn bar
  TTimer* Timer = nullptr;                    // the run timer
  TsuiImageButton* suiImageButton_Start = nullptr;
  TsuiImageButton* suiImageButton_Stop = nullptr;
  TCueBurner* CueBurnerDoburn = nullptr;
};

// The controls of a window that publishes these components under these names.
template <class W>
TBurnStageControls BurnStageControlsOf(W* window) {
  TBurnStageControls c;
  c.Window = window;
  c.suiComboBox_Drive = window->suiComboBox_Drive;
  c.suiComboBox_WriteSpeed = window->suiComboBox_WriteSpeed;
  c.suiEdit_VolumeName = window->suiEdit_VolumeName;
  c.Memo1 = window->Memo1;
  c.suiProgressBar = window->suiProgressBar;
  c.Timer = window->Timer;
  c.suiImageButton_Start = window->suiImageButton_Start;
  c.suiImageButton_Stop = window->suiImageButton_Stop;
  c.CueBurnerDoburn = window->CueBurnerDoburn;
  return c;
}

// The cue-sheet burner's settings for the CD write: disc at once, underrun protection, a 4 MB
// cache, the session left open, a real write without power calibration, the drive's read speed.
void ApplyCueBurnerSettings(TCueBurner* burner);

// What the stage asks of its window. Unset hooks do nothing (or answer empty / 0).
struct TBurnStageHooks {
  std::function<int()> Target;                  // the run's TDiscTarget
  std::function<void(bool success)> FinishRun;  // the window's end routine
  std::function<int()> RunTimerTicks;           // the run timer's tick counter
  // Burning window: the IFO list's first entry is burned; the MPEG files are the user's list.
  std::function<QString()> IfoFile;
  std::function<QStringList()> MpegFiles;
  // Disc builder: after the control file is saved (authoring-progress flag cleared) and when the
  // image is done, before the CD write (converting bar 100, muxing bar 0, encoding phase over).
  std::function<void()> VcdXmlSaved;
  std::function<void()> ImageBuilt;
};

class TBurnStage {
 public:
  TBurnStage(TBurnWindow window, const TBurnStageControls& controls, const TBurnStageHooks& hooks);
  // Stops and waits for the stage's threads; their end handlers then no longer run.
  ~TBurnStage();
  TBurnStage(const TBurnStage&) = delete;
  TBurnStage& operator=(const TBurnStage&) = delete;

  TBurnWindow Window() const { return FWindow; }
  const TBurnStageControls& Controls() const { return FControls; }

  // The window's message map: 537 DeviceChanged; disc builder 1140, 1141, 1152 to the image
  // handlers; burning window 1140 and 1141 to nothing, 1152 to ImageProgress. Also registers the
  // window for device-change notifications.
  void InstallMessageHandlers(TMessageReceiver& window);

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
  // Connected by the stage to the drive list's user choice (QComboBox::activated), so that the
  // stage's own selections run no medium check.
  void suiComboBox_DriveChange(QObject* sender);
  // Clears the burner log sinks and registers this window's LogToMemo on channel 1.
  void RegisterLogSink();
  // This window's burner log sink.
  TLogCallback LogSink() const;
  // Appends one line to Memo1 (main thread).
  void Log(const QString& line);
  void LogText(int number);

  // ---- CD side ----
  bool InitBurnerForDiscType(int target);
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
  // The MPEG files of the run in disc order (disc builder: the clips' encoded files).
  QStringList MpegFiles() const;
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

 private:
  int Target() const;
  void EndRun(bool success);
  void Repaint();
  void SetNoDiscSpeedItem();
  bool AskForDisc(int text);
  void RescanNow();
  void StartDvdThreads();
  bool FailImage();

  TBurnWindow FWindow;
  TBurnStageControls FControls;
  TBurnStageHooks FHooks;
  HWND FWindowHandle = 0;
  bool FStartEndedRun = false;   // StartDvdBurn ended the run itself
  bool FRescanPending = false;   // a device change came while a burn ran
  bool FCdWriting = false;       // BurnCD accepted a write that has not ended yet
  QPointer<TCueBurner> FBurner;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The log line of one burner message at the given time; empty for levels other than 0 to 3.
QString BurnLogLine(int level, const QString& text, const QString& time);
// The current local time in the system's time format (hours, minutes, seconds).
QString BurnLogTime();

// The window's burner log sinks, one plain function per window.
template <TBurnWindow W>
void LogToMemo(int level, char* text);
