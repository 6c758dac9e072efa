#pragma once
// What the pass-through layer needs from the system: the optical devices, opening them, their
// SCSI address and one SG_IO-style command. The real backend is Linux SG_IO on /dev/sr*; tests
// plug a drive simulator in behind the same interface.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace scsi {

// Host, channel, target and LUN as the kernel numbers them.
struct KernelAddress {
  int Host = 0;
  int Channel = 0;
  int Target = 0;
  int Lun = 0;
  bool operator==(const KernelAddress&) const = default;
  auto operator<=>(const KernelAddress&) const = default;
};

struct OpticalDevice {
  QString Name;  // "sr0"
  QString Path;  // "/dev/sr0"
  bool AddressKnown = false;
  KernelAddress Address;
};

enum class Direction { None, FromDevice, ToDevice };

// One command in the terms of sg_io_hdr: the caller fills the first block, the backend the second.
struct SgCommand {
  const std::uint8_t* Cdb = nullptr;
  std::uint8_t CdbLength = 0;
  Direction Dir = Direction::None;
  void* Data = nullptr;
  std::uint32_t DataLength = 0;
  std::uint32_t TimeoutMs = 0;
  std::uint8_t* Sense = nullptr;
  std::uint8_t SenseCapacity = 0;

  std::uint8_t Status = 0;        // SCSI status byte
  std::uint8_t HostStatus = 0;    // kernel DID_* code
  std::uint8_t DriverStatus = 0;  // kernel DRIVER_* code
  std::uint8_t SenseLength = 0;   // sense bytes written
  std::int32_t Residual = 0;
  int Errno = 0;                  // why the call itself failed
};

// Kernel host status codes (DID_*) and driver status codes the layer tells apart.
enum : std::uint8_t {
  DID_OK = 0x00, DID_NO_CONNECT = 0x01, DID_BUS_BUSY = 0x02, DID_TIME_OUT = 0x03,
  DID_BAD_TARGET = 0x04, DID_ABORT = 0x05, DID_PARITY = 0x06, DID_ERROR = 0x07, DID_RESET = 0x08,
  DID_TRANSPORT_DISRUPTED = 0x0E, DID_TRANSPORT_FAILFAST = 0x0F,
};
enum : std::uint8_t { DRIVER_OK = 0x00, DRIVER_TIMEOUT = 0x06, DRIVER_SENSE = 0x08 };

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::vector<OpticalDevice> ListDevices() = 0;
  // A handle of 0 or more, or -1 with *error set. An exclusive open fails with EBUSY while
  // another exclusive handle of the device is open (O_EXCL on a block device).
  virtual int Open(const QString& path, bool readWrite, bool exclusive, int* error) = 0;
  virtual void Close(int handle) = 0;
  virtual bool Address(int handle, KernelAddress& address) = 0;
  // False when the call itself failed (command.Errno); true when the command reached the device,
  // whatever its status.
  virtual bool Execute(int handle, SgCommand& command) = 0;
  // The name of the group that owns the device, empty when unknown.
  virtual QString Group(const QString& path) = 0;
};

// The backend every pass-through call goes to; null restores the SG_IO backend.
void SetBackend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> CurrentBackend();

// The real backend: devices are the sr* entries of sysBlock, opened under devRoot.
std::shared_ptr<Backend> MakeSgIoBackend(const QString& sysBlock = QStringLiteral("/sys/block"),
                                         const QString& devRoot = QStringLiteral("/dev"));

}  // namespace scsi
