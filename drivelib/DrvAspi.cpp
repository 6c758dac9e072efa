#include "drivelib/DrvAspi.h"

#include <stdexcept>

#include "drivelib/DrvSpti.h"
#include "platform/scsi/AspiLibrary.h"
#include "platform/win/AppPaths.h"

std::atomic<bool> ASPIDLLLoaded{false};
void* ASPIDLLHandle = nullptr;
QString ASPILayerName;
bool TryInternalASPIFirst = false;
TGetASPI32SupportInfo GetASPI32SupportInfo = nullptr;
TSendASPI32Command SendASPI32Command = nullptr;

namespace {

// Commands hold it shared; bringing a layer up or down holds it alone, so that a burn's
// re-initialisation never pulls the table from under a command on another thread.
std::shared_mutex& LayerLock() {
  static std::shared_mutex lock;
  return lock;
}

void TakeInternalLayer() {
  GetASPI32SupportInfo = &__GetASPI32SupportInfo;
  SendASPI32Command = &__SendASPI32Command;
  ASPIDLLLoaded = true;
  ASPILayerName = kInternalLayerName;
}

bool InitializeLocked(bool InternalFirst, const QString& DllPath) {
  if (InternalFirst && SPTIInit() != 0) TakeInternalLayer();
  if (!ASPIDLLLoaded) {
    ASPIDLLHandle = nullptr;
    void* dll = nullptr;
    // Only from the program folder, by its absolute path: a library planted in the current
    // folder, or found on a search path, would run its code inside the program.
    if (!DllPath.isEmpty()) dll = scsi::LoadAspiLibrary(DllPath, ProgramFolder());
    if (!dll) dll = scsi::LoadAspiLibrary(ProgramFolder() + kAspiDllName, ProgramFolder());
    if (dll) {
      auto info = reinterpret_cast<TGetASPI32SupportInfo>(scsi::AspiEntryPoint(dll, "GetASPI32SupportInfo"));
      auto send = reinterpret_cast<TSendASPI32Command>(scsi::AspiEntryPoint(dll, "SendASPI32Command"));
      if (!info || !send) {
        scsi::FreeAspiLibrary(dll);
        ASPIDLLLoaded = false;
        throw std::runtime_error("Assertion failure");
      }
      ASPIDLLHandle = dll;
      ASPILayerName = kAspiDllName;
      GetASPI32SupportInfo = info;
      SendASPI32Command = send;
      ASPIDLLLoaded = true;
    }
  }
  if (!ASPIDLLLoaded && SPTIInit() != 0) TakeInternalLayer();
  if (ASPIDLLLoaded) GetASPI32SupportInfo();
  TryInternalASPIFirst = InternalFirst;
  return ASPIDLLLoaded;
}

bool DeInitializeLocked() {
  if (!ASPIDLLLoaded || !ASPIDLLHandle) return true;
  ASPIDLLLoaded = false;
  const bool freed = scsi::FreeAspiLibrary(ASPIDLLHandle);
  ASPIDLLHandle = nullptr;
  return freed;
}

struct AspiUnitEnd {
  ~AspiUnitEnd() {
    if (ASPIDLLHandle) scsi::FreeAspiLibrary(ASPIDLLHandle);
    ASPIDLLHandle = nullptr;
    ASPILayerName.clear();
  }
} g_unitEnd;

}  // namespace

void TAspiEvent::Set() {
  std::lock_guard lock(FLock);
  FSet = true;
}

void TAspiEvent::Reset() {
  std::lock_guard lock(FLock);
  FSet = false;
}

bool TAspiEvent::IsSet() {
  std::lock_guard lock(FLock);
  return FSet;
}

bool _InitializeASPI(bool InternalFirst, const QString& DllPath) {
  std::unique_lock lock(LayerLock());
  return InitializeLocked(InternalFirst, DllPath);
}

bool _DeInitializeASPI() {
  std::unique_lock lock(LayerLock());
  return DeInitializeLocked();
}

bool _ReInitializeASPI() {
  std::unique_lock lock(LayerLock());
  if (ASPILayerName == kInternalLayerName) {
    ASPIDLLLoaded = false;
    SPTIDeInit();
  } else {
    DeInitializeLocked();
  }
  try {
    InitializeLocked(TryInternalASPIFirst, QString());
  } catch (const std::exception&) {
    // A library without its entry points leaves no layer; the next initialisation may still
    // take the internal one.
  }
  return true;
}

std::uint32_t SendToAspiLayer(void* srb) {
  std::shared_lock lock(LayerLock());
  if (!ASPIDLLLoaded || !SendASPI32Command) return SS_NOT_SENT;
  return SendASPI32Command(srb);
}

std::uint32_t AspiSupportInfo() {
  std::shared_lock lock(LayerLock());
  if (!ASPIDLLLoaded || !GetASPI32SupportInfo) return std::uint32_t(SS_NO_ADAPTERS) << 8;
  return GetASPI32SupportInfo();
}

QString ActiveAspiLayerName() {
  std::shared_lock lock(LayerLock());
  return ASPILayerName;
}

bool InternalLayerActive() {
  std::shared_lock lock(LayerLock());
  return ASPIDLLLoaded && ASPILayerName == kInternalLayerName;
}
