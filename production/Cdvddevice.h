#pragma once
// One CD/DVD drive of the burning library: names and capabilities, the inserted medium, write
// speeds, the tray, and the Track-At-Once write of a DVD-Video folder. Every step is logged
// through the burner message log: user lines on channel 1, trace lines on channel 0.

#include "platform/burner/BurnerLibrary.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TSpeed {
  uint32_t KBps;
  const char* SpeedName;
};
using TSpeeds = std::vector<TSpeed>;

extern const TSpeed CdWriteSpeeds[15];
extern const TSpeed DvdWriteSpeeds[10];

struct TBurnOptions {
  bool RealWrite = true;
  TSpeed Speed{0, ""};
};

class CDevice {
 public:
  explicit CDevice(const uint8_t address[5]);
  ~CDevice();
  // Moving carries the grabber along (the list grows only while none is held); copying never.
  CDevice(CDevice&& other) noexcept;
  CDevice& operator=(CDevice&& other) noexcept;
  CDevice(const CDevice&) = delete;
  CDevice& operator=(const CDevice&) = delete;

  static void FindDevices();
  static void FindDeviceCallback(int event, void* context, void* param1, void* param2);
  bool CdvdBurnerGrabberCreate(SdkCallback callback);
  void CdvdBurnerGrabberFree();
  static void IdleCallback(int event, void* context, void* param1, void* param2);

  bool TestUnitReady();
  bool RefreshDeviceInfo();
  bool RefreshMediaType();
  bool RefreshMediaSize();
  bool RefreshFreeSize();
  bool RefreshMediaInfo();
  bool IsDiscBlank();
  bool GetTrackInfo(int trackNumber, TRACK_INFORMATION* info);
  bool GetWriteSpeeds(TSpeeds& speeds);
  bool SetWriteSpeed(uint32_t& kbps);
  bool Load();
  bool Eject();
  bool BurnDVDVideo(TBurnOptions& options, const char* folder, const char* volumeLabel);
  static void BurnCallbackEntry(int event, void* context, void* param1, void* param2);
  void DVDVideoBurnCallback(int event, void* param1, void* param2);

  int32_t GetState() const { return State; }
  int32_t GetProgress() const { return int32_t(Progress); }
  char* GetVendor() { return Vendor; }
  char* GetProduct() { return Product; }
  char* GetRevision() { return Revision; }
  char* GetDeviceName() { return DeviceName; }
  int32_t GetMediaType() const { return MediaType; }
  double GetMediaSize() const { return MediaSize; }
  double GetFreeSize() const { return FreeSize; }
  void GetCapabilities(bool capabilities[16]) const;

  uint8_t Address[5]{};  // leading byte, Port, Bus, Target, Lun
  SdkGrabber Grabber = nullptr;
  bool Capabilities[16]{};
  char Vendor[1024]{};
  char Product[1024]{};
  char Revision[1024]{};
  char DeviceName[256]{};
  int32_t CacheSize = 0;
  int32_t MediaType = 0;
  double MediaSize = 0;
  double FreeSize = 0;
  // Read by the progress thread while the burn thread writes them.
  std::atomic<int64_t> Progress{0};
  std::atomic<int32_t> State{0};
  uint32_t Status = 0;
  char ExceptionText[1024]{};
  CDB_FAILURE_INFORMATION CdbFailureInfo{};
  int32_t LastResult = 0;
  // Set by a burn that failed because genisoimage could not make the file system (not the drive
  // or the medium), with genisoimage's account of it.
  bool ImageMakerFailed = false;
  std::string ImageMakerError;

 private:
  bool NeedsGrabber();
  bool MoveTray(int32_t state, bool close);
  void TraceFailure(const char* what);
  void MoveFrom(CDevice& other);
};

extern std::vector<CDevice> g_Devices;

// Adds the sizes of the files below folder to *total (one trailing separator is dropped from
// the caller's text).
void GetFolderSize(char* folder, uint64_t* total);

// The probing of a speed table (ascending) up to maximum: setSpeed asks the drive for a speed and
// answers what it took. GetWriteSpeeds runs it with SetWriteSpeed.
void ProbeWriteSpeeds(const TSpeed* table, size_t count, uint32_t maximum,
                      const std::function<bool(uint32_t&)>& setSpeed, TSpeeds& speeds);
