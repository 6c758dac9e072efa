#pragma once
// The SCSI pass-through interface the drive library was written against, over the backend:
// optical drives by drive letter, opening a drive, its SCSI address and the direct pass-through
// call. Optical drives get letters in device order from "D" unless the letter setting fixes
// them; their addresses are numbered densely from 0 so that each part fits one digit.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/scsi/ScsiBackend.h"

namespace scsi {

using HANDLE = std::intptr_t;
inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;

enum : std::uint8_t { SCSI_IOCTL_DATA_OUT = 0, SCSI_IOCTL_DATA_IN = 1, SCSI_IOCTL_DATA_UNSPECIFIED = 2 };

struct SCSI_PASS_THROUGH_DIRECT {
  std::uint16_t Length;
  std::uint8_t ScsiStatus;
  std::uint8_t PathId;
  std::uint8_t TargetId;
  std::uint8_t Lun;
  std::uint8_t CdbLength;
  std::uint8_t SenseInfoLength;
  std::uint8_t DataIn;
  std::uint32_t DataTransferLength;
  std::uint32_t TimeOutValue;  // seconds
  void* DataBuffer;
  std::uint32_t SenseInfoOffset;
  std::uint8_t Cdb[16];
};

struct SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER {
  SCSI_PASS_THROUGH_DIRECT Spt;
  std::uint32_t Filler;
  std::uint8_t SenseBuf[32];
};

inline constexpr std::uint32_t kSenseBufOffset = offsetof(SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER, SenseBuf);

struct SCSI_ADDRESS {
  std::uint32_t Length;
  std::uint8_t PortNumber;
  std::uint8_t PathId;
  std::uint8_t TargetId;
  std::uint8_t Lun;
};

// What the kernel said besides the SCSI status, for a call that failed or ended abnormally.
struct TPassThroughStatus {
  int Errno = 0;                 // the call itself failed
  std::uint8_t HostStatus = 0;   // kernel DID_* code
  std::uint8_t DriverStatus = 0;
};

struct TOpticalDrive {
  char Letter = 0;
  QString Name;
  QString Path;
  bool AddressKnown = false;
  KernelAddress Kernel;
  std::uint8_t PortNumber = 0;  // dense host number
  std::uint8_t TargetId = 0;    // dense (channel, target) number within the host
  std::uint8_t Lun = 0;         // dense LUN within the target
};

// "name=L" pairs separated by "," or ";" (name as "sr1" or "/dev/sr1"). The environment variable
// KELVARO_DRIVE_LETTERS gives the setting until this is called.
void SetDriveLetterSetting(const QString& setting);

// Lists the backend's drives anew; the drive type and letter calls use the last listing.
void RefreshDrives();
std::vector<TOpticalDrive> OpticalDrives();
bool IsOpticalDrive(char letter);
QString DrivePath(char letter);

// An exclusive open keeps other exclusive users (burning programs) off the drive until it is
// closed; error receives errno when the open fails.
HANDLE OpenDrive(char letter, bool readWrite, bool exclusive = false, int* error = nullptr);
// The group owning the drive's device, empty when unknown.
QString DriveGroup(char letter);
void CloseDrive(HANDLE handle);
// Copies the sense bytes to the block's SenseInfoOffset; false when the call failed.
bool PassThroughDirect(HANDLE handle, SCSI_PASS_THROUGH_DIRECT_WITH_BUFFER& block,
                       TPassThroughStatus* status = nullptr);
// The dense address; false when the kernel gives none.
bool GetScsiAddress(HANDLE handle, SCSI_ADDRESS& address);

}  // namespace scsi
