/*
 * Drives a CD/DVD writer through the StarBurn library: finds devices, reads medium data and
 * speeds, moves the tray and burns a DVD-Video folder. The methods share one library handle,
 * Grabber, which NeedsGrabber opens on first use and a burn replaces with one whose callback
 * reports progress. Library errors land in LastResult, Status and ExceptionText, which later calls
 * reuse, so failures are logged at once. RefreshMediaType has to run before the free-size, blank
 * and speed queries, because these branch on the stored MediaType. State and Progress are atomics
 * that let another thread follow a burn.
 */
#include "production/Cdvddevice.h"
#include "production/BurnLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>

// Must stay ascending: ProbeWriteSpeeds stops at the first entry above the maximum and compares
// neighbours.
const TSpeed CdWriteSpeeds[15] = {
    {176, "1.0x"},   {353, "2.0x"},   {387, "2.2x"},   {528, "3.0x"},   {706, "4.0x"},
    {1400, "8.0x"},  {1760, "10.0x"}, {2112, "12.0x"}, {2800, "16.0x"}, {4224, "24.0x"},
    {5632, "32.0x"}, {7040, "40.0x"}, {7744, "44.0x"}, {8448, "48.0x"}, {9152, "52.0x"}};

const TSpeed DvdWriteSpeeds[10] = {
    {1385, "1.0x"}, {2770, "2.0x"}, {3324, "2.4x"}, {4155, "3.0x"},   {5540, "4.0x"},
    {6925, "5.0x"}, {8310, "6.0x"}, {11080, "8.0x"}, {16620, "12.0x"}, {22160, "16.0x"}};

std::vector<CDevice> g_Devices;

namespace {

constexpr int kTrace = 0;
constexpr int kUser = 1;
constexpr uint32_t kStatusUnknown = 31;
constexpr int kBlock = 2048;

const char* YesNo(bool value) { return value ? "Yes" : "No"; }

const char* EventName(int event) {
  switch (event) {
    case TARGET_FILE_ANALYZE_BEGIN: return "TARGET_FILE_ANALYZE_BEGIN";
    case TARGET_FILE_ANALYZE_END: return "TARGET_FILE_ANALYZE_END";
    case WAIT_CACHE_FULL_BEGIN: return "WAIT_CACHE_FULL_BEGIN";
    case WAIT_CACHE_FULL_END: return "WAIT_CACHE_FULL_END";
    case SYNCHRONIZE_CACHE_BEGIN: return "SYNCHRONIZE_CACHE_BEGIN";
    case SYNCHRONIZE_CACHE_END: return "SYNCHRONIZE_CACHE_END";
    case BURN_PROGRESS: return "BURN_PROGRESS";
    case DVDPLUSRW_FORMAT_BEGIN: return "DVDPLUSRW_FORMAT_BEGIN";
    case DVDPLUSRW_FORMAT_END: return "DVDPLUSRW_FORMAT_END";
    case CN_DVD_MEDIA_PADDING_SIZE: return "CN_DVD_MEDIA_PADDING_SIZE";
    case DVD_MEDIA_PADDING_BEGIN: return "DVD_MEDIA_PADDING_BEGIN";
    case DVD_MEDIA_PADDING_END: return "DVD_MEDIA_PADDING_END";
    case DVDRW_QUICK_FORMAT_BEGIN: return "DVDRW_QUICK_FORMAT_BEGIN";
    case DVDRW_QUICK_FORMAT_END: return "DVDRW_QUICK_FORMAT_END";
    default: return nullptr;
  }
}

}  // namespace

// Expands to the error arguments of a library call. It names members, so it works only inside
// CDevice methods, and sizeof needs ExceptionText to stay an array.
#define ERROR_BLOCK ExceptionText, sizeof(ExceptionText), &Status, &CdbFailureInfo

CDevice::CDevice(const uint8_t address[5]) { std::memcpy(Address, address, sizeof(Address)); }

CDevice::~CDevice() { CdvdBurnerGrabberFree(); }

CDevice::CDevice(CDevice&& other) noexcept { MoveFrom(other); }

CDevice& CDevice::operator=(CDevice&& other) noexcept {
  if (this != &other) {
    CdvdBurnerGrabberFree();
    MoveFrom(other);
  }
  return *this;
}

// Takes over the grabber and nulls the source's pointer, so that the source's destructor does not
// release the same handle. The callback context given at creation is still the old object's
// address, so a device must not be moved during a burn.
void CDevice::MoveFrom(CDevice& other) {
  std::memcpy(Address, other.Address, sizeof(Address));
  Grabber = other.Grabber;
  other.Grabber = nullptr;
  std::memcpy(Capabilities, other.Capabilities, sizeof(Capabilities));
  std::memcpy(Vendor, other.Vendor, sizeof(Vendor));
  std::memcpy(Product, other.Product, sizeof(Product));
  std::memcpy(Revision, other.Revision, sizeof(Revision));
  std::memcpy(DeviceName, other.DeviceName, sizeof(DeviceName));
  CacheSize = other.CacheSize;
  MediaType = other.MediaType;
  MediaSize = other.MediaSize;
  FreeSize = other.FreeSize;
  Progress = other.Progress.load();
  State = other.State.load();
  Status = other.Status;
  std::memcpy(ExceptionText, other.ExceptionText, sizeof(ExceptionText));
  CdbFailureInfo = other.CdbFailureInfo;
  LastResult = other.LastResult;
  ImageMakerFailed = other.ImageMakerFailed;
  ImageMakerError = std::move(other.ImageMakerError);
}

// Clearing the list destroys the devices and releases their grabbers, so pointers to entries taken
// before this call become invalid.
void CDevice::FindDevices() {
  g_Devices.clear();
  SdkEnumerateDevices(SDK_DEVICE_TYPE_CDVD, 0, &CDevice::FindDeviceCallback, nullptr);
  BurnLogPrint(kTrace, 0, "Found %d device(s)\n", int(g_Devices.size()));
}

void CDevice::FindDeviceCallback(int event, void* context, void* param1, void* param2) {
  if (event != DEVICE_FOUND || !param1) return;
  const uint8_t* address = static_cast<const uint8_t*>(param1);
  BurnLogPrint(kTrace, 0, "Device found at port %d, bus %d, target %d, lun %d\n", address[1],
               address[2], address[3], address[4]);
  // Growing the vector relocates earlier entries, which works only through the move constructor
  // because copying is deleted.
  g_Devices.emplace_back(address);
}

// Opens the library handle with this object as callback context. It overwrites Grabber without
// releasing it, so a caller that may already hold one frees it first, as BurnDVDVideo does.
bool CDevice::CdvdBurnerGrabberCreate(SdkCallback callback) {
  LastResult = 0;
  Status = kStatusUnknown;
  LastResult = StarBurn_CdvdBurnerGrabber_Create(&Grabber, ERROR_BLOCK, callback, this, Address[1],
                                                 Address[2], Address[3], Address[4], 1);
  if (LastResult != 0) {
    Grabber = nullptr;
    TraceFailure("StarBurn_CdvdBurnerGrabber_Create()");
    return false;
  }
  return true;
}

void CDevice::CdvdBurnerGrabberFree() {
  if (Grabber) SdkGrabberRelease(&Grabber);
}

void CDevice::IdleCallback(int, void*, void*, void*) {}

// Opens a grabber on demand with a callback that does nothing. One already open is kept, so after
// a burn the grabber with the burn callback stays in use.
bool CDevice::NeedsGrabber() { return Grabber || CdvdBurnerGrabberCreate(&CDevice::IdleCallback); }

void CDevice::TraceFailure(const char* what) {
  BurnLogPrint(kTrace, 3, "%s failed, exception %ld, status %ld, text %s\n", what, long(LastResult),
               long(Status), ExceptionText);
}

bool CDevice::TestUnitReady() {
  Status = kStatusUnknown;
  LastResult = 0;
  if (!NeedsGrabber()) return false;
  LastResult = StarBurn_CdvdBurnerGrabber_TestUnitReady(Grabber, ERROR_BLOCK);
  return LastResult == 0;
}

bool CDevice::RefreshDeviceInfo() {
  if (!NeedsGrabber()) return false;
  SdkGetDeviceInformation(Grabber, Vendor, Product, Revision, &CacheSize);
  BurnLogPrint(kTrace, 0, "found %s %s %s, cache %ld bytes\n", Vendor, Product, Revision,
               long(CacheSize));
  Address[0] = 1;
  char name[256];
  std::memset(name, 0, sizeof name);
  LastResult = StarBurn_GetDeviceNameByDeviceAddress(Address[1], Address[2], Address[3],
                                                     Address[4], name);
  if (LastResult != 0) {
    TraceFailure("StarBurn_GetDeviceNameByDeviceAddress()");
    return false;
  }
  std::memset(DeviceName, 0, sizeof DeviceName);
  // Drops the first four characters of the library's name; a name of four or fewer leaves
  // DeviceName empty. Copying one byte less than the buffer holds keeps the final zero from the
  // memset.
  if (std::strlen(name) > 4) std::strncpy(DeviceName, name + 4, sizeof DeviceName - 1);
  bool* c = Capabilities;
  SdkGetCapabilityFlags(Grabber, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8],
                        &c[9]);
  SdkGetCapabilityFlagsEx(Grabber, &c[10], &c[11], &c[12], &c[13], &c[14], &c[15]);
  return true;
}

bool CDevice::RefreshMediaType() {
  if (!NeedsGrabber()) return false;
  if (TestUnitReady()) {
    MediaType = SdkGetInsertedMediaType(Grabber);
    return true;
  }
  // 14 stands for a unit that is not ready; GetWriteSpeeds then lists CD speeds without probing
  // the drive.
  MediaType = 14;
  return false;
}

// Finds the size in bytes in one of two ways: from the track information for types 7, 8 and 9,
// otherwise as the sum of the tracks in the table of contents.
bool CDevice::RefreshMediaSize() {
  if (!NeedsGrabber() || !TestUnitReady()) {
    MediaSize = 0;
    return false;
  }
  int type = SdkGetInsertedMediaType(Grabber);
  if (type == 7 || type == 8 || type == 9) {
    TRACK_INFORMATION track{};
    GetTrackInfo(255, &track);
    MediaSize = double(track.TrackSize) * kBlock;
    return true;
  }
  TOC_INFORMATION toc{};
  LastResult = StarBurn_CdvdBurnerGrabber_GetTOCInformation(Grabber, ERROR_BLOCK, &toc);
  if (LastResult != 0) {
    TraceFailure("StarBurn_CdvdBurnerGrabber_GetTOCInformation()");
    MediaSize = 0;
    return false;
  }
  double size = 0;
  for (int i = 0; i < toc.TrackCount && i < TOC_MAXIMUM_TRACKS; ++i) {
    const TOC_TRACK_INFORMATION& track = toc.Tracks[i];
    // A track from block 0 to 1000 with 2048-byte blocks adds 2,048,000. The conversion to double
    // comes before the arithmetic, so large discs do not overflow an integer.
    size += (double(track.EndBlock) - double(track.StartBlock)) * double(track.BlockSize);
  }
  MediaSize = size;
  return true;
}

bool CDevice::RefreshFreeSize() {
  if (MediaType < 1 || MediaType > 15) return false;
  TRACK_INFORMATION track{};
  if (!GetTrackInfo(255, &track)) {
    FreeSize = 0;
    return false;
  }
  FreeSize = double(track.FreeBlocks) * kBlock;
  return true;
}

// The type is refreshed first because RefreshFreeSize tests it. Failures of the three steps are
// not passed on: the answer is true even when the unit is not ready, so callers have to look at
// the stored values.
bool CDevice::RefreshMediaInfo() {
  RefreshMediaType();
  RefreshMediaSize();
  RefreshFreeSize();
  return true;
}

// Needs an up-to-date MediaType and MediaSize. One group of types is judged by the blank flag of
// track 1, another by a stored size of 0, and the remaining types, 14 among them, are reported as
// not blank.
bool CDevice::IsDiscBlank() {
  switch (MediaType) {
    case 2: case 3: case 5: case 13: case 15: {
      TRACK_INFORMATION track{};
      return GetTrackInfo(1, &track) && track.Blank != 0;
    }
    case 4: case 7: case 8: case 9:
      return MediaSize == 0;
    default:
      return false;
  }
}

bool CDevice::GetTrackInfo(int trackNumber, TRACK_INFORMATION* info) {
  if (!NeedsGrabber()) return false;
  LastResult =
      StarBurn_CdvdBurnerGrabber_GetTrackInformation(Grabber, ERROR_BLOCK, trackNumber, info);
  if (LastResult != 0) {
    TraceFailure("StarBurn_CdvdBurnerGrabber_GetTrackInformation()");
    return false;
  }
  return true;
}

// Walks the table upward and asks the drive for each entry above the last speed it took. If the
// drive's lowest speed is 706, asking for 176 gives 706, the entries up to 706 are skipped, and
// 1400 is asked next. Results are appended to speeds, which the caller clears. With SetWriteSpeed
// as the callback, probing changes the drive's setting and does not restore it.
void ProbeWriteSpeeds(const TSpeed* table, size_t count, uint32_t maximum,
                      const std::function<bool(uint32_t&)>& setSpeed, TSpeeds& speeds) {
  uint32_t speed = 0, previous = 0;
  for (size_t e = 0; e < count && table[e].KBps <= maximum; ++e) {
    if (table[e].KBps <= speed) continue;
    previous = speed;
    speed = table[e].KBps;
    uint32_t taken = speed;
    if (!setSpeed(taken)) continue;  // speed keeps the requested value
    speed = taken;
    // A drive that rounds down answers the previous speed again: asked for 1400 it may take 706,
    // which has been handled already.
    if (speed == previous) continue;
    for (size_t i = 0; i + 1 < count; ++i) {
      const TSpeed& lower = table[i];
      const TSpeed& upper = table[i + 1];
      if (speed < lower.KBps || speed > upper.KBps) continue;
      // The nearer neighbour gives the name, a tie going to the lower. In the DVD table 2000 lies
      // 615 above 1385 and 770 below 2770, so it is listed as 1.0x with its real 2000 KBps.
      const char* name = (speed - lower.KBps <= upper.KBps - speed) ? lower.SpeedName
                                                                    : upper.SpeedName;
      bool listed = false;
      // A speed equal to an inner table entry fits two intervals, as the upper end of one and the
      // lower end of the next; this check lists it once.
      for (const TSpeed& s : speeds) listed = listed || s.KBps == speed;
      if (!listed) speeds.push_back({speed, name});
    }
  }
}

bool CDevice::GetWriteSpeeds(TSpeeds& speeds) {
  speeds.clear();
  if (!NeedsGrabber()) return false;
  uint32_t currentRead = 0, maximumRead = 0, currentWrite = 0, maximumWrite = 0;
  LastResult = StarBurn_CdvdBurnerGrabber_GetSpeeds(Grabber, ERROR_BLOCK, &currentRead,
                                                    &maximumRead, &currentWrite, &maximumWrite);
  if (LastResult != 0) {
    BurnLogPrint(kTrace, 0, "StarBurn_CdvdBurnerGrabber_GetSpeeds() failed, exception %ld, "
                 "status %ld, text %s\n", long(LastResult), long(Status), ExceptionText);
    return false;
  }
  const uint32_t maximum = maximumWrite;
  auto set = [this](uint32_t& kbps) { return SetWriteSpeed(kbps); };
  // The medium type picks the table to probe. A type without a case leaves the list empty and
  // still answers true, so true does not promise any speeds.
  switch (MediaType) {
    case 2: case 3: case 11: case 12:
      ProbeWriteSpeeds(CdWriteSpeeds, std::size(CdWriteSpeeds), maximum, set, speeds);
      return true;
    case 5: case 6: case 7: case 8: case 9: case 13: case 15:
      ProbeWriteSpeeds(DvdWriteSpeeds, std::size(DvdWriteSpeeds), maximum, set, speeds);
      return true;
    case 14:
      // The drive is not asked to take these speeds; the table is only cut at its maximum. A
      // maximum of 1400 lists six entries, 176 to 1400.
      for (const TSpeed& entry : CdWriteSpeeds)
        if (entry.KBps <= maximum) speeds.push_back(entry);
      return true;
    default:
      return true;
  }
}

// Sets the speed, then reads the current write speed back into kbps, so the caller learns what the
// drive took and not just what it asked for. If setting fails, kbps keeps the requested value.
bool CDevice::SetWriteSpeed(uint32_t& kbps) {
  if (!NeedsGrabber()) return false;
  LastResult = SdkSetSpeeds(Grabber, ERROR_BLOCK, 0xFFFF, kbps);
  if (LastResult != 0) {
    TraceFailure("SdkSetSpeeds()");
    return false;
  }
  uint32_t currentRead = 0, maximumRead = 0, maximumWrite = 0;
  LastResult = StarBurn_CdvdBurnerGrabber_GetSpeeds(Grabber, ERROR_BLOCK, &currentRead,
                                                    &maximumRead, &kbps, &maximumWrite);
  if (LastResult != 0) {
    TraceFailure("StarBurn_CdvdBurnerGrabber_GetSpeeds()");
    return false;
  }
  return true;
}

// State holds 5 for a load or 3 for an eject while the library call runs, and returns to 0 before
// the outcome is tested, so a failure does not leave it set. Neither value is 1, so the progress
// thread does not take a tray move for a burn.
bool CDevice::MoveTray(int32_t state, bool close) {
  if (!NeedsGrabber()) return false;
  State = state;
  LastResult = close ? StarBurn_CdvdBurnerGrabber_Load(Grabber, ERROR_BLOCK)
                     : StarBurn_CdvdBurnerGrabber_Eject(Grabber, ERROR_BLOCK);
  State = 0;
  if (LastResult != 0) {
    TraceFailure(close ? "StarBurn_CdvdBurnerGrabber_Load()" : "StarBurn_CdvdBurnerGrabber_Eject()");
    BurnLogPrint(kUser, 3, "%s", close ? "Loading Error!" : "Ejecting Error!");
    return false;
  }
  BurnLogPrint(kUser, 0, "%s", close ? "Loading" : "Eject");
  return true;
}

bool CDevice::Load() { return MoveTray(5, true); }

bool CDevice::Eject() { return MoveTray(3, false); }

// Builds the file system tree, reopens the grabber, checks the drive, then writes the track and
// closes the session. A failure to enable BUP, set the speed or send OPC is only logged and the
// burn goes on; a failure of another checked step ends it with false. The speed in options is
// replaced by the one the drive took.
bool CDevice::BurnDVDVideo(TBurnOptions& options, const char* folder, const char* volumeLabel) {
  // The image file behind the tree is removed whichever way the burn ends.
  struct TreeHolder {
    SdkTree tree = nullptr;
    ~TreeHolder() { SdkTreeRelease(&tree); }
  } holder;
  auto fail = [this](const char* what, const char* userLine) {
    TraceFailure(what);
    BurnLogPrint(kUser, 3, "%s", userLine);
    return false;
  };

  ImageMakerFailed = false;
  ImageMakerError.clear();
  // The file-system maker's own failure, told apart from one of the drive or the medium.
  auto failMaker = [this](const char* what) {
    ImageMakerFailed = true;
    // Copied now because later library calls write to the same buffer.
    ImageMakerError = ExceptionText;
    TraceFailure(what);
    BurnLogPrint(kUser, 3, "%s", "Creating DVD-Video file system failed!");
    return false;
  };

  BurnLogPrint(kUser, 0, "Started");
  BurnLogPrint(kTrace, 0, "Creating DVD-Video file system of %s, volume %s\n", folder ? folder : "",
               volumeLabel ? volumeLabel : "");
  LastResult = StarBurn_DVDVideo_Create(&holder.tree, folder ? folder : "", 1, ExceptionText,
                                        sizeof(ExceptionText), &Status,
                                        volumeLabel ? volumeLabel : "", "Orvanta", "Kelvaro", 2007,
                                        1, 25, 10, 10, 10, 50);
  if (LastResult != 0) return failMaker("StarBurn_DVDVideo_Create()");

  // The callback is given when a grabber is created, and one opened by NeedsGrabber has
  // IdleCallback, which would report no progress. It is therefore replaced before the burn.
  CdvdBurnerGrabberFree();
  if (!CdvdBurnerGrabberCreate(&CDevice::BurnCallbackEntry)) {
    BurnLogPrint(kUser, 3, "%s", "Started Error!");
    return false;
  }

  BurnLogPrint(kUser, 0, "Testing unit ready...");
  if (!TestUnitReady()) return fail("StarBurn_CdvdBurnerGrabber_TestUnitReady()", "Unit is not ready!");
  BurnLogPrint(kUser, 0, "Unit is ready!");

  BurnLogPrint(kUser, 0, "Probing supported write modes...");
  bool trackAtOnce = false, sessionAtOnce = false, discAtOncePq = false, discAtOnceRaw = false;
  LastResult = StarBurn_CdvdBurnerGrabber_ProbeSupportedWriteModes(
      Grabber, ERROR_BLOCK, &trackAtOnce, &sessionAtOnce, &discAtOncePq, &discAtOnceRaw);
  if (LastResult != 0)
    return fail("StarBurn_CdvdBurnerGrabber_ProbeSupportedWriteModes()",
                "Probing supported write modes Error!");
  BurnLogPrint(kTrace, 0,
               "Track-At-Once: %s, Session-At-Once: %s, Disc-At-Once PQ: %s, "
               "Disc-At-Once raw P-W: %s\n",
               YesNo(trackAtOnce), YesNo(sessionAtOnce), YesNo(discAtOncePq), YesNo(discAtOnceRaw));
  if (!trackAtOnce) {
    BurnLogPrint(kUser, 3, "Track-At-Once is unsupported!");
    return false;
  }
  BurnLogPrint(kUser, 0, "Track-At-Once is supported!");

  int64_t treeSize = 0;
  SdkGetTreeSize(holder.tree, &treeSize);
  BurnLogPrint(kTrace, 0, "File system size %I64d bytes\n", (long long)treeSize);

  BurnLogPrint(kUser, 0, "Getting BUP (Buffer Underrun Protection) support...");
  bool bupEnabled = false, bupSupported = false;
  LastResult = StarBurn_CdvdBurnerGrabber_GetBUP(Grabber, ERROR_BLOCK, &bupEnabled, &bupSupported);
  if (LastResult != 0) return fail("StarBurn_CdvdBurnerGrabber_GetBUP()", "Getting BUP failed!");
  BurnLogPrint(kUser, 0, "Getting BUP successfully!");
  BurnLogPrint(kTrace, 0, "BUP enabled: %s, supported: %s\n", YesNo(bupEnabled), YesNo(bupSupported));

  BurnLogPrint(kUser, 0, "Enabling BUP (Buffer Underrun Protection)...");
  LastResult = StarBurn_CdvdBurnerGrabber_SetBUP(Grabber, ERROR_BLOCK, true);
  if (LastResult != 0) {
    BurnLogPrint(kTrace, 2, "StarBurn_CdvdBurnerGrabber_SetBUP() failed, exception %ld, status %ld, "
                 "text %s\n", long(LastResult), long(Status), ExceptionText);
    BurnLogPrint(kUser, 0, "Enabling BUP failed!");
  } else {
    BurnLogPrint(kUser, 0, "Enabling BUP successfully!");
  }

  BurnLogPrint(kUser, 0, "Setting speed %s (%ld KBps)... ", options.Speed.SpeedName,
               long(options.Speed.KBps));
  // On success KBps is the value read back while SpeedName is still the chosen one, so the two in
  // the log line can disagree.
  if (SetWriteSpeed(options.Speed.KBps))
    BurnLogPrint(kUser, 0, "Setting speed %s (%ld KBps) successfully!", options.Speed.SpeedName,
                 long(options.Speed.KBps));
  else
    BurnLogPrint(kUser, 3, "Setting speed failed!");

  SdkSetGlobalFlag(SDK_GLOBAL_FLAG_DVD_PADDING);

  if (options.RealWrite) {
    BurnLogPrint(kUser, 0, "Sending OPC (Optimum Power Calibration)...");
    LastResult = SdkSendOpc(Grabber, ERROR_BLOCK);
    if (LastResult != 0) {
      TraceFailure("SdkSendOpc()");
      BurnLogPrint(kUser, 3, "Sending OPC Error!");
    } else {
      BurnLogPrint(kUser, 0, "Sending OPC successfully.");
    }
  } else {
    BurnLogPrint(kUser, 0, "Writing the stuff (simulating) to the CD/DVD disc");
  }

  // Progress is cleared before State becomes 1, since the progress thread starts reading the
  // percentage once it sees that state; the other order could show the last burn's value.
  Progress = 0;
  State = 1;
  SdkTreeNode root = nullptr;
  SdkGetTreeRootNode(holder.tree, &root);
  LastResult = StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree(Grabber, ERROR_BLOCK, root, 1,
                                                              options.RealWrite ? 0 : 1, 0, 1, 5);
  // Leaving state 1 ends the progress thread's loop. It happens before the result is tested, so
  // that a failed write ends it too; closing the session is no longer followed.
  State = 0;
  if (LastResult == EXCEPTION_FILE_SYSTEM)
    return failMaker("StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree()");
  if (LastResult != 0) return fail("StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree()", "Burning Error!");

  BurnLogPrint(kUser, 0, "Closing session...");
  LastResult = StarBurn_CdvdBurnerGrabber_CloseSession(Grabber, ERROR_BLOCK);
  if (LastResult != 0)
    return fail("StarBurn_CdvdBurnerGrabber_CloseSession()", "Close Session Error!");
  BurnLogPrint(kUser, 0, "Closing session success!");
  Progress = 100;
  BurnLogPrint(kUser, 0, "Burning Complete!");
  return true;
}

void CDevice::BurnCallbackEntry(int event, void* context, void* param1, void* param2) {
  if (context) static_cast<CDevice*>(context)->DVDVideoBurnCallback(event, param1, param2);
}

// Turns library events into log lines and keeps Progress up to date. What param1 and param2 point
// to depends on the event, so each case that reads them tests for null and casts on its own.
void CDevice::DVDVideoBurnCallback(int event, void* param1, void* param2) {
  const char* name = EventName(event);
  if (!name) return;
  BurnLogPrint(kTrace, 0, "%s\n", name);
  switch (event) {
    case TARGET_FILE_ANALYZE_BEGIN:
      BurnLogPrint(kUser, 0, "Analyze Files ...\n");
      break;
    case TARGET_FILE_ANALYZE_END:
      if (param1 && param2)
        BurnLogPrint(kTrace, 0, "Size %I64d bytes, %I64d blocks\n",
                     (long long)*static_cast<int64_t*>(param1),
                     (long long)*static_cast<int64_t*>(param2));
      break;
    case WAIT_CACHE_FULL_BEGIN:
      if (param1) BurnLogPrint(kTrace, 0, "Time-out %d ms\n", int(*static_cast<int32_t*>(param1)));
      break;
    case WAIT_CACHE_FULL_END:
      BurnLogPrint(kUser, 0, "Cache is Full.");
      BurnLogPrint(kUser, 0, "Burning...");
      break;
    case BURN_PROGRESS: {
      if (!param1 || !param2) break;
      int64_t total = *static_cast<int64_t*>(param1);
      int64_t done = *static_cast<int64_t*>(param2);
      if (total == 0) break;
      // Multiplying first keeps the whole percent: 1500 of 4000 gives 150000 / 4000 = 37, while
      // dividing first would give 0. The zero total was ruled out above.
      int64_t percent = done * 100 / total;
      if (percent != Progress) {
        Progress = percent;
        BurnLogPrint(kTrace, 0, "%I64d%% ", (long long)percent);
      }
      break;
    }
    case DVDPLUSRW_FORMAT_BEGIN:
      BurnLogPrint(kUser, 0, "\nDisc Eraser Format DVD RW Disc..Please Waiting...\n");
      break;
    case CN_DVD_MEDIA_PADDING_SIZE:
      if (param1 && param2)
        BurnLogPrint(kTrace, 0, "Size %I64d blocks, padding %d blocks\n",
                     (long long)*static_cast<int64_t*>(param1), int(*static_cast<int32_t*>(param2)));
      break;
    case DVD_MEDIA_PADDING_BEGIN:
      BurnLogPrint(kUser, 0, "DVD Media Padding Begin,Please Waiting...\n");
      break;
    case DVDRW_QUICK_FORMAT_BEGIN:
      BurnLogPrint(kUser, 0, "\nDisc Quick Eraser Format DVD RW Disc..Please Waiting...\n");
      break;
    default:
      break;
  }
}

void CDevice::GetCapabilities(bool capabilities[16]) const {
  std::memcpy(capabilities, Capabilities, sizeof(Capabilities));
}

namespace {

void AddFolderSize(const QString& path, uint64_t* total) {
  QDir dir(path);
  if (!dir.exists()) return;
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (entry.isDir()) {
      // A linked folder could lead back up the tree: it is not followed.
      if (!entry.isSymLink()) AddFolderSize(entry.filePath(), total);
      continue;
    }
    QFile file(entry.filePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    *total += uint64_t(file.size());
  }
}

}  // namespace

void GetFolderSize(char* folder, uint64_t* total) {
  if (!folder || !total) return;
  size_t length = std::strlen(folder);
  // A lone separator is kept, because dropping it would turn the root into an empty path.
  if (length > 1 && (folder[length - 1] == '/' || folder[length - 1] == '\\'))
    folder[length - 1] = 0;
  AddFolderSize(QString::fromLocal8Bit(folder), total);
}
