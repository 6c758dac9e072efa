/*
 * Controls CD and DVD recorders with SCSI commands sent through an ASPI-style layer. The command
 * wrappers build a command block, and most pass it to Run; ExecScsiCommand then addresses it to
 * the selected drive, waits for it and turns a failure into ErrorText. Selecting a drive with
 * SetDeviceID probes it and fills the capabilities, quirks and write methods that later calls use.
 * Many answers stay in shared places, such as TrackInfo and the per-thread DiscInfo buffer, so a
 * method often depends on the read just before it. EraseDisc starts an erase, and TEraseThread
 * follows it to the end.
 */
#include "drivelib/DrvLib.h"

#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <QLocale>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

#include "drivelib/DrvConst.h"
#include "drivelib/DrvSpti.h"
#include "platform/scsi/ScsiClock.h"
#include "platform/scsi/ScsiPassThrough.h"

// Indexed by the disc type number, so the order has to match the dt constants. EraseDisc limits
// its index to 14, the last entry.
const std::array<QString, 15> DiscTypeString = {
    QStringLiteral("UNKNOWN"),  QStringLiteral("CD-ROM"),   QStringLiteral("CD-R"),     QStringLiteral("CD-RW"),
    QStringLiteral("DVD-ROM"),  QStringLiteral("DVD-R"),    QStringLiteral("DVD-RAM"),  QStringLiteral("DVD-RW"),
    QStringLiteral("DVD-RW"),   QStringLiteral("DVD-RW"),   QStringLiteral("DVD+RW"),   QStringLiteral("DVD+R"),
    QStringLiteral("DDCD-ROM"), QStringLiteral("DDCD-R"),   QStringLiteral("DDCD-RW"),
};

// Shared by the whole process and set from the drive selected last; WaitForReady and the erase
// thread use it to poll more slowly.
std::atomic<bool> GlobalReadyPollQuirk{false};
// When set, ExecScsiCommand sends a trace line for each request that reached the layer, to
// OnDebugMessage.
std::atomic<bool> GenerateLogs{false};
// The disc type found last by Erasable or EraseDisc. DiscType itself just returns its answer, so
// this value can be older than the disc in the drive.
std::atomic<std::int16_t> MediumIs{0};
// The thread following the current erase, or null. It is set before the thread starts and cleared
// as the thread's last step.
std::atomic<TEraseThread*> EraseThread{nullptr};

namespace {

// Work buffers: each thread that sends commands has its own, so that the writer thread and the
// window's thread never overwrite each other's answers.
struct WorkBuffers {
  std::uint8_t Mode[kModeBufferSize];
  std::uint8_t Small[512];
  std::uint8_t FormatCaps[248];
  // Keeps the last READ DISC INFORMATION answer between calls. Code that needs it must run on the
  // thread that read it, because another thread sees its own buffer.
  std::uint8_t Disc[kDiscInfoSize];
  std::uint8_t SenseInfo[40];
};

// 32 blocks of 2048 zero bytes, the unit of the erase's zero writes (never written to).
std::uint8_t* Zeros64K() {
  static std::uint8_t zeros[32 * 2048] = {};
  return zeros;
}

// The buffers are made at a thread's first use and go when that thread ends, so a pointer into
// them must not be kept for another thread.
WorkBuffers& Work() {
  thread_local std::unique_ptr<WorkBuffers> buffers;
  if (!buffers) buffers = std::make_unique<WorkBuffers>();
  return *buffers;
}

// SCSI fields are big-endian: the bytes 05h 69h give 5 * 256 + 105 = 1385.
std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
void PutBe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 8);
  p[1] = std::uint8_t(v);
}
void PutBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}
// Multi-byte fields that the library keeps in host order inside its byte copies.
std::uint16_t Host16(const std::uint8_t* p) {
  // Copied rather than read through a cast pointer, because the field may lie at an unaligned
  // address.
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
std::uint32_t Host32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void PutHost16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
void PutHost32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

QString Hex(unsigned value, int digits) {
  // The digit count is a minimum width: 5 with two digits gives "05", and a larger value is not
  // cut.
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

int PageOffset(const std::uint8_t* answer, std::uint8_t page, int fallback) {
  // The page follows an 8-byte header, or that header and an 8-byte block descriptor, which gives
  // offsets 8 and 16. Offset 7 is accepted as well. The answer must have at least 17 readable
  // bytes.
  if (answer[16] == page) return 16;
  if (answer[8] == page) return 8;
  if (answer[7] == page) return 7;
  return fallback;
}

// The bytes a MODE SENSE answer really holds: its mode data length plus the length field.
int ModeAnswerLength(const std::uint8_t* answer, int asked) {
  // The length field does not count its own two bytes: a value of 58 means 60 bytes. The drive may
  // announce more than was asked for, hence the minimum.
  return std::min(asked, Be16(answer) + 2);
}

constexpr std::uint8_t kDataIn = SRB_DIR_IN;
constexpr std::uint8_t kDataOut = SRB_DIR_OUT;
constexpr std::uint8_t kNoData = 0;

}  // namespace

std::uint8_t* DiscInfo() { return Work().Disc; }

// Swaps the bytes whatever the host's byte order: 1234h becomes 3412h.
std::uint16_t L2MW(std::uint16_t value) { return std::uint16_t(value >> 8 | value << 8); }
std::uint32_t L2MDW(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// ---------------------------------------------------------------------------------------------
// Life, layer and device list

TSCSIDevice::TSCSIDevice(QObject* owner) : QObject(owner) {
  // Without a loaded layer the device list stays empty until InitializeASPI succeeds and scans.
  if (ASPIDLLLoaded) {
    GetHostAdapterInfo(0);
    ScanDevices();
  }
}

TSCSIDevice::~TSCSIDevice() {
  // An erase thread still following this drive stops before the drive object goes.
  TEraseThread* eraser = EraseThread.load();
  if (eraser && eraser->Device == this) {
    // The thread clears Erasing inside a Synchronize call, so this loop has to keep running
    // CheckSynchronize; sleeping alone could wait for ever.
    eraser->Terminate();
    while (Erasing) {
      CheckSynchronize();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

bool TSCSIDevice::InitializeASPI(bool InternalFirst, const QString& DllPath) {
  bool ok = false;
  // An exception while the layer loads counts as a plain failure, and the device list is left as
  // it was.
  try {
    ok = _InitializeASPI(InternalFirst, DllPath);
  } catch (...) {
    ok = false;
  }
  if (ok) {
    GetHostAdapterInfo(0);
    ScanDevices();
  }
  return ok;
}

bool TSCSIDevice::DeInitializeASPI() { return _DeInitializeASPI(); }

bool TSCSIDevice::GetASPIInitialized() const { return ASPIDLLLoaded; }

std::uint8_t TSCSIDevice::GetHostAdapterInfo(std::uint8_t ha) {
  std::memset(&HostAdapterInfo, 0, sizeof HostAdapterInfo);
  HostAdapterInfo.Hdr.Cmd = SC_HA_INQUIRY;
  HostAdapterInfo.Hdr.HaId = ha;
  SendToAspiLayer(&HostAdapterInfo);
  const std::uint8_t answer = HostAdapterInfo.Hdr.Status == SS_COMP ? HostAdapterInfo.HA_Count : 255;
  // A count of 0 makes the scans try 7 adapters. A failed request gives 255, which becomes -1 in
  // the signed field, so the loops over the adapters do not run at all.
  AdapterCount = static_cast<std::int8_t>(answer == 0 ? 7 : answer);
  return answer;
}

void TSCSIDevice::ScanDevices() {
  Devices.clear();
  // Inquiry sends to the address in these members, so the scan borrows them and puts the user's
  // selection back afterwards.
  const std::uint8_t savedHa = HaId, savedTarget = Target, savedLun = Lun;
  if (DoDebug) DebugMsg(QStringLiteral(">>> ") + ActiveAspiLayerName(), 1);
  // Taken once before the loop, because GetHostAdapterInfo writes AdapterCount again for each
  // adapter.
  const int count = AdapterCount;
  for (int ha = 0; ha < count; ++ha) {
    GetHostAdapterInfo(static_cast<std::uint8_t>(ha));
    if (DoDebug)
      DebugMsg(QStringLiteral(">>> ") + QString::fromLatin1(HostAdapterInfo.HA_ManagerId, 16) + QStringLiteral(" (") +
                   QString::fromLatin1(HostAdapterInfo.HA_Identifier, qstrnlen(HostAdapterInfo.HA_Identifier, 16)).trimmed() +
                   QStringLiteral(")"),
               1);
    for (int t = 0; t < 8; ++t) {
      for (int l = 0; l < 8; ++l) {
        HaId = static_cast<std::uint8_t>(ha);
        Target = static_cast<std::uint8_t>(t);
        Lun = static_cast<std::uint8_t>(l);
        // Cleared first so that an address without an answer can't be taken for the drive found
        // before it.
        std::memset(InquiryData, 0, sizeof InquiryData);
        if (!Inquiry() || (InquiryData[0] != 5 && InquiryData[0] != 4)) continue;
        const char letter = GetDriveLetter();
        // SetDeviceID later reads the address back from characters 0, 2 and 4 of this text, so the
        // leading layout must not change.
        QString line = QStringLiteral("%1:%2:%3,").arg(ha).arg(t).arg(l);
        line += (letter != 0 && letter != char(127)) ? QString(QLatin1Char(letter)) + QLatin1Char(':') : QStringLiteral("?:");
        line += QLatin1Char(' ') + QString::fromLatin1(reinterpret_cast<const char*>(InquiryData + 8), 28);
        if (InquiryData[0] == 4) line += QStringLiteral(" (not supported)");
        Devices << line;
      }
    }
  }
  HaId = savedHa;
  Target = savedTarget;
  Lun = savedLun;
  // Addresses without a device leave error texts behind, which say nothing about the selected
  // drive.
  ErrorText.clear();
}

void TSCSIDevice::ClearSelection() {
  // 254 marks "no drive": ExecScsiCommand refuses to send while HaId has this value.
  HaId = Target = Lun = 254;
  DeviceID.clear();
  DeviceDescription.clear();
  DeviceType = 127;
}

// Takes a line in the form of the Devices list, such as "1:2:0,E: ...", which means adapter 1,
// target 2 and unit 0. The address is stored before the probe because the probe's commands use it;
// a refusal then clears it again.
void TSCSIDevice::SetDeviceID(const QString& line) {
  auto refuse = [&] {
    DebugMsg(_ERR_INVALIDDEVICE, 0);
    ClearSelection();
  };
  if (line.size() < 5) {
    // An empty line is the quiet way to clear the selection; a short but non-empty one is also
    // reported.
    if (!line.isEmpty()) DebugMsg(_ERR_INVALIDDEVICE, 0);
    ClearSelection();
    return;
  }
  for (int i : {0, 2, 4}) {
    // isDigit also accepts decimal digits of other scripts. The second test leaves just 0 to 9, so
    // the subtractions below stay in that range.
    if (!line[i].isDigit() || line[i].unicode() > '9') {
      refuse();
      return;
    }
  }
  HaId = static_cast<std::uint8_t>(line[0].unicode() - '0');
  Target = static_cast<std::uint8_t>(line[2].unicode() - '0');
  Lun = static_cast<std::uint8_t>(line[4].unicode() - '0');
  DeviceID = line;
  // A device that does not answer INQUIRY is not selected, whatever an earlier answer said.
  if (!DeviceChanged() || (InquiryData[0] != 5 && InquiryData[0] != 4)) {
    refuse();
    return;
  }
  const QByteArray product16(reinterpret_cast<const char*>(InquiryData + 16), 16);
  const QString product = QString::fromLatin1(product16).trimmed();
  const QString vendor = QString::fromLatin1(reinterpret_cast<const char*>(InquiryData + 8), 8).trimmed();
  ForceUnderrunQuirk = product == QStringLiteral("CD-W512EB");
  LinkSizeQuirk = product == QStringLiteral("CRX175E") || product == QStringLiteral("CD-RW  CRX800E");
  GlobalReadyPollQuirk = product.startsWith(QStringLiteral("UJDA")) || vendor.startsWith(QStringLiteral("TDK"));
  // Compared with the full 16-byte field, not the trimmed text, so the trailing space in these
  // names matters.
  ReadyPollQuirk = product16 == "DVD-RW  DVR-103 " || product16 == "DVD-RW  DVR-104 ";
  if (OnDeviceChange) OnDeviceChange(this);
  GetWriteMethods();
}

bool TSCSIDevice::SelectDevice(const QString& line) {
  SetDeviceID(line);
  // The result does not tell whether the drive was accepted; DeviceID is empty after a refusal.
  return true;
}

bool TSCSIDevice::DeviceChanged() {
  // A failure here does not refuse the drive. INQUIRY runs afterwards and decides, so ErrorText
  // then belongs to that command.
  GetDeviceCapabilities();
  if (!Inquiry()) {
    DeviceDescription = ErrorText;
    return false;
  }
  DeviceType = InquiryData[0];
  // Control characters in the name fields become spaces before the text is shown or compared.
  for (int i = 8; i <= 55; ++i)
    if (InquiryData[i] < 0x20) InquiryData[i] = ' ';
  const auto text = [&](int at, int n) { return QString::fromLatin1(reinterpret_cast<const char*>(InquiryData + at), n); };
  DeviceDescription = text(8, 8) + QLatin1Char(' ') + text(16, 16) + QLatin1Char(' ') + text(32, 4);
  return true;
}

bool TSCSIDevice::SelectAddressOf(scsi::HANDLE handle, char letter) {
  scsi::SCSI_ADDRESS address{};
  const bool ok = scsi::GetScsiAddress(handle, address);
  // The handle is closed on success and on failure, so the caller must not use it after this call.
  scsi::CloseDrive(handle);
  if (!ok) return false;
  SetDeviceID(QStringLiteral("%1:%2:%3 %4:").arg(address.PortNumber).arg(address.TargetId).arg(address.Lun).arg(QLatin1Char(letter)));
  return true;
}

bool TSCSIDevice::SetDeviceByDriveLetter(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  scsi::HANDLE h = scsi::OpenDrive(letter, true);
  if (h == scsi::INVALID_HANDLE_VALUE) h = scsi::OpenDrive(letter, false);
  if (h != scsi::INVALID_HANDLE_VALUE) return SelectAddressOf(h, letter);
  // If the letter can't be opened, each address is asked for its disk number instead, counted from
  // A = 0: the letter E matches 4.
  for (int ha = 0; ha < AdapterCount; ++ha) {
    for (int t = 0; t < 8; ++t) {
      for (int l = 0; l < 8; ++l) {
        TSRB_GetDiskInfo info{};
        info.Hdr.Cmd = SC_GET_DISK_INFO;
        info.Hdr.HaId = static_cast<std::uint8_t>(ha);
        info.Target = static_cast<std::uint8_t>(t);
        info.Lun = static_cast<std::uint8_t>(l);
        SendToAspiLayer(&info);
        if (info.Hdr.Status == SS_COMP && info.Int13HDriveInfo == letter - 'A') {
          SetDeviceID(QStringLiteral("%1:%2:%3 %4:").arg(ha).arg(t).arg(l).arg(QLatin1Char(letter)));
          return true;
        }
      }
    }
  }
  return false;
}

bool TSCSIDevice::SetDriveLetter(char letter) { return SetDeviceByDriveLetter(letter); }

char TSCSIDevice::GetDriveLetter() {
  if (ActiveAspiLayerName() == kInternalLayerName) {
    const char letter = GetDriveLetterOfAddress(HaId, Target, Lun);
    // The lookup reports "no letter" as 127, while this method reports it as 0.
    return letter == char(127) ? 0 : letter;
  }
  scsi::RefreshDrives();
  for (char letter = 'B'; letter <= 'Z'; ++letter) {
    scsi::HANDLE h = scsi::OpenDrive(letter, true);
    if (h == scsi::INVALID_HANDLE_VALUE) h = scsi::OpenDrive(letter, false);
    if (h == scsi::INVALID_HANDLE_VALUE) continue;
    scsi::SCSI_ADDRESS address{};
    const bool ok = scsi::GetScsiAddress(h, address);
    scsi::CloseDrive(h);
    // Only the adapter and the target are compared here; the unit number takes part in the
    // disk-number lookup below.
    if (ok && address.PortNumber == HaId && address.TargetId == Target) return letter;
  }
  const std::uint8_t disk = GetDiskLetter(HaId, Target, Lun);
  return disk != 128 ? static_cast<char>('A' + disk) : 0;
}

std::uint8_t TSCSIDevice::GetDiskLetter(std::uint8_t ha, std::uint8_t target, std::uint8_t lun) {
  TSRB_GetDiskInfo info{};
  info.Hdr.Cmd = SC_GET_DISK_INFO;
  info.Hdr.HaId = ha;
  info.Target = target;
  info.Lun = lun;
  SendToAspiLayer(&info);
  // 128 stands for "no letter". GetDriveLetter turns other values into a letter, so 3 becomes D.
  return info.Hdr.Status == SS_COMP ? info.Int13HDriveInfo : 128;
}

bool TSCSIDevice::GetDiskInformation() {
  TSRB_GetDiskInfo info{};
  info.Hdr.Cmd = SC_GET_DISK_INFO;
  info.Hdr.HaId = HaId;
  info.Target = Target;
  info.Lun = 0;
  SendToAspiLayer(&info);
  return info.Hdr.Status == SS_COMP;
}

std::uint32_t TSCSIDevice::ScsiReset() {
  TSRB_BusDeviceReset reset{};
  reset.Hdr.Cmd = SC_RESET_DEV;
  reset.Hdr.HaId = HaId;
  reset.Target = Target;
  reset.Lun = Lun;
  return SendToAspiLayer(&reset);
}

void TSCSIDevice::DebugMsg(const QString& message, std::uint8_t mType) {
  if (OnDebugMessage) OnDebugMessage(this, message, mType);
}

void TSCSIDevice::Lock() { LockSection.lock(); }
void TSCSIDevice::Unlock() { LockSection.unlock(); }

// ---------------------------------------------------------------------------------------------
// Command execution and error texts

int TSCSIDevice::ExecScsiCommand(TSRB_ExecSCSICmd& srb, int timeout) {
  // The state of the previous command is cleared first. A return value of 1 means the request was
  // sent and has ended, not that the drive accepted it; for that the caller must look at
  // Hdr.Status.
  ErrorText.clear();
  TargetBusy = false;
  LastSense.fill(0);
  if (!ASPIDLLLoaded || HaId == 254) {
    // Nothing was sent, and the caller must not take that for success.
    ErrorText = _ERR_NODEVICE;
    return SS_NOT_SENT;
  }
  TAspiEvent event;
  // With the notify flag the event lets the wait below end early. The event lives on this stack
  // frame, so PostProc is reset before the normal return.
  const bool notify = srb.Hdr.Flags & SRB_EVENT_NOTIFY;
  srb.PostProc = notify ? &event : nullptr;
  srb.Hdr.Cmd = SC_EXEC_SCSI_CMD;
  srb.Hdr.HaId = HaId;
  srb.Target = Target;
  srb.Lun = Lun;
  srb.SenseLen = 24;
  // Shorter times are raised to 10 seconds: the 5000 that callers pass to TestUnitReady works as
  // 10000.
  if (timeout < 10000) timeout = 10000;
  // The unit number fills the top three bits of byte 1: unit 2 gives 40h. Wrappers can therefore
  // use just the low five bits of that byte.
  srb.CDBByte[1] = std::uint8_t((Lun & 7) << 5 | (srb.CDBByte[1] & 0x1F));
  // The command's own time reaches the kernel: a full BLANK or closing a disc takes minutes.
  SetCommandTimeout(static_cast<std::uint32_t>(timeout));
  const std::uint32_t sent = SendToAspiLayer(&srb);
  // Reset at once so that this command's time does not stay set for a later request.
  SetCommandTimeout(0);
  if (sent == SS_NOT_SENT && srb.Hdr.Status == SS_PENDING) {
    ErrorText = _ERR_NODEVICE;  // the layer went down meanwhile
    return SS_NOT_SENT;
  }
  // The layer may change the status while this code waits, so it must be read from memory on each
  // pass.
  volatile std::uint8_t* status = &srb.Hdr.Status;
  if (notify && *status == SS_PENDING) {
    // Waits in steps of 10 ms. A request sent without the notify flag skips this, and if it is
    // still pending it goes straight to the abort below.
    for (int waited = 0; *status == SS_PENDING && !event.IsSet() && waited < timeout; waited += 10) scsi::SleepMs(10);
  }
  // Decoded before the trace so that the trace line can include the error text.
  if (*status != SS_PENDING && *status != SS_COMP) DecodeSense(srb, ErrorText);
  if (GenerateLogs) DebugMsg(TraceLine(srb), 0);
  if (*status == SS_PENDING) {
    // The request often lies on the caller's stack, so the layer is told to drop it before this
    // method returns. The status is then set by hand, so that the caller sees a failure and not a
    // pending request.
    AbortSCSICommand(srb);
    srb.Hdr.Status = SS_ERR;
    srb.HaStat = HASTAT_TIMEOUT;
    ErrorText = _ERR_TIMEOUT;
  }
  srb.PostProc = nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(srb.BufPointer);
  if (address % 4 != 0) DebugMsg(QStringLiteral("aaaa") + QString::number(address), 0);
  return 1;
}

QString TSCSIDevice::GetAspiError(std::uint8_t status, std::uint8_t hostStatus, std::uint8_t targetStatus) {
  TargetBusy = false;
  switch (status) {
    case SS_PENDING: case SS_COMP: return _ERR_NONE;
    case SS_ABORTED: case SS_ABORT_FAIL: return _ERR_ABORTED;
    case SS_ERR:
      switch (hostStatus) {
        case HASTAT_OK:
          switch (targetStatus) {
            // Both values lead DecodeSense to the sense bytes, which hold the real reason.
            case 0x00: case 0x02: return _ERR_CHECKCONDITION;
            case 0x08: TargetBusy = true; return _ERR_TARGETBUSY;
            case 0x18: return _ERR_TARGETCONFLICT;
            case 0x28: return _ERR_QUEFULL;
            default: return _ERR_UNKNOWN;
          }
        case HASTAT_TIMEOUT: return _ERR_TIMEOUT;
        case HASTAT_COMMAND_TIMEOUT: return _ERR_SRBTIMEOUT;
        case HASTAT_MESSAGE_REJECT: return _ERR_MESSAGEREJECT;
        case HASTAT_BUS_RESET: return _ERR_BUSRESET;
        case HASTAT_PARITY_ERROR: return _ERR_PARITYERR;
        case HASTAT_REQUEST_SENSE_FAILED: return _ERR_REQUESTSENSEFAILED;
        case HASTAT_SEL_TO: return _ERR_SELECTIONTIMEOUT;
        case HASTAT_DO_DU: return _ERR_DATAOVERRUN;
        case HASTAT_BUS_FREE: return _ERR_UNEXPECTEDBUSFREE;
        default: return _ERR_UNKNOWN;
      }
    case SS_INVALID_CMD: return _ERR_INVALIDREQUEST;
    case SS_INVALID_HA: return _ERR_INVALIDHA;
    case SS_NO_DEVICE: return _ERR_NODEVICE;
    case SS_INVALID_SRB: return _ERR_INVALIDSRB;
    case SS_BUFFER_ALIGN: return _ERR_BUFFERALIGNMENT;
    case SS_ASPI_IS_BUSY: return _ERR_ASPIBUSY;
    case SS_BUFFER_TO_BIG: return _ERR_BUFFERTOOBIG;
    default: return _ERR_UNKNOWN;
  }
}

// Turns the status into a text in two steps: first the layer's and the target's status, then, for
// a check condition, the sense key. AdditionalSenseInformation may add the detailed reason in
// brackets.
void TSCSIDevice::DecodeSense(TSRB_ExecSCSICmd& srb, QString& text) {
  QString result = GetAspiError(srb.Hdr.Status, srb.HaStat, srb.TargStat);
  if (result == _ERR_CHECKCONDITION) {
    const std::uint8_t b0 = srb.SenseArea[0];
    if (b0 == 0) {
      // A failed command without sense bytes keeps "CHECK CONDITION": an empty text would read
      // as success.
    } else if ((b0 & 0xFE) == 0x70) {
      // Fixed-format sense data, 70h or 71h: the low four bits of byte 2 are the key. A value of
      // 02h gives the "not ready" text.
      const std::uint8_t b2 = srb.SenseArea[2];
      switch (b2 & 0x0F) {
        case 0x0:
          // Key 0 is not an error in itself; the flag bits 80h, 40h and 20h are tried in that
          // order to find what is worth reporting.
          result = (b2 & 0x80) ? _ERR_FILEMARK : (b2 & 0x40) ? _ERR_ENDOFMEDIA : (b2 & 0x20) ? _ERR_ILLEGALLENGTH : _ERR_AS_00_00;
          break;
        case 0x1: result = _ERR_RECOVEREDERROR; break;
        case 0x2: result = _ERR_NOTREADY; break;
        case 0x3: result = _ERR_MEDIUMERROR; break;
        case 0x4: result = _ERR_HARDWAREERROR; break;
        case 0x5: result = _ERR_ILLEGALREQUEST; break;
        case 0x6: result = _ERR_UNITATTENTION; break;
        case 0x7: result = _ERR_DATAPROTECT; break;
        case 0x8: result = _ERR_ERASECHECK; break;
        case 0xA: result = _ERR_COPYABORTED; break;
        case 0xB: result = _ERR_ABORTEDCOMMAND; break;
        case 0xD: result = _ERR_VOLUMEOVERFLOW; break;
        case 0xE: result = _ERR_MISCOMPARE; break;
        case 0xF: result = _ERR_RESERVED; break;
        default: break;  // 9 and 0Ch keep "CHECK CONDITION"
      }
    } else {
      result = _ERR_UNKNOWN;
    }
  }
  text = result;
  // ExecScsiCommand passes ErrorText itself as the text parameter. Setting both and copying back
  // at the end gives the same result for a separate string too.
  ErrorText = result;
  AdditionalSenseInformation(srb);
  text = ErrorText;
}

void TSCSIDevice::AdditionalSenseInformation(TSRB_ExecSCSICmd& srb) {
  std::memcpy(LastSense.data(), srb.SenseArea, LastSense.size());
  const std::uint8_t asc = srb.SenseArea[12], ascq = srb.SenseArea[13];
  const QString* known = AdditionalSenseText(asc, ascq);
  // A pair that is not in the table is shown as decimal numbers, for example "4,8".
  const QString text = known ? *known : QStringLiteral("%1,%2").arg(asc).arg(ascq);
  // Byte 7 is the length of the additional sense data. At 0 the code pair at bytes 12 and 13 was
  // not supplied, so nothing is added.
  if (srb.SenseArea[7] != 0) ErrorText += QStringLiteral(" (") + text + QStringLiteral(")");
}

bool TSCSIDevice::AbortSCSICommand(TSRB_ExecSCSICmd& srb) {
  std::memset(&AbortRequest, 0, sizeof AbortRequest);
  AbortRequest.Hdr.Cmd = SC_ABORT_SRB;
  AbortRequest.Hdr.HaId = HaId;
  AbortRequest.ToAbort = &srb;
  SendToAspiLayer(&AbortRequest);
  return AbortRequest.Hdr.Status == SS_COMP;
}

QString TSCSIDevice::TraceLine(const TSRB_ExecSCSICmd& srb) const {
  QString line = QStringLiteral("<<< ") + QTime::currentTime().toString(QStringLiteral("mm:ss:zzz "));
  line += CommandName(srb.CDBByte[0]) + QLatin1Char(' ');
  line += QStringLiteral("(") + Hex(srb.CDBByte[0], 2) + QStringLiteral(") {") + Hex(srb.Hdr.Flags, 2) + QStringLiteral("|") +
          Hex(srb.CDBLen, 2) + QStringLiteral("} - ");
  line += QString::number(srb.Hdr.HaId) + QLatin1Char(':') + Hex(srb.Target & 0xF, 1) + QLatin1Char(':') + QString::number(srb.Lun);
  line += QStringLiteral(" <") + Hex(srb.Hdr.Status, 2) + QStringLiteral(">") + QStringLiteral(" [") + Hex(srb.BufLen, 5) +
          QStringLiteral("] ");
  for (int i = 1; i <= 15; ++i) line += Hex(srb.CDBByte[i], 2) + QLatin1Char(' ');
  line += QStringLiteral(" |");
  // At most 257 data bytes are shown, and none without a buffer. The line is made after the wait,
  // so for a read these are the bytes the drive returned.
  const std::uint32_t shown = srb.BufPointer ? std::min<std::uint32_t>(srb.BufLen, 257) : 0;
  for (std::uint32_t i = 0; i < shown; ++i) line += Hex(srb.BufPointer[i], 2) + QLatin1Char(' ');
  line += QStringLiteral("= ") + Hex(srb.HaStat, 2) + QLatin1Char(' ') + Hex(srb.TargStat, 2) + QLatin1Char(' ') +
          Hex(srb.SenseArea[0], 2) + QLatin1Char(' ') + Hex(srb.SenseArea[2], 2) + QLatin1Char(' ');
  line += QStringLiteral("ASC:") + Hex(srb.SenseArea[12], 2) + QStringLiteral(",ASQ:") + Hex(srb.SenseArea[13], 2) +
          QLatin1Char(' ') + ErrorText;
  return line;
}

// ---------------------------------------------------------------------------------------------
// MMC command wrappers

bool TSCSIDevice::Run(const std::uint8_t* cdb, int cdbLength, std::uint8_t direction, void* buffer, std::uint32_t length,
                      int timeout, TSRB_ExecSCSICmd* out) {
  // A caller that needs the status or sense bytes passes its own request; otherwise a local one
  // serves and goes away.
  TSRB_ExecSCSICmd local;
  TSRB_ExecSCSICmd& srb = out ? *out : local;
  std::memset(&srb, 0, sizeof srb);
  srb.Hdr.Flags = SRB_EVENT_NOTIFY | direction;
  srb.BufLen = buffer ? length : 0;
  srb.BufPointer = static_cast<std::uint8_t*>(buffer);
  srb.CDBLen = static_cast<std::uint8_t>(cdbLength);
  std::memcpy(srb.CDBByte, cdb, std::min(cdbLength, 16));
  // Not being sent and being refused by the drive both give false; ErrorText tells them apart.
  if (ExecScsiCommand(srb, timeout) != 1) return false;
  return srb.Hdr.Status == SS_COMP;
}

bool TSCSIDevice::TestUnitReady(int timeout) {
  const std::uint8_t cdb[6] = {0x00};
  return Run(cdb, 6, kNoData, nullptr, 0, timeout);
}

int TSCSIDevice::Rewind() {
  const std::uint8_t cdb[6] = {0x01};
  TSRB_ExecSCSICmd srb;
  std::memset(&srb, 0, sizeof srb);
  srb.Hdr.Flags = SRB_EVENT_NOTIFY;
  srb.CDBLen = 6;
  std::memcpy(srb.CDBByte, cdb, 6);
  // Returns whether the command was carried through, not whether the drive liked it: 1 also comes
  // back after a drive error.
  return ExecScsiCommand(srb, 10000);
}

bool TSCSIDevice::RequestSense(std::uint8_t* buffer, std::uint8_t length) {
  const std::uint8_t cdb[6] = {0x03, 0, 0, 0, length, 0};
  return Run(cdb, 6, kDataIn, buffer, length, 10000);
}

bool TSCSIDevice::FormatUnit(std::uint8_t byte1, const std::uint8_t* buffer, int length) {
  const std::uint8_t cdb[6] = {0x04, byte1};
  // The list is copied into a buffer of 64 bytes and a longer one is cut to that. Without a list
  // the length is ignored, because Run sends no data for a null buffer.
  std::uint8_t list[64] = {};
  length = std::clamp(length, 0, int(sizeof list));
  if (buffer) std::memcpy(list, buffer, length);
  return Run(cdb, 6, kDataOut, buffer ? list : nullptr, length, 10000);
}

bool TSCSIDevice::Inquiry() {
  const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 128, 0};
  // InquiryData is not cleared first, so a failed call can leave an earlier drive's answer in it;
  // callers must check the result before using it.
  return Run(cdb, 6, kDataIn, InquiryData, 128, 10000);
}

bool TSCSIDevice::LoadMedium(bool eject) {
  // Byte 4 holds the load/eject bit (2) and the start bit (1): 2 opens the tray, and 3 closes it
  // and starts the disc.
  const std::uint8_t cdb[6] = {0x1B, 0, 0, 0, std::uint8_t(eject ? 2 : 3), 0};
  CloseFH = true;
  const bool ok = Run(cdb, 6, kNoData, nullptr, 0, 20000);
  CloseFH = false;
  return ok;
}

bool TSCSIDevice::LockMedium(bool allowRemoval) {
  // The parameter is the reverse of the method's name: true sends 0 and releases the medium, false
  // sends 1 and locks it in.
  const std::uint8_t cdb[6] = {0x1E, 0, 0, 0, std::uint8_t(allowRemoval ? 0 : 1), 0};
  if (allowRemoval) CloseFH = true;
  const bool ok = Run(cdb, 6, kNoData, nullptr, 0, 10000);
  CloseFH = false;
  return ok;
}

bool TSCSIDevice::GetFormatCapacity(std::uint32_t& blocks, std::uint32_t& blockSize) {
  std::uint8_t* a = Work().FormatCaps;
  std::memset(a, 0, 28);
  const std::uint8_t cdb[10] = {0x23, 0, 0, 0, 0, 0, 0, 0, 248, 0};
  if (!Run(cdb, 10, kDataIn, a, 248, 10000)) return false;
  blockSize = 2048;
  // Tests the last four bytes of an 8-byte capacity descriptor: a type byte of 0 and a block
  // length of 000800h, which is 2048. The descriptors begin at bytes 4, 12 and 20, so these halves
  // lie at 8, 16 and 24. The first match supplies the block count, and without a match the first
  // descriptor does.
  const auto is2048 = [&](int at) { return a[at] == 0 && a[at + 1] == 0 && a[at + 2] == 0x08 && a[at + 3] == 0; };
  if (is2048(8))
    blocks = Be32(a + 4);
  else if (is2048(16) || (a[16] == 0x98 && a[17] == 0 && a[18] == 0 && a[19] == 0))
    blocks = Be32(a + 12);
  else if (is2048(24))
    blocks = Be32(a + 20);
  else
    blocks = Be32(a + 4);
  return true;
}

bool TSCSIDevice::ReadCapacity(std::uint32_t& lastBlock, std::uint32_t& blockLength) {
  std::uint8_t* a = Work().Small;
  std::memset(a, 0, 8);
  const std::uint8_t cdb[10] = {0x25};
  if (!Run(cdb, 10, kDataIn, a, 8, 10000)) return false;
  // This is the address of the last block, not a count: a disc of 1000 blocks answers 999.
  lastBlock = Be32(a);
  blockLength = Be32(a + 4);
  return true;
}

bool TSCSIDevice::Read10(std::uint32_t lba, std::uint16_t count, std::uint8_t* buffer, std::uint32_t length) {
  std::uint8_t cdb[10] = {0x28};
  PutBe32(cdb + 2, lba);
  PutBe16(cdb + 7, count);
  return Run(cdb, 10, kDataIn, buffer, length, 10000);
}

bool TSCSIDevice::Write10(std::uint32_t lba, std::uint16_t count, std::uint8_t* buffer, std::uint32_t length,
                          std::uint8_t flags) {
  std::uint8_t cdb[10] = {0x2A};
  PutBe32(cdb + 2, lba);
  PutBe16(cdb + 7, count);
  TSRB_ExecSCSICmd srb;
  std::memset(&srb, 0, sizeof srb);
  // The flags are sent as given, without the notify flag that Run adds, so the caller decides how
  // the request completes.
  srb.Hdr.Flags = flags;
  srb.BufLen = length;
  srb.BufPointer = buffer;
  srb.CDBLen = 10;
  std::memcpy(srb.CDBByte, cdb, 10);
  // A write that was never sent wrote nothing: it fails.
  if (ExecScsiCommand(srb, 120000) != 1) return false;
  return srb.Hdr.Status == SS_COMP;
}

bool TSCSIDevice::FlushCache(int timeout, bool immed) {
  const std::uint8_t cdb[10] = {0x35, std::uint8_t(immed ? 2 : 0)};
  return Run(cdb, 10, kNoData, nullptr, 0, timeout);
}

bool TSCSIDevice::ReadTOC(std::uint8_t format, std::uint8_t* buffer, int length, std::uint8_t track, bool msf,
                          std::uint8_t control) {
  // The length goes into a single byte of the command here, so a larger value would be cut without
  // notice.
  if (length > 255 || length < 0) {
    ErrorText = _ERR_INVALIDREQUEST;
    return false;
  }
  const std::uint8_t cdb[10] = {0x43, std::uint8_t(msf ? 2 : 0), format, 0, 0, 0, track, 0, std::uint8_t(length), control};
  return Run(cdb, 10, kDataIn, buffer, length, 10000);
}

bool TSCSIDevice::GetConfigData(std::uint8_t rt, std::uint16_t feature, std::uint8_t* buffer, int length) {
  std::uint8_t cdb[10] = {0x46, rt};
  PutBe16(cdb + 2, feature);
  PutBe16(cdb + 7, std::uint16_t(length));
  return Run(cdb, 10, kDataIn, buffer, length, 30000);
}

bool TSCSIDevice::ReadDiscInformationRaw(std::uint8_t* buffer, int length) {
  // Clears this thread's shared buffer even when the answer goes elsewhere, so an old disc's data
  // can't survive a failed read.
  std::memset(DiscInfo(), 0, kDiscInfoSize);
  std::uint8_t cdb[10] = {0x51};
  PutBe16(cdb + 7, std::uint16_t(length));
  return Run(cdb, 10, kDataIn, buffer, length, 10000);
}

bool TSCSIDevice::ReadDiscInformation() {
  std::uint8_t* info = DiscInfo();
  if (!ReadDiscInformationRaw(info, kDiscInfoSize)) return false;
  // Only the length field is turned to host order; later bytes are used singly, as the drive sent
  // them.
  PutHost16(info, Be16(info));
  return true;
}

bool TSCSIDevice::ReadTrackInformation(std::uint8_t track) {
  std::memset(TrackInfo, 0, sizeof TrackInfo);
  // Byte 1 = 1 says that the address is a track number. The number 0xFF asks for the track that is
  // not yet written.
  std::uint8_t cdb[10] = {0x52, 1, 0, 0, 0, track, 0, 0, 40, 0};
  if (!Run(cdb, 10, kDataIn, TrackInfo, 40, 60000)) return false;
  PutHost16(TrackInfo, Be16(TrackInfo));
  // The six 32-bit fields are converted in place, and Fields relies on it: it reads them in host
  // order. After a failed command TrackInfo has been cleared and is not converted.
  for (int at : {8, 12, 16, 20, 24, 28}) PutHost32(TrackInfo + at, Be32(TrackInfo + at));
  return true;
}

bool TSCSIDevice::ReserveTrack(std::uint32_t size) {
  std::uint8_t cdb[10] = {0x53};
  PutBe32(cdb + 5, size);
  return Run(cdb, 10, kNoData, nullptr, 0, 10000);
}

bool TSCSIDevice::SendOPC() {
  const std::uint8_t cdb[10] = {0x54, 1};
  return Run(cdb, 10, kNoData, nullptr, 0, 150000);
}

bool TSCSIDevice::ModeSelect10(const std::uint8_t* buffer, int length) {
  if (length < 0 || length > kModeBufferSize) {
    ErrorText = _ERR_BUFFERTOOBIG;
    return false;
  }
  std::uint8_t* mode = Work().Mode;
  // The caller may have built the list in the work buffer itself, and memcpy must not copy a range
  // onto itself.
  if (buffer != mode) std::memcpy(mode, buffer, length);
  std::uint8_t cdb[10] = {0x55, 0x10};
  PutBe16(cdb + 7, std::uint16_t(length));
  return Run(cdb, 10, kDataOut, mode, length, 10000);
}

bool TSCSIDevice::ModeSense10(std::uint8_t page, std::uint8_t* buffer, int clearSize, int length, bool defaults,
                              int bufferSize) {
  // Both the cleared range, one byte more than clearSize, and the answer must fit the caller's
  // buffer. With a 256-byte buffer, clearSize may be 255 at most.
  if (length < 0 || length > kModeBufferSize || length > bufferSize || clearSize < 0 || clearSize + 1 > bufferSize) {
    ErrorText = _ERR_BUFFERTOOBIG;
    return false;
  }
  std::memset(buffer, 0, clearSize + 1);
  std::uint8_t* mode = Work().Mode;
  // Adding 80h to the page asks for the drive's default values instead of the current ones: page
  // 2Ah becomes AAh.
  std::uint8_t cdb[10] = {0x5A, 0, std::uint8_t(defaults ? page + 0x80 : page)};
  PutBe16(cdb + 7, std::uint16_t(length));
  if (!Run(cdb, 10, kDataIn, mode, length, 20000)) return false;
  // Copied only after success, so a failed command leaves zeros at the start of the caller's
  // buffer.
  std::memcpy(buffer, mode, length);
  return true;
}

bool TSCSIDevice::CloseTrack(bool track, bool immed, bool finalizePlus, std::uint8_t) {
  // The close function is 5 for finalizePlus, which wins over track, then 1 for a track and 2 for
  // a session. The track number FFh goes with the track flag.
  const std::uint8_t cdb[10] = {0x5B, std::uint8_t(immed ? 1 : 0), std::uint8_t(finalizePlus ? 5 : track ? 1 : 2), 0, 0,
                                std::uint8_t(track ? 0xFF : 0)};
  return Run(cdb, 10, kNoData, nullptr, 0, 180000);
}

bool TSCSIDevice::CloseTrackDVD(bool immed, std::uint8_t function, std::uint8_t b3, std::uint8_t b4, std::uint8_t b5) {
  const std::uint8_t cdb[10] = {0x5B, std::uint8_t(immed ? 1 : 0), function, b3, b4, b5};
  return Run(cdb, 10, kNoData, nullptr, 0, 180000);
}

bool TSCSIDevice::ReadBufferCapacity(std::uint32_t& size, std::uint32_t& free) {
  std::uint8_t* a = Work().Small;
  std::memset(a, 0, 32);
  const std::uint8_t cdb[10] = {0x5C, 0, 0, 0, 0, 0, 0, 0, 32, 0};
  if (!Run(cdb, 10, kDataIn, a, 32, 10000)) {
    // After a failure the free space reads as 0, so an old value can't suggest that there is room.
    DeviceFreeBufferSize = 0;
    return false;
  }
  size = Be32(a + 4);
  free = Be32(a + 8);
  DeviceBufferSize = size;
  // FFFFFFFFh is taken as the whole buffer being free. The caller's free parameter keeps the
  // drive's raw value.
  DeviceFreeBufferSize = free == 0xFFFFFFFFu ? size : free;
  return true;
}

bool TSCSIDevice::SendCueSheet(const std::uint8_t* buffer, int length) {
  std::uint8_t cdb[10] = {0x5D};
  PutBe16(cdb + 7, std::uint16_t(length));
  // The cast removes const just to fit the request's pointer type; the transfer goes out to the
  // drive.
  return Run(cdb, 10, kDataOut, const_cast<std::uint8_t*>(buffer), length, 30000);
}

bool TSCSIDevice::ReadDVDStructure(std::uint8_t layer, std::uint8_t format, std::uint8_t* buffer, std::uint16_t length) {
  std::uint8_t cdb[12] = {0xAD, 0, 0, 0, 0, 0, layer, format};
  PutBe16(cdb + 8, length);
  return Run(cdb, 12, kDataIn, buffer, length, 10000);
}

bool TSCSIDevice::SetStreaming(const std::uint8_t* buffer, std::uint16_t length) {
  std::uint8_t cdb[12] = {0xB6};
  PutBe16(cdb + 9, length);
  return Run(cdb, 12, kDataOut, const_cast<std::uint8_t*>(buffer), length, 10000);
}

bool TSCSIDevice::SetCDSpeed(std::uint32_t read, std::uint32_t write) {
  std::uint8_t cdb[12] = {0xBB};
  // A speed of 0 is sent as FFFFh, which asks the drive for its highest speed.
  PutBe16(cdb + 2, read == 0 ? 0xFFFF : read);
  PutBe16(cdb + 4, write == 0 ? 0xFFFF : write);
  return Run(cdb, 12, kNoData, nullptr, 0, 10000);
}

bool TSCSIDevice::ReadCD(std::uint32_t lba, std::uint16_t count, std::uint8_t* buffer, std::uint32_t length,
                         std::uint8_t byte1, std::uint8_t byte9, std::uint8_t byte10) {
  std::uint8_t cdb[12] = {0xBE, byte1};
  PutBe32(cdb + 2, lba);
  PutBe16(cdb + 7, count);
  cdb[9] = byte9;
  cdb[10] = byte10;
  return Run(cdb, 12, kDataIn, buffer, length, 10000);
}

bool TSCSIDevice::SendDVDStructure(std::uint8_t format, const std::uint8_t* buffer, std::uint16_t length) {
  std::uint8_t cdb[12] = {0xBF, 0, 0, 0, 0, 0, 0, format};
  PutBe16(cdb + 8, length);
  return Run(cdb, 12, kDataOut, const_cast<std::uint8_t*>(buffer), length, 10000);
}

bool TSCSIDevice::SendDVDStructureTimeStamp(const QDateTime& when) {
  // The first two bytes hold 20, the length of what follows them. The 14 digits of the time start
  // at byte 8 and fill the 22 bytes exactly.
  std::uint8_t s[22] = {0x00, 0x14};
  const QByteArray stamp = when.toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
  std::memcpy(s + 8, stamp.constData(), std::min<qsizetype>(14, stamp.size()));
  return SendDVDStructure(0x0F, s, 22);
}

void TSCSIDevice::LockDrive(bool value) { CloseFH = value; }

bool TSCSIDevice::GetPerformance(std::uint8_t type, std::uint16_t maxDescriptors, std::uint8_t* buffer,
                                 std::uint32_t length) {
  std::uint8_t cdb[12] = {0xAC};
  PutBe16(cdb + 8, maxDescriptors);
  cdb[10] = type;
  return Run(cdb, 12, kDataIn, buffer, length, 10000);
}

// Tries three sources until one yields a speed: the performance descriptors, the capabilities page
// and the plain maximum. The result is in ascending order without duplicates, which
// MatchListedSpeed needs. It is empty if no source answers.
std::vector<std::uint16_t> TSCSIDevice::WriteSpeedList() {
  std::vector<std::uint16_t> speeds;
  const auto add = [&](std::uint32_t kbps) {
    // Drops zeros and speeds that don't fit the 16-bit field of SET CD SPEED.
    if (kbps > 0 && kbps <= 0xFFFF) speeds.push_back(std::uint16_t(kbps));
  };
  constexpr int kDescriptors = 32;
  std::vector<std::uint8_t> answer(8 + 16 * kDescriptors, 0);
  if (GetPerformance(0x03, kDescriptors, answer.data(), std::uint32_t(answer.size()))) {
    // The announced length covers 4 more header bytes and then 16 per descriptor: 52 gives (52 -
    // 4) / 16 = 3. The limit keeps a larger number from reading past the answer.
    const std::uint32_t n = std::min<std::uint32_t>((Be32(answer.data()) >= 4 ? Be32(answer.data()) - 4 : 0) / 16, kDescriptors);
    for (std::uint32_t i = 0; i < n; ++i) add(Be32(answer.data() + 8 + 16 * i + 12));
  }
  if (speeds.empty()) {
    std::uint8_t page[256];
    if (ModeSense10(0x2A, page, 255, 255, false, sizeof page)) {
      const int at = PageOffset(page, 0x2A, 8);
      const int length = std::min(ModeAnswerLength(page, 255), 255);
      // Write speed performance descriptors: their count at byte 30, four bytes each from 32.
      const int n = at + 32 <= length ? Be16(page + at + 30) : 0;
      // A descriptor counts only if its four bytes lie within the real answer. With the page at 8,
      // the first one is at 40 and its speed at 42.
      for (int i = 0; i < n && at + 32 + 4 * i + 4 <= length; ++i) add(Be16(page + at + 32 + 4 * i + 2));
    }
  }
  if (speeds.empty()) add(MaxWriteSpeed());
  std::sort(speeds.begin(), speeds.end());
  speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
  return speeds;
}

std::uint16_t TSCSIDevice::MatchListedSpeed(const std::vector<std::uint16_t>& listed, std::uint16_t asked) {
  if (listed.empty() || asked == 0) return asked;
  // Compares rounded CD speeds, so small differences in KB/s don't matter: 1408 and 1411 are both
  // 8X.
  const auto rating = [](double kbps) { return std::lround(kbps / 176.4); };
  const long wanted = rating(asked);
  std::uint16_t below = 0;
  for (std::uint16_t s : listed) {
    if (rating(s) == wanted) return s;
    // The list is ascending, so this ends as the highest speed below the wanted one. With 706 and
    // 1411 listed, a wish of 1058 (6X) gives 706.
    if (rating(s) < wanted) below = s;
  }
  // If all listed speeds are faster than asked, the slowest one is used.
  return below ? below : listed.front();
}

void TSCSIDevice::SetWriteSpeed(std::uint16_t speed) {
  // A drive rounds a speed it does not list down to the next one it does: 8 x 176 KB/s would
  // be 4X on a drive that lists 1411 KB/s for 8X. Ask for its own value.
  if (speed != 0 && HaId != 254) speed = MatchListedSpeed(WriteSpeedList(), speed);
  SetCDSpeed(FReadSpeed, speed);
  // Keeps the matched speed, not the asked one, so EraseDisc sends the drive a value from its own
  // list.
  FWriteSpeed = speed;
}

QString TSCSIDevice::DeviceName() {
  if (InternalLayerActive()) {
    const QString path = DrivePathOfAddress(HaId, Target, Lun);
    if (!path.isEmpty()) return path;
  }
  return DeviceID.isEmpty() ? QStringLiteral("%1:%2:%3").arg(HaId).arg(Target).arg(Lun) : DeviceID;
}

int TSCSIDevice::HoldDevice() {
  if (!InternalLayerActive() || HaId == 254) return 0;
  return HoldDrive(HaId, Target, Lun);
}

void TSCSIDevice::ReleaseDevice() {
  // The address is taken at the time of the call, so a hold and its release need the same drive to
  // be selected.
  if (InternalLayerActive() && HaId != 254) ReleaseDrive(HaId, Target, Lun);
}

namespace {
bool PermissionDenied(int error) { return error == EPERM || error == EACCES || error == EROFS; }
}  // namespace

QString TSCSIDevice::OpenFailure(int error) {
  // A missing permission gets its own text with the group that may use the drive, or "?" if none
  // is found.
  if (PermissionDenied(error)) {
    const QString group = InternalLayerActive() ? DriveGroupOfAddress(HaId, Target, Lun) : QString();
    return FormatText(_ERR_NOPERMISSION, DeviceName(), group.isEmpty() ? QStringLiteral("?") : group);
  }
  return FormatText(_ERR_DEVICEOPEN, DeviceName(), qt_error_string(error).toUpper());
}

QString TSCSIDevice::WriteFailure(const QString& refusal) {
  const int error = LastPassThroughErrno();
  // A permission error on the pass-through comes before the refusal text, since the drive is then
  // not the one that said no.
  if (PermissionDenied(error)) return OpenFailure(error);
  return FormatText(refusal, DeviceName(), ErrorText.isEmpty() ? _ERR_UNKNOWN : ErrorText);
}

bool TSCSIDevice::WaitForReady(int timeout, int interval) {
  std::uint8_t* sense = Work().SenseInfo;
  // Just the pauses are counted, not the time the commands take. With a timeout of 3000 and an
  // interval of 5000, one poll already brings the rest to -2000 and the wait fails.
  std::int64_t remaining = timeout;
  std::memset(sense, 0, 40);
  if (ReadyPollQuirk || GlobalReadyPollQuirk) {
    do {
      scsi::SleepMs(1500);
      remaining -= 1500;
      if (remaining < 0) break;
      TestUnitReady(5000);
    } while (NotReady());
  }
  if (MediumIs == dtDVDRAM) {
    // Marks the drive as still busy, so that DVD-RAM can't take the early return below and goes
    // through the full polling instead.
    sense[12] = 4;
  } else {
    do {
      scsi::SleepMs(interval);
      ReadDiscInformation();
      remaining -= interval;
      if (remaining < 0) return false;
    } while (NotReady());
  }
  // The sense buffer is still all zero here for other discs, so a single successful test is enough
  // for them.
  if (TestUnitReady(5000) && sense[12] == 0) return true;
  bool ready = false;
  do {
    scsi::SleepMs(interval);
    remaining -= interval;
    if (remaining < 0) return false;
    ready = TestUnitReady(5000);
  } while (NotReady());
  // A drive that stopped answering, or has no disc, is not ready.
  if (!ready) return false;
  do {
    std::memset(sense, 0, 40);
    if (!RequestSense(sense, 40)) return false;
    remaining -= interval;
    if (remaining < 0) return false;
    // A first byte of F0h is handled like code 4, not ready. The loop ends when the drive reports
    // code 0, and the time limit also bounds it for other codes.
    if (sense[0] == 0xF0) sense[12] = 4;
    if (sense[12] == 4) scsi::SleepMs(interval);
  } while (sense[12] != 0);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Capabilities, write parameters and disc information

bool TSCSIDevice::GetDeviceCapabilities(bool) {
  // Works in two rounds. The page's default values and the two DVD features give the capability
  // set; the current values then give the speeds and stay in CapabilitiesPage. A failure of the
  // first round is tolerated, while the second decides the result.
  Capabilities.Clear();
  DeviceMaxWriteSpeed = DeviceMaxReadSpeed = 0;
  std::memset(CapabilitiesPage, 0, sizeof CapabilitiesPage);
  int offset = 15;
  std::uint8_t answer[256];
  std::uint8_t* page = CapabilitiesPage;
  const auto copyPage = [&](int at, int asked) {
    std::memset(page, 0, sizeof CapabilitiesPage);
    // Copies no more than the drive really sent and the page can hold; the rest stays zero and
    // reads as "not supported".
    const int n = std::clamp(ModeAnswerLength(answer, asked) - at, 0, int(sizeof CapabilitiesPage));
    std::memcpy(page, answer + at, n);
  };
  if (ModeSense10(0x2A, answer, 255, 255, true, sizeof answer)) {
    offset = PageOffset(answer, 0x2A, 8);
    copyPage(offset, 255);
    const std::pair<int, TScsiDeviceCapability> bits2[] = {{0, dcReadCDR}, {1, dcReadCDRW}, {2, dcReadMethod2},
                                                            {3, dcReadDVD}, {4, dcReadDVDR}, {4, dcReadDVDRW},
                                                            {5, dcReadDVDRAM}};
    for (auto [bit, cap] : bits2)
      if (page[2] & (1 << bit)) Capabilities.Include(cap);
    const std::pair<int, TScsiDeviceCapability> bits3[] = {{0, dcWriteCDR}, {1, dcWriteCDRW}, {2, dcWriteTest},
                                                            {4, dcWriteDVDR}, {4, dcWriteDVDRW}, {5, dcWriteDVDRAM}};
    for (auto [bit, cap] : bits3)
      if (page[3] & (1 << bit)) Capabilities.Include(cap);
    if (page[4] & 0x80) Capabilities.Include(dcUnderrunProtection);
    if (IsJustLinkCapable() || ForceUnderrunQuirk) Capabilities.Include(dcUnderrunProtection);
    // A missing speed is stored as 1 when bit 20h of byte 3 is set, otherwise as 0; the second
    // round raises it to the real or assumed speed.
    DeviceMaxWriteSpeed = Be16(page + 18) ? Be16(page + 18) : ((page[3] & 0x20) ? 1 : 0);
    DeviceMaxReadSpeed = Be16(page + 8) ? Be16(page + 8) : ((page[3] & 0x20) ? 1 : 0);
    std::uint8_t config[114];
    const std::pair<std::uint16_t, std::array<TScsiDeviceCapability, 4>> features[] = {
        {0x2A, {dcReadDVDPLUSR, dcReadDVDPLUSRW, dcWriteDVDPLUSR, dcWriteDVDPLUSRW}},
        {0x2F, {dcReadDVDR, dcReadDVDRW, dcWriteDVDR, dcWriteDVDRW}}};
    for (const auto& [feature, caps] : features) {
      std::memset(config, 0, sizeof config);
      // The descriptor starts after an 8-byte header. Its code is checked because a successful
      // answer may hold no descriptor for the feature.
      if (GetConfigData(2, feature, config, sizeof config) && Be16(config + 8) == feature) {
        Capabilities.Include(caps[0]);
        Capabilities.Include(caps[1]);
        // Byte 12 is the first byte behind the descriptor's own 4-byte head. The read pair is
        // added without it, the write pair just when it is 1.
        if (config[12] == 1) {
          Capabilities.Include(caps[2]);
          Capabilities.Include(caps[3]);
        }
      }
    }
  }
  if (!ModeSense10(0x2A, answer, 127, 128, false, sizeof answer)) return false;
  offset = PageOffset(answer, 0x2A, offset);
  copyPage(offset, 128);
  // A drive that gives no speed is taken as 1385 KB/s, single DVD speed. This must happen before
  // the conversion below, because the value is stored big-endian.
  if (Be16(page + 20) == 0) PutBe16(page + 20, 1385);
  if (Be16(page + 18) == 0) PutBe16(page + 18, 1385);
  // From here on these fields are in host order, which the four speed methods below rely on.
  for (int at : {8, 12, 14, 18, 20}) PutHost16(page + at, Be16(page + at));
  DeviceMaxWriteSpeed = std::max(DeviceMaxWriteSpeed, Host16(page + 18));
  DeviceMaxReadSpeed = std::max(DeviceMaxReadSpeed, Host16(page + 8));
  return true;
}

// Reads the page from the drive again, so a call costs several commands and rebuilds Capabilities.
// The three methods after it work the same way.
std::uint16_t TSCSIDevice::MaxWriteSpeed() { return GetDeviceCapabilities() ? Host16(CapabilitiesPage + 18) : 0; }
std::uint16_t TSCSIDevice::MaxReadSpeed() { return GetDeviceCapabilities() ? Host16(CapabilitiesPage + 8) : 0; }
std::uint16_t TSCSIDevice::CurrentWriteSpeed() { return GetDeviceCapabilities() ? Host16(CapabilitiesPage + 20) : 0; }
std::uint16_t TSCSIDevice::CurrentReadSpeed() { return GetDeviceCapabilities() ? Host16(CapabilitiesPage + 14) : 0; }

bool TSCSIDevice::IsJustLinkCapable() {
  std::uint8_t answer[128];
  if (!ModeSense10(0x30, answer, 127, 128, false, sizeof answer)) return false;
  // The page code found at one of the three possible positions is the whole test; the page's
  // contents are not looked at.
  return answer[16] == 0x30 || answer[8] == 0x30 || answer[7] == 0x30;
}

namespace {

// MODE SELECT of an 8-byte zero header and a page of the length the drive gave it (at most 255),
// never reading past the stored copy of the page.
int BuildModeSelect(std::uint8_t* list, const std::uint8_t* page, int stored) {
  // Byte 1 does not count the page's first two bytes: a value of 50 gives a page of 52 bytes and a
  // list of 60. The largest, 255, needs 265 bytes, the size of the caller's buffer.
  const int pageLength = page[1] + 2;
  std::memset(list, 0, 8 + 257);
  std::memcpy(list + 8, page, std::min(stored, pageLength));
  list[8] &= 0x7F;  // the saveable bit is reserved in MODE SELECT
  return 8 + pageLength;
}

}  // namespace

// Finds out whether the drive supports a method by setting it: an accepted MODE SELECT is the
// answer. The test therefore changes the drive's write parameters.
bool TSCSIDevice::CheckWriteMethod(TWriteMethod method) {
  std::uint8_t answer[512];
  if (!ModeSense10(0x05, answer, 511, 512, false, sizeof answer)) return false;
  const int offset = answer[16] == 0x05 ? 16 : 8;
  std::memcpy(WriteParamsPage, answer + offset, sizeof WriteParamsPage);
  std::uint8_t* p = WriteParamsPage;
  p[4] = 0;
  const std::uint8_t type = method == wmTAO ? 1 : method == wmSAO ? 2 : 3;
  // The write type takes the low four bits; the flags above it stay as the drive reported them.
  p[2] = std::uint8_t((p[2] & 0xF0) | type);
  if (method == wmDAO) p[4] = 1;
  p[3] = 0;
  p[8] = 0;
  p[9] = 0;
  // The audio pause length in sectors: 150 at 75 per second are two seconds.
  PutBe16(p + 14, 150);
  std::uint8_t list[8 + 257];
  const int length = BuildModeSelect(list, p, sizeof WriteParamsPage);
  return ModeSelect10(list, length);
}

bool TSCSIDevice::GetWriteMethods() {
  WriteMethods.Clear();
  // Tried in this order, so the drive is left with the settings of the last method it accepted.
  // Writing code must set its own parameters afterwards.
  for (TWriteMethod m : {wmDAO, wmSAO, wmTAO})
    if (CheckWriteMethod(m)) WriteMethods.Include(m);
  return true;
}

// Reads the write parameters page, changes it for the disc type and sends it back. DVD-RAM
// succeeds without a command. Later blocks overwrite earlier ones, so their order is part of the
// result.
bool TSCSIDevice::SetWriteParams(bool testWrite, bool underrun, bool, std::int16_t discType) {
  if (discType == dtDVDRAM) return true;
  std::uint8_t answer[512];
  if (!ModeSense10(0x05, answer, 511, 512, false, sizeof answer)) return false;
  const int offset = PageOffset(answer, 0x05, 8);
  std::memcpy(WriteParamsPage, answer + offset, sizeof WriteParamsPage);
  std::uint8_t* p = WriteParamsPage;
  // A fixed page length of 50, whatever the drive reported; together with the 8-byte header it
  // makes the 60 bytes sent at the end.
  p[1] = 50;
  if (discType == dtDVDR) {
    p[2] = 0x60;
    p[3] = 0xE5;
    p[5] = 16;
    PutBe32(p + 10, 16);
  } else {
    p[2] = 0x01;
    p[3] = 0x04;
    p[5] = 0;
    PutBe32(p + 10, 0);
  }
  p[4] = 8;
  if (discType == dtDVDPLUSRW || discType == dtDVDPLUSR) {
    p[2] = 0x22;
    p[3] |= 0xC0;
  }
  if (LinkSizeQuirk) p[2] |= 0x20;
  switch (discType) {
    case dtDVDR: case dtDVDRW: case dtDVDRWRestricted: case dtDVDRWSequential: case dtDVDPLUSR:
      p[3] |= 0xE0;
      break;
    default:
      // The top two bits of byte 3 allow a further session. They are cleared when the disc is to
      // be finalized, and for a test write.
      if (testWrite || FinalizeDisc)
        p[3] &= ~0xC0;
      else
        p[3] |= 0xC0;
  }
  // Underrun protection (40h) and test writing (10h) are set only if the caller asks for them and
  // the drive has the capability; otherwise the bit is cleared.
  p[2] = std::uint8_t((p[2] & ~0x40) | ((underrun && Capabilities.Contains(dcUnderrunProtection)) ? 0x40 : 0));
  p[2] = std::uint8_t((p[2] & ~0x10) | ((testWrite && Capabilities.Contains(dcWriteTest)) ? 0x10 : 0));
  p[6] = p[7] = p[8] = p[9] = 0;
  if (discType == dtDVDPLUSR) {
    p[6] = 0x10;
    PutBe32(p + 10, 16);
  }
  if (discType == dtDVDRWRestricted || discType == dtDVDRWSequential) {
    p[2] = 0x20;
    p[3] = 0xC5;
    p[5] = 16;
  }
  // For DVD+R, byte 3 starts as 04h, becomes C4h and then E4h in the steps above, and ends here as
  // C4h.
  if (discType == dtDVDPLUSR) {
    p[3] = 0xC4;
    p[6] = 0;
  }
  if (discType == dtDVDPLUSRW) {
    p[3] = 0x04;
    p[5] = 16;
  }
  PutBe16(p + 14, 150);
  std::uint8_t list[60] = {};
  std::memcpy(list + 8, p, 52);
  list[8] &= 0x7F;
  // With a block descriptor in the answer, the page's last seven bytes, 45 to 51, are sent as
  // zero.
  if (offset == 16) std::memset(list + 8 + 45, 0, 7);
  return ModeSelect10(list, 60);
}

// Asks from the most exact source to the weakest: the current profile, the ATIP, the erasable bit,
// and at last a ready drive, taken as CD-ROM. If none answers, the type stays unknown. AtipData
// and DiscInfo may be overwritten on the way.
std::uint8_t TSCSIDevice::DiscType() {
  std::uint8_t type = dtUnknown;
  std::uint8_t config[114] = {};
  if (GetConfigData(2, 0, config, sizeof config)) {
    switch (Be16(config + 6)) {
      case 0x08: type = dtCDROM; break;
      case 0x09: type = dtCDR; break;
      case 0x0A: type = dtCDRW; break;
      case 0x10: type = dtDVDROM; break;
      case 0x11: type = dtDVDR; break;
      case 0x12: type = dtDVDRAM; break;
      case 0x13: type = dtDVDRWRestricted; break;
      case 0x14: type = dtDVDRWSequential; break;
      case 0x1A: type = dtDVDPLUSRW; break;
      case 0x1B: type = dtDVDPLUSR; break;
      case 0x20: type = dtDDCDROM; break;
      case 0x21: type = dtDDCDR; break;
      case 0x22: type = dtDDCDRW; break;
      default: break;
    }
  }
  if (type == dtUnknown && ReadTOC(4, AtipData, sizeof AtipData, 0, false, 0)) {
    const std::uint8_t b6 = AtipData[6];
    // Bit 80h is expected in a real ATIP, and bit 40h then marks a rewritable disc.
    type = !(b6 & 0x80) ? dtCDROM : (b6 & 0x40) ? dtCDRW : dtCDR;
  }
  if (type == dtUnknown && ReadDiscInformation()) type = (DiscInfo()[2] & 0x10) ? dtCDRW : dtCDR;
  if (type == dtUnknown && TestUnitReady(5000)) type = dtCDROM;
  return type;
}

bool TSCSIDevice::Erasable() {
  if (ReadDiscInformation()) return DiscInfo()[2] & 0x10;
  // Without an answer from the drive the disc type decides, and it is also stored for other code
  // that reads MediumIs.
  MediumIs = DiscType();
  const int m = MediumIs;
  return m == dtDVDRAM || m == dtDVDRWRestricted || m == dtDVDRWSequential || m == dtDVDPLUSRW;
}

// The low two bits are 0 for an empty disc, 1 for an open one and 2 for a complete one; -1 means
// the drive did not answer.
std::int16_t TSCSIDevice::DiscStatus() { return ReadDiscInformation() ? DiscInfo()[2] & 3 : -1; }

std::int16_t TSCSIDevice::LastSessionStatus() {
  if (!ReadDiscInformation()) return -1;
  const std::uint8_t state = (DiscInfo()[2] >> 2) & 3;
  // Replaces the whole status byte in the shared buffer. The disc status and the erasable bit are
  // gone until the next ReadDiscInformation.
  DiscInfo()[2] = state;
  return state;
}

std::uint16_t TSCSIDevice::SessionsOnDisc() {
  if (!ReadDiscInformation()) return 0;
  std::uint8_t* info = DiscInfo();
  // Tested before the byte is overwritten below: an empty disc has no session, whatever the count
  // says.
  if ((info[2] & 3) == 0) return 0;
  std::uint16_t n = info[4];
  const std::uint8_t state = (info[2] >> 2) & 3;
  info[2] = state;
  // An empty last session is counted by the drive but holds nothing: a count of 2 becomes 1.
  if (state == 0 && n > 0) --n;
  return n;
}

namespace {
struct TrackFields {
  std::uint32_t Start, NextWritable, Free, Packet, Size, LastRecorded;
};
// Expects bytes that ReadTrackInformation has already turned to host order.
TrackFields Fields(const std::uint8_t* t) {
  return {Host32(t + 8), Host32(t + 12), Host32(t + 16), Host32(t + 20), Host32(t + 24), Host32(t + 28)};
}
}  // namespace

void TSCSIDevice::SetTaoDataParams() {
  // With the disc to be closed the drive reports the next writable address for TAO data writing.
  const bool finalize = FinalizeDisc;
  FinalizeDisc = true;
  SetWriteParams(false, UnderrunProtection, true, MediumIs);
  FinalizeDisc = finalize;
}

// Common first step of the block counts. It leaves the number of the last track in byte 6 of
// DiscInfo, or 0 if the drive gives none, and sets the write parameters first because the answers
// depend on them.
std::uint8_t TSCSIDevice::PrepareBlockCount() {
  const std::uint8_t t = DiscType();
  SetTaoDataParams();
  DiscInfo()[6] = 0;
  ReadDiscInformation();
  return t;
}

std::uint32_t TSCSIDevice::FreeBlocksOnDisc() {
  const std::uint8_t t = PrepareBlockCount();
  // Types below 4 are the CD types and the unknown one, as the order of DiscTypeString shows.
  if (t < 4) {
    SetTaoDataParams();
    if (DiscStatus() == 2) return 0;
    ReadDiscInformation();
    const std::uint8_t last = DiscInfo()[6];
    // Asked a second time after a failure before the disc counts as having no room.
    if (!ReadTrackInformation(last) && !ReadTrackInformation(last)) return 0;
    const TrackFields f = Fields(TrackInfo);
    return std::max(f.Free, f.Size);
  }
  if (!ReadTrackInformation(DiscInfo()[6])) return 0;
  const TrackFields f = Fields(TrackInfo);
  if (t == dtDVDRWRestricted) {
    // A next writable address means the free count can be used directly. Otherwise the formatted
    // capacity helps: 1000 blocks with a track of 400 that is not wholly free leave 600.
    if (f.NextWritable != 0) return f.Free;
    std::uint32_t blocks = 0, size = 0;
    if (GetFormatCapacity(blocks, size)) return f.Free == f.Size ? f.Free : blocks - f.Size;
  }
  // These discs can be overwritten anywhere, so what is used comes from the file system's size and
  // not from the drive's free count.
  if (t == dtDVDRAM || t == dtDVDPLUSRW) return f.Size - GetLastRecordedAddress();
  // A size of FFFFFFFFh is no usable number and is reported as no room.
  if (f.Size == 0xFFFFFFFFu) return 0;
  return f.LastRecorded == 0 ? f.Size : f.Free;
}

std::uint32_t TSCSIDevice::UsedBlocksOnDisc() {
  const std::uint8_t t = PrepareBlockCount();
  if (t < 4) {
    // One more than the recorded sessions is used as the track number to ask about; on an empty
    // disc this is 1.
    const std::uint16_t n = SessionsOnDisc() + 1;
    if (ReadTrackInformation(std::uint8_t(n))) {
      const TrackFields f = Fields(TrackInfo);
      const std::uint32_t nwa = f.Size == 0xFFFFFFFFu ? f.Size : f.NextWritable;
      // On an empty disc 0 is a valid answer. Otherwise 0 means no writable address, and the read
      // capacity is tried instead.
      if (n == 1 || nwa != 0) return nwa;
    }
    std::uint32_t last = 0, length = 0;
    if (!ReadCapacity(last, length)) {
      if (!ReadTrackInformation(std::uint8_t(SessionsOnDisc() + 1))) return 0;
      return Fields(TrackInfo).Free;
    }
    // A higher address is not believed, and the format capacity takes its place.
    if (last <= 0x7F000000u) return last;
    std::uint32_t blocks = 0, size = 0;
    return GetFormatCapacity(blocks, size) ? blocks : 0;
  }
  if (!ReadTrackInformation(DiscInfo()[6])) return 0;
  const TrackFields f = Fields(TrackInfo);
  if (f.Size == 0xFFFFFFFFu) return 0;
  if (t == dtDVDRWRestricted || t == dtDVDRWSequential) {
    std::uint32_t blocks = 0, size = 0;
    // A track that is completely free counts as unused; otherwise its whole size counts.
    if (GetFormatCapacity(blocks, size)) return f.Size == f.Free ? 0 : f.Size;
    return f.NextWritable;
  }
  if (t == dtDVDRAM || t == dtDVDPLUSRW) return GetLastRecordedAddress();
  return f.NextWritable;
}

std::uint32_t TSCSIDevice::TotalBlocksOnDisc() {
  const std::uint8_t t = PrepareBlockCount();
  std::uint32_t answer = 0;
  if (t >= 4) {
    if (!ReadTrackInformation(DiscInfo()[6])) return 0;
    const TrackFields f = Fields(TrackInfo);
    std::uint32_t blocks = 0, size = 0;
    // Overwritable discs report their formatted capacity. For the others the free blocks are added
    // to the next writable address, where the used part ends.
    if ((t == dtDVDRAM || t == dtDVDPLUSRW || t == dtDVDRWRestricted) && GetFormatCapacity(blocks, size))
      answer = blocks;
    else
      answer = f.Free + f.NextWritable;
  } else {
    const std::uint16_t s = SessionsOnDisc();
    if (ReadTOC(4, AtipData, sizeof AtipData, 0, false, 0)) {
      // The end of the disc as minutes, seconds and frames: 79:59:74 gives 79 * 4500 + 59 * 75 +
      // 74 = 359999.
      answer = AtipData[12] * 4500u + AtipData[13] * 75u + AtipData[14];
      std::uint32_t last = 0, length = 0;
      // A result this small is doubted, and a larger capacity reported by the drive replaces it.
      if (answer < 20000 && ReadCapacity(last, length) && last > answer) answer = last;
    } else {
      std::uint32_t blocks = 0, size = 0;
      if (!GetFormatCapacity(blocks, size)) {
        answer = ReadTrackInformation(std::uint8_t(s)) ? Fields(TrackInfo).Free + Fields(TrackInfo).Start : 0;
      } else if (blocks == 0xFFFD0001u) {
        const std::uint8_t track = std::uint8_t(ReadTrackInformation(std::uint8_t(s + 1)) ? s + 1 : s);
        answer = ReadTrackInformation(track) ? Fields(TrackInfo).Free + Fields(TrackInfo).Start : 0;
      } else {
        answer = 0;
      }
    }
  }
  if (answer == 0xFFFFFFFFu) answer = UsedBlocksOnDisc();
  return answer;
}

// Searches sectors 16 to 32 for a volume descriptor of type 1 or 2 with the ISO 9660 mark and
// returns the volume size stored at byte 80. Unreadable sectors are skipped. Without such a file
// system the answer is 0, even if the disc holds data.
std::uint32_t TSCSIDevice::GetLastRecordedAddress() {
  std::uint8_t block[2048];
  for (std::uint32_t lba = 16; lba <= 32; ++lba) {
    if (!Read10(lba, 1, block, sizeof block)) continue;
    if ((block[0] == 1 || block[0] == 2) && std::memcmp(block + 1, "CD001", 5) == 0) {
      std::uint32_t size;
      std::memcpy(&size, block + 80, 4);
      return qFromLittleEndian(size);
    }
  }
  return 0;
}

void TSCSIDevice::GetDiscInformation(TDisc& result) {
  DiscRecord = TDisc{};
  if (!TestUnitReady(5000)) {
    // Gives a drive that is still starting one more chance; the second test, not the result of
    // this wait, decides.
    WaitForReady(3000, 5000);
    if (!TestUnitReady(5000)) {
      DiscRecord.Ready = false;
      result = DiscRecord;
      return;
    }
  }
  DiscRecord.Ready = true;
  std::uint8_t toc[114] = {};
  ReadTOC(0, toc, sizeof toc, 0, false, 0);
  // Track AAh is the lead-out, so its address tells where the recorded part ends. An ATIP read
  // below replaces it with the disc's full capacity.
  if (ReadTOC(0, toc, sizeof toc, 0xAA, false, 0)) {
    DiscRecord.Capacity = Be32(toc + 8);
  }
  std::uint8_t session[4] = {};
  if (ReadTOC(1, session, sizeof session, 0, false, 0)) {
    DiscRecord.FirstTrack = session[2];
    DiscRecord.LastTrack = session[3];
  }
  if (ReadTOC(4, AtipData, sizeof AtipData, 0, false, 0))
    DiscRecord.Capacity = AtipData[12] * 4500u + AtipData[13] * 75u + AtipData[14];
  DiscRecord.MediumName = QStringLiteral("CD-ROM");
  std::uint8_t config[114] = {};
  if (GetConfigData(2, 0, config, sizeof config)) {
    DiscRecord.Profile = Be16(config + 6);
    static const std::map<std::uint16_t, const char*> names = {
        {0x01, "Non-removable disk"}, {0x02, "Removable disk"}, {0x03, "MO Eraseable"}, {0x04, "MO Write Once"},
        {0x05, "AS-MO"}, {0x08, "CD-ROM"}, {0x09, "CD-R"}, {0x0A, "CD-RW"}, {0x10, "DVD-ROM"}, {0x11, "DVD-R"},
        {0x12, "DVD-RAM"}, {0x13, "DVD-RW Restricted Overwrite"}, {0x14, "DVD-RW Sequential Recording"},
        {0x1A, "DVD+RW"}, {0x1B, "DVD+R"}, {0x20, "DDCD-ROM"}, {0x21, "DDCD-R"}, {0x22, "DDCD-RW"}};
    auto it = names.find(DiscRecord.Profile);
    DiscRecord.MediumName = QString::fromLatin1(it != names.end() ? it->second : "???????");
    const std::uint16_t pr = DiscRecord.Profile;
    DiscRecord.Erasable = pr == 0x03 || pr == 0x0A || pr == 0x13 || pr == 0x14 || pr == 0x1A || pr == 0x22;
  }
  const bool dvd = DiscRecord.Profile >= 0x10 && DiscRecord.Profile < 0x20;
  std::uint32_t blocks = 0, size = 0;
  // On a DVD track 1 gives the size; on other discs the unwritten track gives its start.
  // StartOrSize therefore has two meanings, told apart by the profile.
  if (ReadTrackInformation(dvd ? 1 : 0xFF)) {
    const TrackFields f = Fields(TrackInfo);
    DiscRecord.StartOrSize = dvd ? f.Size : f.Start;
    DiscRecord.BlockSize = 2048;
  } else if (GetFormatCapacity(blocks, size)) {
    DiscRecord.StartOrSize = blocks;
    DiscRecord.BlockSize = size;
  }
  if (ReadDiscInformation()) {
    DiscRecord.DiscStatus = DiscInfo()[2] & 3;
    DiscRecord.LastSessionState = (DiscInfo()[2] >> 2) & 3;
    // The drive's own erasable bit overrides what was derived from the profile.
    DiscRecord.Erasable = DiscInfo()[2] & 0x10;
  } else {
    std::uint32_t last = 0, length = 0;
    // The last address plus one makes a block count, which can then be compared with the other
    // capacities.
    if (ReadCapacity(last, length)) DiscRecord.Capacity = std::max(DiscRecord.Capacity, last + 1);
  }
  DiscRecord.Capacity = std::max(DiscRecord.Capacity, DiscRecord.StartOrSize);
  result = DiscRecord;
}

// ---------------------------------------------------------------------------------------------
// Erasing

bool TSCSIDevice::StartErase(std::uint8_t type, std::uint8_t quick) {
  // Discs other than DVD-RAM and DVD+RW have a BLANK command. The bit 10h makes the drive answer
  // at once and go on by itself, which is why a thread follows the progress.
  if (type != dtDVDRAM && type != dtDVDPLUSRW) {
    // Started only when the drive took the command: a BLANK that was never sent started nothing.
    const std::uint8_t cdb[12] = {0xA1, std::uint8_t(quick | 0x10)};
    return Run(cdb, 12, kNoData, nullptr, 0, 4800000);
  }
  if (type == dtDVDRAM && quick == 1) {
    // Eleven writes of 64 KB at blocks 0 to 320 overwrite the start of the disc, 704 KB in total.
    for (std::uint32_t lba = 0; lba <= 320; lba += 32) Write10(lba, 32, Zeros64K(), 32 * 2048, 0x50);
    FlushCache(30000, false);
    return true;
  }
  if (type == dtDVDRAM) {
    const std::uint8_t list[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x22, 0x21, 0x20, 0x00, 0x00, 0x08, 0x00};
    return FormatUnit(0x11, list, 12);
  }
  const std::uint8_t list[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05, 0x40, 0x98, 0x00, 0x00, 0x00};
  if (FormatUnit(0x11, list, 12)) return true;
  // A refused format gets one more try after a rewind and a second's pause.
  Rewind();
  scsi::SleepMs(1000);
  return FormatUnit(0x11, list, 12);
}

// A result of true means that the erase has started; its end comes later through OnEraseDone with
// false. Failures before that raise OnEraseDone with true, except for the refusal while another
// erase of this device is running.
bool TSCSIDevice::EraseDisc(std::uint8_t quick) {
  const auto fail = [&] {
    Erasing = false;
    if (OnEraseDone) OnEraseDone(this, true);
    return false;
  };
  if (Erasing) return false;  // one erase at a time
  TestUnitReady(5000);
  LoadMedium(false);
  MediumIs = DiscType();
  QuickErase = quick;
  const std::uint8_t type = static_cast<std::uint8_t>(MediumIs.load());
  const auto ready = [&] { return TestUnitReady(5000) || WaitForReady(30000, 5000); };
  if (!ready()) return fail();
  if (type != dtDVDRAM) {
    SetCDSpeed(FReadSpeed, FWriteSpeed);
    SetWriteParams(false, false, false, type);
  }
  const std::uint16_t speed = CurrentWriteSpeed();
  if (!ready()) return fail();
  QString at;
  // DVD speeds are multiples of 1385 KB/s and CD speeds of 176.4: 5540 shows as "4.0X" on a DVD,
  // 706 as "4X" on a CD.
  if (type >= dtDVDRAM && type <= dtDVDPLUSRW)
    at = QString::number(speed / 1385.0, 'f', 1) + QStringLiteral("X");
  else
    at = QString::number(std::lround(speed / 176.4)) + QStringLiteral("X");
  at += QStringLiteral("(") + QLocale(QLocale::English).toString(int(speed)) + QStringLiteral(" KB/s)");
  DebugMsg(QStringLiteral(">>> ") + FormatText(_MSG_ERASESTART, DiscTypeString[std::min<int>(type, 14)], at), 1);
  if (!StartErase(type, quick)) return fail();
  std::uint16_t estimate;
  // The expected time in seconds. It drives the progress display and also limits several of the
  // thread's waiting loops, so too small a value would end them early.
  if (type > dtCDRW)
    estimate = quick == 1 ? (type == dtDVDRW ? 180 : 600) : quick == 0 ? 4440 : 8880;
  else
    estimate = quick == 1 ? 150 : 4500;
  auto* thread = new TEraseThread(this, type, estimate);
  thread->FreeOnTerminate = true;
  // The pointer and the flag are set before Start, because the thread clears both when it ends. It
  // also frees itself, so this method must not use it after starting it.
  EraseThread = thread;
  Erasing = true;
  thread->Start();
  return true;
}

std::int32_t TSCSIDevice::EraseProgress() {
  TEraseThread* thread = EraseThread.load();
  return Erasing && thread ? thread->Percent.load() : 0;
}

TEraseThread::TEraseThread(TSCSIDevice* device, std::int16_t discKind, std::uint16_t estimate)
    : TThread(true), DiscKind(discKind), Device(device), Estimate(estimate) {}

void TEraseThread::Advance(int seconds) {
  FElapsed += seconds;
  // 45 of 150 seconds give 30 percent. The value comes from the estimate, not from the drive, and
  // stops at 100 when the erase takes longer.
  const int percent = Estimate ? int(std::lround(double(FElapsed) / Estimate * 100)) : 100;
  Percent = std::min(percent, 100);
}

// Follows an erase that the drive does mostly by itself: it polls until the drive is ready, adds
// the zero writes that DVD+RW and quick DVD-RAM erases need, restores the drive's settings and
// reports the end.
void TEraseThread::Execute() {
  TSCSIDevice& d = *Device;
  // Ends a loop on a stop request or when the counted time passes the estimate, so a drive that
  // stays busy can't hold the thread there for good.
  const auto within = [&] { return FElapsed <= Estimate && !Terminated(); };
  const auto tuLoop = [&](int step) {
    do {
      if (!d.TestUnitReady(5000)) scsi::SleepMs(2000);
      Advance(step);
    } while (d.NotReady() && within());
  };
  if (DiscKind == dtDVDRWRestricted || DiscKind == dtDVDRWSequential) {
    tuLoop(1);
    scsi::SleepMs(5000);
    tuLoop(1);
  }
  const auto writeZeros = [&](int count) {
    for (int i = 0; i < count && !Terminated(); ++i)
      if (!d.Write10(std::uint32_t(i) * 32, 32, Zeros64K(), 32 * 2048, 0x50)) return false;
    return true;
  };
  if (DiscKind == dtDVDPLUSRW) {
    // Unlike the other polls this one ignores the estimate: the zeros below can be written only
    // after the format lets the drive accept commands.
    do {
      scsi::SleepMs(2000);
      d.ReadDiscInformation();
      Advance(2);
    } while (d.NotReady() && !Terminated());
    // 65 writes of 32 blocks cover the first 2080 blocks; the full erase writes 71001 * 32 =
    // 2272032. The cache is flushed before the close so that the zeros are on the disc by then.
    if (writeZeros(d.QuickErase ? 65 : 71001)) {
      scsi::SleepMs(300);
      d.FlushCache(30000, false);
      d.CloseTrackDVD(false, 3, 0, 0, 0);
    }
  }
  if (DiscKind == dtDVDRAM && d.QuickErase == 1) {
    writeZeros(65);
    d.FlushCache(30000, false);
  }
  if (GlobalReadyPollQuirk) {
    tuLoop(2);
    d.ReadDiscInformation();
    scsi::SleepMs(5000);
  }
  // A drive that already answers both commands skips these waits. The others are polled by disc
  // information, then by unit ready, and last by their sense data.
  if (!d.TestUnitReady(5000) || !d.ReadDiscInformation()) {
    if (DiscKind != dtDVDRAM) {
      do {
        d.ReadDiscInformation();
        if (d.NotReady()) scsi::SleepMs(5000);
        Advance(5);
      } while (d.NotReady() && within());
    }
    tuLoop(2);
    std::uint8_t sense[40];
    do {
      std::memset(sense, 0, sizeof sense);
      d.RequestSense(sense, sizeof sense);
      if (sense[0] == 0xF0) sense[12] = 4;
      scsi::SleepMs(2000);
      // Code 0 means nothing is left to report, so the drive has finished.
      if (sense[12] == 0) break;
      Advance(2);
    } while (within());
  }
  if (InternalLayerActive()) _ReInitializeASPI();
  Percent = 100;
  d.SetWriteParams(false, false, false, 1);
  d.SetCDSpeed(d.MaxReadSpeed(), 2);
  d.Rewind();
  // True releases the medium, so the disc can be taken out after the erase.
  d.LockMedium(true);
  d.LoadMedium(false);
  d.Rewind();
  d.TestUnitReady(5000);
  TSCSIDevice* device = Device;
  Synchronize([device] {
    // Cleared before the event so that its handler finds the device idle. The destructor's waiting
    // loop also ends on this flag.
    device->Erasing = false;
    if (device->OnEraseDone) device->OnEraseDone(device, false);
  });
  EraseThread = nullptr;
}
