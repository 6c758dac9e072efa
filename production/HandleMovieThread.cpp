/*
 * Runs the worker loop that polls Command every 100 ms, carries out one job at a time and reports
 * by posted message. A multiplex command is simply acknowledged with MuxType, while an authoring
 * command goes through Author, which loads the authoring library, multiplexes the menu if enabled,
 * authors the disc and unloads the library. The window side fills in the job's fields first and
 * sets Command last.
 */
#include "production/HandleMovieThread.h"

#include <QFile>

#include "frame/LanguageLoader.h"
#include "frame/Burnpubfunction.h"
#include "platform/dvdauthor/DvdAuthorLibrary.h"
#include "platform/dvdauthor/PathBuffer.h"
#include "platform/dvdauthor/SpumuxCall.h"
#include "production/Kvr_SpumuxThread.h"

namespace {

// The file is made writable first, for systems that refuse to delete a write-protected one. A
// failed removal is not reported.
void DeleteWithNormalAttributes(const QString& path) {
  if (!QFile::exists(path)) return;
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  QFile::remove(path);
}

}  // namespace

HandleMovieThread::HandleMovieThread(bool createSuspendedFreeOnTerminate, HWND notifyWindow)
    : TThread(true) {
  FreeOnTerminate = createSuspendedFreeOnTerminate;
  NotifyWindow = notifyWindow;
  // Started only now: the base class would run Execute before these members exist.
  if (!createSuspendedFreeOnTerminate) Start();
}

HandleMovieThread::~HandleMovieThread() {
  Terminate();
  // A thread that was never started would never finish, so it is not waited for.
  if (Started() && !Finished()) WaitFor();
}

QString HandleMovieThread::FailureText() const { return FFailureText; }

QStringList HandleMovieThread::Warnings() const { return FWarnings; }

// A command set while the job ran stays for the next tick.
void HandleMovieThread::GoIdleAfter(THandleMovieCommand done) {
  // Clears the command only if it is still the one just done. A repeat of the same command looks
  // identical and is cleared too, so it has to wait for the answer.
  int expected = done;
  Command.compare_exchange_strong(expected, hmIdle);
}

void HandleMovieThread::Execute() {
  while (!Terminated()) {
    Sleep(100);
    if (Terminated()) break;
    switch (Command.load()) {
      case hmMux:
        // Idle comes before the message, so a new hmMux set in response is not wiped.
        GoIdleAfter(hmMux);
        PostMessage(NotifyWindow, WM_STEP_DONE, 1, MuxType);
        break;
      case hmAuthor:
        Author();
        break;
      default:
        break;
    }
  }
}

void HandleMovieThread::Author() {
  const QString work = s_WorkFolderPath;
  const QString title = work + QStringLiteral("Title.vob");
  const QString titleSub = work + QStringLiteral("TitleSub.vob");
  // A leftover from an earlier run must not pass for this run's menu.
  DeleteWithNormalAttributes(titleSub);
  FFailureText.clear();
  FWarnings.clear();

  VobsMBCell = nullptr;
  bool ok = false;
  dvdauthor::TAuthorLibrary library = dvdauthor::LoadAuthorLibrary();
  auto author = reinterpret_cast<TAuthorMain>(dvdauthor::GetAuthorProc(library, "author_main"));
  auto vobsMB = reinterpret_cast<TGetVOBsMB>(dvdauthor::GetAuthorProc(library, "getVOBsMB"));
  // spumux_main is required even with SpumuxEnabled off, so an incomplete library fails before any
  // tool runs.
  if (!library || !dvdauthor::GetAuthorProc(library, "spumux_main") || !author || !vobsMB) {
    FFailureText = GetLangText(350);
  } else {
    VobsMBCell = vobsMB();
    ok = true;
    if (SpumuxEnabled) {
      // A menu that cannot be multiplexed leaves no TitleSub.vob, so authoring would fail too.
      const TSpumuxOutcome menu = RunSpumux(MenuXmlPath, title, titleSub);
      if (menu.Result == TSpumuxResult::Done) FWarnings << dvdauthor::UserWarnings(dvdauthor::LastAuthorLog());
      if (menu.Result != TSpumuxResult::Done) {
        // The most specific reason wins: the path length, then the outcome's own error, then the
        // library's log.
        FFailureText = menu.Result == TSpumuxResult::PathTooLong ? GetLangText(351)
                       : menu.Error.isEmpty() ? dvdauthor::LastAuthorLog()
                                              : menu.Error;
        ok = false;
      }
    }
    if (ok) {
      const TPathBuffer<> control(ResFolder() + QStringLiteral("Author.xml"));
      // The author call is skipped when the path does not fit; its answer of 0 means success.
      if (!control.Fits || author(control.Text) != 0) {
        FFailureText = control.Fits ? dvdauthor::LastAuthorLog() : GetLangText(352);
        ok = false;
      } else {
        FWarnings << dvdauthor::UserWarnings(dvdauthor::LastAuthorLog());
      }
    }
  }
  if (library) dvdauthor::FreeAuthorLibrary(library);
  GoIdleAfter(hmAuthor);
  VobsMBCell = nullptr;
  DeleteWithNormalAttributes(titleSub);
  // Posted last, so the receiver finds the texts complete and the command idle.
  PostMessage(NotifyWindow, WM_AUTHORING_DONE, ok ? AUTHORING_SUCCEEDED : AUTHORING_FAILED, 0);
}

void SetMuxJob(HandleMovieThread* thread, int target, const QString& outputPath, const QString& videoPath,
               const QString& audioPath) {
  if (!thread) return;
  thread->MuxType = (target == 0 || target == 1) ? 9 : (target == 2 || target == 3) ? 7 : target;
  thread->MuxFormat = target == 2 ? QStringLiteral("4") : target == 3 ? QStringLiteral("1") : QStringLiteral("8");
  thread->MuxOutputPath = outputPath;
  thread->MuxVideoPath = videoPath;
  thread->MuxAudioPath = audioPath;
  // This atomic store must stay last: it publishes the plain fields above to the worker.
  thread->Command = hmMux;
}

void ReleaseHandleMovieThread(bool silence) {
  if (!handleMovieThread) return;
  if (silence) handleMovieThread->NotifyWindow = 0;
  // Does not wait: an authoring job under way runs to its end, because Execute checks for
  // termination only between commands.
  handleMovieThread->Terminate();
  handleMovieThread = nullptr;
}
