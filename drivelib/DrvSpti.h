#pragma once
// The library's own ASPI layer: the CD/DVD drives by drive letter, each given a host adapter,
// target and LUN, every request turned into a pass-through call on the drive's device.

#include <atomic>
#include <cstdint>

#include "platform/scsi/ScsiPassThrough.h"

struct TScsiDriveEntry {
  std::uint8_t HaId;
  std::uint8_t Target;
  std::uint8_t Lun;
  std::uint8_t DriveNumber;  // 2 = C
  bool Used;
  scsi::HANDLE Handle;
  std::uint8_t InquiryData[40];
};

struct TScsiDrives {
  std::uint8_t AdapterCount;
  TScsiDriveEntry Drive[26];
};

inline constexpr std::uint8_t kNoAddressLun = 250;

extern TScsiDrives ScsiDrives;
extern std::atomic<bool> SPTIAvailable;
extern std::uint8_t tgn;
// Close the drive's handle after every command; while false, handles stay open between them.
extern std::atomic<bool> CloseFH;
extern std::uint8_t inqData[1025];

std::uint8_t SPTIInit();
bool SPTIDeInit();
std::uint32_t __GetASPI32SupportInfo();
std::uint32_t __SendASPI32Command(void* srb);
char GetDriveLetterOfAddress(std::uint8_t HaId, std::uint8_t Target, std::uint8_t Lun);

// The SG_IO timeout of the next command the calling thread sends (ms; 0: the layer's 120 s).
void SetCommandTimeout(std::uint32_t ms);
// errno of the calling thread's last pass-through call (0 when it reached the drive).
int LastPassThroughErrno();

// Opens the drive of an address once, exclusively, for a whole burn: every command uses that
// handle and none closes it until ReleaseDrive. Read-write when allowed, else read-only.
// 0, or the errno of the failed open.
int HoldDrive(std::uint8_t HaId, std::uint8_t Target, std::uint8_t Lun);
void ReleaseDrive(std::uint8_t HaId, std::uint8_t Target, std::uint8_t Lun);
// The device path and owning group of an address, empty when the layer has no such drive.
QString DrivePathOfAddress(std::uint8_t HaId, std::uint8_t Target, std::uint8_t Lun);
QString DriveGroupOfAddress(std::uint8_t HaId, std::uint8_t Target, std::uint8_t Lun);

// The ASPI host status that stands for what the kernel reported about a failed call.
std::uint8_t AspiHostStatus(bool callOk, const scsi::TPassThroughStatus& status);
