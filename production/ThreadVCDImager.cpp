/*
 * A thread that makes one request to the image library and keeps the answer in FResult, which is
 * -1 until the build returns. The paths travel in a record shared by the whole process, so two
 * builds must not run at the same time.
 */
#include "production/ThreadVCDImager.h"

#include <cstring>

#include "platform/dvdauthor/PathBuffer.h"
#include "platform/win/RegisteredMessage.h"

VcdBuildParams g_VcdBuildParams;

namespace {
bool CopyPath(char (&field)[260], const QString& path) { return CopyPathToBuffer(path, field, sizeof field); }
}  // namespace

ThreadVCDImager::ThreadVCDImager(bool createSuspended, int* progressCell, const QString& binPath,
                                 const QString& cuePath, const QString& controlFile, HWND notifyWindow,
                                 vcdimage::TImageLibrary library)
    : TThread(true),
      ProgressCell(progressCell),
      Library(library),
      NotifyWindow(notifyWindow),
      ControlFile(controlFile),
      CuePath(cuePath),
      BinPath(binPath) {
  // The base is always created suspended and started only here, when every member is set;
  // otherwise Execute could read paths not yet stored.
  if (!createSuspended) Start();
}

void ThreadVCDImager::Execute() { FResult = BuildVcdImage(ControlFile, CuePath, BinPath); }

int ThreadVCDImager::BuildVcdImage(const QString& controlFile, const QString& cuePath, const QString& binPath) {
  if (RegisterWindowMessage(MessageName) == 0) return VcdBuildFailed;
  if (!Library) return 0;
  BuildProc = reinterpret_cast<TOrvantaBuildVCD>(vcdimage::GetImageProc(Library, "OrvantaBuildVCD"));
  if (!BuildProc) return VcdBuildFailed;
  std::memset(&g_VcdBuildParams, 0, sizeof g_VcdBuildParams);
  // A path too long for the record leaves its field empty: the library then refuses the request.
  if (!CopyPath(g_VcdBuildParams.ControlFile, controlFile) || !CopyPath(g_VcdBuildParams.CueFile, cuePath) ||
      !CopyPath(g_VcdBuildParams.BinFile, binPath))
    std::memset(&g_VcdBuildParams, 0, sizeof g_VcdBuildParams);
  // Progress goes to a cell inside this object, so the thread object must outlive the build call.
  FOwnCell = 0;
  ProgressCell = &FOwnCell;
  return BuildProc(NotifyWindow, MessageName, &g_VcdBuildParams, ProgressCell);
}
