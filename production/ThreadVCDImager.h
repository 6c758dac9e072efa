#pragma once
// The image thread: runs the image library's build of a cue/bin image from the VideoCD control
// file, once.

#include <QString>

#include "platform/forms/Messages.h"
#include "platform/forms/Thread.h"
#include "platform/vcdimage/VcdImageLibrary.h"

// BuildVcdImage's answer when the message cannot be registered or the build call is missing.
constexpr int VcdBuildFailed = 103;

class ThreadVCDImager : public TThread {
 public:
  ThreadVCDImager(bool createSuspended, int* progressCell, const QString& binPath, const QString& cuePath,
                  const QString& controlFile, HWND notifyWindow, vcdimage::TImageLibrary library);

  // 0 without a library, 103 as above, else the library's answer.
  int BuildVcdImage(const QString& controlFile, const QString& cuePath, const QString& binPath);
  int Result() const { return FResult; }

  const char* MessageName = "msg_KvrVCDimager";
  int* ProgressCell;
  vcdimage::TImageLibrary Library;
  TOrvantaBuildVCD BuildProc = nullptr;
  HWND NotifyWindow;
  QString ControlFile, CuePath, BinPath;

 protected:
  void Execute() override;

 private:
  int FResult = -1;
  int FOwnCell = 0;
};

// The one build request of the process.
extern VcdBuildParams g_VcdBuildParams;
