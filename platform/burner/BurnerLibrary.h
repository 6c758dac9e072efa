#pragma once
// The burning library as the drive wrapper calls it: drives, media, speeds, tray, a DVD-Video file
// system built into an image file, and Track-At-Once writing of that image. Built on libburn and
// genisoimage. Every call that returns an exception code answers 0 on success; on failure it fills
// the caller's exception text and status.
//
// Drives are found on /dev/sr* and, for tests and image writing, as libburn "stdio:" pseudo-drives:
//   KELVARO_BURNER_STDIO    image paths separated by ';', each listed as a drive after the real ones
//   KELVARO_BURNER_NO_SCAN  when set to 1, /dev/sr* is not searched
// The DVD-Video file system is never stored: genisoimage streams it to the drive while it writes.

#include <cstddef>
#include <cstdint>

// The callback every grabber reports through: (event, context, param1, param2).
using SdkCallback = void (*)(int event, void* context, void* param1, void* param2);

// Callback events and their parameters.
enum SdkEvent : int {
  TARGET_FILE_ANALYZE_BEGIN = 4,   // none
  TARGET_FILE_ANALYZE_END = 5,     // int64* bytes, int64* blocks
  WAIT_CACHE_FULL_BEGIN = 6,       // int32* time-out in ms
  WAIT_CACHE_FULL_END = 7,         // none
  SYNCHRONIZE_CACHE_BEGIN = 8,     // none
  SYNCHRONIZE_CACHE_END = 9,       // none
  DEVICE_FOUND = 10,               // SCSI_DEVICE_ADDRESS*
  BURN_PROGRESS = 12,              // int64* total bytes, int64* bytes done
  DVDPLUSRW_FORMAT_BEGIN = 21,
  DVDPLUSRW_FORMAT_END = 22,
  CN_DVD_MEDIA_PADDING_SIZE = 26,  // int64* track blocks, int32* padding blocks
  DVD_MEDIA_PADDING_BEGIN = 27,
  DVD_MEDIA_PADDING_END = 28,
  DVDRW_QUICK_FORMAT_BEGIN = 30,
  DVDRW_QUICK_FORMAT_END = 31,
};

// Exception codes.
enum SdkException : int {
  EXCEPTION_NONE = 0,
  EXCEPTION_INVALID_PARAMETER = 1,
  EXCEPTION_DEVICE_NOT_FOUND = 2,
  EXCEPTION_DEVICE_BUSY = 3,
  EXCEPTION_UNIT_NOT_READY = 4,
  EXCEPTION_NOT_SUPPORTED = 5,
  EXCEPTION_FILE_SYSTEM = 6,
  EXCEPTION_WRITE_FAILED = 7,
  EXCEPTION_BUFFER_TOO_SMALL = 8,
};

// The SCSI peripheral device type of CD/DVD drives, the one SdkEnumerateDevices searches for.
constexpr int SDK_DEVICE_TYPE_CDVD = 5;

// SdkSetGlobalFlag bit: pad every DVD track to whole 32 KiB blocks (16 sectors).
constexpr int SDK_GLOBAL_FLAG_DVD_PADDING = 1;

#pragma pack(push, 1)
// Address reported with DEVICE_FOUND. Port is the library's drive index; Bus, Target and Lun are
// the SCSI address where the system gives one (0 for pseudo-drives).
struct SCSI_DEVICE_ADDRESS {
  uint8_t Reserved;
  uint8_t Port;
  uint8_t Bus;
  uint8_t Target;
  uint8_t Lun;
};
static_assert(sizeof(SCSI_DEVICE_ADDRESS) == 5);

// Failing-command information: the command block and the sense data of the last failed command.
struct CDB_FAILURE_INFORMATION {
  uint8_t Cdb[16];
  uint8_t CdbSize;
  uint8_t SenseSize;
  uint8_t Reserved[2];
  uint8_t Sense[32];
};
static_assert(sizeof(CDB_FAILURE_INFORMATION) == 52);

// One track (GetTrackInformation). Track 255 is the next writable track.
struct TRACK_INFORMATION {
  uint8_t TrackNumber;
  uint8_t SessionNumber;
  uint8_t Reserved1[2];
  int32_t TrackStart;      // first block
  uint8_t Reserved2;
  uint8_t Blank;           // byte 9: nothing written in the track
  uint8_t Reserved3[6];
  int32_t TrackSize;       // bytes 16..19: blocks written in the track
  int32_t FreeBlocks;      // bytes 20..23: blocks still writable
  int32_t NextWritable;    // next writable block
};
static_assert(sizeof(TRACK_INFORMATION) == 28);

// One track of the table of contents: blocks [StartBlock, EndBlock) of BlockSize bytes.
struct TOC_TRACK_INFORMATION {
  uint8_t TrackNumber;
  uint8_t SessionNumber;
  uint8_t Control;
  uint8_t Adr;
  int32_t StartBlock;      // entry byte 4  (record byte 15 + 34 i)
  uint8_t Reserved1[3];
  int32_t EndBlock;        // entry byte 11 (record byte 22 + 34 i)
  uint8_t Reserved2[12];
  int32_t BlockSize;       // entry byte 27 (record byte 38 + 34 i)
  uint8_t Reserved3[3];
};
static_assert(sizeof(TOC_TRACK_INFORMATION) == 34);

constexpr int TOC_MAXIMUM_TRACKS = 99;

struct TOC_INFORMATION {
  uint8_t FirstTrack;
  uint8_t LastTrack;
  uint8_t SessionCount;
  uint8_t Reserved1[7];
  uint8_t TrackCount;      // byte 10
  TOC_TRACK_INFORMATION Tracks[TOC_MAXIMUM_TRACKS];
};
static_assert(offsetof(TOC_INFORMATION, Tracks) == 11);
#pragma pack(pop)

struct SdkGrabberObject;
struct SdkTreeObject;
struct SdkTreeNodeObject;
using SdkGrabber = SdkGrabberObject*;
using SdkTree = SdkTreeObject*;
using SdkTreeNode = SdkTreeNodeObject*;

// Drives. The callback gets DEVICE_FOUND once per drive before the call returns.
int SdkEnumerateDevices(int deviceType, int flags, SdkCallback callback, void* context);
void SdkGrabberRelease(SdkGrabber* grabber);
// Fills the 256-byte name: four characters of prefix ("adr:"), then the drive's system address.
int StarBurn_GetDeviceNameByDeviceAddress(uint8_t port, uint8_t bus, uint8_t target, uint8_t lun,
                                          char* name);

// Grabber: takes the drive for exclusive use. load 1 closes the tray as it is taken.
int StarBurn_CdvdBurnerGrabber_Create(SdkGrabber* grabber, char* exceptionText,
                                      size_t exceptionTextSize, uint32_t* status,
                                      CDB_FAILURE_INFORMATION* cdbFailure, SdkCallback callback,
                                      void* context, uint8_t port, uint8_t bus, uint8_t target,
                                      uint8_t lun, int load);

// Drive information. Texts are at most 1023 characters.
int SdkGetDeviceInformation(SdkGrabber grabber, char* vendor, char* product, char* revision,
                            int32_t* cacheSize);
// Flags 0..9: read CD-R, read CD-RW, write CD-R, write CD-RW, read DVD-ROM, read DVD-R,
// read DVD-RAM, test write, write DVD-R, write DVD-RAM.
int SdkGetCapabilityFlags(SdkGrabber grabber, bool* readCdR, bool* readCdRw, bool* writeCdR,
                          bool* writeCdRw, bool* readDvdRom, bool* readDvdR, bool* readDvdRam,
                          bool* testWrite, bool* writeDvdR, bool* writeDvdRam);
// Flags 10..15: read DVD+R, read DVD+RW, read DVD+R DL, write DVD+R, write DVD+RW, write DVD+R DL.
int SdkGetCapabilityFlagsEx(SdkGrabber grabber, bool* readDvdPlusR, bool* readDvdPlusRw,
                            bool* readDvdPlusRDl, bool* writeDvdPlusR, bool* writeDvdPlusRw,
                            bool* writeDvdPlusRDl);

#define SDK_ERROR_BLOCK char *exceptionText, size_t exceptionTextSize, uint32_t *status, \
                        CDB_FAILURE_INFORMATION *cdbFailure

int StarBurn_CdvdBurnerGrabber_TestUnitReady(SdkGrabber grabber, SDK_ERROR_BLOCK);
// Buffer underrun protection.
int StarBurn_CdvdBurnerGrabber_GetBUP(SdkGrabber grabber, SDK_ERROR_BLOCK, bool* enabled,
                                      bool* supported);
int StarBurn_CdvdBurnerGrabber_SetBUP(SdkGrabber grabber, SDK_ERROR_BLOCK, bool enable);
// Speeds in KB/s (1000 bytes per second).
int StarBurn_CdvdBurnerGrabber_GetSpeeds(SdkGrabber grabber, SDK_ERROR_BLOCK,
                                         uint32_t* currentRead, uint32_t* maximumRead,
                                         uint32_t* currentWrite, uint32_t* maximumWrite);
// Read speed 0xFFFF asks for the maximum.
int SdkSetSpeeds(SdkGrabber grabber, SDK_ERROR_BLOCK, uint32_t readSpeed, uint32_t writeSpeed);
// Optimum power calibration: done by the drive at the start of the next write.
int SdkSendOpc(SdkGrabber grabber, SDK_ERROR_BLOCK);
// Writes the tree as one track, made by genisoimage as it goes: a failure of genisoimage answers
// EXCEPTION_FILE_SYSTEM, one of the drive or medium EXCEPTION_WRITE_FAILED. closeTrack must be
// 1; testWrite 1 simulates; nextSession 1 leaves the disc appendable; waitCacheFull 1 fills the
// cache before writing (WAIT_CACHE_FULL_* events); cacheMegabytes is the size of that cache.
int StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree(SdkGrabber grabber, SDK_ERROR_BLOCK,
                                                   SdkTreeNode root, int closeTrack,
                                                   int testWrite, int nextSession,
                                                   int waitCacheFull, int cacheMegabytes);
// The track and session are closed by the write itself; this answers whether that went well.
int StarBurn_CdvdBurnerGrabber_CloseSession(SdkGrabber grabber, SDK_ERROR_BLOCK);
int StarBurn_CdvdBurnerGrabber_Eject(SdkGrabber grabber, SDK_ERROR_BLOCK);
int StarBurn_CdvdBurnerGrabber_Load(SdkGrabber grabber, SDK_ERROR_BLOCK);
int StarBurn_CdvdBurnerGrabber_GetTrackInformation(SdkGrabber grabber, SDK_ERROR_BLOCK,
                                                   int trackNumber, TRACK_INFORMATION* info);
int StarBurn_CdvdBurnerGrabber_GetTOCInformation(SdkGrabber grabber, SDK_ERROR_BLOCK,
                                                 TOC_INFORMATION* toc);
int StarBurn_CdvdBurnerGrabber_ProbeSupportedWriteModes(SdkGrabber grabber, SDK_ERROR_BLOCK,
                                                        bool* trackAtOnce, bool* sessionAtOnce,
                                                        bool* discAtOncePq,
                                                        bool* discAtOnceRawPw);
// Medium type: 0 none or unknown, 1 CD-ROM, 2 CD-R, 3 CD-RW, 4 DVD-ROM, 5 DVD-R, 6 DVD-RAM,
// 7 DVD-RW restricted overwrite, 8 DVD-RW sequential, 9 DVD+RW (and pseudo-drives), 10 other,
// 13 DVD+R, 15 DVD+R DL.
int SdkGetInsertedMediaType(SdkGrabber grabber);
int SdkSetGlobalFlag(int flags);

// DVD-Video file system of a folder (a VIDEO_TS folder or the folder holding one): checked and
// measured now, made while the track is written; dvdVideo 0 makes a plain ISO 9660/UDF file
// system of the folder instead. The date is the
// volume's creation date (year, month, day, hour, minute, second, hundredths).
int StarBurn_DVDVideo_Create(SdkTree* tree, const char* folder, int dvdVideo, char* exceptionText,
                             size_t exceptionTextSize, uint32_t* status, const char* volumeLabel,
                             const char* publisher, const char* application, int year, int month,
                             int day, int hour, int minute, int second, int hundredths);
int SdkGetTreeSize(SdkTree tree, int64_t* bytes);
int SdkGetTreeRootNode(SdkTree tree, SdkTreeNode* node);
void SdkTreeRelease(SdkTree* tree);
