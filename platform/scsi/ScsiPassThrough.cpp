/*
 * Gives optical drives letters and dense SCSI numbers, and carries commands to them through a
 * Backend. RefreshDrives builds the table that letter lookups read, so it has to run before a
 * drive can be opened by letter. OpenDrive turns a letter into a handle of this layer, which the
 * command, address and close calls map back to a backend and its own handle. One mutex guards the
 * table, the handles and the setting; it is not held during backend calls.
 */
#include "platform/scsi/ScsiPassThrough.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace scsi {
namespace {

// The backend is kept with its handle, so commands and the close still reach the one that opened
// it after SetBackend installs another.
struct OpenHandle {
  std::shared_ptr<Backend> Owner;
  int BackendHandle = -1;
};

// Never destroyed: the drive library closes its handles from its own unit's end, which may run
// after this unit's statics would have gone.
struct LayerState {
  std::mutex Lock;
  bool SettingGiven = false;
  QString Setting;
  std::vector<TOpticalDrive> Drives;
  std::map<HANDLE, OpenHandle> Handles;
  // Only counts up, so a closed handle's number is not given out again and a stale one fails in
  // Lookup.
  HANDLE NextHandle = 1;
};
LayerState& State() {
  static LayerState* state = new LayerState;
  return *state;
}

// Maps device names to letters: "/dev/sr1=e; sr0=D" gives sr1 the letter E and sr0 the letter D.
// Entries that do not parse are skipped and the rest still count.
std::map<QString, char> ParseSetting(const QString& setting) {
  std::map<QString, char> fixed;
  for (const QString& part : setting.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
    const int eq = part.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    QString name = part.left(eq).trimmed();
    const QString letter = part.mid(eq + 1).trimmed().toUpper();
    if (name.startsWith(QStringLiteral("/dev/"))) name = name.mid(5);
    if (letter.size() != 1 || letter[0] < QLatin1Char('C') || letter[0] > QLatin1Char('Z')) continue;
    const char l = letter[0].toLatin1();
    // The first entry that names a letter keeps it.
    if (fixed.count(name) || std::any_of(fixed.begin(), fixed.end(), [&](const auto& f) { return f.second == l; })) continue;
    fixed[name] = l;
  }
  return fixed;
}

// "sr2" before "sr10".
bool NaturalLess(const QString& a, const QString& b) {
  // The lazy first group leaves all trailing digits to the second, so "sr10" splits into "sr" and
  // 10.
  static const QRegularExpression tail(QStringLiteral("^(.*?)(\\d+)$"));
  const auto ma = tail.match(a), mb = tail.match(b);
  if (ma.hasMatch() && mb.hasMatch() && ma.captured(1) == mb.captured(1))
    return ma.captured(2).toLongLong() < mb.captured(2).toLongLong();
  return a < b;
}

// The dense numbers depend on which devices are present: kernel hosts 2 and 5 become ports 0 and
// 1, and a host 1 found by a later refresh would move them to 1 and 2.
std::vector<TOpticalDrive> BuildTable(std::vector<OpticalDevice> devices, const QString& setting) {
  std::sort(devices.begin(), devices.end(),
            [](const OpticalDevice& a, const OpticalDevice& b) { return NaturalLess(a.Name, b.Name); });

  // Dense numbering: hosts in kernel order, then (channel, target) within a host, then LUNs.
  std::set<int> hosts;
  std::map<int, std::set<std::pair<int, int>>> targets;
  std::map<std::tuple<int, int, int>, std::set<int>> luns;
  for (const auto& d : devices) {
    if (!d.AddressKnown) continue;
    hosts.insert(d.Address.Host);
    targets[d.Address.Host].insert({d.Address.Channel, d.Address.Target});
    luns[{d.Address.Host, d.Address.Channel, d.Address.Target}].insert(d.Address.Lun);
  }
  auto indexOf = [](const auto& set, const auto& value) {
    // A value's number is its position in the sorted set; the value is always found, as the same
    // devices filled the sets.
    return static_cast<std::uint8_t>(std::distance(set.begin(), set.find(value)));
  };

  const auto fixed = ParseSetting(setting);
  // Fixed letters are reserved before any are dealt out, and only for drives that are present.
  // With "sr1=D", sr0 comes first but skips to E.
  std::set<char> taken;
  for (const auto& d : devices)
    if (auto it = fixed.find(d.Name); it != fixed.end()) taken.insert(it->second);

  std::vector<TOpticalDrive> table;
  char next = 'D';
  for (const auto& d : devices) {
    TOpticalDrive drive;
    drive.Name = d.Name;
    drive.Path = d.Path;
    drive.AddressKnown = d.AddressKnown;
    drive.Kernel = d.Address;
    if (d.AddressKnown) {
      drive.PortNumber = indexOf(hosts, d.Address.Host);
      drive.TargetId = indexOf(targets[d.Address.Host], std::pair{d.Address.Channel, d.Address.Target});
      drive.Lun = indexOf(luns[{d.Address.Host, d.Address.Channel, d.Address.Target}], d.Address.Lun);
    }
    if (auto it = fixed.find(d.Name); it != fixed.end()) {
      drive.Letter = it->second;
    } else {
      while (next <= 'Z' && taken.count(next)) ++next;
      if (next > 'Z') continue;  // no letter left: the drive cannot be reached by letter
      drive.Letter = next;
      taken.insert(next++);
    }
    table.push_back(drive);
  }
  return table;
}

// Call with the lock held, and use the result only under it: the pointer goes into the table,
// which RefreshDrives replaces.
const TOpticalDrive* FindLetter(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const auto& d : State().Drives)
    if (d.Letter == letter) return &d;
  return nullptr;
}

bool Lookup(HANDLE handle, OpenHandle& out) {
  std::lock_guard lock(State().Lock);
  auto it = State().Handles.find(handle);
  if (it == State().Handles.end()) return false;
  // A copy is handed out so that the caller can run a slow command after the lock is released.
  out = it->second;
  return true;
}

}  // namespace

// Takes effect at the next RefreshDrives. Even an empty setting overrides the environment
// variable.
void SetDriveLetterSetting(const QString& setting) {
  std::lock_guard lock(State().Lock);
  State().SettingGiven = true;
  State().Setting = setting;
}

void RefreshDrives() {
  auto backend = CurrentBackend();
  auto devices = backend->ListDevices();
  std::lock_guard lock(State().Lock);
  const QString setting = State().SettingGiven ? State().Setting : qEnvironmentVariable("KELVARO_DRIVE_LETTERS");
  State().Drives = BuildTable(std::move(devices), setting);
}

std::vector<TOpticalDrive> OpticalDrives() {
  std::lock_guard lock(State().Lock);
  return State().Drives;
}

bool IsOpticalDrive(char letter) {
  std::lock_guard lock(State().Lock);
  return FindLetter(letter) != nullptr;
}

QString DrivePath(char letter) {
  std::lock_guard lock(State().Lock);
  const auto* d = FindLetter(letter);
  return d ? d->Path : QString();
}

HANDLE OpenDrive(char letter, bool readWrite, bool exclusive, int* error) {
  const QString path = DrivePath(letter);
  int local = 0;
  int& why = error ? *error : local;
  why = 0;
  if (path.isEmpty()) {
    why = ENOENT;
    return INVALID_HANDLE_VALUE;
  }
  auto backend = CurrentBackend();
  // The backend's own handle stays internal; callers get a number from NextHandle, since handles
  // of different backends could coincide.
  const int h = backend->Open(path, readWrite, exclusive, &why);
  if (h < 0) return INVALID_HANDLE_VALUE;
  std::lock_guard lock(State().Lock);
  const HANDLE handle = State().NextHandle++;
  State().Handles[handle] = OpenHandle{backend, h};
  return handle;
}

QString DriveGroup(char letter) {
  const QString path = DrivePath(letter);
  return path.isEmpty() ? QString() : CurrentBackend()->Group(path);
}

void CloseDrive(HANDLE handle) {
  OpenHandle open;
  {
    std::lock_guard lock(State().Lock);
    auto it = State().Handles.find(handle);
    if (it == State().Handles.end()) return;
    open = it->second;
    // Removing the entry under the lock lets just one of two competing closes reach the backend.
    State().Handles.erase(it);
  }
  open.Owner->Close(open.BackendHandle);
}

bool PassThroughDirect(HANDLE handle, SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER& block, TPassThroughStatus* status) {
  TPassThroughStatus local;
  TPassThroughStatus& st = status ? *status : local;
  st = TPassThroughStatus{};
  OpenHandle open;
  if (!Lookup(handle, open)) {
    st.Errno = EBADF;
    return false;
  }
  auto& spt = block.Spt;
  std::uint8_t sense[32] = {};
  SgCommand cmd;
  cmd.Cdb = spt.Cdb;
  cmd.CdbLength = std::min<std::uint8_t>(spt.CdbLength, 16);
  cmd.Data = spt.DataBuffer;
  // Without a buffer the length becomes 0, and a length of 0 makes the direction None whatever
  // DataIn says.
  cmd.DataLength = spt.DataBuffer ? spt.DataTransferLength : 0;
  cmd.Dir = cmd.DataLength == 0 ? Direction::None
            : spt.DataIn == SCSI_IOCTL_DATA_OUT ? Direction::ToDevice
                                                 : Direction::FromDevice;
  // The block counts in seconds, the backend in milliseconds: 30 becomes 30000.
  cmd.TimeoutMs = spt.TimeOutValue * 1000u;
  cmd.Sense = sense;
  cmd.SenseCapacity = std::min<std::uint8_t>(spt.SenseInfoLength, sizeof sense);
  const bool ok = open.Owner->Execute(open.BackendHandle, cmd);
  // A failed call always leaves a nonzero Errno, with EIO filling in when the backend gave none.
  st.Errno = ok ? 0 : (cmd.Errno ? cmd.Errno : EIO);
  st.HostStatus = cmd.HostStatus;
  st.DriverStatus = cmd.DriverStatus;
  spt.ScsiStatus = ok ? cmd.Status : 0;
  // The length becomes what was really moved: 2048 asked with a residual of 48 leaves 2000. A
  // residual above the request is ignored, as the unsigned subtraction would wrap.
  if (ok && cmd.Residual > 0 && static_cast<std::uint32_t>(cmd.Residual) <= spt.DataTransferLength)
    spt.DataTransferLength -= static_cast<std::uint32_t>(cmd.Residual);
  // The sense bytes go where the block says, never past its end.
  const std::size_t room = spt.SenseInfoOffset < sizeof block ? sizeof block - spt.SenseInfoOffset : 0;
  const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(cmd.SenseLength), cmd.SenseCapacity, room});
  // SenseInfoLength is capacity on entry and bytes stored on return, so a caller reusing the block
  // must set it again.
  spt.SenseInfoLength = static_cast<std::uint8_t>(n);
  if (n) std::memcpy(reinterpret_cast<std::uint8_t*>(&block) + spt.SenseInfoOffset, sense, n);
  // True can still come with a failing ScsiStatus, which the caller has to check separately.
  return ok;
}

bool GetScsiAddress(HANDLE handle, SCSI_ADDRESS& address) {
  OpenHandle open;
  if (!Lookup(handle, open)) return false;
  KernelAddress kernel;
  if (!open.Owner->Address(open.BackendHandle, kernel)) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      // The inner block releases the lock before RefreshDrives, which takes the same non-recursive
      // mutex and would otherwise deadlock.
      std::lock_guard lock(State().Lock);
      for (const auto& d : State().Drives) {
        if (d.AddressKnown && d.Kernel == kernel) {
          address = SCSI_ADDRESS{sizeof(SCSI_ADDRESS), d.PortNumber, 0, d.TargetId, d.Lun};
          return true;
        }
      }
    }
    RefreshDrives();  // attached after the last listing
  }
  return false;
}

}  // namespace scsi
