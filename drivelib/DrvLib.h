#pragma once
// TSCSIDevice: one CD/DVD drive reached through the active ASPI layer. Device list and
// selection with the model quirks, command execution and error texts, one member per MMC
// command, capabilities, write parameters, disc information and erasing.

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "drivelib/DrvAspi.h"
#include "platform/forms/Thread.h"
#include "platform/scsi/ScsiPassThrough.h"

enum TScsiDeviceCapability : std::uint8_t {
  dcReadCDR, dcReadCDRW, dcReadMethod2, dcReadDVD, dcReadDVDR, dcReadDVDRW, dcReadDVDRAM,
  dcReadDVDPLUSR, dcReadDVDPLUSRW, dcWriteCDR, dcWriteCDRW, dcWriteTest, dcWriteDVDR, dcWriteDVDRW,
  dcWriteDVDRAM, dcWriteDVDPLUSR, dcWriteDVDPLUSRW, dcWriteISRC, dcUnderrunProtection,
};

enum TWriteMethod : std::uint8_t { wmDAO = 0, wmSAO = 1, wmTAO = 2 };

// A small set over an enumeration of at most 32 values.
template <class E>
class TEnumSet {
 public:
  bool Contains(E e) const { return FBits & Bit(e); }
  void Include(E e) { FBits |= Bit(e); }
  void Exclude(E e) { FBits &= ~Bit(e); }
  void Clear() { FBits = 0; }
  bool Empty() const { return FBits == 0; }
  bool operator==(const TEnumSet&) const = default;

 private:
  static std::uint32_t Bit(E e) { return std::uint32_t(1) << static_cast<unsigned>(e); }
  std::uint32_t FBits = 0;
};

using TDeviceCapabilities = TEnumSet<TScsiDeviceCapability>;
using TWriteMethods = TEnumSet<TWriteMethod>;
using TSenseInfo = std::array<std::uint8_t, 33>;

struct TDisc {
  bool Ready = false;
  std::uint32_t Capacity = 0;     // blocks
  std::uint32_t StartOrSize = 0;  // blocks
  std::uint32_t BlockSize = 0;
  std::uint8_t FirstTrack = 0;
  std::uint8_t LastTrack = 0;
  std::int16_t DiscStatus = 0;
  std::int16_t LastSessionState = 0;
  std::uint16_t Profile = 0;
  QString MediumName;
  bool Erasable = false;
};

class TSCSIDevice;
using TDeviceChangedEvent = std::function<void(TSCSIDevice* sender)>;
using TEraseDoneEvent = std::function<void(TSCSIDevice* sender, bool withError)>;
using TOnDebugMsg = std::function<void(TSCSIDevice* sender, const QString& message, std::uint8_t mType)>;

// Disc type codes and their names.
enum : std::uint8_t {
  dtUnknown = 0, dtCDROM = 1, dtCDR = 2, dtCDRW = 3, dtDVDROM = 4, dtDVDR = 5, dtDVDRAM = 6,
  dtDVDRW = 7, dtDVDRWRestricted = 8, dtDVDRWSequential = 9, dtDVDPLUSRW = 10, dtDVDPLUSR = 11,
  dtDDCDROM = 12, dtDDCDR = 13, dtDDCDRW = 14,
};
extern const std::array<QString, 15> DiscTypeString;

extern std::atomic<bool> GlobalReadyPollQuirk;
extern std::atomic<bool> GenerateLogs;
extern std::atomic<std::int16_t> MediumIs;

// The last READ DISC INFORMATION answer of the calling thread.
std::uint8_t* DiscInfo();
inline constexpr int kDiscInfoSize = 56;
inline constexpr int kModeBufferSize = 65284;

std::uint16_t L2MW(std::uint16_t value);
std::uint32_t L2MDW(std::uint32_t value);

class TEraseThread : public TThread {
 public:
  TEraseThread(TSCSIDevice* device, std::int16_t discKind, std::uint16_t estimate);
  std::atomic<std::int32_t> Percent{0};
  std::int16_t DiscKind;
  TSCSIDevice* Device;
  std::uint16_t Estimate;

 protected:
  void Execute() override;

 private:
  void Advance(int seconds);
  int FElapsed = 0;
};

class TSCSIDevice : public QObject {
 public:
  explicit TSCSIDevice(QObject* owner = nullptr);
  ~TSCSIDevice() override;
  TSCSIDevice(const TSCSIDevice&) = delete;
  TSCSIDevice& operator=(const TSCSIDevice&) = delete;

  // Layer and device list.
  bool InitializeASPI(bool InternalFirst, const QString& DllPath);
  bool DeInitializeASPI();
  bool GetASPIInitialized() const;
  bool ASPIInitialized() const { return GetASPIInitialized(); }
  std::uint8_t GetHostAdapterInfo(std::uint8_t ha);
  void ScanDevices();
  void SetDeviceID(const QString& line);
  bool SelectDevice(const QString& line);
  bool SetDriveLetter(char letter);
  bool SetDeviceByDriveLetter(char letter);
  char GetDriveLetter();
  std::uint8_t GetDiskLetter(std::uint8_t ha, std::uint8_t target, std::uint8_t lun);
  bool GetDiskInformation();
  std::uint32_t ScsiReset();
  void DebugMsg(const QString& message, std::uint8_t mType);
  void Lock();
  void Unlock();

  // Command execution.
  int ExecScsiCommand(TSRB_ExecSCSICmd& srb, int timeout);
  QString GetAspiError(std::uint8_t status, std::uint8_t hostStatus, std::uint8_t targetStatus);
  void DecodeSense(TSRB_ExecSCSICmd& srb, QString& text);
  void AdditionalSenseInformation(TSRB_ExecSCSICmd& srb);
  bool AbortSCSICommand(TSRB_ExecSCSICmd& srb);

  // MMC commands: true when the command completed.
  bool TestUnitReady(int timeout);
  int Rewind();
  bool RequestSense(std::uint8_t* buffer, std::uint8_t length);
  bool FormatUnit(std::uint8_t byte1, const std::uint8_t* buffer, int length);
  bool Inquiry();
  bool LoadMedium(bool eject);
  bool LockMedium(bool allowRemoval);
  bool GetFormatCapacity(std::uint32_t& blocks, std::uint32_t& blockSize);
  bool ReadCapacity(std::uint32_t& lastBlock, std::uint32_t& blockLength);
  bool Read10(std::uint32_t lba, std::uint16_t count, std::uint8_t* buffer, std::uint32_t length);
  bool Write10(std::uint32_t lba, std::uint16_t count, std::uint8_t* buffer, std::uint32_t length, std::uint8_t flags);
  bool FlushCache(int timeout, bool immed);
  bool ReadTOC(std::uint8_t format, std::uint8_t* buffer, int length, std::uint8_t track, bool msf, std::uint8_t control);
  bool GetConfigData(std::uint8_t rt, std::uint16_t feature, std::uint8_t* buffer, int length);
  bool ReadDiscInformationRaw(std::uint8_t* buffer, int length);
  bool ReadDiscInformation();
  bool ReadTrackInformation(std::uint8_t track);
  bool ReserveTrack(std::uint32_t size);
  bool SendOPC();
  bool ModeSelect10(const std::uint8_t* buffer, int length);
  // The caller's buffer holds bufferSize bytes; a length past it or past the mode buffer is refused.
  bool ModeSense10(std::uint8_t page, std::uint8_t* buffer, int clearSize, int length, bool defaults, int bufferSize);
  bool CloseTrack(bool track, bool immed, bool finalizePlus, std::uint8_t unused);
  bool CloseTrackDVD(bool immed, std::uint8_t function, std::uint8_t b3, std::uint8_t b4, std::uint8_t b5);
  bool ReadBufferCapacity(std::uint32_t& size, std::uint32_t& free);
  bool SendCueSheet(const std::uint8_t* buffer, int length);
  bool ReadDVDStructure(std::uint8_t layer, std::uint8_t format, std::uint8_t* buffer, std::uint16_t length);
  bool SetStreaming(const std::uint8_t* buffer, std::uint16_t length);
  bool SetCDSpeed(std::uint32_t read, std::uint32_t write);
  bool ReadCD(std::uint32_t lba, std::uint16_t count, std::uint8_t* buffer, std::uint32_t length, std::uint8_t byte1,
              std::uint8_t byte9, std::uint8_t byte10);
  bool SendDVDStructure(std::uint8_t format, const std::uint8_t* buffer, std::uint16_t length);
  bool SendDVDStructureTimeStamp(const QDateTime& when);
  // GET PERFORMANCE of one type (03h: write speeds) from LBA 0.
  bool GetPerformance(std::uint8_t type, std::uint16_t maxDescriptors, std::uint8_t* buffer, std::uint32_t length);
  void LockDrive(bool value);
  bool WaitForReady(int timeout, int interval);

  // The write speeds the drive lists for the disc (KB/s, ascending): GET PERFORMANCE, else the
  // descriptors of page 2Ah, else the page's maximum alone.
  std::vector<std::uint16_t> WriteSpeedList();
  // The listed speed that has the X rating (1X = 176.4 KB/s) of the one asked for; without one,
  // the fastest listed below it, else the slowest.
  static std::uint16_t MatchListedSpeed(const std::vector<std::uint16_t>& listed, std::uint16_t asked);

  // The drive's device (its path with the internal layer) for the texts of a burn.
  QString DeviceName();
  // Keeps the selected drive open, exclusively, until ReleaseDevice: 0 or the open's errno.
  int HoldDevice();
  void ReleaseDevice();
  // Why a write-type command just failed: no permission (naming the device's group), else the
  // refusal text (device and reason in its two "%s") with the command's error text.
  QString WriteFailure(const QString& refusal);
  // Why the drive's device could not be opened (errno error): no permission, or the system's text.
  QString OpenFailure(int error);

  std::uint16_t ReadSpeed() const { return FReadSpeed; }
  std::uint16_t WriteSpeed() const { return FWriteSpeed; }
  void SetReadSpeed(std::uint16_t speed) { FReadSpeed = speed; }
  void SetWriteSpeed(std::uint16_t speed);

  // Capabilities, write parameters, disc information.
  bool GetDeviceCapabilities(bool unused = false);
  std::uint16_t MaxWriteSpeed();
  std::uint16_t MaxReadSpeed();
  std::uint16_t CurrentWriteSpeed();
  std::uint16_t CurrentReadSpeed();
  bool IsJustLinkCapable();
  bool CheckWriteMethod(TWriteMethod method);
  bool GetWriteMethods();
  bool SetWriteParams(bool testWrite, bool underrun, bool unused, std::int16_t discType);
  std::uint8_t DiscType();
  bool Erasable();
  std::int16_t DiscStatus();
  std::int16_t LastSessionStatus();
  std::uint16_t SessionsOnDisc();
  std::uint32_t FreeBlocksOnDisc();
  std::uint32_t UsedBlocksOnDisc();
  std::uint32_t TotalBlocksOnDisc();
  std::uint32_t GetLastRecordedAddress();
  void GetDiscInformation(TDisc& result);

  // Erasing.
  bool EraseDisc(std::uint8_t quick);
  std::int32_t EraseProgress();

  // Fields, as the drive was last seen.
  std::uint8_t HaId = 254, Target = 254, Lun = 254;
  bool QuickErase = false;
  std::int8_t AdapterCount = 0;
  std::uint8_t CapabilitiesPage[516] = {};
  std::uint8_t WriteParamsPage[54] = {};
  bool UnderrunProtection = false;
  bool TestWrite = false;
  QString ErrorText;
  QString DeviceID;
  std::uint8_t DeviceType = 127;
  QString DeviceDescription;
  std::uint8_t InquiryData[131] = {};
  bool DoDebug = false;
  TDeviceCapabilities Capabilities;
  QStringList Devices;
  bool TargetBusy = false;
  TDeviceChangedEvent OnDeviceChange;
  TSRB_HAInquiry HostAdapterInfo{};
  TSRB_Abort AbortRequest{};
  TEraseDoneEvent OnEraseDone;
  TDisc DiscRecord;
  std::uint8_t TrackInfo[40] = {};
  std::uint8_t AtipData[26] = {};
  std::uint16_t DeviceMaxWriteSpeed = 0;
  std::uint16_t DeviceMaxReadSpeed = 0;
  std::uint32_t DeviceBufferSize = 0;
  std::uint32_t DeviceFreeBufferSize = 0;
  bool FinalizeDisc = false;
  std::atomic<bool> Erasing{false};
  TSenseInfo LastSense{};
  TOnDebugMsg OnDebugMessage;
  TWriteMethod WriteMethod = wmTAO;
  TWriteMethods WriteMethods;
  bool ReadyPollQuirk = false;
  bool ForceUnderrunQuirk = false;
  bool LinkSizeQuirk = false;

  // The last request that ExecScsiCommand handed over, for its trace line.
  QString TraceLine(const TSRB_ExecSCSICmd& srb) const;

 protected:
  // A zero-filled request with the event flag and the direction; sends it and answers whether it
  // completed. A request that was never sent fails.
  bool Run(const std::uint8_t* cdb, int cdbLength, std::uint8_t direction, void* buffer, std::uint32_t length,
           int timeout, TSRB_ExecSCSICmd* out = nullptr);

 private:
  friend class TEraseThread;
  bool DeviceChanged();
  void ClearSelection();
  bool SelectAddressOf(scsi::HANDLE handle, char letter);
  void SetTaoDataParams();
  std::uint8_t PrepareBlockCount();
  bool StartErase(std::uint8_t type, std::uint8_t quick);
  bool NotReady() const { return LastSense[12] == 0x04; }

  std::uint16_t FReadSpeed = 0;
  std::uint16_t FWriteSpeed = 0;
  std::recursive_mutex LockSection;
};

// The running erase thread, if any.
extern std::atomic<TEraseThread*> EraseThread;
