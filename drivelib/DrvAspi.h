#pragma once
// ASPI for Win32 as the drive library sees it: the request blocks, the two entry points of the
// active layer, and choosing that layer (an ASPI library found at run time, else our own
// pass-through layer "DEVUZE32").

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

enum : std::uint8_t {
  SC_HA_INQUIRY = 0, SC_GET_DEV_TYPE = 1, SC_EXEC_SCSI_CMD = 2, SC_ABORT_SRB = 3, SC_RESET_DEV = 4,
  SC_GET_DISK_INFO = 6,
};
enum : std::uint8_t {
  SS_PENDING = 0, SS_COMP = 1, SS_ABORTED = 2, SS_ABORT_FAIL = 3, SS_ERR = 4, SS_INVALID_CMD = 0x80,
  SS_INVALID_HA = 0x81, SS_NO_DEVICE = 0x82, SS_INVALID_SRB = 0xE0, SS_BUFFER_ALIGN = 0xE1,
  SS_NOT_SENT = 0xE2, SS_ASPI_IS_BUSY = 0xE5, SS_BUFFER_TO_BIG = 0xE6, SS_NO_ADAPTERS = 0xE8,
};
enum : std::uint8_t { SRB_DIR_IN = 0x08, SRB_DIR_OUT = 0x10, SRB_EVENT_NOTIFY = 0x40 };
enum : std::uint8_t {
  HASTAT_OK = 0x00, HASTAT_TIMEOUT = 0x09, HASTAT_COMMAND_TIMEOUT = 0x0B, HASTAT_MESSAGE_REJECT = 0x0D,
  HASTAT_BUS_RESET = 0x0E, HASTAT_PARITY_ERROR = 0x0F, HASTAT_REQUEST_SENSE_FAILED = 0x10,
  HASTAT_SEL_TO = 0x11, HASTAT_DO_DU = 0x12, HASTAT_BUS_FREE = 0x13,
};

// Request blocks keep the ASPI layout; pointers take the platform's size.
#pragma pack(push, 1)
struct TSRB_Header {
  std::uint8_t Cmd;
  std::uint8_t Status;
  std::uint8_t HaId;
  std::uint8_t Flags;
  std::uint32_t Hdr_Rsvd;
};

struct TSRB_HAInquiry {
  TSRB_Header Hdr;
  std::uint8_t HA_Count;
  std::uint8_t HA_SCSI_ID;
  char HA_ManagerId[16];
  char HA_Identifier[16];
  std::uint8_t HA_Unique[16];  // 0-1 alignment mask, 3 maximum targets, 4-7 maximum transfer length
  std::uint16_t HA_Rsvd1;
};

struct TSRB_GDEVBlock {
  TSRB_Header Hdr;
  std::uint8_t Target;
  std::uint8_t Lun;
  std::uint8_t DeviceType;
  std::uint8_t Rsvd1;
};

struct TSRB_GetDiskInfo {
  TSRB_Header Hdr;
  std::uint8_t Target;
  std::uint8_t Lun;
  std::uint8_t DriveFlags;
  std::uint8_t Int13HDriveInfo;  // disk number, 0 = A
  std::uint8_t Heads;
  std::uint8_t Sectors;
  std::uint8_t Rsvd1[10];
};

struct TSRB_Abort {
  TSRB_Header Hdr;
  void* ToAbort;
};

struct TSRB_BusDeviceReset {
  TSRB_Header Hdr;
  std::uint8_t Target;
  std::uint8_t Lun;
  std::uint8_t Rsvd1[12];
  std::uint8_t HaStat;
  std::uint8_t TargStat;
  void* PostProc;
  std::uint8_t Rsvd2[36];
};

struct TSRB_ExecSCSICmd {
  TSRB_Header Hdr;
  std::uint8_t Target;
  std::uint8_t Lun;
  std::uint16_t Rsvd1;
  std::uint32_t BufLen;
  std::uint8_t* BufPointer;
  std::uint8_t SenseLen;
  std::uint8_t CDBLen;
  std::uint8_t HaStat;
  std::uint8_t TargStat;
  void* PostProc;
  std::uint8_t Rsvd2[20];
  std::uint8_t CDBByte[16];
  std::uint8_t SenseArea[33];
};
#pragma pack(pop)

static_assert(sizeof(TSRB_HAInquiry) == 60);
static_assert(sizeof(TSRB_GetDiskInfo) == 24);
static_assert(sizeof(TSRB_ExecSCSICmd) == 97 + 2 * (sizeof(void*) - 4));

// The completion event a request names in PostProc: set by a layer that completes later.
class TAspiEvent {
 public:
  void Set();
  void Reset();
  bool IsSet();

 private:
  std::mutex FLock;
  bool FSet = false;
};

using TGetASPI32SupportInfo = std::uint32_t (*)();
using TSendASPI32Command = std::uint32_t (*)(void* srb);

extern std::atomic<bool> ASPIDLLLoaded;
extern void* ASPIDLLHandle;
extern QString ASPILayerName;
extern bool TryInternalASPIFirst;
extern TGetASPI32SupportInfo GetASPI32SupportInfo;
extern TSendASPI32Command SendASPI32Command;

inline const QString kInternalLayerName = QStringLiteral("DEVUZE32");
inline const QString kAspiDllName = QStringLiteral("WNASPI32.DLL");

// Raises std::runtime_error("Assertion failure") when a library lacks an entry point.
bool _InitializeASPI(bool InternalFirst, const QString& DllPath);
bool _ReInitializeASPI();
bool _DeInitializeASPI();

// Hands a request to the active layer while no one takes it down; SS_NOT_SENT without a layer.
std::uint32_t SendToAspiLayer(void* srb);
std::uint32_t AspiSupportInfo();
// The active layer's name, read under the layer lock.
QString ActiveAspiLayerName();
bool InternalLayerActive();
