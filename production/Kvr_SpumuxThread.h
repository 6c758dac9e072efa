#pragma once
// The subpicture thread: multiplexes one clip's subtitles into a copy of its VOB, then posts
// WM_SUBTITLE_MUX_DONE to its window whether or not the multiplexer succeeded.

#include <QString>
#include <atomic>

#include "platform/forms/Messages.h"
#include "platform/forms/Thread.h"

class TKvr_SpumuxThread : public TThread {
 public:
  TKvr_SpumuxThread(bool createSuspended, HWND notifyWindow, const QString& xmlPath, const QString& inputPath,
                    const QString& outputPath);
  // Waits for a running Execute, which must not outlive this part of the object.
  ~TKvr_SpumuxThread() override;

  QString InputPath;
  QString OutputPath;
  QString XmlPath;
  std::atomic<HWND> NotifyWindow{0};
  // The library's percent counter while the job runs, else null.
  std::atomic<const std::atomic<int>*> MuxPercent{nullptr};
  // Set once the job has ended: whether OutputPath was written, and the tool's account otherwise.
  std::atomic<bool> Succeeded{false};
  QString FailureText() const;

 protected:
  void Execute() override;

 private:
  QString FFailureText;
};
