// The Linux backend: optical devices are the sr* entries of /sys/block, commands go to them with
// the SG_IO ioctl on a descriptor opened non-blocking (so that a drive without a disc opens).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <mutex>
#include <vector>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/scsi/ScsiBackend.h"

namespace scsi {
namespace {

// Takes exactly four decimal numbers joined by colons, in the order host, channel, target, LUN, so
// "2:0:0:0" is host 2 and zeros. Other text leaves address untouched.
bool ParseAddress(const QString& text, KernelAddress& address) {
  static const QRegularExpression re(QStringLiteral("^(\\d+):(\\d+):(\\d+):(\\d+)$"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return false;
  address = KernelAddress{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
  return true;
}

// A handle is the file descriptor itself. FPaths remembers which path each open descriptor came
// from, because Address needs the device name again; FLock guards that map and nothing else.
class SgIoBackend : public Backend {
 public:
  SgIoBackend(QString sysBlock, QString devRoot) : FSysBlock(std::move(sysBlock)), FDevRoot(std::move(devRoot)) {}

  std::vector<OpticalDevice> ListDevices() override {
    std::vector<OpticalDevice> devices;
    const QDir dir(FSysBlock);
    for (const QString& name : dir.entryList({QStringLiteral("sr*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
      OpticalDevice d;
      d.Name = name;
      d.Path = FDevRoot + QLatin1Char('/') + name;
      // device -> .../host2/target2:0:0/2:0:0:0
      const QString target = QFileInfo(FSysBlock + QLatin1Char('/') + name + QStringLiteral("/device")).symLinkTarget();
      // The last component of the link target is the address. A drive whose link is absent or
      // reads differently is still listed, with AddressKnown false.
      d.AddressKnown = !target.isEmpty() && ParseAddress(QFileInfo(target).fileName(), d.Address);
      devices.push_back(d);
    }
    return devices;
  }

  int Open(const QString& path, bool readWrite, bool exclusive, int* error) override {
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
    // drive open after Close.
    const int fd = ::open(native.constData(),
                          (readWrite ? O_RDWR : O_RDONLY) | (exclusive ? O_EXCL : 0) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (error) *error = errno;
      return -1;
    }
    std::lock_guard lock(FLock);
    FPaths[fd] = path;
    return fd;
  }

  void Close(int handle) override {
    {
      // The entry goes before the descriptor is closed. The other way round, a concurrent Open
      // could be given the same number and have its new entry erased here.
      std::lock_guard lock(FLock);
      FPaths.erase(handle);
    }
    ::close(handle);
  }

  bool Address(int handle, KernelAddress& address) override {
    QString path;
    {
      std::lock_guard lock(FLock);
      auto it = FPaths.find(handle);
      if (it != FPaths.end()) path = it->second;
    }
    // Only the file name counts, so "/dev/sr1" finds "sr1". An unknown handle gives an empty name,
    // which matches no device and leads to the driver query below.
    const QString name = QFileInfo(path).fileName();
    for (const auto& d : ListDevices()) {
      if (d.Name == name && d.AddressKnown) {
        address = d.Address;
        return true;
      }
    }
    // Not listed under its name: ask the driver.
    int idlun[2] = {0, 0};
    if (::ioctl(handle, SCSI_IOCTL_GET_IDLUN, idlun) != 0) return false;
    // The driver packs four bytes into the first word: host, channel, LUN, target from the top
    // down. 0x02000001 gives host 2, channel 0, target 1, LUN 0.
    address = KernelAddress{(idlun[0] >> 24) & 0xFF, (idlun[0] >> 16) & 0xFF, idlun[0] & 0xFF, (idlun[0] >> 8) & 0xFF};
    return true;
  }

  QString Group(const QString& path) override {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QString();
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    // A group without an entry is reported as success with found left null, so both are tested;
    // the answer is then the number as text. The names in entry point into buffer, which must live
    // until the conversion below.
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
      return QString::number(st.st_gid);
    return QString::fromLocal8Bit(found->gr_name);
  }

  // True means the kernel carried the request, not that the drive accepted the command: the caller
  // still has to look at Status, HostStatus and DriverStatus. On false only Errno is set.
  bool Execute(int handle, SgCommand& command) override {
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = command.CdbLength;
    io.cmdp = const_cast<unsigned char*>(command.Cdb);
    io.dxfer_direction = command.Dir == Direction::ToDevice     ? SG_DXFER_TO_DEV
                         : command.Dir == Direction::FromDevice ? SG_DXFER_FROM_DEV
                                                                : SG_DXFER_NONE;
    // A command without data gets zero length and a null buffer, whatever the caller left in those
    // fields.
    io.dxfer_len = command.Dir == Direction::None ? 0 : command.DataLength;
    io.dxferp = command.Dir == Direction::None ? nullptr : command.Data;
    io.mx_sb_len = command.SenseCapacity;
    io.sbp = command.Sense;
    io.timeout = command.TimeoutMs;
    int rc;
    // A signal can interrupt the call, which is then issued again with the same header.
    do {
      rc = ::ioctl(handle, SG_IO, &io);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      command.Errno = errno;
      return false;
    }
    command.Status = io.status;
    command.HostStatus = static_cast<std::uint8_t>(io.host_status);
    // The low four bits hold the driver's code and the upper ones hints that are dropped: 0x28
    // becomes 0x08.
    command.DriverStatus = static_cast<std::uint8_t>(io.driver_status & 0x0F);
    command.SenseLength = io.sb_len_wr;
    command.Residual = io.resid;
    return true;
  }

 private:
  QString FSysBlock;
  QString FDevRoot;
  std::mutex FLock;
  std::map<int, QString> FPaths;
};

// Never destroyed, like the layer's own state: it may be asked for at the very end.
std::shared_ptr<Backend>& BackendSlot() {
  static auto* slot = new std::shared_ptr<Backend>;
  return *slot;
}

}  // namespace

std::shared_ptr<Backend> MakeSgIoBackend(const QString& sysBlock, const QString& devRoot) {
  return std::make_shared<SgIoBackend>(sysBlock, devRoot);
}

// The swap is atomic, and a caller still holding the pointer from CurrentBackend keeps the former
// backend alive until it lets go.
void SetBackend(std::shared_ptr<Backend> backend) { std::atomic_store(&BackendSlot(), std::move(backend)); }

std::shared_ptr<Backend> CurrentBackend() {
  auto backend = std::atomic_load(&BackendSlot());
  if (backend) return backend;
  // Built on first need and kept outside the slot, so setting a null backend later brings this
  // same instance back.
  static const auto* real = new std::shared_ptr<Backend>(MakeSgIoBackend());
  return *real;
}

}  // namespace scsi
