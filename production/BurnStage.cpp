#include "production/BurnStage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTime>
#include <QWidget>
#include <array>
#include <mutex>

#include "authoring/Kvr_MovieImage.h"
#include "drivelib/DrvCueBurner.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/Form.h"
#include "platform/forms/Thread.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"
#include "platform/win/AppPaths.h"
#include "platform/win/MessageBox.h"
#include "production/CBurnThread.h"
#include "production/CDiscWriteProgressThread.h"
#include "production/ThreadVCDImager.h"
#include "production/VcdImageStage.h"

namespace {

const QString kNoWriter = QStringLiteral(
    "Warning: There is no DVD writer device in your PC,the DVD will be outputed in your Working Folder.");
const QString kNoDisc = QStringLiteral("Warning:No DVD disc in selected driver, please insert a blank disc before burning..");
const QString kRwNotBlankStatus = QStringLiteral("Warning:DVD RW disc is not blank, please erase this disc before burning..");
const QString kRwNotBlankLog = QStringLiteral("DVD RW disc is not blank, please erase this disc before burning..");
const QString kNotBlankStatus = QStringLiteral("Warning:DVD disc is not blank, please insert a blank disc before burning..");
const QString kNotBlankLog = QStringLiteral("Error:DVD disc is not blank, please insert a blank disc before burning..");
const QString kTooBig = QStringLiteral("Total files size to big to burn on this disc!");
const QString kPathError = QStringLiteral("Debug: Path Error :AddVideoFiles() ");

const QString kRetryBuilder = QStringLiteral(
    "Burning Error !\nDVD Folder has been created on your hard disc.\nSome problem with your disc media.Please insert "
    "another blank DVD disc:\nDVD+R\nDVD-R\nDVD+RW\nDVD-RW\nDouble Layer DVD+R\nDouble Layer DVD-R\nDVD RAM.\nOr,you can "
    "use the Disc Burner method to burn the DVD Folder later time. \n\n\nInsert anothter blank DVD disc and Click OK To "
    "Retry .\n\n");
const QString kRetryBurning = QStringLiteral(
    "Burning Error !\nDVD Folder has been created on your hard disc.\n,Some problem with your disc media.Please insert "
    "another blank DVD disc:\nDVD+R\nDVD-R\nDVD+RW\nDVD-RW\n Double Layer DVD+R\nDouble Layer DVD-R\nDVD RAM.\nOr,you "
    "can use the Disc Burner method to burn the DVD Folder later time. \n\n\nInsert anothter blank DVD disc and Click OK "
    "To Retry .");

// The speed of a burn when the writer listed none: the drive's fastest.
const TSpeed kFastestSpeed{0xFFFF, "MAX"};

constexpr int kDiscWaitTicks = 40;
constexpr int kUnitReadyMs = 5000;

// Each window's log: the memo its sink writes to.
std::mutex g_sinkLock;
std::array<QPointer<TsuiMemo>, 2> g_sinkMemo;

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

bool WriteOnce(int type) { return type == 5 || type == 13 || type == 15; }
bool Rewritable(int type) { return type == 7 || type == 8 || type == 9; }

bool IsDvdTarget(int target) { return target == 0 || target == 1; }
bool IsCdTarget(int target) { return target == 2 || target == 3; }

bool CanWriteDvd(const bool capabilities[16]) {
  for (int flag : {8, 9, 13, 14, 15})
    if (capabilities[flag]) return true;
  return false;
}

QPointer<TsuiMemo> SinkMemo(int window) {
  std::lock_guard lock(g_sinkLock);
  return g_sinkMemo[size_t(window)];
}

}  // namespace

// ---- Log lines ---------------------------------------------------------------------------------

QString BurnLogTime() {
  QString format = QLocale::system().timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));  // no time zone
  return QLocale::system().toString(QTime::currentTime(), format.trimmed());
}

QString BurnLogLine(int level, const QString& text, const QString& time) {
  switch (level) {
    case 0:
    case 1: return time + QStringLiteral(" : ") + text;
    case 2: return QStringLiteral("WARNING>>") + time + QStringLiteral(" : ") + text;
    case 3: return QStringLiteral("ERROR >>") + time + QStringLiteral(" : ") + text;
    default: return QString();
  }
}

template <TBurnWindow W>
void LogToMemo(int level, char* text) {
  QString message = QString::fromLocal8Bit(text ? text : "");
  while (message.endsWith(QLatin1Char('\n')) || message.endsWith(QLatin1Char('\r'))) message.chop(1);
  const QString line = BurnLogLine(level, message, BurnLogTime());
  if (line.isNull()) return;
  // Lines logged on the burn thread reach the memo on the window's thread; the memo is the one
  // registered when the line was logged.
  QPointer<TsuiMemo> memo = SinkMemo(int(W));
  if (IsMainThread()) {
    if (memo) memo->Add(line);
  } else {
    PostToMainThread([memo, line] {
      if (memo) memo->Add(line);
    });
  }
}
template void LogToMemo<TBurnWindow::DiscBuilder>(int, char*);
template void LogToMemo<TBurnWindow::BurningWindow>(int, char*);

// ---- Life ----------------------------------------------------------------------------------------

TBurnStage::TBurnStage(TBurnWindow window, const TBurnStageControls& controls, const TBurnStageHooks& hooks)
    : FWindow(window), FControls(controls), FHooks(hooks), FBurner(controls.CueBurnerDoburn) {
  {
    std::lock_guard lock(g_sinkLock);
    g_sinkMemo[int(FWindow)] = FControls.Memo1;
  }
  if (FControls.suiComboBox_Drive) {
    // The user's choice only: the stage's own selections run no medium check.
    QObject::connect(FControls.suiComboBox_Drive, &QComboBox::activated, FControls.suiComboBox_Drive,
                     [this, alive = std::weak_ptr<bool>(FAlive)](int) {
                       if (!alive.expired()) suiComboBox_DriveChange(FControls.suiComboBox_Drive);
                     });
  }
}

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
    vcdimage::StopVcdBuild();
    waitAndFree(ImagerThread);
  }
  if (ImageLibrary) vcdimage::FreeImageLibrary(ImageLibrary);
  if (FBurner) {
    if (FCdWriting) {
      FBurner->Abort();
      FBurner->WaitForWriteEnd();
    }
    FBurner->OnWriteDone = nullptr;
  }
  if (FWindowHandle) UnregisterDeviceNotification(FWindowHandle);
  std::lock_guard lock(g_sinkLock);
  if (g_sinkMemo[int(FWindow)] == FControls.Memo1) g_sinkMemo[int(FWindow)] = nullptr;
}

void TBurnStage::InstallMessageHandlers(TMessageReceiver& window) {
  FWindowHandle = window.Handle();
  window.SetMessageHandler(WM_DEVICECHANGE, [this](TMessage& m) { DeviceChanged(m); });
  if (FWindow == TBurnWindow::DiscBuilder) {
    window.SetMessageHandler(WM_IMAGE_DONE, [this](TMessage& m) { ImageDoneMessage(m); });
    window.SetMessageHandler(WM_IMAGE_NOTICE, [this](TMessage& m) { ImageNoticeMessage(m); });
  } else {
    window.SetMessageHandler(WM_IMAGE_DONE, [](TMessage&) {});
    window.SetMessageHandler(WM_IMAGE_NOTICE, [](TMessage&) {});
  }
  window.SetMessageHandler(WM_IMAGE_PROGRESS, [this](TMessage& m) { ImageProgress(m); });
  RegisterDeviceNotification(FWindowHandle);
}

int TBurnStage::Target() const { return FHooks.Target ? FHooks.Target() : -1; }

void TBurnStage::EndRun(bool success) {
  if (FHooks.FinishRun) FHooks.FinishRun(success);
}

void TBurnStage::Repaint() {
  if (FControls.Window) FControls.Window->repaint();
}

void TBurnStage::Log(const QString& line) {
  if (FControls.Memo1) FControls.Memo1->Add(line);
}

void TBurnStage::LogText(int number) { Log(GetLangText(number)); }

TLogCallback TBurnStage::LogSink() const {
  return FWindow == TBurnWindow::DiscBuilder ? &LogToMemo<TBurnWindow::DiscBuilder>
                                             : &LogToMemo<TBurnWindow::BurningWindow>;
}

void TBurnStage::RegisterLogSink() {
  BurnLogClearSinks();
  BurnLogAddSink(LogSink(), 1);
}

// ---- DVD writers -------------------------------------------------------------------------------

void TBurnStage::ScanWriters() {
  TsuiComboBox* drives = FControls.suiComboBox_Drive;
  if (drives) drives->clear();
  CDevice::FindDevices();
  SelectedDevice = nullptr;
  WriterCount = 0;
  WriterSpeeds.clear();
  if (FControls.suiComboBox_WriteSpeed) FControls.suiComboBox_WriteSpeed->clear();
  for (CDevice& device : g_Devices) {
    device.RefreshDeviceInfo();
    device.RefreshMediaInfo();
  }
  for (int i = 0; i < int(g_Devices.size()) && WriterCount < kMaxListedWriters; ++i) {
    CDevice& device = g_Devices[size_t(i)];
    device.GetCapabilities(WriterCapabilities);
    if (!CanWriteDvd(WriterCapabilities)) continue;
    if (drives)
      drives->addItem(QString::fromLocal8Bit(device.GetDeviceName()) + QStringLiteral(" ") +
                      QString::fromLocal8Bit(device.GetProduct()) + QStringLiteral(" : ") +
                      QString::fromLocal8Bit(device.GetVendor()) + QStringLiteral(" ") +
                      QString::fromLocal8Bit(device.GetRevision()));
    WriterIndexes[WriterCount++] = i;
  }
  if (drives) drives->setCurrentIndex(-1);
  if (WriterCount == 0) {
    Log(kNoWriter);
    return;
  }
  int found = -1;
  for (int entry = 0; entry < WriterCount; ++entry)
    if (CheckMedia(entry, 0)) {
      found = entry;
      break;
    }
  if (found >= 0) {
    if (drives) drives->setCurrentIndex(found);
    if (MediumStatus != QStringLiteral("OK")) Log(MediumStatus);
  } else {
    Log(kNoDisc);
  }
}

void TBurnStage::SetNoDiscSpeedItem() {
  if (TsuiComboBox* speeds = FControls.suiComboBox_WriteSpeed) {
    speeds->clear();
    speeds->addItem(GetLangText(31));
    speeds->setCurrentIndex(0);
    speeds->setEnabled(false);
  }
}

bool TBurnStage::CheckMedia(int index, int verbose) {
  const int entry = index == -1 && FControls.suiComboBox_Drive ? FControls.suiComboBox_Drive->currentIndex() : index;
  if (entry < 0 || entry >= WriterCount || WriterIndexes[entry] >= int(g_Devices.size())) {
    MediumReady = false;
    return false;
  }
  SelectedDevice = &g_Devices[size_t(WriterIndexes[entry])];
  MediumStatus = QStringLiteral("OK");
  const int type = SelectedDevice->GetMediaType();
  if (FWindow == TBurnWindow::DiscBuilder)
    if (const char* name = MediumName(type)) Log(QStringLiteral("Inserted a Disc:") + QString::fromLatin1(name));
  bool burnable;
  if (Rewritable(type)) {
    MediumReady = true;
    FillDvdSpeeds();
    burnable = true;
    if (!SelectedDevice->IsDiscBlank()) {
      MediumStatus = kRwNotBlankStatus;
      if (verbose == 1) Log(kRwNotBlankLog);
    }
  } else if (WriteOnce(type)) {
    if (SelectedDevice->IsDiscBlank()) {
      MediumReady = true;
      FillDvdSpeeds();
      burnable = true;
    } else {
      MediumReady = false;
      burnable = false;
      MediumStatus = kNotBlankStatus;
      if (verbose == 1) Log(kNotBlankLog);
    }
  } else {
    MediumReady = false;
    SetNoDiscSpeedItem();
    MediumStatus = kNoDisc;
    if (verbose == 1) Log(kNoDisc);
    return false;
  }
  if (FControls.suiComboBox_Drive) FControls.suiComboBox_Drive->setEnabled(true);
  return burnable;
}

void TBurnStage::FillDvdSpeeds() {
  TsuiComboBox* speeds = FControls.suiComboBox_WriteSpeed;
  if (speeds) speeds->clear();
  WriterSpeeds.clear();
  if (SelectedDevice) SelectedDevice->GetWriteSpeeds(WriterSpeeds);
  if (!speeds) return;
  for (const TSpeed& speed : WriterSpeeds)
    speeds->addItem(QString::fromLatin1(speed.SpeedName) + QStringLiteral(" (") + QString::number(speed.KBps) +
                    QStringLiteral(" KBps)"));
  if (!WriterSpeeds.empty()) {
    speeds->setCurrentIndex(speeds->count() - 1);
    speeds->setEnabled(true);
  }
}

bool TBurnStage::IsMediaAcceptable() {
  if (FWindow == TBurnWindow::DiscBuilder && WriterCount == 0) {
    ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(19));
    return false;
  }
  if (!SelectedDevice) return false;
  const int type = SelectedDevice->GetMediaType();
  if (WriteOnce(type)) return SelectedDevice->IsDiscBlank();
  return type == 6 || Rewritable(type);
}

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
  if (MediumFreeSize > BurnFolderSize) {
    BurnFolder = path;
    BurnVolumeLabel = FControls.suiEdit_VolumeName ? FControls.suiEdit_VolumeName->Text() : QString();
    return true;
  }
  ShowMessageBox(TMsgDlgType::mtError, kTooBig);
  BurnFolder.clear();
  return false;
}

bool TBurnStage::AskForDisc(int text) {
  const int answer = ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(text), TMsgDlgButtons::mbYesCancel);
  Repaint();
  return answer == mrYes;
}

bool TBurnStage::StartDvdBurn() {
  FStartEndedRun = false;
  const std::weak_ptr<bool> alive = FAlive;
  for (;;) {
    if (IsMediaAcceptable()) {
      LogText(55);
      const QString volume = FControls.suiEdit_VolumeName ? FControls.suiEdit_VolumeName->Text() : QString();
      QString ifo;
      if (FWindow == TBurnWindow::DiscBuilder) {
        ifo = s_WorkFolderPath + volume + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO");
        if (!QFileInfo(ifo).isFile()) {
          ShowMessageBox(TMsgDlgType::mtError, GetLangText(56));
          FStartEndedRun = true;
          EndRun(false);
          return false;
        }
      } else if (FHooks.IfoFile) {
        ifo = FHooks.IfoFile();
      }
      // The folder that holds VIDEO_TS.
      QString folder = QFileInfo(ifo).absoluteFilePath();
      folder = folder.left(std::max<qsizetype>(folder.lastIndexOf(QLatin1Char('/')), 0));
      const qsizetype at = folder.lastIndexOf(QStringLiteral("VIDEO_TS"));
      if (at >= 0) folder = folder.left(at > 0 && folder[at - 1] == QLatin1Char('/') ? at - 1 : at);
      LogText(57);
      LogText(61);
      Log(QStringLiteral("-->") + folder + QStringLiteral(">>>") + volume);
      // An empty IFO entry names no folder: never the current directory.
      if (ifo.isEmpty() || !CheckDiscSpace(folder)) {
        ShowMessageBox(TMsgDlgType::mtInformation, kPathError);
        return false;
      }
      BurnOptions.RealWrite = true;
      const int speed = FControls.suiComboBox_WriteSpeed ? FControls.suiComboBox_WriteSpeed->currentIndex() : -1;
      BurnOptions.Speed = speed >= 0 && speed < int(WriterSpeeds.size()) ? WriterSpeeds[size_t(speed)] : kFastestSpeed;
      StartDvdThreads();
      if (FControls.suiImageButton_Start) FControls.suiImageButton_Start->hide();
      if (FControls.suiImageButton_Stop) FControls.suiImageButton_Stop->show();
      if (FWindow == TBurnWindow::DiscBuilder) ImageNoticeShown = false;
      return true;
    }
    if (SelectedDevice) SelectedDevice->Eject();
    const bool yes = AskForDisc(44);
    if (alive.expired()) return false;
    if (SelectedDevice) SelectedDevice->Load();
    if (!yes) {
      LogText(45);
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
          if (CheckMedia(entry, 0) && FControls.suiComboBox_Drive) FControls.suiComboBox_Drive->setCurrentIndex(entry);
          break;
        }
    }
    const int start = FHooks.RunTimerTicks ? FHooks.RunTimerTicks() : 0;
    while (!MediumReady && FControls.Timer && FControls.Timer->Enabled() &&
           (FHooks.RunTimerTicks ? FHooks.RunTimerTicks() : 0) - start <= kDiscWaitTicks) {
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
    DvdProgressThread->Terminate();
    DvdProgressThread->WaitFor();
  }
  BurnResult = -1;
  const std::weak_ptr<bool> alive = FAlive;
  if (FWindow == TBurnWindow::DiscBuilder)
    DvdProgressThread = new CDiscWriteProgressThread(*this);
  else
    DvdProgressThread = new CDiscWriteProgressThread_Burn(*this);
  DvdProgressThread->FreeOnTerminate = true;
  DvdProgressThread->OnTerminate = [this, alive](TThread* sender) {
    if (alive.expired() || sender != DvdProgressThread) return;
    DvdProgressThread = nullptr;
    if (FRescanPending && !DvdBurnThread) RescanNow();
  };
  if (FWindow == TBurnWindow::DiscBuilder)
    DvdBurnThread = new CBurnThread(*this);
  else
    DvdBurnThread = new CBurnThread_Burn(*this);
  DvdBurnThread->FreeOnTerminate = true;
  DvdBurnThread->OnTerminate = [this, alive](TThread* sender) {
    if (alive.expired() || sender != DvdBurnThread) return;
    DvdBurnThread = nullptr;
    DvdBurnDone(sender);
  };
  DvdProgressThread->Start();
  DvdBurnThread->Start();
}

void TBurnStage::DvdBurnDone(TThread*) {
  if (SelectedDevice) SelectedDevice->Eject();
  if (BurnResult == 0) {
    const int answer = ShowMessageBox(
        FWindow == TBurnWindow::DiscBuilder ? TMsgDlgType::mtWarning : TMsgDlgType::mtConfirmation,
        FWindow == TBurnWindow::DiscBuilder ? kRetryBuilder : kRetryBurning, TMsgDlgButtons::mbOKCancel);
    Repaint();
    if (answer == mrOk) {
      if (SelectedDevice) SelectedDevice->Load();
      if (FRescanPending && !DvdProgressThread) RescanNow();
      if (StartDvdBurn()) return;
      // A retry that ended the run itself (the user gave up, or the folder is gone) is over.
      if (FStartEndedRun) return;
    }
  }
  EndRun(BurnResult == 1);
  if (FRescanPending && !DvdProgressThread && !DvdBurnThread) RescanNow();
}

void TBurnStage::RescanNow() {
  FRescanPending = false;
  RegisterLogSink();
  ScanWriters();
}

void TBurnStage::DeviceChanged(TMessage& message) {
  if (!DeviceWatchActive || !IsDvdTarget(Target())) return;
  if (message.WParam != DBT_DEVICEARRIVAL && message.WParam != DBT_DEVICEREMOVECOMPLETE) return;
  // A rescan rebuilds the device list: held back while a burn or its progress thread uses the
  // selected writer.
  if (DvdBurnThread || DvdProgressThread) {
    FRescanPending = true;
    return;
  }
  RescanNow();
}

bool TBurnStage::PreBurnCheck() {
  const int target = Target();
  if (IsDvdTarget(target)) {
    if (FWindow == TBurnWindow::DiscBuilder && WriterCount < 1) return false;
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
  if (FControls.suiComboBox_Drive) FillCdSpeeds(FControls.suiComboBox_Drive->currentIndex());
}

// ---- CD writers ----------------------------------------------------------------------------------

bool TBurnStage::InitBurnerForDiscType(int target) {
  if (IsDvdTarget(target)) {
    RegisterLogSink();
    ScanWriters();
    DeviceWatchActive = true;
    return true;
  }
  if (!IsCdTarget(target)) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(40));
    return false;
  }
  TCueBurner* burner = FBurner;
  if (burner) burner->InitializeASPI(false, QString());
  if (burner && !burner->GetASPIInitialized()) burner->InitializeASPI(true, QString());
  if (!burner || !burner->GetASPIInitialized()) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(38));
    return false;
  }
  if (burner->Devices.isEmpty()) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(39));
    return false;
  }
  if (TsuiComboBox* drives = FControls.suiComboBox_Drive) {
    drives->clear();
    drives->addItems(burner->Devices);
    drives->setCurrentIndex(0);
  }
  FillCdSpeeds(0);
  const std::weak_ptr<bool> alive = FAlive;
  burner->OnWriteDone = [this, alive](TCueBurner* sender, const QString& error) {
    // Raised on the burner's writer thread: the window's thread ends the write.
    PostToMainThread([this, alive, sender, error] {
      if (!alive.expired()) CdWriteDone(sender, error);
    });
  };
  return true;
}

void TBurnStage::FillCdSpeeds(int index) {
  if (index < 0) return;
  TsuiComboBox* speeds = FControls.suiComboBox_WriteSpeed;
  if (FWindow == TBurnWindow::BurningWindow && speeds) speeds->clear();
  if (IsDvdTarget(Target())) {
    CheckMedia(index, 1);
    return;
  }
  TCueBurner* burner = FBurner;
  if (!burner) return;
  if (FControls.suiComboBox_Drive) burner->SetDeviceID(FControls.suiComboBox_Drive->currentText());
  const int maximum = burner->MaxWriteSpeed();
  if (speeds) speeds->clear();
  if (maximum > kCdSpeedUnit && burner->Writable()) {
    const int x = maximum / kCdSpeedUnit;
    if (speeds) {
      for (int i = 0; i < kCdSpeedCount && CdSpeedFactors[i] <= x; ++i) speeds->addItem(QString::fromLatin1(CdSpeedNames[i]));
      speeds->addItem(GetLangText(30));
      speeds->setCurrentIndex(speeds->count() - 1);
      speeds->setEnabled(true);
    }
    if (FWindow == TBurnWindow::DiscBuilder) burner->SetWriteSpeed(std::uint16_t(maximum));
  } else {
    SetNoDiscSpeedItem();
  }
}

void TBurnStage::VcdImageDone(TThread*) {
  GetSWPProc = nullptr;
  if (ImageLibrary) vcdimage::FreeImageLibrary(ImageLibrary);
  ImageLibrary = nullptr;
  ImagerThread = nullptr;
  if (FWindow == TBurnWindow::DiscBuilder) {
    if (FHooks.ImageBuilt) FHooks.ImageBuilt();
  } else if (FControls.suiProgressBar) {
    FControls.suiProgressBar->SetPosition(0);
  }
  LogText(28);
  TCueBurner* burner = FBurner;
  if (!burner) {
    EndRun(false);
    return;
  }
  const std::weak_ptr<bool> alive = FAlive;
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
  for (const QString& path : {CueFilePath, BinFilePath})
    if (!QFileInfo(path).isFile()) {
      EndRun(false);
      ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(47) + path);
      return;
    }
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
  TsuiComboBox* speeds = FControls.suiComboBox_WriteSpeed;
  const int chosen = speeds ? speeds->currentIndex() : -1;
  const bool fastest = !speeds || chosen < 0 || chosen >= speeds->count() - 1 || chosen >= kCdSpeedCount;
  const int kbps = fastest ? burner->MaxWriteSpeed() : CdSpeedFactors[chosen] * kCdSpeedUnit;
  burner->SetWriteSpeed(std::uint16_t(kbps));
  burner->CDTitle = FControls.suiEdit_VolumeName ? FControls.suiEdit_VolumeName->Text().trimmed() : QString();
  burner->LoadMedium(false);
  LogText(51);
  FCdWriting = true;
  if (!burner->BurnCD()) {
    FCdWriting = false;
    EndRun(false);
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(52));
    burner->LoadMedium(true);
    return;
  }
  if (FControls.suiProgressBar) {
    FControls.suiProgressBar->SetMax(int(std::max<std::int64_t>(burner->TotalBytes / 1024, 1)));
    FControls.suiProgressBar->SetPosition(0);
  }
  CdBurnRunning = true;
}

bool TBurnStage::UpdateCdBurnProgress() {
  if (!CdBurnRunning) return false;
  if (TsuiProgressBar* bar = FControls.suiProgressBar) {
    const std::int64_t written = FBurner ? FBurner->BytesWritten.load() / 1024 : 0;
    bar->SetPosition(int(std::min<std::int64_t>(written, bar->maximum())));
    if (bar->Position() >= bar->maximum()) CdBurnRunning = false;
  }
  return true;
}

void TBurnStage::CdWriteDone(TCueBurner*, const QString& error) {
  // Only the write BurnCD accepted ends here; a start it refused has ended the run already.
  if (!FCdWriting) return;
  FCdWriting = false;
  TCueBurner* burner = FBurner;
  if (burner) burner->WaitForWriteEnd();
  CdBurnRunning = false;
  if (TsuiProgressBar* bar = FControls.suiProgressBar) {
    bar->SetMax(100);
    bar->SetPosition(100);
  }
  if (error.isEmpty()) {
    LogText(FWindow == TBurnWindow::DiscBuilder ? 53 : 135);
  } else {
    LogText(45);
    Log(error);
  }
  if (burner) {
    burner->LockMedium(true);
    burner->LoadMedium(true);
  }
  for (const QString& path : {CueFilePath, BinFilePath})
    if (!path.isEmpty() && QFileInfo::exists(path)) QFile::remove(path);
  EndRun(error.isEmpty());
}

// ---- VideoCD image -------------------------------------------------------------------------------

QString TBurnStage::VolumeId() const {
  return VcdVolumeId(FControls.suiEdit_VolumeName ? FControls.suiEdit_VolumeName->Text() : QString());
}

QStringList TBurnStage::MpegFiles() const {
  if (FWindow == TBurnWindow::BurningWindow) return FHooks.MpegFiles ? FHooks.MpegFiles() : QStringList();
  QStringList files;
  for (TKvr_MovieImage* clip : MyMovieImage)
    if (clip) files << RemoveFileExtension(s_WorkFolderPath + clip->OutputName) + QStringLiteral(".mpg");
  return files;
}

bool TBurnStage::FailImage() {
  EndRun(false);
  return false;
}

void TBurnStage::BuildVcdXml() {
  if (FWindow == TBurnWindow::BurningWindow && !QDir().mkpath(ExcludeTrailingPathDelimiter(ResFolder()))) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(3));
    FailImage();
    return;
  }
  const QStringList files = MpegFiles();
  if (!SaveVcdXml(VcdControlFilePath(), VcdXmlLines(Target(), VolumeId(), files))) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(3));
    FailImage();
    return;
  }
  if (FWindow == TBurnWindow::DiscBuilder) {
    if (FHooks.VcdXmlSaved) FHooks.VcdXmlSaved();
    RunTotal = 0;
  }
  for (const QString& file : files) {
    if (!QFileInfo(file).isFile()) {
      ShowMessageBox(TMsgDlgType::mtError,
                     GetLangText(144) + QStringLiteral("\n") + file + QStringLiteral(". \n") + GetLangText(145));
      FailImage();
      return;
    }
    if (FWindow == TBurnWindow::DiscBuilder) RunTotal += int(GetFileSizeMB(file));
  }
  StartVcdImager();
}

void TBurnStage::StartVcdImager() {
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
    unload();
    FailImage();
    return;
  }
  if (FWindow == TBurnWindow::BurningWindow) {
    s_WorkFolderPath = GetWorkingFolder();
    const QString folder = ExcludeTrailingPathDelimiter(s_WorkFolderPath);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
      ShowMessageBox(TMsgDlgType::mtError, GetLangText(2) + QStringLiteral(":") + folder);
      unload();
      FailImage();
      return;
    }
  }
  const QString base = VcdImageBaseName(VolumeId());
  CueFilePath = s_WorkFolderPath + base + QStringLiteral(".cue");
  BinFilePath = s_WorkFolderPath + base + QStringLiteral(".bin");
  QFile::remove(CueFilePath);
  QFile::remove(BinFilePath);
  LogText(42);
  const std::weak_ptr<bool> alive = FAlive;
  ImagerThread = new ThreadVCDImager(true, ProgressCell.get(), BinFilePath, CueFilePath, VcdControlFilePath(),
                                     FWindowHandle, ImageLibrary);
  ImagerThread->FreeOnTerminate = true;
  ImagerThread->OnTerminate = [this, alive](TThread* sender) {
    if (!alive.expired()) VcdImageDone(sender);
  };
  ImagerThread->Start();
}

int TBurnStage::ImageProgressPercent() const {
  if (!GetSWPProc) return -1;
  int a = 0, b = 0;
  GetSWPProc(&a, &b);
  const int v = a + b;
  return v > 100 ? v - 100 : v;
}

void TBurnStage::ImageDoneMessage(TMessage&) {
  if (FControls.suiProgressBar) FControls.suiProgressBar->SetPosition(100);
  LogText(26);
  EndRun(true);
}

void TBurnStage::ImageNoticeMessage(TMessage&) {
  if (ImageNoticeShown) return;
  LogText(27);
  ImageNoticeShown = true;
}

void TBurnStage::ImageProgress(TMessage& message) {
  if (FControls.suiProgressBar) FControls.suiProgressBar->SetPosition(int(message.WParam * 100 / 65535));
}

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
