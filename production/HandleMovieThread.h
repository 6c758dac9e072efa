#pragma once
// The authoring thread: a command loop that multiplexes the title menu's buttons and then authors
// the DVD-Video folder from RES/Author.xml, and that answers a clip's multiplex step. At most one
// exists at a time (the global handleMovieThread). It reports by posted messages only.

#include <QString>
#include <QStringList>
#include <atomic>

#include "platform/forms/Messages.h"
#include "platform/forms/Thread.h"

// THandleMovieCommand: the two working values equal the WM_USER offsets of their answers.
using THandleMovieCommand = int;
constexpr THandleMovieCommand hmIdle = 100;
constexpr THandleMovieCommand hmAuthor = 210;
constexpr THandleMovieCommand hmMux = 211;

constexpr UINT WM_AUTHORING_DONE = WM_USER + 210;     // 1234
constexpr UINT WM_STEP_DONE = WM_USER + 211;          // 1235
constexpr UINT WM_SUBTITLE_MUX_DONE = WM_USER + 213;  // 1237

// wParam of WM_AUTHORING_DONE: 0 when the DVD-Video folder was written, 1 when the title menu's
// multiplexing or the authoring failed (receivers that only look at the message see no change).
constexpr WPARAM AUTHORING_SUCCEEDED = 0;
constexpr WPARAM AUTHORING_FAILED = 1;

class HandleMovieThread : public TThread {
 public:
  // One flag for both "create suspended" and "free on terminate"; callers pass true and resume.
  HandleMovieThread(bool createSuspendedFreeOnTerminate, HWND notifyWindow);
  // Waits for a running Execute, which must not outlive this part of the object.
  ~HandleMovieThread() override;

  // 9 for a DVD clip, 7 for SVCD or VCD; the lParam of WM_STEP_DONE after a multiplex job.
  int MuxType = 0;
  QString MuxOutputPath, MuxVideoPath, MuxAudioPath;
  QString MuxFormat;  // "8" DVD, "4" SVCD, "1" VCD
  // The window that hears the answers; a window that stops a run sets it to 0 first.
  std::atomic<HWND> NotifyWindow{0};
  std::atomic<int> Command{hmIdle};
  // The title menu's subpicture control file, set before hmAuthor.
  QString MenuXmlPath;
  // The authoring library's megabyte counter during hmAuthor, else null.
  std::atomic<const std::atomic<int>*> VobsMBCell{nullptr};
  bool SpumuxEnabled = true;

  // The clip list window stops a leftover thread through StopMovie; both do nothing.
  void StopMovie() {}
  void PlayMovie() {}

  // The tool's account of the last failed hmAuthor job (empty after success).
  QString FailureText() const;
  // The warnings of the last hmAuthor job's tools that mean the disc differs from what was asked.
  QStringList Warnings() const;

 protected:
  void Execute() override;

 private:
  void Author();
  void GoIdleAfter(THandleMovieCommand done);
  QString FFailureText;
  QStringList FWarnings;
};

// Sets up a multiplex job: MuxType, MuxFormat and the three paths by target; Command := hmMux.
void SetMuxJob(HandleMovieThread* thread, int target, const QString& outputPath, const QString& videoPath,
               const QString& audioPath);

// Ends the global authoring thread, if any: silences it when asked, asks it to stop, clears the
// global. The thread frees itself at its next check.
void ReleaseHandleMovieThread(bool silence = false);
