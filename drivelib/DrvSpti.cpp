/*
 * Answers ASPI requests by looking up the drive they address and turning them into pass-through
 * calls on its device. SPTIInit must run first: it probes the letters C to Z and fills the table
 * that maps adapter, target and LUN to a letter, and until then no address matches. A command
 * takes the table lock, then the drive's lock, opens the device if needed and translates the
 * outcome into ASPI status bytes. HoldDrive and ReleaseDrive bracket a run of commands that must
 * share one exclusive handle. The timeout and the last errno travel beside the request in
 * per-thread variables.
 */
#include "drivelib/DrvSpti.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "drivelib/DrvAspi.h"

TScsiDrives ScsiDrives{};
std::atomic<bool> SPTIAvailable{false};
std::uint8_t tgn = 0;
std::atomic<bool> CloseFH{true};
std::uint8_t inqData[1025];

namespace {

// The table is built and cleared alone; commands read it shared and hold their drive's lock
// while they use its handle.
std::shared_mutex g_tableLock;
std::mutex g_driveLocks[26];
bool g_held[26] = {};  // guarded by the drive's lock
thread_local std::uint32_t t_timeoutMs = 0;
thread_local int t_lastErrno = 0;

constexpr char kManagerId[17] = "KELVARO SPTI    ";

// Overwrites handles without closing them, so open ones must be closed first. The zero fill does
// not mark a drive as closed; the tests here compare with INVALID_HANDLE_VALUE, hence the loop.
void ResetTable() {
  std::memset(&ScsiDrives, 0, sizeof ScsiDrives);
  for (auto& d : ScsiDrives.Drive) d.Handle = scsi::INVALID_HANDLE_VALUE;
}

scsi::HANDLE OpenLetter(char letter) {
  scsi::HANDLE h = scsi::OpenDrive(letter, true);
  if (h == scsi::INVALID_HANDLE_VALUE) h = scsi::OpenDrive(letter, false);
  return h;
}

// Stores the data pointer without copying the data, so the buffer must outlive the call. The clamp
// to 16 also bounds the copy of the command bytes at the end. A timeout of 1500 ms becomes (1500 +
// 999) / 1000 = 2 seconds, and 0 selects 120.
void FillBlock(scsi::SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER& b, std::uint8_t dataIn, void* data,
               std::uint32_t length, const std::uint8_t* cdb, std::uint8_t cdbLen, std::uint8_t senseLen,
               std::uint32_t timeoutMs = 0) {
  std::memset(&b, 0, sizeof b);
  b.Spt.Length = sizeof(scsi::SCSI_PASS_THROUGH_DIRECT);
  b.Spt.DataIn = dataIn;
  b.Spt.CdbLength = std::min<std::uint8_t>(cdbLen, 16);
  b.Spt.SenseInfoLength = std::min<std::uint8_t>(senseLen, 32);
  b.Spt.DataTransferLength = length;
  // Whole seconds, rounded up: a command never gets less time than it asked for.
  b.Spt.TimeOutValue = timeoutMs ? (timeoutMs + 999) / 1000 : 120;
  b.Spt.DataBuffer = data;
  b.Spt.SenseInfoOffset = scsi::kSenseBufOffset;
  std::memcpy(b.Spt.Cdb, cdb, b.Spt.CdbLength);
}

// Leaves the entry unused when the drive cannot be opened or the inquiry fails. The caller must
// hold the table lock exclusively, because inqData and tgn are shared.
void ProbeLetter(int number) {
  const char letter = static_cast<char>('A' + number);
  scsi::HANDLE h = OpenLetter(letter);
  if (h == scsi::INVALID_HANDLE_VALUE) return;
  scsi::SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER block;
  std::memset(inqData, 0, sizeof inqData);
  // The allocation length 0x60 is the 96 bytes passed as the transfer length below; the two must
  // agree.
  const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 0x60, 0};
  FillBlock(block, scsi::SCSI_IOCTL_DATA_IN, inqData, 96, cdb, 6, 24);
  scsi::TPassThroughStatus st;
  const bool ok = scsi::PassThroughDirect(h, block, &st);
  if (!ok || st.HostStatus != scsi::DID_OK) {
    scsi::CloseDrive(h);
    return;
  }
  TScsiDriveEntry& e = ScsiDrives.Drive[number];
  std::memcpy(e.InquiryData, inqData, sizeof e.InquiryData);
  scsi::SCSI_ADDRESS address{};
  if (scsi::GetScsiAddress(h, address)) {
    e.HaId = address.PortNumber;
    e.Target = address.TargetId;
    e.Lun = address.Lun;
  } else {
    // Without a SCSI address the drive gets the next free target and a marker LUN. Adapter 0 is
    // provisional: SPTIInit finds the marker and moves the drive to an adapter of its own.
    e.HaId = 0;
    e.Target = tgn++;
    e.Lun = kNoAddressLun;
  }
  e.Used = true;
  e.DriveNumber = static_cast<std::uint8_t>(number);
  e.Handle = scsi::INVALID_HANDLE_VALUE;
  scsi::CloseDrive(h);
}

// One past the highest adapter number in use, not a count of adapters: drives on 0 and 3 give 4,
// and an empty table gives 0.
std::uint8_t HighestAdapterPlusOne() {
  int highest = -1;
  for (int i = 2; i < 26; ++i)
    if (ScsiDrives.Drive[i].Used) highest = std::max<int>(highest, ScsiDrives.Drive[i].HaId);
  return static_cast<std::uint8_t>(highest + 1);
}

bool AnyDrive() {
  for (int i = 2; i < 26; ++i)
    if (ScsiDrives.Drive[i].Used) return true;
  return false;
}

int FindAddress(std::uint8_t ha, std::uint8_t target, std::uint8_t lun) {
  for (int i = 2; i < 26; ++i) {
    const auto& d = ScsiDrives.Drive[i];
    if (d.Used && d.HaId == ha && d.Target == target && d.Lun == lun) return i;
  }
  return -1;
}

// Expects the table lock to be held exclusively. It also ends any hold, so a later ReleaseDrive
// for that drive does nothing.
void CloseAllLocked() {
  for (int i = 0; i < 26; ++i) {
    std::lock_guard drive(g_driveLocks[i]);
    auto& d = ScsiDrives.Drive[i];
    if (d.Used && d.Handle != scsi::INVALID_HANDLE_VALUE) scsi::CloseDrive(d.Handle);
    d.Handle = scsi::INVALID_HANDLE_VALUE;
    g_held[i] = false;
  }
}

std::uint32_t HostAdapterInquiry(TSRB_HAInquiry& srb) {
  // Filled in even when the adapter number is refused just below.
  srb.HA_Count = ScsiDrives.AdapterCount;
  if (srb.Hdr.HaId >= ScsiDrives.AdapterCount) {
    srb.Hdr.Status = SS_INVALID_HA;
    return srb.Hdr.Status;
  }
  srb.HA_SCSI_ID = 7;
  std::memcpy(srb.HA_ManagerId, kManagerId, 16);
  std::memset(srb.HA_Identifier, 0, 16);
  std::memcpy(srb.HA_Identifier, "SPTI ", 5);
  srb.HA_Identifier[5] = static_cast<char>('0' + srb.Hdr.HaId);
  std::memset(srb.HA_Unique, 0, 13);
  srb.HA_Unique[0] = 7;   // alignment mask
  srb.HA_Unique[3] = 8;   // maximum targets
  srb.HA_Unique[4] = 0;
  srb.HA_Unique[5] = 0;
  srb.HA_Unique[6] = 0xFF;
  srb.HA_Unique[7] = 0;
  srb.Hdr.Status = SS_COMP;
  return srb.Hdr.Status;
}

// Runs under the caller's shared table lock. Sense data, TargStat and HaStat are written only when
// a command fails at or on the way to the drive; on success they keep what the caller had there.
std::uint32_t ExecuteCommand(TSRB_ExecSCSICmd& srb) {
  const int index = FindAddress(srb.Hdr.HaId, srb.Target, srb.Lun);
  if (index < 0) {
    srb.Hdr.Status = SS_NO_DEVICE;
    return srb.Hdr.Status;
  }
  TScsiDriveEntry& e = ScsiDrives.Drive[index];
  if (srb.CDBByte[0] == 0x12) {
    // INQUIRY is answered from what the drive said at start-up.
    if (srb.Hdr.HaId >= ScsiDrives.AdapterCount) {
      srb.Hdr.Status = SS_INVALID_HA;
      return srb.Hdr.Status;
    }
    // Copies at most 36 bytes, so a 96-byte buffer keeps its last 60 unchanged. No drive lock is
    // needed, as the inquiry data changes only under the exclusive table lock; an inquiry
    // therefore does not wait for a long command.
    if (srb.BufPointer) std::memcpy(srb.BufPointer, e.InquiryData, std::min<std::uint32_t>(36, srb.BufLen));
    srb.Hdr.Status = SS_COMP;
    return srb.Hdr.Status;
  }

  // Held to the end of the function, so commands to one drive run one after another while other
  // drives stay free to work.
  std::lock_guard drive(g_driveLocks[index]);
  if (e.Handle == scsi::INVALID_HANDLE_VALUE) e.Handle = OpenLetter(static_cast<char>('A' + e.DriveNumber));
  bool ok = false;
  scsi::TPassThroughStatus st;
  scsi::SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER block;
  if (e.Handle != scsi::INVALID_HANDLE_VALUE) {
    const std::uint8_t dataIn = (srb.Hdr.Flags & SRB_DIR_IN)    ? scsi::SCSI_IOCTL_DATA_IN
                                : (srb.Hdr.Flags & SRB_DIR_OUT) ? scsi::SCSI_IOCTL_DATA_OUT
                                                                : scsi::SCSI_IOCTL_DATA_UNSPECIFIED;
    FillBlock(block, dataIn, srb.BufPointer, srb.BufLen, srb.CDBByte, srb.CDBLen, srb.SenseLen, t_timeoutMs);
    ok = scsi::PassThroughDirect(e.Handle, block, &st);
  } else {
    // The block was never filled; zeroing it makes its sense length 0, so the error branch copies
    // no stray bytes.
    std::memset(&block, 0, sizeof block);
    st.Errno = ENODEV;  // the device is gone
  }
  t_lastErrno = ok ? 0 : st.Errno;
  const std::uint8_t host = AspiHostStatus(ok, st);
  // All three levels must agree. With a check condition the call itself succeeds and the host
  // status can be HASTAT_OK, yet ScsiStatus is 2, so the request ends as SS_ERR with TargStat 2
  // and the sense data.
  if (ok && block.Spt.ScsiStatus == 0 && host == HASTAT_OK) {
    srb.Hdr.Status = SS_COMP;
  } else {
    srb.Hdr.Status = SS_ERR;
    const std::size_t n = std::min<std::size_t>({block.Spt.SenseInfoLength, srb.SenseLen, sizeof srb.SenseArea});
    std::memcpy(srb.SenseArea, block.SenseBuf, n);
    srb.TargStat = ok ? block.Spt.ScsiStatus : 0;
    srb.HaStat = host;
  }
  // A held drive keeps its handle whatever CloseFH says; closing it here would give up the
  // exclusive open in the middle of a burn.
  if (CloseFH && !g_held[index] && e.Handle != scsi::INVALID_HANDLE_VALUE) {
    scsi::CloseDrive(e.Handle);
    e.Handle = scsi::INVALID_HANDLE_VALUE;
  }
  return srb.Hdr.Status;
}

// Closes handles still open at program end. Because it is defined after the locks and the table,
// it is destroyed before them and can still use them.
struct SptiUnitEnd {
  ~SptiUnitEnd() {
    if (SPTIAvailable) SPTIDeInit();
  }
} g_unitEnd;

}  // namespace

// Checks the layers from the outside in: errno if the call failed, then the host status, then the
// driver status. The SCSI status is not considered; ExecuteCommand tests that itself.
std::uint8_t AspiHostStatus(bool callOk, const scsi::TPassThroughStatus& st) {
  if (!callOk) {
    switch (st.Errno) {
      case ETIMEDOUT: return HASTAT_TIMEOUT;
      case ENODEV: case ENXIO: case ENOENT: case EBADF: case ENOMEDIUM: return HASTAT_SEL_TO;
      default: return HASTAT_BUS_FREE;
    }
  }
  switch (st.HostStatus) {
    case scsi::DID_OK: break;
    case scsi::DID_TIME_OUT: return HASTAT_TIMEOUT;
    case scsi::DID_ABORT: return HASTAT_COMMAND_TIMEOUT;
    case scsi::DID_NO_CONNECT: case scsi::DID_BAD_TARGET: case scsi::DID_TRANSPORT_DISRUPTED:
    case scsi::DID_TRANSPORT_FAILFAST: return HASTAT_SEL_TO;
    case scsi::DID_PARITY: return HASTAT_PARITY_ERROR;
    case scsi::DID_RESET: return HASTAT_BUS_RESET;
    default: return HASTAT_BUS_FREE;
  }
  switch (st.DriverStatus) {
    // DRIVER_SENSE only says that sense data came along, so the transport counts as good.
    case scsi::DRIVER_OK: case scsi::DRIVER_SENSE: return HASTAT_OK;
    case scsi::DRIVER_TIMEOUT: return HASTAT_TIMEOUT;
    default: return HASTAT_BUS_FREE;
  }
}

// Returns the number of drives found by this scan. It is also 0 when the table already held
// drives, so 0 does not mean that there are none.
std::uint8_t SPTIInit() {
  std::unique_lock lock(g_tableLock);
  // A table without drives is built again: a drive may have been attached since.
  if (SPTIAvailable && AnyDrive()) return 0;
  if (SPTIAvailable) CloseAllLocked();
  tgn = 0;
  ResetTable();
  scsi::RefreshDrives();
  std::uint8_t count = 0;
  for (int n = 2; n < 26; ++n) {
    if (!scsi::IsOpticalDrive(static_cast<char>('A' + n))) continue;
    ProbeLetter(n);
    if (ScsiDrives.Drive[n].Used) ++count;
  }
  ScsiDrives.AdapterCount = HighestAdapterPlusOne();
  // Moves the drives without an address past all real adapters, so their made-up targets cannot
  // collide. With real drives on adapters 0 and 1 the count is 2, the others go to adapter 2 with
  // LUN 0, and the second calculation gives 3. With only such drives the provisional adapter 0
  // makes the count 1, so they land on adapter 1 and the count becomes 2.
  if (tgn != 0) {
    for (int n = 2; n < 26; ++n) {
      auto& d = ScsiDrives.Drive[n];
      if (d.Used && d.Lun == kNoAddressLun) {
        d.Lun = 0;
        d.HaId = ScsiDrives.AdapterCount;
      }
    }
    ScsiDrives.AdapterCount = HighestAdapterPlusOne();
  }
  SPTIAvailable = true;
  return count;
}

bool SPTIDeInit() {
  std::unique_lock lock(g_tableLock);
  if (!SPTIAvailable) return false;
  // Must precede ResetTable, which wipes the handles and the Used flags this relies on.
  CloseAllLocked();
  ResetTable();
  SPTIAvailable = false;
  return true;
}

std::uint32_t __GetASPI32SupportInfo() {
  std::shared_lock lock(g_tableLock);
  const std::uint8_t n = ScsiDrives.AdapterCount;
  // Status in the high byte, adapter count in the low one: two adapters give 0x0102.
  return n > 0 ? 0x0100u + n : 0xE800u;
}

// The shared lock is kept for the whole command, so SPTIInit and SPTIDeInit wait until running
// commands have finished. Cmd in the common header decides which structure the pointer is cast to,
// so it must match what the caller allocated.
std::uint32_t __SendASPI32Command(void* srb) {
  if (!srb) return SS_ERR;
  std::shared_lock lock(g_tableLock);
  auto* hdr = static_cast<TSRB_Header*>(srb);
  switch (hdr->Cmd) {
    case SC_HA_INQUIRY:
      return HostAdapterInquiry(*static_cast<TSRB_HAInquiry*>(srb));
    case SC_GET_DEV_TYPE: {
      auto* b = static_cast<TSRB_GDEVBlock*>(srb);
      const bool found = FindAddress(b->Hdr.HaId, b->Target, b->Lun) >= 0;
      b->Hdr.Status = found ? SS_COMP : SS_NO_DEVICE;
      // Not read from the inquiry data: SPTIInit admits only optical drives, so every address
      // found reports 5.
      b->DeviceType = found ? 5 : 0x1F;
      return b->Hdr.Status;
    }
    case SC_EXEC_SCSI_CMD:
      return ExecuteCommand(*static_cast<TSRB_ExecSCSICmd*>(srb));
    case SC_GET_DISK_INFO:
      hdr->Status = SS_PENDING;
      return SS_ERR;
    default:
      hdr->Status = SS_ERR;
      return SS_ERR;
  }
}

// The value is not reset after a command; it applies to the thread's later commands too, until set
// again.
void SetCommandTimeout(std::uint32_t ms) { t_timeoutMs = ms; }
int LastPassThroughErrno() { return t_lastErrno; }

// Holds do not nest: a second call returns 0 at once, and a single ReleaseDrive ends the hold.
// After a failure the entry has no handle, and the next command opens the drive in the ordinary
// way.
int HoldDrive(std::uint8_t HaId, std::uint8_t Target, std::uint8_t Lun) {
  std::shared_lock lock(g_tableLock);
  const int index = FindAddress(HaId, Target, Lun);
  if (index < 0) return ENODEV;
  std::lock_guard drive(g_driveLocks[index]);
  TScsiDriveEntry& e = ScsiDrives.Drive[index];
  if (g_held[index]) return 0;
  if (e.Handle != scsi::INVALID_HANDLE_VALUE) scsi::CloseDrive(e.Handle);
  const char letter = static_cast<char>('A' + e.DriveNumber);
  int error = 0;
  scsi::HANDLE h = scsi::OpenDrive(letter, true, true, &error);
  // Only a refusal of write access is retried read-only; any other error, such as a busy device,
  // goes straight back to the caller.
  if (h == scsi::INVALID_HANDLE_VALUE && (error == EACCES || error == EPERM || error == EROFS))
    h = scsi::OpenDrive(letter, false, true, &error);
  e.Handle = h;
  // Substitutes ENODEV when no errno was reported, since 0 would read as success.
  if (h == scsi::INVALID_HANDLE_VALUE) return error ? error : ENODEV;
  g_held[index] = true;
  return 0;
}

void ReleaseDrive(std::uint8_t HaId, std::uint8_t Target, std::uint8_t Lun) {
  std::shared_lock lock(g_tableLock);
  const int index = FindAddress(HaId, Target, Lun);
  if (index < 0) return;
  std::lock_guard drive(g_driveLocks[index]);
  TScsiDriveEntry& e = ScsiDrives.Drive[index];
  // A drive that is not held is left alone, including a handle kept open because CloseFH is false.
  if (!g_held[index]) return;
  g_held[index] = false;
  if (e.Handle != scsi::INVALID_HANDLE_VALUE) scsi::CloseDrive(e.Handle);
  e.Handle = scsi::INVALID_HANDLE_VALUE;
}

// Takes no lock here: GetDriveLetterOfAddress locks the table itself, and a thread must not lock a
// shared_mutex it already holds.
QString DrivePathOfAddress(std::uint8_t HaId, std::uint8_t Target, std::uint8_t Lun) {
  const char letter = GetDriveLetterOfAddress(HaId, Target, Lun);
  return letter == char(127) ? QString() : scsi::DrivePath(letter);
}

QString DriveGroupOfAddress(std::uint8_t HaId, std::uint8_t Target, std::uint8_t Lun) {
  const char letter = GetDriveLetterOfAddress(HaId, Target, Lun);
  return letter == char(127) ? QString() : scsi::DriveGroup(letter);
}

// Returns character 127 when no drive has the address; callers must test for it before using the
// letter.
char GetDriveLetterOfAddress(std::uint8_t HaId, std::uint8_t Target, std::uint8_t Lun) {
  std::shared_lock lock(g_tableLock);
  const int index = FindAddress(HaId, Target, Lun);
  return index < 0 ? char(127) : static_cast<char>('A' + ScsiDrives.Drive[index].DriveNumber);
}
