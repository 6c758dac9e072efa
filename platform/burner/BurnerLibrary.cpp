/*
 * Carries out drive queries, medium queries and track writing with libburn. SdkEnumerateDevices
 * fills a shared list of known drives whose index serves as the port; creating a grabber looks the
 * address up there and takes the drive, and the grabber then serves the other calls until
 * SdkGrabberRelease. A drive is a real device or a plain file, and for a file many answers are
 * fixed values. A write streams the image from genisoimage through a pipe and a memory cache into
 * one data track. Results are codes, and calls with an error block also fill in text and status.
 */
#include "platform/burner/BurnerLibrary.h"
#include "platform/burner/BurnerTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include <libburn/libburn.h>  // declares namespace burn for C++
using namespace burn;

namespace {

constexpr uint32_t kPseudoDriveMaximumSpeed = 22160;  // 16x DVD: a file takes any speed
// Bytes in one data block; image size, padding and free space are converted between bytes and
// blocks with it.
constexpr int kBlock = 2048;

// bus, target and lun stay 0 for a file and for a device whose SCSI address libburn cannot tell,
// so the port is what keeps such drives apart.
struct KnownDrive {
  std::string address;  // libburn address: "/dev/sr0" or "stdio:/path"
  uint8_t bus = 0, target = 0, lun = 0;
};

std::mutex g_libraryMutex;
// Guarded by g_libraryMutex. Entries are only added at the end: removing one would shift the ports
// that callers still hold.
std::vector<KnownDrive> g_knownDrives;  // index is the Port of the drive's address
std::atomic<int> g_globalFlags{0};

// Entry points that work without a grabber call this first; call_once makes repeated and
// simultaneous calls harmless.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    burn_initialize();
    // Errors are queued for the exception texts; nothing is printed.
    burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                             const_cast<char*>("libburn: "));
  });
}

// Takes libburn's queued error messages; answers the last error code (0 when none).
uint32_t TakeLibraryMessages(QString& text) {
  uint32_t code = 0;
  char message[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  int errorCode = 0, osErrno = 0;
  // Reading a message takes it off the queue. Two messages "A" and "B" give the text "A; B" and
  // the code of B.
  while (burn_msgs_obtain(const_cast<char*>("SORRY"), &errorCode, message, &osErrno, severity) > 0) {
    if (!text.isEmpty()) text += "; ";
    text += QString::fromLocal8Bit(message);
    code = uint32_t(errorCode);
  }
  return code;
}

// Asking for severity NEVER discards the older messages below it, so a single call empties the
// queue.
void DropLibraryMessages() {
  int errorCode = 0, osErrno = 0;
  char message[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  burn_msgs_obtain(const_cast<char*>("NEVER"), &errorCode, message, &osErrno, severity);
}

// At most size - 1 bytes are copied, so the ending zero fits: "drive" into 4 bytes gives "dri".
void CopyText(char* target, size_t size, const QByteArray& text) {
  if (!target || size == 0) return;
  size_t n = std::min(size - 1, size_t(text.size()));
  std::memcpy(target, text.constData(), n);
  target[n] = 0;
}

// The caller's error outputs in one place, so that a call can end with a single return of ok or
// fail. The pointers may be null. fail zeroes cdb because libburn's messages carry no command data
// to put there; ok leaves it as it was.
struct ErrorBlock {
  char* text;
  size_t size;
  uint32_t* status;
  CDB_FAILURE_INFORMATION* cdb;

  int ok() const {
    if (status) *status = 0;
    if (text && size) text[0] = 0;
    return EXCEPTION_NONE;
  }
  // The library's own messages follow ours in the text; its last error code is the status.
  int fail(int code, const QString& message) const {
    QString library;
    uint32_t libraryCode = TakeLibraryMessages(library);
    if (cdb) std::memset(cdb, 0, sizeof(*cdb));
    return SdkFail(text, size, status, code, libraryCode ? libraryCode : uint32_t(code),
                   library.isEmpty() ? message : message + ": " + library);
  }
};

// Needs parameters with exactly these four names in the function that uses it.
#define ERROR_BLOCK ErrorBlock{exceptionText, exceptionTextSize, status, cdbFailure}

// Real drives come first in name order, then the files of KELVARO_BURNER_STDIO: "/tmp/a.iso;
// /tmp/b.iso" adds "stdio:/tmp/a.iso" and "stdio:/tmp/b.iso". With KELVARO_BURNER_NO_SCAN set to 1
// only the files remain.
std::vector<std::string> SystemDriveAddresses() {
  std::vector<std::string> result;
  if (qEnvironmentVariable("KELVARO_BURNER_NO_SCAN") != "1") {
    QDir dev("/dev");
    // QDir lists device nodes only when System is asked for.
    const QStringList names = dev.entryList({"sr[0-9]*"}, QDir::System, QDir::Name);
    for (const QString& name : names) result.push_back(("/dev/" + name).toStdString());
  }
  const QStringList images =
      qEnvironmentVariable("KELVARO_BURNER_STDIO").split(';', Qt::SkipEmptyParts);
  for (const QString& image : images) result.push_back(("stdio:" + image.trimmed()).toStdString());
  return result;
}

bool IsPseudoAddress(const std::string& address) { return address.rfind("stdio:", 0) == 0; }

// Index of the address in the known drives, adding it at the end when new.
int KnownDriveIndex(const std::string& address) {
  // A known address keeps its index, so a drive has the same port in each later scan. The caller
  // holds g_libraryMutex.
  for (size_t i = 0; i < g_knownDrives.size(); ++i)
    if (g_knownDrives[i].address == address) return int(i);
  KnownDrive drive;
  drive.address = address;
  if (!IsPseudoAddress(address)) {
    int bus = 0, host = 0, channel = 0, target = 0, lun = 0;
    // libburn takes a writable char pointer, so the address is copied into a buffer with its own
    // ending zero.
    std::vector<char> path(address.begin(), address.end());
    path.push_back(0);
    if (burn_drive_obtain_scsi_adr(path.data(), &bus, &host, &channel, &target, &lun) > 0) {
      drive.bus = uint8_t(bus);
      drive.target = uint8_t(target);
      drive.lun = uint8_t(lun);
    }
  }
  g_knownDrives.push_back(drive);
  return int(g_knownDrives.size() - 1);
}

// Bus, target and lun must match as well as the port, so an address made up from a port alone is
// refused unless the rest fits. The caller holds g_libraryMutex and must not keep the pointer
// after it, because a later push_back can move the entries.
const KnownDrive* FindKnownDrive(uint8_t port, uint8_t bus, uint8_t target, uint8_t lun) {
  if (port >= g_knownDrives.size()) return nullptr;
  const KnownDrive& drive = g_knownDrives[port];
  if (drive.bus != bus || drive.target != target || drive.lun != lun) return nullptr;
  return &drive;
}

}  // namespace

// The state behind a grabber handle. drive and infos are set together by take and cleared together
// by give. The other fields outlive an eject, so speeds and underrun protection still apply when
// the drive is taken again.
struct SdkGrabberObject {
  std::string address;
  bool pseudo = false;
  SdkCallback callback = nullptr;
  void* context = nullptr;
  burn_drive_info* infos = nullptr;
  burn_drive* drive = nullptr;
  bool underrunProtection = true;
  // Asks for a power calibration with the next write.
  bool opc = false;
  // Set when a write passes its first checks; wroteWell follows only when libburn confirms the
  // end, and CloseSession wants both.
  bool wrote = false;
  bool wroteWell = false;
  // 0 means that no speed was chosen, which GetSpeeds answers with the maximum.
  uint32_t currentRead = 0;
  uint32_t currentWrite = 0;

  // Takes the drive (again after an eject).
  bool take(int load) {
    // A drive already held is kept as it is, and load then has no effect.
    if (drive) return true;
    std::vector<char> path(address.begin(), address.end());
    path.push_back(0);
    if (burn_drive_scan_and_grab(&infos, path.data(), load) <= 0 || !infos) {
      infos = nullptr;
      return false;
    }
    drive = infos[0].drive;
    return true;
  }
  void give(int eject) {
    // A second give does nothing. The drive came out of infos, so it is released before infos is
    // freed, and clearing both pointers makes the next take ask libburn afresh.
    if (!drive) return;
    burn_drive_release(drive, eject);
    burn_drive_info_free(infos);
    drive = nullptr;
    infos = nullptr;
  }
  void report(int event, void* param1 = nullptr, void* param2 = nullptr) const {
    if (callback) callback(event, context, param1, param2);
  }
};

// Answers code unchanged, so a failing call can return this directly. statusCode may differ from
// it: ErrorBlock passes libburn's last error there when there is one.
int SdkFail(char* text, size_t size, uint32_t* status, int code, uint32_t statusCode,
            const QString& message) {
  CopyText(text, size, message.toLocal8Bit());
  if (status) *status = statusCode;
  return code;
}

int SdkEnumerateDevices(int deviceType, int flags, SdkCallback callback, void* context) {
  InitLibrary();
  // Other device types are no error; they simply report no devices.
  if (deviceType != SDK_DEVICE_TYPE_CDVD) return EXCEPTION_NONE;
  // Addresses are gathered under the lock and reported after it. A callback may well create a
  // grabber for the drive it is told of, and that locks the same mutex, which cannot be locked
  // twice by one thread.
  std::vector<SCSI_DEVICE_ADDRESS> found;
  {
    std::lock_guard lock(g_libraryMutex);
    for (const std::string& address : SystemDriveAddresses()) {
      int index = KnownDriveIndex(address);
      // The port is a single byte, so a drive at index 256 or later has no address to report.
      if (index > 255) continue;
      const KnownDrive& drive = g_knownDrives[size_t(index)];
      found.push_back({0, uint8_t(index), drive.bus, drive.target, drive.lun});
    }
  }
  for (SCSI_DEVICE_ADDRESS& address : found)
    if (callback) callback(DEVICE_FOUND, context, &address, nullptr);
  return EXCEPTION_NONE;
}

// Takes the handle by pointer in order to null it, which makes a second release do nothing. The
// drive is given back without an eject.
void SdkGrabberRelease(SdkGrabber* grabber) {
  if (!grabber || !*grabber) return;
  (*grabber)->give(0);
  delete *grabber;
  *grabber = nullptr;
}

int StarBurn_GetDeviceNameByDeviceAddress(uint8_t port, uint8_t bus, uint8_t target, uint8_t lun,
                                          char* name) {
  InitLibrary();
  std::lock_guard lock(g_libraryMutex);
  const KnownDrive* drive = FindKnownDrive(port, bus, target, lun);
  if (!drive) return EXCEPTION_DEVICE_NOT_FOUND;
  QByteArray text = "adr:" + QByteArray::fromStdString(drive->address);
  // name must have room for 256 bytes: at most 255 characters, as in "adr:/dev/sr0", and the
  // ending zero.
  if (text.size() > 255) return EXCEPTION_BUFFER_TOO_SMALL;
  CopyText(name, 256, text);
  return EXCEPTION_NONE;
}

int StarBurn_CdvdBurnerGrabber_Create(SdkGrabber* grabber, char* exceptionText,
                                      size_t exceptionTextSize, uint32_t* status,
                                      CDB_FAILURE_INFORMATION* cdbFailure, SdkCallback callback,
                                      void* context, uint8_t port, uint8_t bus, uint8_t target,
                                      uint8_t lun, int load) {
  InitLibrary();
  ErrorBlock error = ERROR_BLOCK;
  if (!grabber) return error.fail(EXCEPTION_INVALID_PARAMETER, "No grabber to fill");
  *grabber = nullptr;
  // Copied out under the lock, since the pointer into the list must not be used after it. Taking
  // the drive, which can last long, then happens without blocking other callers.
  std::string address;
  {
    std::lock_guard lock(g_libraryMutex);
    const KnownDrive* drive = FindKnownDrive(port, bus, target, lun);
    if (!drive) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "No drive at this address");
    address = drive->address;
  }
  // Left-over messages of an earlier call would otherwise be joined to the error text of this one.
  DropLibraryMessages();
  auto object = new SdkGrabberObject;
  object->address = address;
  object->pseudo = IsPseudoAddress(address);
  object->callback = callback;
  object->context = context;
  if (!object->take(load ? 1 : 0)) {
    delete object;
    return error.fail(EXCEPTION_DEVICE_BUSY,
                      QString("Cannot take the drive %1").arg(QString::fromStdString(address)));
  }
  *grabber = object;
  return error.ok();
}

namespace {

// The drive of a grabber, taken again when an eject gave it up.
burn_drive* DriveOf(SdkGrabber grabber) {
  if (!grabber) return nullptr;
  // Returns at once while the drive is held; after an eject it takes the drive again without
  // loading the medium. If that fails drive stays null, which callers report as a missing drive.
  grabber->take(0);
  return grabber->drive;
}

// An answer of 0 also covers a failed query, because profile starts at 0.
int ProfileOf(burn_drive* drive) {
  int profile = 0;
  char name[80] = {};
  burn_disc_get_profile(drive, &profile, name);
  return profile;
}

bool HasProfile(burn_drive* drive, int wanted) {
  int count = 0;
  int profiles[64];
  char current[64];
  if (burn_drive_get_all_profiles(drive, &count, profiles, current) <= 0) return false;
  // The second bound keeps the loop inside the array even if count is larger than 64.
  for (int i = 0; i < count && i < 64; ++i)
    if (profiles[i] == wanted) return true;
  return false;
}

}  // namespace

// The three text buffers must hold 1024 bytes each; a null one is skipped.
int SdkGetDeviceInformation(SdkGrabber grabber, char* vendor, char* product, char* revision,
                            int32_t* cacheSize) {
  // DriveOf has to come before infos is used, because infos is null while the drive is given up.
  if (!DriveOf(grabber)) return EXCEPTION_DEVICE_NOT_FOUND;
  const burn_drive_info& info = grabber->infos[0];
  CopyText(vendor, 1024, QByteArray(info.vendor).trimmed());
  CopyText(product, 1024, QByteArray(info.product).trimmed());
  CopyText(revision, 1024, QByteArray(info.revision).trimmed());
  // libburn counts the buffer in kilobytes: 2048 becomes 2097152 bytes.
  if (cacheSize) *cacheSize = int32_t(info.buffer_size) * 1024;
  return EXCEPTION_NONE;
}

int SdkGetCapabilityFlags(SdkGrabber grabber, bool* readCdR, bool* readCdRw, bool* writeCdR,
                          bool* writeCdRw, bool* readDvdRom, bool* readDvdR, bool* readDvdRam,
                          bool* testWrite, bool* writeDvdR, bool* writeDvdRam) {
  bool flags[10] = {};
  if (!DriveOf(grabber)) return EXCEPTION_DEVICE_NOT_FOUND;
  const burn_drive_info& info = grabber->infos[0];
  if (grabber->pseudo) {
    // A file takes any DVD image; CD images are written by the drive library.
    for (int i : {4, 5, 6, 7, 8, 9}) flags[i] = true;
  } else {
    flags[0] = info.read_cdr;
    flags[1] = info.read_cdrw;
    flags[2] = info.write_cdr;
    flags[3] = info.write_cdrw;
    flags[4] = info.read_dvdrom;
    flags[5] = info.read_dvdr;
    flags[6] = info.read_dvdram;
    flags[7] = info.write_simulate;
    flags[8] = info.write_dvdr;
    flags[9] = info.write_dvdram;
  }
  // The order must match the indexes set above, so both change together. A null pointer marks an
  // answer the caller does not want.
  bool* out[10] = {readCdR,  readCdRw,   writeCdR,  writeCdRw, readDvdRom,
                   readDvdR, readDvdRam, testWrite, writeDvdR, writeDvdRam};
  for (int i = 0; i < 10; ++i)
    if (out[i]) *out[i] = flags[i];
  return EXCEPTION_NONE;
}

int SdkGetCapabilityFlagsEx(SdkGrabber grabber, bool* readDvdPlusR, bool* readDvdPlusRw,
                            bool* readDvdPlusRDl, bool* writeDvdPlusR, bool* writeDvdPlusRw,
                            bool* writeDvdPlusRDl) {
  bool flags[6] = {};
  burn_drive* drive = DriveOf(grabber);
  if (!drive) return EXCEPTION_DEVICE_NOT_FOUND;
  if (grabber->pseudo) {
    for (bool& flag : flags) flag = true;
  } else {
    // The drive's profile list is all libburn tells of the plus formats; a drive that lists
    // them is taken to write them when it writes DVD-R.
    const burn_drive_info& info = grabber->infos[0];
    flags[0] = HasProfile(drive, 0x1b);
    flags[1] = HasProfile(drive, 0x1a);
    flags[2] = HasProfile(drive, 0x2b);
    // A real drive that lists 0x1b and has write_dvdr set answers true for both readDvdPlusR and
    // writeDvdPlusR; with neither write flag set only the read answer is true.
    bool writer = info.write_dvdr || info.write_dvdram;
    flags[3] = flags[0] && writer;
    flags[4] = flags[1] && writer;
    flags[5] = flags[2] && writer;
  }
  bool* out[6] = {readDvdPlusR,  readDvdPlusRw,  readDvdPlusRDl,
                  writeDvdPlusR, writeDvdPlusRw, writeDvdPlusRDl};
  for (int i = 0; i < 6; ++i)
    if (out[i]) *out[i] = flags[i];
  return EXCEPTION_NONE;
}

int StarBurn_CdvdBurnerGrabber_TestUnitReady(SdkGrabber grabber, SDK_ERROR_BLOCK) {
  ErrorBlock error = ERROR_BLOCK;
  burn_drive* drive = DriveOf(grabber);
  if (!drive) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "The drive is gone");
  // The medium may have been changed since the drive was taken, and libburn would go on answering
  // from its earlier look. A file needs no second look.
  if (!grabber->pseudo) burn_drive_re_assess(drive, 0);
  burn_disc_status state = burn_disc_get_status(drive);
  if (state == BURN_DISC_EMPTY || state == BURN_DISC_UNREADY)
    return error.fail(EXCEPTION_UNIT_NOT_READY, "No medium in the drive");
  return error.ok();
}

int StarBurn_CdvdBurnerGrabber_GetBUP(SdkGrabber grabber, SDK_ERROR_BLOCK, bool* enabled,
                                      bool* supported) {
  ErrorBlock error = ERROR_BLOCK;
  if (!DriveOf(grabber)) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "The drive is gone");
  if (enabled) *enabled = grabber->underrunProtection;
  if (supported) *supported = true;  // libburn asks the drive for it whenever the drive has it
  return error.ok();
}

int StarBurn_CdvdBurnerGrabber_SetBUP(SdkGrabber grabber, SDK_ERROR_BLOCK, bool enable) {
  ErrorBlock error = ERROR_BLOCK;
  if (!DriveOf(grabber)) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "The drive is gone");
  // Only remembered here; the next write hands it to libburn with its options.
  grabber->underrunProtection = enable;
  return error.ok();
}

int StarBurn_CdvdBurnerGrabber_GetSpeeds(SdkGrabber grabber, SDK_ERROR_BLOCK,
                                         uint32_t* currentRead, uint32_t* maximumRead,
                                         uint32_t* currentWrite, uint32_t* maximumWrite) {
  ErrorBlock error = ERROR_BLOCK;
  burn_drive* drive = DriveOf(grabber);
  if (!drive) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "The drive is gone");
  // The fixed figure stays for a file. For a real drive a negative answer counts as 0.
  uint32_t maxRead = kPseudoDriveMaximumSpeed, maxWrite = kPseudoDriveMaximumSpeed;
  if (!grabber->pseudo) {
    maxRead = uint32_t(std::max(0, burn_drive_get_read_speed(drive)));
    maxWrite = uint32_t(std::max(0, burn_drive_get_write_speed(drive)));
  }
  // With no speed chosen the current value equals the maximum: currentRead 0 and maxRead 11080
  // give 11080.
  if (currentRead) *currentRead = grabber->currentRead ? grabber->currentRead : maxRead;
  if (maximumRead) *maximumRead = maxRead;
  if (currentWrite) *currentWrite = grabber->currentWrite ? grabber->currentWrite : maxWrite;
  if (maximumWrite) *maximumWrite = maxWrite;
  return error.ok();
}

int SdkSetSpeeds(SdkGrabber grabber, SDK_ERROR_BLOCK, uint32_t readSpeed, uint32_t writeSpeed) {
  ErrorBlock error = ERROR_BLOCK;
  burn_drive* drive = DriveOf(grabber);
  if (!drive) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "The drive is gone");
  int read = readSpeed >= 0xFFFF ? 0 : int(readSpeed);  // libburn: 0 is the maximum
  int write = writeSpeed >= 0xFFFF ? 0 : int(writeSpeed);
  if (grabber->pseudo) {
    // A request of 50000 is stored as 22160. The 0 that stands for the maximum is stored as 0, so
    // GetSpeeds still answers the full speed.
    grabber->currentRead = read ? std::min<uint32_t>(read, kPseudoDriveMaximumSpeed) : 0;
    grabber->currentWrite = write ? std::min<uint32_t>(write, kPseudoDriveMaximumSpeed) : 0;
    return error.ok();
  }
  burn_drive_set_speed(drive, read, write);
  // What the drive took: the nearest speed of its own list, else the request within its range.
  burn_speed_descriptor* best = nullptr;
  if (write && burn_drive_get_best_speed(drive, write, &best, 0) > 0 && best)
    grabber->currentWrite = uint32_t(best->write_speed);
  else
    grabber->currentWrite = write ? std::min(uint32_t(write),
                                             uint32_t(std::max(0, burn_drive_get_write_speed(drive))))
                                  : 0;
  grabber->currentRead = uint32_t(read);
  return error.ok();
}

int SdkSendOpc(SdkGrabber grabber, SDK_ERROR_BLOCK) {
  ErrorBlock error = ERROR_BLOCK;
  if (!DriveOf(grabber)) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "The drive is gone");
  // Nothing is sent to the drive now: the next track write asks libburn for the calibration, and
  // the flag is cleared once that write has run.
  grabber->opc = true;
  return error.ok();
}

int StarBurn_CdvdBurnerGrabber_CloseSession(SdkGrabber grabber, SDK_ERROR_BLOCK) {
  ErrorBlock error = ERROR_BLOCK;
  if (!DriveOf(grabber)) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "The drive is gone");
  // No command is sent, because closing is part of the libburn write itself. This only answers
  // whether the last write ended well, so it has to follow a track write on the same grabber.
  if (!grabber->wrote || !grabber->wroteWell)
    return error.fail(EXCEPTION_WRITE_FAILED, "No track was written to close");
  return error.ok();
}

int StarBurn_CdvdBurnerGrabber_Eject(SdkGrabber grabber, SDK_ERROR_BLOCK) {
  ErrorBlock error = ERROR_BLOCK;
  if (!DriveOf(grabber)) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "The drive is gone");
  // Afterwards the grabber holds no drive, and the next call that needs one takes it again through
  // DriveOf. A file has nothing to eject and is only released.
  grabber->give(grabber->pseudo ? 0 : 1);  // libburn ejects as it gives the drive up
  return error.ok();
}

int StarBurn_CdvdBurnerGrabber_Load(SdkGrabber grabber, SDK_ERROR_BLOCK) {
  ErrorBlock error = ERROR_BLOCK;
  if (!grabber) return error.fail(EXCEPTION_INVALID_PARAMETER, "No grabber");
  // Needed because take returns at once for a held drive and would not load the medium.
  grabber->give(0);
  if (!grabber->take(1)) return error.fail(EXCEPTION_DEVICE_BUSY, "Cannot take the drive");
  return error.ok();
}

namespace {

// The drive and its medium's state for a query that fills a record (zeroed first).
int MediumOf(SdkGrabber grabber, const ErrorBlock& error, void* record, size_t size,
             burn_drive*& drive, burn_disc_status& state) {
  // The record is zeroed before the medium is looked at, so a caller without a medium gets zeros
  // and not old contents. EXCEPTION_NONE here leaves the error outputs alone; the calling function
  // finishes with error.ok.
  drive = DriveOf(grabber);
  if (!drive) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "The drive is gone");
  if (!record) return error.fail(EXCEPTION_INVALID_PARAMETER, "No record to fill");
  std::memset(record, 0, size);
  state = burn_disc_get_status(drive);
  if (state == BURN_DISC_EMPTY || state == BURN_DISC_UNREADY)
    return error.fail(EXCEPTION_UNIT_NOT_READY, "No medium in the drive");
  return EXCEPTION_NONE;
}

}  // namespace

int StarBurn_CdvdBurnerGrabber_GetTrackInformation(SdkGrabber grabber, SDK_ERROR_BLOCK,
                                                   int trackNumber, TRACK_INFORMATION* info) {
  ErrorBlock error = ERROR_BLOCK;
  burn_drive* drive = nullptr;
  burn_disc_status state = BURN_DISC_UNREADY;
  if (int code = MediumOf(grabber, error, info, sizeof(*info), drive, state)) return code;
  burn_write_opts* options = burn_write_opts_new(drive);
  // Bytes are rounded down to whole blocks, so 5000 bytes count as 2, and a negative answer counts
  // as 0.
  int64_t freeBlocks = std::max<int64_t>(0, burn_disc_available_space(drive, options) / kBlock);
  int lba = 0, nwa = 0;
  // Track number 0 asks libburn about the track that would be written next.
  bool hasNwa = burn_disc_track_lba_nwa(drive, options, 0, &lba, &nwa) > 0;
  burn_write_opts_free(options);
  info->TrackNumber = uint8_t(trackNumber);
  info->SessionNumber = 1;
  // 255 selects the place for the next write, not an existing track. With a start at 1000 and the
  // next writable block at 1600 the size is 600. Where libburn knows no such address, start, next
  // block and size are 0.
  if (trackNumber == 255) {
    info->Blank = state == BURN_DISC_BLANK;
    info->TrackStart = hasNwa ? lba : 0;
    info->NextWritable = hasNwa ? nwa : 0;
    info->TrackSize = hasNwa ? std::max(0, nwa - lba) : 0;
    // The field has 32 bits, so a larger count is cut to INT32_MAX instead of wrapping round.
    info->FreeBlocks = int32_t(std::min<int64_t>(freeBlocks, INT32_MAX));
    return error.ok();
  }
  if (trackNumber < 1) return error.fail(EXCEPTION_INVALID_PARAMETER, "No such track");
  // A blank medium has no table of contents to read, so only track 1 is answered, as blank and
  // with the whole free space.
  if (state == BURN_DISC_BLANK) {
    if (trackNumber != 1) return error.fail(EXCEPTION_INVALID_PARAMETER, "No such track");
    info->Blank = 1;
    info->FreeBlocks = int32_t(std::min<int64_t>(freeBlocks, INT32_MAX));
    return error.ok();
  }
  burn_disc* disc = burn_drive_get_disc(drive);
  if (!disc) return error.fail(EXCEPTION_NOT_SUPPORTED, "The table of contents cannot be read");
  // seen counts tracks across sessions. If the first session has 2 tracks, number 3 is the first
  // track of the second, and SessionNumber becomes 2.
  int sessionCount = 0, seen = 0;
  bool found = false;
  burn_session** sessions = burn_disc_get_sessions(disc, &sessionCount);
  for (int s = 0; s < sessionCount && !found; ++s) {
    int trackCount = 0;
    burn_track** tracks = burn_session_get_tracks(sessions[s], &trackCount);
    for (int t = 0; t < trackCount && !found; ++t) {
      if (++seen != trackNumber) continue;
      burn_toc_entry entry{};
      burn_track_get_entry(tracks[t], &entry);
      info->SessionNumber = uint8_t(s + 1);
      info->TrackStart = entry.start_lba;
      // The length is used only when bit 0 of extensions_valid marks it as filled in; otherwise
      // the size is 0.
      info->TrackSize = (entry.extensions_valid & 1) ? entry.track_blocks : 0;
      found = true;
    }
  }
  // The loops end through found and not through a return, so that disc is freed on both outcomes.
  burn_disc_free(disc);
  if (!found) return error.fail(EXCEPTION_INVALID_PARAMETER, "No such track");
  return error.ok();
}

int StarBurn_CdvdBurnerGrabber_GetTOCInformation(SdkGrabber grabber, SDK_ERROR_BLOCK,
                                                 TOC_INFORMATION* toc) {
  ErrorBlock error = ERROR_BLOCK;
  burn_drive* drive = nullptr;
  burn_disc_status state = BURN_DISC_UNREADY;
  if (int code = MediumOf(grabber, error, toc, sizeof(*toc), drive, state)) return code;
  if (state == BURN_DISC_BLANK) return error.ok();  // no tracks yet
  burn_disc* disc = burn_drive_get_disc(drive);
  if (!disc) return error.fail(EXCEPTION_NOT_SUPPORTED, "The table of contents cannot be read");
  int sessionCount = 0, n = 0;
  burn_session** sessions = burn_disc_get_sessions(disc, &sessionCount);
  for (int s = 0; s < sessionCount; ++s) {
    int trackCount = 0;
    burn_track** tracks = burn_session_get_tracks(sessions[s], &trackCount);
    // n runs on through the sessions and stops at TOC_MAXIMUM_TRACKS. Tracks beyond it are left
    // out, while SessionCount still includes their sessions.
    for (int t = 0; t < trackCount && n < TOC_MAXIMUM_TRACKS; ++t, ++n) {
      burn_toc_entry entry{};
      burn_track_get_entry(tracks[t], &entry);
      TOC_TRACK_INFORMATION& track = toc->Tracks[n];
      track.TrackNumber = uint8_t(n + 1);
      track.SessionNumber = uint8_t(s + 1);
      track.Control = entry.control;
      track.Adr = entry.adr;
      track.StartBlock = entry.start_lba;
      int blocks = (entry.extensions_valid & 1) ? entry.track_blocks : 0;
      // This is the first block after the track: start 0 with 300 blocks gives 300. Without a
      // valid length it equals the start.
      track.EndBlock = entry.start_lba + blocks;
      track.BlockSize = kBlock;
    }
  }
  burn_disc_free(disc);
  // A table without tracks answers 0 for the first and the last track alike.
  toc->FirstTrack = n ? 1 : 0;
  toc->LastTrack = uint8_t(n);
  toc->SessionCount = uint8_t(std::min(sessionCount, 255));
  toc->TrackCount = uint8_t(n);
  return error.ok();
}

int StarBurn_CdvdBurnerGrabber_ProbeSupportedWriteModes(SdkGrabber grabber, SDK_ERROR_BLOCK,
                                                        bool* trackAtOnce, bool* sessionAtOnce,
                                                        bool* discAtOncePq,
                                                        bool* discAtOnceRawPw) {
  ErrorBlock error = ERROR_BLOCK;
  burn_drive* drive = DriveOf(grabber);
  if (!drive) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "The drive is gone");
  burn_multi_caps* caps = nullptr;
  int result = burn_disc_get_multi_caps(drive, BURN_WRITE_NONE, &caps, 0);
  if (result < 0 || !caps) {
    if (caps) burn_disc_free_multi_caps(&caps);
    return error.fail(EXCEPTION_NOT_SUPPORTED, "The write modes cannot be probed");
  }
  // A result of 0 is no failure: libburn could look but sees no way to write now, so all modes are
  // answered as false.
  bool writable = result > 0;
  if (trackAtOnce) *trackAtOnce = writable && caps->might_do_tao > 0;
  if (sessionAtOnce) *sessionAtOnce = writable && caps->might_do_sao > 0;
  // A session at once counts as disc at once only on CD media; on other media this answer stays
  // false.
  if (discAtOncePq) *discAtOncePq = writable && caps->might_do_sao > 0 && caps->current_is_cd_profile;
  if (discAtOnceRawPw) *discAtOnceRawPw = writable && caps->might_do_raw > 0;
  burn_disc_free_multi_caps(&caps);
  return error.ok();
}

// Profiles can share an answer: 0x11, 0x15 and 0x16 all give 5. Unlisted profiles give 10, and 0
// covers both a missing drive and profile 0.
int SdkGetInsertedMediaType(SdkGrabber grabber) {
  burn_drive* drive = DriveOf(grabber);
  if (!drive) return 0;
  switch (ProfileOf(drive)) {
    case 0x00: return 0;
    case 0x08: return 1;
    case 0x09: return 2;
    case 0x0a: return 3;
    case 0x10: return 4;
    case 0x11: case 0x15: case 0x16: return 5;
    case 0x12: return 6;
    case 0x13: return 7;
    case 0x14: return 8;
    case 0x1a: case 0x2a: return 9;
    case 0x1b: return 13;
    case 0x2b: return 15;
    case 0xffff: return 9;  // a pseudo-drive's file: overwritable like DVD+RW
    default: return 10;
  }
}

int SdkSetGlobalFlag(int flags) {
  // Replaces the whole set and does not add to it; a write reads the flags when it works out its
  // padding.
  g_globalFlags = flags;
  return EXCEPTION_NONE;
}

namespace {

// What came through the pipe from the file-system maker: only the maker closing its end ends it
// early, so a short count is the maker's fault.
struct PipeCount {
  // Atomic because the cache's own thread counts here while the writing call reads.
  std::atomic<int64_t> delivered{0};
  std::atomic<bool> ended{false};
};

// Owns fd but only borrows count, which must outlive the source.
struct PipeSourceData {
  int fd;
  off_t size;
  PipeCount* count;
};

// A pipe may hand over less than was asked, so reading goes on until the buffer is full: 1500
// bytes and then 548 make one block of 2048. A shorter result means that the stream ended or
// failed, and an error with nothing read gives -1.
int PipeRead(burn_source* source, unsigned char* buffer, int size) {
  auto* data = static_cast<PipeSourceData*>(source->data);
  int got = 0;
  while (got < size) {
    const ssize_t n = read(data->fd, buffer + got, size_t(size - got));
    // A signal that interrupts the read is no error, so the read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return got ? got : -1;
    if (n == 0) {
      data->count->ended = true;
      break;
    }
    got += int(n);
  }
  data->count->delivered += got;
  return got;
}

off_t PipeSize(burn_source* source) { return static_cast<PipeSourceData*>(source->data)->size; }

int PipeSetSize(burn_source* source, off_t size) {
  static_cast<PipeSourceData*>(source->data)->size = size;
  return 1;
}

void PipeFree(burn_source* source) {
  auto* data = static_cast<PipeSourceData*>(source->data);
  // Closing the reading end makes a maker that is still writing fail instead of waiting for a
  // reader.
  close(data->fd);
  delete data;
}

// Takes the fd: it is closed with the source (or now, when none can be made).
burn_source* PipeSourceNew(int fd, off_t size, PipeCount* count) {
  // libburn releases the source with free, so the memory has to come from the C allocator. The
  // zeroing leaves the hooks not set below null.
  auto* source = static_cast<burn_source*>(calloc(1, sizeof(burn_source)));
  if (!source) {
    close(fd);
    return nullptr;
  }
  // This reference belongs to the caller, who drops it with burn_source_free.
  source->refcount = 1;
  source->read = PipeRead;
  source->get_size = PipeSize;
  source->set_size = PipeSetSize;
  source->free_data = PipeFree;
  source->data = new PipeSourceData{fd, size, count};
  return source;
}

// True when libburn's queued messages hold its refusal to write while the worker of the drive's
// last job is still ending; the other messages are queued again for the error text.
bool RefusedAsBusy() {
  struct Held {
    int code, osErrno;
    char message[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
  };
  std::vector<Held> held;
  bool busy = false;
  // Asking for ALL takes the low severities off the queue too. The refusal is the one kind of
  // message not kept, so it cannot turn up in a later error text.
  for (Held h{}; burn_msgs_obtain(const_cast<char*>("ALL"), &h.code, h.message, &h.osErrno, h.severity) > 0;) {
    if (std::strstr(h.message, "drive operation is still going on"))
      busy = true;
    else
      held.push_back(h);
  }
  // Queued again in the old order, so that fail still finds them.
  for (Held& h : held) burn_msgs_submit(h.code, h.message, h.osErrno, h.severity, nullptr);
  return busy;
}

// Starts the asynchronous write. libburn answers a write asked for just after the last job
// ended with a refusal and an idle drive (its earlier job's result still standing): wait for
// the old worker to go, then ask again.
bool StartWrite(burn_drive* drive, burn_write_opts* options, burn_disc* disc) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    burn_disc_write(options, disc);
    burn_progress progress{};
    // A drive that is not idle has accepted the job and is working on it.
    if (burn_drive_get_status(drive, &progress) != BURN_DRIVE_IDLE) return true;
    if (!RefusedAsBusy()) return true;  // a write too short to be seen running
    QThread::msleep(50);
  }
  // Reached after 100 refusals with 50 ms after each, so after 5 seconds or more.
  return false;
}

// One write: the image as a single data track, followed until the drive is idle again.
struct TrackWrite {
  SdkGrabber grabber;
  burn_source* file = nullptr;
  burn_source* fifo = nullptr;
  burn_track* track = nullptr;
  burn_session* session = nullptr;
  burn_disc* disc = nullptr;
  burn_write_opts* options = nullptr;

  // Frees in the reverse order of creation, so that a container goes before what it holds and the
  // cache before the pipe it reads. Members are still null when the write stopped early.
  ~TrackWrite() {
    if (options) burn_write_opts_free(options);
    if (disc) burn_disc_free(disc);
    if (session) burn_session_free(session);
    if (track) burn_track_free(track);
    if (fifo) burn_source_free(fifo);
    if (file) burn_source_free(file);
  }
};

}  // namespace

int StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree(SdkGrabber grabber, SDK_ERROR_BLOCK,
                                                   SdkTreeNode root, int closeTrack,
                                                   int testWrite, int nextSession,
                                                   int waitCacheFull, int cacheMegabytes) {
  // Checks the request, starts the maker, fills the cache, describes the disc to libburn, writes
  // while following the progress, and then judges the maker and the drive. An early return frees
  // the libburn objects through write.
  ErrorBlock error = ERROR_BLOCK;
  burn_drive* drive = DriveOf(grabber);
  if (!drive) return error.fail(EXCEPTION_DEVICE_NOT_FOUND, "The drive is gone");
  if (!root || !root->tree || root->tree->arguments.isEmpty())
    return error.fail(EXCEPTION_INVALID_PARAMETER, "No file-system tree to write");
  if (closeTrack != 1) return error.fail(EXCEPTION_NOT_SUPPORTED, "Open tracks are not written");
  grabber->wrote = true;
  // Cleared before anything can fail, so that CloseSession does not accept the good result of an
  // earlier write.
  grabber->wroteWell = false;
  DropLibraryMessages();

  grabber->report(TARGET_FILE_ANALYZE_BEGIN);
  int64_t bytes = root->tree->bytes;
  // The length is announced to libburn before the data arrives, so it must be exact: 1000000 bytes
  // leave a rest of 576 and are refused.
  if (bytes <= 0 || bytes % kBlock)
    return error.fail(EXCEPTION_FILE_SYSTEM, "The file-system size is not whole blocks");
  int64_t blocks = bytes / kBlock;
  grabber->report(TARGET_FILE_ANALYZE_END, &bytes, &blocks);

  int32_t padding = 0;
  if (g_globalFlags & SDK_GLOBAL_FLAG_DVD_PADDING) {
    // Fills up to a multiple of 16 blocks: 100 blocks leave 4 over and get 12 more. The outer % 16
    // turns the 16 that a count such as 96 would give into 0.
    padding = int32_t((16 - blocks % 16) % 16);
    grabber->report(CN_DVD_MEDIA_PADDING_SIZE, &blocks, &padding);
  }

  // The image streams from genisoimage to the drive: no image file, no temporary space.
  SdkTreeStream stream;
  QString makerError;
  // Declared before write, so it is destroyed after it: the cache thread may go on counting here
  // until the sources are freed.
  PipeCount piped;
  auto write = std::make_unique<TrackWrite>(TrackWrite{grabber});
  const int input = stream.Start(*root->tree, &makerError);
  if (input < 0) return error.fail(EXCEPTION_FILE_SYSTEM, makerError);
  write->file = PipeSourceNew(input, off_t(bytes), &piped);
  if (!write->file) return error.fail(EXCEPTION_FILE_SYSTEM, "Cannot read the file-system stream");
  auto shortStream = [&] {
    // Both tests are needed. A low count alone is normal while the stream runs, and an end alone
    // is normal once all bytes are through.
    if (!piped.ended || piped.delivered >= bytes) return false;
    QString status;
    stream.Finish(&status);
    makerError = QString("it delivered %1 of %2 bytes").arg(piped.delivered.load()).arg(bytes);
    if (!status.isEmpty()) makerError += " (" + status + ")";
    return true;
  };
  // A maker that fails is reported as such, never as a fault of the drive or the medium.
  auto failMaker = [&] {
    grabber->opc = false;
    grabber->wroteWell = false;
    return error.fail(EXCEPTION_FILE_SYSTEM, "genisoimage failed: " + makerError);
  };
  // A cache of 8 megabytes is 8 * 512 = 4096 blocks. Values outside 1 to 256 are brought into that
  // range, so 0 gives 512 blocks.
  int chunks = std::max(32, std::clamp(cacheMegabytes, 1, 256) * (1024 * 1024 / kBlock));
  write->fifo = burn_fifo_source_new(write->file, kBlock, chunks, 0);
  if (!write->fifo) return error.fail(EXCEPTION_FILE_SYSTEM, "Cannot make the write cache");
  if (waitCacheFull) {
    int32_t timeout = 0;  // no time-out: the maker fills the cache as fast as it reads
    grabber->report(WAIT_CACHE_FULL_BEGIN, &timeout);
    // Blocks until the cache is full or the stream has ended.
    const int filled = burn_fifo_fill(write->fifo, 0, 1);
    // The maker is asked before filled is looked at, because its failure can be the cause of a bad
    // fill and should be the one reported.
    if (stream.Poll(&makerError) > 0 || shortStream()) return failMaker();
    if (filled < 0) return error.fail(EXCEPTION_FILE_SYSTEM, "Cannot fill the write cache");
    grabber->report(WAIT_CACHE_FULL_END);
  }
  // Without waitCacheFull this is the first look at the maker; one that failed at once is caught
  // before the medium is touched.
  if (stream.Poll(&makerError) > 0) return failMaker();

  write->track = burn_track_create();
  // The padding is appended by libburn as zeros and is not part of the stream: 12 blocks are 24576
  // bytes.
  burn_track_define_data(write->track, 0, int(padding) * kBlock, 1, BURN_MODE1);
  if (burn_track_set_source(write->track, write->fifo) != BURN_SOURCE_OK)
    return error.fail(EXCEPTION_FILE_SYSTEM, "Cannot attach the image to the track");
  write->session = burn_session_create();
  write->disc = burn_disc_create();
  burn_session_add_track(write->session, write->track, BURN_POS_END);
  burn_disc_add_session(write->disc, write->session, BURN_POS_END);

  write->options = burn_write_opts_new(drive);
  burn_write_opts_set_perform_opc(write->options, grabber->opc ? 1 : 0);
  burn_write_opts_set_write_type(write->options, BURN_WRITE_TAO, BURN_BLOCK_MODE1);
  burn_write_opts_set_simulate(write->options, testWrite ? 1 : 0);
  burn_write_opts_set_underrun_proof(write->options, grabber->underrunProtection ? 1 : 0);
  // Leaves the medium open for a further session when the caller wants one.
  burn_write_opts_set_multi(write->options, nextSession ? 1 : 0);
  char reasons[BURN_REASONS_LEN] = {};
  // Must come before an old file is emptied below, so that a refused write leaves its contents
  // alone.
  if (burn_precheck_write(write->options, write->disc, reasons, 1) <= 0)
    return error.fail(EXCEPTION_NOT_SUPPORTED,
                      QString("The medium does not take this track: %1").arg(reasons));

  // A pseudo-drive's older, larger file is not shortened by libburn.
  if (grabber->pseudo && !testWrite) {
    // substr(6) cuts "stdio:" off, so "stdio:/tmp/a.iso" leaves "/tmp/a.iso". A test write must
    // not change the file and skips this.
    QFileInfo target(QString::fromStdString(grabber->address.substr(6)));
    if (target.isFile() && target.size() > 0) QFile(target.filePath()).resize(0);
  }

  const int64_t total = (blocks + padding) * kBlock;
  int64_t reported = -1;
  bool synchronizing = false, formatting = false, paddingStarted = false, makerDied = false;
  if (!StartWrite(drive, write->options, write->disc))
    return error.fail(EXCEPTION_DEVICE_BUSY, "The drive did not start writing");
  // libburn writes on its own thread. This loop looks every 50 ms and turns the states it sees
  // into events, with a flag for each begin event so that it is sent once.
  for (;;) {
    burn_progress progress{};
    burn_drive_status state = burn_drive_get_status(drive, &progress);
    if (state == BURN_DRIVE_IDLE) break;
    // The rest of a dead maker's stream would be written as zeros.
    if (!makerDied && stream.Poll(&makerError) > 0) {
      // The flag keeps the cancel from being repeated. The loop still runs until the drive is
      // idle, because the worker uses the track and the sources that would otherwise be freed.
      makerDied = true;
      burn_drive_cancel(drive);
    }
    if (state == BURN_DRIVE_FORMATTING && !formatting) {
      formatting = true;
      grabber->report(DVDPLUSRW_FORMAT_BEGIN);
    } else if (state != BURN_DRIVE_FORMATTING && formatting) {
      formatting = false;
      grabber->report(DVDPLUSRW_FORMAT_END);
    }
    if (state == BURN_DRIVE_WRITING && progress.sectors > 0) {
      // The sector count is turned into bytes and kept within total, so the caller does not see
      // more than 100 percent.
      int64_t done = std::clamp<int64_t>(int64_t(progress.sector) * kBlock, 0, total);
      // With 100 image blocks and 12 of padding this is reached at 204800 bytes.
      if (padding && !paddingStarted && done >= blocks * kBlock) {
        paddingStarted = true;
        grabber->report(DVD_MEDIA_PADDING_BEGIN);
      }
      // Unchanged values are not sent again; the start value of -1 lets even a first 0 through.
      if (done != reported) {
        int64_t totalBytes = total;
        grabber->report(BURN_PROGRESS, &totalBytes, &done);
        reported = done;
      }
    }
    if ((state == BURN_DRIVE_CLOSING_TRACK || state == BURN_DRIVE_CLOSING_SESSION) &&
        !synchronizing) {
      synchronizing = true;
      grabber->report(SYNCHRONIZE_CACHE_BEGIN);
    }
    QThread::msleep(50);
  }
  // The drive can become idle straight from formatting, and the begin event still needs its end.
  if (formatting) grabber->report(DVDPLUSRW_FORMAT_END);
  grabber->wroteWell = burn_drive_wrote_well(drive) == 1;
  if (grabber->wroteWell) {
    // A short write can pass a stage between two looks, so the events missed are made up here and
    // the progress ends at the full total.
    if (padding && !paddingStarted) grabber->report(DVD_MEDIA_PADDING_BEGIN);
    if (padding) grabber->report(DVD_MEDIA_PADDING_END);
    int64_t totalBytes = total, done = total;
    grabber->report(BURN_PROGRESS, &totalBytes, &done);
  }
  // The begin and end pair is sent after a failed write as well, so a caller waiting for the end
  // is not left hanging.
  if (!synchronizing) grabber->report(SYNCHRONIZE_CACHE_BEGIN);
  grabber->report(SYNCHRONIZE_CACHE_END);
  grabber->opc = false;
  // The maker is judged before the drive, because cancelling after its failure also makes the
  // drive's result a bad one.
  if (makerDied || stream.Poll(&makerError) > 0 || shortStream()) return failMaker();
  // A drive that failed left the maker waiting on the pipe: it is killed with the stream.
  if (!grabber->wroteWell) return error.fail(EXCEPTION_WRITE_FAILED, "The track was not written");
  write.reset();  // closes the pipe: a maker with more to write than it announced fails
  // The maker's last word can still turn a well written track into a failure; failMaker then
  // clears wroteWell, and CloseSession refuses.
  if (!stream.Finish(&makerError)) return failMaker();
  return error.ok();
}
