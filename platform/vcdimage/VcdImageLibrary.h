#pragma once
// The VideoCD image library: a cue/bin image from a vcdimager control file, built by the
// vcdxbuild program. One image at a time per process.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "platform/dvdauthor/ToolProcess.h"
#include "platform/forms/Messages.h"

// The build request, field for field; the paths are NUL-terminated UTF-8.
struct VcdBuildParams {
  char ControlFile[260];
  std::int32_t ReservedA;
  char CueFile[260];
  char BinFile[260];
  std::int32_t ReservedB[8];
};
static_assert(sizeof(VcdBuildParams) == 816);
static_assert(offsetof(VcdBuildParams, ReservedA) == 260 && offsetof(VcdBuildParams, CueFile) == 264 &&
              offsetof(VcdBuildParams, BinFile) == 524 && offsetof(VcdBuildParams, ReservedB) == 784);

// Answers of OrvantaBuildVCD.
constexpr int VCD_BUILD_OK = 0;
constexpr int VCD_BUILD_BAD_REQUEST = 1;  // a null record, or a path missing or not terminated
constexpr int VCD_BUILD_FAILED = 2;       // vcdxbuild missing, failed or stopped

// Progress of the running (or last) build: a = scanning the MPEG files, b = writing the image,
// 0..100 each, so a + b runs from 0 to 200. Both are 100 once an image is finished. Safe to call
// from any thread while a build runs; a null pointer is skipped.
void GetSWP(int* a, int* b);

// Posted to the window given to a build as its progress rises: wParam 0..kProgressScale stands for
// 0..100 % of the whole build (scan and write), lParam 0; each whole percent once, the last 100 %
// when the image is finished.
constexpr UINT WM_IMAGE_PROGRESS = WM_USER + 128;
constexpr WPARAM kProgressScale = 65535;

// Builds the cue and bin files named in the record from its control file and returns when done.
// Afterwards both files exist exactly when the build succeeded: whatever vcdxbuild left of a
// failed build is deleted, and so is an older image under those names. The progress cell, when
// given, follows the whole build from 0 to 100 (written atomically); a window handle other than
// 0 gets WM_IMAGE_PROGRESS. The message name is accepted and not used.
int OrvantaBuildVCD(HWND notifyWindow, const char* messageName, VcdBuildParams* params, int* progressCell);

using TGetSWP = void (*)(int*, int*);
using TOrvantaBuildVCD = int (*)(HWND, const char*, VcdBuildParams*, int*);

namespace vcdimage {

using TImageLibrary = tools::ToolLibrary*;

// Null when vcdxbuild is found neither in the tool folder (tools::SetToolFolder) nor on PATH.
TImageLibrary LoadImageLibrary();
// "GetSWP" or "OrvantaBuildVCD", cast by the caller to its type above; null otherwise.
void* GetImageProc(TImageLibrary library, const char* name);
bool FreeImageLibrary(TImageLibrary library);

// Kills a running vcdxbuild; its build then fails as above.
void StopVcdBuild();

// vcdxbuild's messages of the last build (the last 64 KB), progress lines left out.
QString LastVcdLog();

}  // namespace vcdimage
