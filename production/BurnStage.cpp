/*
 * Finds the writers, judges the disc in them and carries out a window's burn: a DVD folder through
 * a burn thread and a progress thread, or a VideoCD image that is built first and then written
 * through the cue burner. Target picks the path: 0 and 1 are DVD, 2 and 3 are CD.
 * InitBurnerForDiscType comes first, as it fills the writer list; StartDvdBurn or BuildVcdXml then
 * starts the work, and DvdBurnDone, VcdImageDone and CdWriteDone carry it on when a thread or
 * write ends. Their callbacks test a weak copy of FAlive before they touch the stage, because it
 * may be destroyed meanwhile. EndRun reports the result to the window.
 */
#include "production/BurnStage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QTime>
#include <QElapsedTimer>
#include <array>
#include <mutex>

#include "drivelib/DrvCueBurner.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/Form.h"
#include "platform/forms/Thread.h"
#include "platform/win/AppPaths.h"
#include "platform/win/MessageBox.h"
#include "production/CBurnThread.h"
#include "production/CDiscWriteProgressThread.h"
#include "production/ThreadVCDImager.h"
#include "production/VcdImageStage.h"

namespace {

// Status and log lines: a warning or error marker around the message, both in the user's language.
QString Warning(int text) { return GetLangText(364).arg(GetLangText(text)); }
QString Error(int text) { return GetLangText(365).arg(GetLangText(text)); }

// The box after a failed DVD burn: what happened, what to do, and OK to try again.
QString RetryText() {
  return GetLangText(369) + QStringLiteral("\n") + GetLangText(370) + QStringLiteral("\n") + GetLangText(371) +
         QStringLiteral("\n\n") + GetLangText(372);
}

// The speed of a burn when the writer listed none: the drive's fastest.
const TSpeed kFastestSpeed{0xFFFF, "MAX"};

constexpr int kUnitReadyMs = 5000;

// The stage whose sink is registered: the burner's lines go to it.
std::mutex g_sinkLock;
// Guarded by g_sinkLock, since the burn thread reads it while the main thread may register another
// stage. The QPointer turns null when the stage is destroyed, so a late line is dropped.
QPointer<TBurnStage> g_sinkStage;

// Null for a type without a name here; CheckMedia then logs no line about the inserted disc.
const char* MediumName(int type) {
  switch (type) {
    case 5: return "DVD-R";
    case 7: return "DVD-RW RO";
    case 8: return "DVD-RW SR";
    case 9: return "DVD+RW";
    case 13: return "DVD+R";
    case 15: return "DVD+R DL";
    default: return nullptr;
  }
}

// These types can be burned once, so the callers also ask for a blank disc; the rewritable ones
// below pass with data on them.
bool WriteOnce(int type) { return type == 5 || type == 13 || type == 15; }
bool Rewritable(int type) { return type == 7 || type == 8 || type == 9; }

bool IsDvdTarget(int target) { return target == 0 || target == 1; }
bool IsCdTarget(int target) { return target == 2 || target == 3; }

// One of the five flags is enough for ScanWriters to list the drive.
bool CanWriteDvd(const bool capabilities[16]) {
  for (int flag : {8, 9, 13, 14, 15})
    if (capabilities[flag]) return true;
  return false;
}

// Hands out a copy made under the lock, so the caller can log without holding it.
QPointer<TBurnStage> SinkStage() {
  std::lock_guard lock(g_sinkLock);
  return g_sinkStage;
}

// The burner's log sink: lines logged on the burn thread reach the stage on the main thread; the
// stage is the one registered when the line was logged.
void LogToStage(int level, char* text) {
  QString message = QString::fromLocal8Bit(text ? text : "");
  while (message.endsWith(QLatin1Char('\n')) || message.endsWith(QLatin1Char('\r'))) message.chop(1);
  // A level outside 0 to 3 gives a null string, which is dropped below; an empty message still
  // gives a line with its time.
  const QString line = BurnLogLine(level, message, BurnLogTime());
  if (line.isNull()) return;
  QPointer<TBurnStage> stage = SinkStage();
  if (IsMainThread()) {
    if (stage) stage->Log(line);
  } else {
    // The pointer is tested again when the posted call runs, because the stage may have been
    // destroyed between the post and that turn of the main loop.
    PostToMainThread([stage, line] {
      if (stage) stage->Log(line);
    });
  }
}

}  // namespace

// ---- Log lines ---------------------------------------------------------------------------------

QString BurnLogTime() {
  QString format = QLocale::system().timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));  // no time zone
  // Taking out the zone letter can leave a blank at the end: "HH:mm:ss t" becomes "HH:mm:ss ",
  // which the trim removes.
  return QLocale::system().toString(QTime::currentTime(), format.trimmed());
}

// At 12:30:00 the text "Done" becomes "12:30:00 : Done" at level 0 or 1 and "ERROR >>12:30:00 :
// Done" at level 3.
QString BurnLogLine(int level, const QString& text, const QString& time) {
  switch (level) {
    case 0:
    case 1: return time + QStringLiteral(" : ") + text;
    case 2: return QStringLiteral("WARNING>>") + time + QStringLiteral(" : ") + text;
    case 3: return QStringLiteral("ERROR >>") + time + QStringLiteral(" : ") + text;
    default: return QString();
  }
}

TBurnStageConfig TBurnStageConfig::DiscBuilder() { return TBurnStageConfig(); }

// Starts from the same defaults that DiscBuilder returns and changes just the fields named here,
// so a field added later has the disc builder's value in this window too until it is set here.
TBurnStageConfig TBurnStageConfig::BurningWindow() {
  TBurnStageConfig c;
  c.ImageMessages = false;
  c.LogInsertedDisc = false;
  c.NeedsWriter = false;
  c.IfoInWorkingFolder = false;
  c.SetMaxSpeedOnList = false;
  c.ResFolderForImage = true;
  c.WorkFolderForImage = true;
  c.CdDoneText = 135;
  c.RetryIsWarning = false;
  c.DiscWaitMs = 40000;
  c.ImageWithoutWriter = false;
  return c;
}

// ---- Life ----------------------------------------------------------------------------------------

TBurnStage::TBurnStage(const TBurnStageConfig& config, TCueBurner* burner) : FConfig(config), FBurner(burner) {}

// FAlive goes first, so that callbacks still queued find it expired and leave the stage alone. The
// threads' OnTerminate handlers are removed before the waits, so that no end handler starts a
// retry or the CD write on a stage being destroyed. A running DVD burn gets no stop request: the
// destructor blocks until it has ended.
TBurnStage::~TBurnStage() {
  FAlive.reset();
  if (DvdProgressThread) {
    DvdProgressThread->OnTerminate = nullptr;
    DvdProgressThread->Terminate();
  }
  // A free-on-terminate thread frees itself on a later turn of the main loop, which may never come
  // once the stage is gone: what the stage waited for, it frees itself (the later turn then finds
  // no thread to free).
  auto waitAndFree = [](auto*& thread) {
    thread->WaitFor();
    delete thread;
    thread = nullptr;
  };
  if (DvdBurnThread) {
    DvdBurnThread->OnTerminate = nullptr;
    waitAndFree(DvdBurnThread);
  }
  if (DvdProgressThread) waitAndFree(DvdProgressThread);
  if (ImagerThread) {
    ImagerThread->OnTerminate = nullptr;
    // The build is asked to stop before the wait, or the wait would last for the whole build. The
    // library is freed after the thread is gone, because the thread works with it.
    vcdimage::StopVcdBuild();
    waitAndFree(ImagerThread);
  }
  if (ImageLibrary) vcdimage::FreeImageLibrary(ImageLibrary);
  if (FBurner) {
    // The write is aborted and waited for before OnWriteDone is cleared, so the burner's writer
    // thread is not calling the handler while it is taken away.
    if (FCdWriting) {
      FBurner->Abort();
      FBurner->WaitForWriteEnd();
    }
    FBurner->OnWriteDone = nullptr;
  }
  if (FWindowHandle) UnregisterDeviceNotification(FWindowHandle);
}

// The handlers capture the stage itself without an FAlive test, so the window must not deliver
// these messages after the stage is gone. Without ImageMessages the done and notice messages are
// taken but change nothing; in particular they do not end the run.
void TBurnStage::InstallMessageHandlers(TMessageReceiver& window) {
  FWindowHandle = window.Handle();
  window.SetMessageHandler(WM_DEVICECHANGE, [this](TMessage& m) { DeviceChanged(m); });
  if (FConfig.ImageMessages) {
    window.SetMessageHandler(WM_IMAGE_DONE, [this](TMessage& m) { ImageDoneMessage(m); });
    window.SetMessageHandler(WM_IMAGE_NOTICE, [this](TMessage& m) { ImageNoticeMessage(m); });
  } else {
    window.SetMessageHandler(WM_IMAGE_DONE, [](TMessage&) {});
    window.SetMessageHandler(WM_IMAGE_NOTICE, [](TMessage&) {});
  }
  window.SetMessageHandler(WM_IMAGE_PROGRESS, [this](TMessage& m) { ImageProgress(m); });
  RegisterDeviceNotification(FWindowHandle);
}

// The folder is released before the signal, so that a slot which starts the next run at once can
// take the lock.
void TBurnStage::EndRun(bool success) {
  FWorkLock.Release();
  emit Finished(success);
}

void TBurnStage::Log(const QString& line) { emit LogLine(line); }

void TBurnStage::LogText(int number) { Log(GetLangText(number)); }

// Clearing first leaves LogToStage as the sole sink, on channel 1, so the developer trace on
// channel 0 does not reach the window. The stage is set before the sink is added, so a line
// arriving at once already finds the right stage.
void TBurnStage::RegisterLogSink() {
  {
    std::lock_guard lock(g_sinkLock);
    g_sinkStage = this;
  }
  BurnLogClearSinks();
  BurnLogAddSink(&LogToStage, 1);
}

void TBurnStage::SetWriters(const QStringList& items, int current) {
  FWriterItems = items;
  FWriterItem = current;
  emit WritersChanged(items, current);
}

void TBurnStage::SelectWriter(int current) {
  FWriterItem = current;
  emit WriterSelected(current);
}

// enabled has three values: negative leaves the list as usable as it was, 0 disables it and a
// positive value enables it.
void TBurnStage::SetSpeeds(const QStringList& items, int current, int enabled) {
  FSpeedItems = items;
  FSpeedItem = current;
  emit SpeedsChanged(items, current);
  if (enabled < 0) return;
  FSpeedsEnabled = enabled > 0;
  PublishEnabled();
}

// The lock hides the two flags without changing them, so unlocking brings back the state each list
// had, including changes made while locked.
void TBurnStage::PublishEnabled() { emit ListsEnabled(!FLocked && FWritersEnabled, !FLocked && FSpeedsEnabled); }

void TBurnStage::LockControls(bool locked) {
  FLocked = locked;
  PublishEnabled();
}

void TBurnStage::WriterChosen(int index) {
  if (FLocked) {
    // The burn threads use the selected writer: it stays.
    emit WriterSelected(FWriterItem);
    return;
  }
  FWriterItem = index;
  suiComboBox_DriveChange(nullptr);
}

void TBurnStage::SpeedChosen(int index) {
  if (!FLocked) FSpeedItem = index;
}

void TBurnStage::SetBar(int position, int maximum) {
  FBarPosition = position;
  FBarMaximum = maximum;
  emit BurnProgress(position, maximum);
}

// ---- DVD writers -------------------------------------------------------------------------------

void TBurnStage::ScanWriters() {
  SetWriters({}, -1);
  CDevice::FindDevices();
  // FindDevices rebuilds g_Devices, and SelectedDevice points into it, so the old pointer must not
  // be used after a scan.
  SelectedDevice = nullptr;
  WriterCount = 0;
  WriterSpeeds.clear();
  SetSpeeds({}, -1, -1);
  QStringList items;
  for (CDevice& device : g_Devices) {
    device.RefreshDeviceInfo();
    device.RefreshMediaInfo();
  }
  for (int i = 0; i < int(g_Devices.size()) && WriterCount < kMaxListedWriters; ++i) {
    CDevice& device = g_Devices[size_t(i)];
    device.GetCapabilities(WriterCapabilities);
    if (!CanWriteDvd(WriterCapabilities)) continue;
    items << QString::fromLocal8Bit(device.GetDeviceName()) + QStringLiteral(" ") +
                 QString::fromLocal8Bit(device.GetProduct()) + QStringLiteral(" : ") +
                 QString::fromLocal8Bit(device.GetVendor()) + QStringLiteral(" ") +
                 QString::fromLocal8Bit(device.GetRevision());
    // Translates a row of the writer list into a place in g_Devices, as drives that cannot write
    // DVDs are left out. If device 0 is only a reader and device 1 a writer, row 0 holds 1.
    WriterIndexes[WriterCount++] = i;
  }
  SetWriters(items, -1);
  if (WriterCount == 0) {
    Log(Warning(360));
    return;
  }
  int found = -1;
  // CheckMedia also sets SelectedDevice, so the search must stop at the first hit to leave that
  // writer selected. When no row has a burnable disc, SelectedDevice stays at the last writer
  // tried while no row of the list is selected.
  for (int entry = 0; entry < WriterCount; ++entry)
    if (CheckMedia(entry, 0)) {
      found = entry;
      break;
    }
  if (found >= 0) {
    SelectWriter(found);
    if (MediumStatus != QStringLiteral("OK")) Log(MediumStatus);
  } else {
    Log(Warning(361));
  }
}

void TBurnStage::SetNoDiscSpeedItem() {
  SetSpeeds({GetLangText(31)}, 0, 0);
}

// Answers whether the disc in a writer can be burned; index -1 means the selected row. It also
// makes that writer the SelectedDevice and sets MediumStatus and MediumReady, on which the wait in
// StartDvdBurn depends. It judges the media information last refreshed, so a caller expecting a
// new disc calls RefreshMediaInfo first. With verbose 1 the finding is logged too.
bool TBurnStage::CheckMedia(int index, int verbose) {
  const int entry = index == -1 ? FWriterItem : index;
  if (entry < 0 || entry >= WriterCount || WriterIndexes[entry] >= int(g_Devices.size())) {
    MediumReady = false;
    return false;
  }
  SelectedDevice = &g_Devices[size_t(WriterIndexes[entry])];
  MediumStatus = QStringLiteral("OK");
  const int type = SelectedDevice->GetMediaType();
  if (FConfig.LogInsertedDisc)
    if (const char* name = MediumName(type)) Log(GetLangText(368).arg(QString::fromLatin1(name)));
  bool burnable;
  if (Rewritable(type)) {
    MediumReady = true;
    FillDvdSpeeds();
    burnable = true;
    // Data on a rewritable disc is no obstacle: the disc stays burnable and the status just
    // carries a warning.
    if (!SelectedDevice->IsDiscBlank()) {
      MediumStatus = Warning(362);
      if (verbose == 1) Log(GetLangText(362));
    }
  } else if (WriteOnce(type)) {
    if (SelectedDevice->IsDiscBlank()) {
      MediumReady = true;
      FillDvdSpeeds();
      burnable = true;
    } else {
      MediumReady = false;
      burnable = false;
      MediumStatus = Warning(363);
      if (verbose == 1) Log(Error(363));
    }
  } else {
    MediumReady = false;
    SetNoDiscSpeedItem();
    MediumStatus = Warning(361);
    if (verbose == 1) Log(Warning(361));
    return false;
  }
  FWritersEnabled = true;
  PublishEnabled();
  return burnable;
}

// Row i of the list must stay WriterSpeeds[i], because StartDvdBurn looks the speed up by the
// selected row.
void TBurnStage::FillDvdSpeeds() {
  WriterSpeeds.clear();
  if (SelectedDevice) SelectedDevice->GetWriteSpeeds(WriterSpeeds);
  QStringList items;
  for (const TSpeed& speed : WriterSpeeds)
    items << QString::fromLatin1(speed.SpeedName) + QStringLiteral(" (") + QString::number(speed.KBps) +
                 QStringLiteral(" KBps)");
  // The fastest is offered; an empty list leaves the list as usable as it was.
  SetSpeeds(items, int(items.size()) - 1, items.isEmpty() ? -1 : 1);
}

// Decides by the disc type and, for write-once discs, by whether the disc is blank. With no writer
// selected the answer is false, and a box is shown only if NeedsWriter is set and no writer was
// listed.
bool TBurnStage::IsMediaAcceptable() {
  if (FConfig.NeedsWriter && WriterCount == 0) {
    ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(19));
    return false;
  }
  if (!SelectedDevice) return false;
  const int type = SelectedDevice->GetMediaType();
  if (WriteOnce(type)) return SelectedDevice->IsDiscBlank();
  return type == 6 || Rewritable(type);
}

// Measures the VIDEO_TS folder inside the given one when there is one: "/work/DISC" becomes
// "/work/DISC/VIDEO_TS", while a path that already contains "video_ts" in any case stays.
// BurnFolder and BurnVolumeLabel, which the burn thread receives, are set only on success.
bool TBurnStage::CheckDiscSpace(const QString& folder) {
  QString path = folder;
  const QString joined = IncludeTrailingPathDelimiter(folder) + QStringLiteral("VIDEO_TS");
  if (!path.toLower().contains(QStringLiteral("video_ts")) && QFileInfo(joined).isDir()) path = joined;
  MediumFreeSize = SelectedDevice ? SelectedDevice->GetFreeSize() : 0;
  if (path.isEmpty() || !QFileInfo(path).isDir()) return false;
  QByteArray text = path.toLocal8Bit();
  uint64_t total = 0;
  GetFolderSize(text.data(), &total);
  BurnFolderSize = double(total);
  // The comparison is strict: a folder exactly as large as the free space is refused, and without
  // a device the free size is 0, so nothing fits.
  if (MediumFreeSize > BurnFolderSize) {
    BurnFolder = path;
    BurnVolumeLabel = VolumeName;
    return true;
  }
  ShowMessageBox(TMsgDlgType::mtError, GetLangText(366));
  BurnFolder.clear();
  return false;
}

bool TBurnStage::AskForDisc(int text) {
  return ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(text), TMsgDlgButtons::mbYesCancel) == mrYes;
}

// Loops until a usable disc is in the drive or the user gives up. True means that the threads run
// and the run ends in DvdBurnDone. False needs a look at FStartEndedRun: when set, EndRun was
// called here; when clear, the caller still has to end the run.
bool TBurnStage::StartDvdBurn() {
  FStartEndedRun = false;
  const std::weak_ptr<bool> alive = FAlive;
  for (;;) {
    if (IsMediaAcceptable()) {
      LogText(55);
      const QString volume = VolumeName;
      QString ifo = IfoFile;
      if (FConfig.IfoInWorkingFolder) {
        ifo = s_WorkFolderPath + volume + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO");
        if (!QFileInfo(ifo).isFile()) {
          ShowMessageBox(TMsgDlgType::mtError, GetLangText(56));
          FStartEndedRun = true;
          EndRun(false);
          return false;
        }
      }
      // The folder that holds VIDEO_TS.
      QString folder = QFileInfo(ifo).absoluteFilePath();
      // Cuts the file name, then VIDEO_TS: "/work/DISC/VIDEO_TS/VIDEO_TS.IFO" gives
      // "/work/DISC/VIDEO_TS", where the name is found at 11, and with the slash before it cut as
      // well "/work/DISC" is left. An IFO in a folder of another name keeps that folder. The lower
      // bound 0 matters because left(-1) would return the whole string.
      folder = folder.left(std::max<qsizetype>(folder.lastIndexOf(QLatin1Char('/')), 0));
      const qsizetype at = folder.lastIndexOf(QStringLiteral("VIDEO_TS"));
      if (at >= 0) folder = folder.left(at > 0 && folder[at - 1] == QLatin1Char('/') ? at - 1 : at);
      LogText(57);
      LogText(61);
      Log(QStringLiteral("-->") + folder + QStringLiteral(">>>") + volume);
      // An empty IFO entry names no folder: never the current directory.
      if (ifo.isEmpty() || !CheckDiscSpace(folder)) {
        ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(367));
        return false;
      }
      BurnOptions.RealWrite = true;
      const int speed = FSpeedItem;
      // A row outside WriterSpeeds, as when the drive listed no speeds, burns at the fastest
      // speed.
      BurnOptions.Speed = speed >= 0 && speed < int(WriterSpeeds.size()) ? WriterSpeeds[size_t(speed)] : kFastestSpeed;
      StartDvdThreads();
      emit BurnStarted();
      ImageNoticeShown = false;
      return true;
    }
    if (SelectedDevice) SelectedDevice->Eject();
    const bool yes = AskForDisc(44);
    // The box runs an event loop in which the window may close and destroy the stage; from here on
    // no member may be touched before this test.
    if (alive.expired()) return false;
    if (SelectedDevice) SelectedDevice->Load();
    if (!yes) {
      LogText(45);
      // Giving up on the disc ends the run with true, unlike the missing IFO above. The flag keeps
      // DvdBurnDone from ending the same run twice.
      FStartEndedRun = true;
      EndRun(true);
      return false;
    }
    MediumReady = false;
    // The tray has just closed on the disc the user put in: look at it at once.
    if (SelectedDevice) {
      SelectedDevice->RefreshMediaInfo();
      for (int entry = 0; entry < WriterCount; ++entry)
        if (WriterIndexes[entry] < int(g_Devices.size()) && &g_Devices[size_t(WriterIndexes[entry])] == SelectedDevice) {
          if (CheckMedia(entry, 0)) SelectWriter(entry);
          break;
        }
    }
    QElapsedTimer waited;
    waited.start();
    // A device message handled here can lead through DeviceChanged to a rescan that sets
    // MediumReady, and CheckSynchronize lets thread end handlers run. The wait stops when the
    // controls are unlocked or DiscWaitMs has passed, 40 seconds in the burning window; the loop
    // then judges the disc anew and asks again if it does not fit.
    while (!MediumReady && FLocked && waited.elapsed() <= FConfig.DiscWaitMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      if (alive.expired()) return false;
      CheckSynchronize();
      ::Sleep(10);
    }
  }
}

void TBurnStage::StartDvdThreads() {
  // A retry comes while the last burn's progress thread may still be ending.
  if (DvdProgressThread) {
    // The old progress thread must be finished before the pointer is overwritten. Its end handler
    // may still come later; it then sees that it is not the current thread and does nothing.
    DvdProgressThread->Terminate();
    DvdProgressThread->WaitFor();
  }
  // -1 stands for no result yet, 1 for a successful burn and 0 for a failed one. A burn that ends
  // with -1 still set closes the run as failed without offering a retry.
  BurnResult = -1;
  const std::weak_ptr<bool> alive = FAlive;
  // The threads get what they work with; neither reaches back into the stage.
  auto result = std::make_shared<std::atomic<int>>(-1);
  DvdProgressThread = new CDiscWriteProgressThread(SelectedDevice, result, [this, alive](int percent) {
    if (!alive.expired()) SetBar(percent, 100);
  });
  DvdProgressThread->FreeOnTerminate = true;
  DvdProgressThread->OnTerminate = [this, alive](TThread* sender) {
    if (alive.expired() || sender != DvdProgressThread) return;
    DvdProgressThread = nullptr;
    // A held-back rescan waits for both threads: this one does it if the burn thread is already
    // gone, otherwise DvdBurnDone does.
    if (FRescanPending && !DvdBurnThread) RescanNow();
  };
  DvdBurnThread = new CBurnThread(SelectedDevice, BurnOptions, BurnFolder, BurnVolumeLabel, result);
  DvdBurnThread->FreeOnTerminate = true;
  DvdBurnThread->OnTerminate = [this, alive, result](TThread* sender) {
    if (alive.expired() || sender != DvdBurnThread) return;
    // Cleared before DvdBurnDone, which may start a retry with a new thread or a rescan; both
    // depend on this pointer.
    DvdBurnThread = nullptr;
    BurnResult = result->load();
    DvdBurnDone(sender);
  };
  DvdProgressThread->Start();
  DvdBurnThread->Start();
}

void TBurnStage::DvdBurnDone(TThread*) {
  if (SelectedDevice) SelectedDevice->Eject();
  if (BurnResult == 0 && SelectedDevice && SelectedDevice->ImageMakerFailed) {
    // The folder could not be made into a file system: not the disc's fault, and another disc
    // would fail the same way, so no retry is offered.
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(451).arg(QDir::toNativeSeparators(BurnFolder)) +
                                             QStringLiteral("\n\n") +
                                             QString::fromLocal8Bit(SelectedDevice->ImageMakerError.c_str()));
  } else if (BurnResult == 0) {
    const int answer = ShowMessageBox(FConfig.RetryIsWarning ? TMsgDlgType::mtWarning : TMsgDlgType::mtConfirmation,
                                      RetryText(), TMsgDlgButtons::mbOKCancel);
    if (answer == mrOk) {
      if (SelectedDevice) SelectedDevice->Load();
      // The rescan must come before the retry, because it rebuilds the list that the new threads'
      // device pointer leads into. If the progress thread is still ending, the rescan stays
      // pending.
      if (FRescanPending && !DvdProgressThread) RescanNow();
      if (StartDvdBurn()) return;
      // A retry that ended the run itself (the user gave up, or the folder is gone) is over.
      if (FStartEndedRun) return;
    }
  }
  // A retry that could not start and did not end the run also arrives here; BurnResult is still 0
  // then, so the run ends as failed.
  EndRun(BurnResult == 1);
  if (FRescanPending && !DvdProgressThread && !DvdBurnThread) RescanNow();
}

void TBurnStage::RescanNow() {
  FRescanPending = false;
  RegisterLogSink();
  ScanWriters();
}

// Acts only after InitBurnerForDiscType has chosen a DVD target and switched the watch on, and
// only on a completed arrival or removal.
void TBurnStage::DeviceChanged(TMessage& message) {
  if (!DeviceWatchActive || !IsDvdTarget(Target)) return;
  if (message.WParam != DBT_DEVICEARRIVAL && message.WParam != DBT_DEVICEREMOVECOMPLETE) return;
  // A rescan rebuilds the device list: held back while a burn or its progress thread uses the
  // selected writer.
  if (DvdBurnThread || DvdProgressThread) {
    FRescanPending = true;
    return;
  }
  RescanNow();
}

// A yes to the question lets the run go on without another look at the disc; StartDvdBurn and
// VcdImageDone test it again when they need it. With NeedsWriter and no DVD writer the answer is
// false without a box.
bool TBurnStage::PreBurnCheck() {
  const int target = Target;
  if (IsDvdTarget(target)) {
    if (FConfig.NeedsWriter && WriterCount < 1) return false;
    if (!IsMediaAcceptable()) return AskForDisc(54);
    return true;
  }
  if (IsCdTarget(target)) {
    if (!FBurner || !FBurner->TestUnitReady(kUnitReadyMs)) return AskForDisc(54);
    return true;
  }
  return true;
}

void TBurnStage::suiComboBox_DriveChange(QObject*) {
  FillCdSpeeds(FWriterItem);
}

// ---- CD writers ----------------------------------------------------------------------------------

bool TBurnStage::InitBurnerForDiscType(int target) {
  FNoWriterText = 0;
  RefusalShown = false;
  if (IsDvdTarget(target)) {
    RegisterLogSink();
    ScanWriters();
    DeviceWatchActive = true;
    return true;
  }
  if (!IsCdTarget(target)) {
    RefusalShown = true;
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(40));
    return false;
  }
  TCueBurner* burner = FBurner;
  if (burner) burner->InitializeASPI(false, QString());
  if (burner && !burner->GetASPIInitialized()) burner->InitializeASPI(true, QString());
  // The number is also the text that explains the refusal: 38 when the burner is absent or did not
  // initialize, 39 when it lists no device, 0 when a writer is there.
  const int noWriter = !burner || !burner->GetASPIInitialized() ? 38 : burner->Devices.isEmpty() ? 39 : 0;
  if (noWriter && FConfig.ImageWithoutWriter) {
    // The image is worth making without a writer: the run's end says why it is not burned.
    FNoWriterText = noWriter;
    SetWriters({}, -1);
    SetSpeeds({}, -1, 0);
    return true;
  }
  if (noWriter) {
    RefusalShown = true;
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(noWriter));
    return false;
  }
  SetWriters(burner->Devices, 0);
  FillCdSpeeds(0);
  const std::weak_ptr<bool> alive = FAlive;
  burner->OnWriteDone = [this, alive](TCueBurner* sender, const QString& error) {
    // A start BurnCD refuses is raised on the calling thread, before it answers: keep its reason
    // for the box that says the write did not start.
    if (QThread::currentThread() == thread()) FStartRefusal = error;
    // Raised on the burner's writer thread: the window's thread ends the write.
    PostToMainThread([this, alive, sender, error] {
      if (!alive.expired()) CdWriteDone(sender, error);
    });
  };
  return true;
}

// For a DVD target this checks the disc in the given row instead. The CD part takes the device
// from FWriterItem, not from index, so the selection must be stored before the call, as SetWriters
// and WriterChosen do.
void TBurnStage::FillCdSpeeds(int index) {
  if (index < 0) return;
  if (IsDvdTarget(Target)) {
    CheckMedia(index, 1);
    return;
  }
  TCueBurner* burner = FBurner;
  if (!burner) return;
  burner->SetDeviceID(FWriterItems.value(FWriterItem));
  const int maximum = burner->MaxWriteSpeed();
  if (maximum > kCdSpeedUnit && burner->Writable()) {
    const int x = maximum / kCdSpeedUnit;
    QStringList items;
    // The loop stops at the first factor above x, so the table must rise. The division drops a
    // fraction: 8.5 units allow factors up to 8. The row added after it stands for the drive's
    // maximum.
    for (int i = 0; i < kCdSpeedCount && CdSpeedFactors[i] <= x; ++i) items << QString::fromLatin1(CdSpeedNames[i]);
    items << GetLangText(30);
    SetSpeeds(items, int(items.size()) - 1, 1);
    if (FConfig.SetMaxSpeedOnList) burner->SetWriteSpeed(std::uint16_t(maximum));
  } else {
    SetNoDiscSpeedItem();
  }
}

void TBurnStage::VcdImageDone(TThread*) {
  // Cleared before the library is freed, because ImageProgressPercent calls through this pointer.
  GetSWPProc = nullptr;
  if (ImageLibrary) vcdimage::FreeImageLibrary(ImageLibrary);
  ImageLibrary = nullptr;
  ImagerThread = nullptr;
  SetBar(0, 100);
  emit ImageBuilt();
  LogText(28);
  if (ImageOnly()) {
    KeepImage();
    return;
  }
  TCueBurner* burner = FBurner;
  if (!burner) {
    EndRun(false);
    return;
  }
  const std::weak_ptr<bool> alive = FAlive;
  // False means either that the user declined or that the stage was destroyed during the box, so
  // the callers test alive before they end the run.
  auto askForDisc = [&] {
    burner->LoadMedium(true);
    const bool yes = AskForDisc(44);
    if (alive.expired()) return false;
    burner->LoadMedium(false);
    return yes;
  };
  if (!burner->TestUnitReady(kUnitReadyMs) && !askForDisc()) {
    if (!alive.expired()) EndRun(false);
    return;
  }
  LogText(29);
  while (!burner->Writable()) {
    if (!askForDisc()) {
      if (!alive.expired()) EndRun(false);
      return;
    }
  }
  switch (burner->DiscType()) {
    // 140 and 141 are the clip list's trim questions; the disc lines have texts of their own.
    case dtCDR: LogText(146); break;
    case dtCDRW: LogText(147); break;
    default:
      LogText(45);
      LogText(46);
      EndRun(false);
      return;
  }
  std::uint32_t bufferSize = 0, bufferFree = 0;
  burner->ReadBufferCapacity(bufferSize, bufferFree);
  // ImageFilesPresent has already ended the run and shown its box, so nothing more may be done
  // here.
  if (!ImageFilesPresent()) return;
  if (!burner->LoadCueFile(CueFilePath)) {
    EndRun(false);
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(47) + CueFilePath);
    return;
  }
  LogText(48);
  if (!burner->ImageFitsOnDisc() &&
      ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(49) + QStringLiteral("\n") + GetLangText(50),
                     TMsgDlgButtons::mbYesNo) != mrYes) {
    EndRun(false);
    return;
  }
  const int chosen = FSpeedItem;
  // The last row is the maximum entry. With five named speeds the list has six rows: row 5 takes
  // MaxWriteSpeed, row 2 takes CdSpeedFactors[2] times the unit. The single row shown for a
  // missing disc is the last row too and so gives the maximum.
  const bool fastest = chosen < 0 || chosen >= int(FSpeedItems.size()) - 1 || chosen >= kCdSpeedCount;
  const int kbps = fastest ? burner->MaxWriteSpeed() : CdSpeedFactors[chosen] * kCdSpeedUnit;
  burner->SetWriteSpeed(std::uint16_t(kbps));
  burner->CDTitle = VolumeName.trimmed();
  burner->LoadMedium(false);
  LogText(51);
  // Set before BurnCD, because CdWriteDone ignores an end reported while this is false.
  FCdWriting = true;
  FStartRefusal.clear();
  if (!burner->BurnCD()) {
    // A refused start has also posted a CdWriteDone; with the flag cleared that call returns at
    // once and does not end the run again.
    FCdWriting = false;
    if (!FStartRefusal.isEmpty()) Log(FStartRefusal);
    EndRun(false);
    ShowMessageBox(TMsgDlgType::mtInformation,
                   FStartRefusal.isEmpty() ? GetLangText(52) : GetLangText(52) + QStringLiteral("\n") + FStartRefusal);
    burner->LoadMedium(true);
    return;
  }
  // The bar counts in units of 1024 bytes: 734003200 bytes give a maximum of 716800. The lower
  // bound 1 keeps the maximum above zero for an image smaller than one unit.
  SetBar(0, int(std::max<std::int64_t>(burner->TotalBytes / 1024, 1)));
  CdBurnRunning = true;
}

// On a missing file this ends the run itself, so the callers just return on false.
bool TBurnStage::ImageFilesPresent() {
  for (const QString& path : {CueFilePath, BinFilePath})
    if (!QFileInfo(path).isFile()) {
      EndRun(false);
      ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(47) + path);
      return false;
    }
  return true;
}

void TBurnStage::KeepImage() {
  if (!ImageFilesPresent()) return;
  const QFileInfo cue(CueFilePath), bin(BinFilePath);
  const QString where = GetLangText(501).arg(cue.absolutePath(), cue.fileName(), bin.fileName());
  LogText(FNoWriterText);
  Log(where);
  // The end is signalled before the box, so the working folder is free while the message waits for
  // the user. The image files stay, whereas CdWriteDone deletes them.
  EndRun(true);
  ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(FNoWriterText) + QLatin1Char('\n') + where);
}

// True while a CD write was running when the call began, including the call that reaches the
// maximum; the next one gives false. The count is capped at the maximum, as the bytes written may
// exceed the estimate.
bool TBurnStage::UpdateCdBurnProgress() {
  if (!CdBurnRunning) return false;
  const std::int64_t written = FBurner ? FBurner->BytesWritten.load() / 1024 : 0;
  SetBar(int(std::min<std::int64_t>(written, FBarMaximum)), FBarMaximum);
  if (FBarPosition >= FBarMaximum) CdBurnRunning = false;
  return true;
}

void TBurnStage::CdWriteDone(TCueBurner*, const QString& error) {
  // Only the write BurnCD accepted ends here; a start it refused has ended the run already.
  if (!FCdWriting) return;
  FCdWriting = false;
  TCueBurner* burner = FBurner;
  // The end was reported from the writer thread, which may still be finishing; the burner is used
  // and the image deleted after it is done.
  if (burner) burner->WaitForWriteEnd();
  CdBurnRunning = false;
  SetBar(100, 100);
  if (error.isEmpty()) {
    LogText(FConfig.CdDoneText);
  } else {
    LogText(45);
    Log(error);
  }
  if (burner) {
    burner->LockMedium(true);
    burner->LoadMedium(true);
  }
  // The image goes after a failed write as well, so another attempt has to build it again.
  for (const QString& path : {CueFilePath, BinFilePath})
    if (!path.isEmpty() && QFileInfo::exists(path)) QFile::remove(path);
  EndRun(error.isEmpty());
}

// ---- VideoCD image -------------------------------------------------------------------------------

QString TBurnStage::VolumeId() const {
  return VcdVolumeId(VolumeName);
}

// Replaces the end handler before asking the build to stop, so that VcdImageDone cannot go on to
// the burn. This path does not call EndRun, so Finished is not emitted by it.
void TBurnStage::StopImage() {
  ThreadVCDImager* imager = ImagerThread;
  if (!imager) return;
  // The stopped build's end only releases the library: it does not go on to burn.
  imager->OnTerminate = [this, alive = std::weak_ptr<bool>(FAlive)](TThread*) {
    if (alive.expired()) return;
    GetSWPProc = nullptr;
    if (ImageLibrary) vcdimage::FreeImageLibrary(ImageLibrary);
    ImageLibrary = nullptr;
    ImagerThread = nullptr;
  };
  vcdimage::StopVcdBuild();
}

bool TBurnStage::FailImage() {
  EndRun(false);
  return false;
}

void TBurnStage::BuildVcdXml() {
  if (FConfig.ResFolderForImage && !QDir().mkpath(ExcludeTrailingPathDelimiter(ResFolder()))) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(3));
    FailImage();
    return;
  }
  const QStringList files = MpegFiles;
  if (!SaveVcdXml(VcdControlFilePath(), VcdXmlLines(Target, VolumeId(), files))) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(3));
    FailImage();
    return;
  }
  emit VcdXmlSaved();
  RunTotal = 0;
  for (const QString& file : files) {
    if (!QFileInfo(file).isFile()) {
      ShowMessageBox(TMsgDlgType::mtError,
                     GetLangText(144) + QStringLiteral("\n") + file + QStringLiteral(". \n") + GetLangText(145));
      FailImage();
      return;
    }
    // The cast comes before the sum, so a fraction is lost for each file: 10.7 and 5.6 would add
    // up to 15, not 16.
    RunTotal += int(GetFileSizeMB(file));
  }
  StartVcdImager();
}

void TBurnStage::StartVcdImager() {
  // The imager thread gets a raw pointer to this cell, and a new cell frees the old one, so the
  // previous imager must have ended before the next start.
  ProgressCell = std::make_unique<int>(0);
  ImageLibrary = vcdimage::LoadImageLibrary();
  if (!ImageLibrary) {
    LogText(41);
    FailImage();
    return;
  }
  GetSWPProc = reinterpret_cast<TGetSWP>(vcdimage::GetImageProc(ImageLibrary, "GetSWP"));
  auto unload = [this] {
    GetSWPProc = nullptr;
    vcdimage::FreeImageLibrary(ImageLibrary);
    ImageLibrary = nullptr;
  };
  if (!GetSWPProc) {
    LogText(41);
    // Unloading comes before FailImage, because its signal may let the window start another run
    // that loads the library again.
    unload();
    FailImage();
    return;
  }
  if (FConfig.WorkFolderForImage) {
    s_WorkFolderPath = GetWorkingFolder();
    const QString folder = ExcludeTrailingPathDelimiter(s_WorkFolderPath);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
      ShowMessageBox(TMsgDlgType::mtError, GetLangText(2) + QStringLiteral(":") + folder);
      unload();
      FailImage();
      return;
    }
    // Another run there would write the same image names.
    if (FWorkLock.Acquire(s_WorkFolderPath) == TWorkFolderLock::TResult::InUse) {
      ShowMessageBox(TMsgDlgType::mtError, GetLangText(405).arg(s_WorkFolderPath));
      unload();
      FailImage();
      return;
    }
  }
  const QString base = VcdImageBaseName(VolumeId());
  CueFilePath = s_WorkFolderPath + base + QStringLiteral(".cue");
  BinFilePath = s_WorkFolderPath + base + QStringLiteral(".bin");
  // Older files of the same names go first, so that ImageFilesPresent later finds just what this
  // build has made.
  QFile::remove(CueFilePath);
  QFile::remove(BinFilePath);
  LogText(42);
  const std::weak_ptr<bool> alive = FAlive;
  ImagerThread = new ThreadVCDImager(true, ProgressCell.get(), BinFilePath, CueFilePath, VcdControlFilePath(),
                                     FWindowHandle, ImageLibrary);
  // The end handler is set before Start, or a build that ends at once could finish without being
  // noticed.
  ImagerThread->FreeOnTerminate = true;
  ImagerThread->OnTerminate = [this, alive](TThread* sender) {
    if (!alive.expired()) VcdImageDone(sender);
  };
  ImagerThread->Start();
}

// -1 when no image library is in use. The two counters are added and a sum above 100 starts over:
// 100 and 30 give 30, while exactly 100 stays 100.
int TBurnStage::ImageProgressPercent() const {
  if (!GetSWPProc) return -1;
  int a = 0, b = 0;
  GetSWPProc(&a, &b);
  const int v = a + b;
  return v > 100 ? v - 100 : v;
}

void TBurnStage::ImageDoneMessage(TMessage&) {
  SetBar(100, FBarMaximum);
  LogText(26);
  EndRun(true);
}

void TBurnStage::ImageNoticeMessage(TMessage&) {
  // Logged once for each burn; StartDvdBurn clears the flag after starting the threads.
  if (ImageNoticeShown) return;
  LogText(27);
  ImageNoticeShown = true;
}

void TBurnStage::ImageProgress(TMessage& message) {
  // Scales 0 to 65535 to percent, multiplying first because the division drops the fraction: 32768
  // gives 50 and 65535 gives 100.
  SetBar(int(message.WParam * 100 / 65535), FBarMaximum);
}

// The burner must not be null. These settings mean a real write in disc-at-once mode with underrun
// protection and a cache of 4194304 bytes, which is 4 MiB; speed and title follow in VcdImageDone.
void ApplyCueBurnerSettings(TCueBurner* burner) {
  burner->WriteMethod = wmDAO;
  burner->UnderrunProtection = true;
  burner->SetCacheSize(4194304);
  burner->FinalizeDisc = false;
  burner->TestWrite = false;
  burner->PerformOPC = false;
  burner->SetReadSpeed(0);
  burner->DeviceBufferSize = 0;
  burner->DeviceFreeBufferSize = 0;
}
