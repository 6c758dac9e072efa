/*
 * Runs a single subtitle multiplex through RunSpumux on its own thread, turns the outcome into
 * Succeeded and a failure text, and then tells the window.
 */
#include "production/Kvr_SpumuxThread.h"

#include <QFile>

#include "frame/LanguageLoader.h"
#include "platform/dvdauthor/SpumuxCall.h"
#include "production/HandleMovieThread.h"

TKvr_SpumuxThread::TKvr_SpumuxThread(bool createSuspended, HWND notifyWindow, const QString& xmlPath,
                                     const QString& inputPath, const QString& outputPath)
    : TThread(true), InputPath(inputPath), OutputPath(outputPath), XmlPath(xmlPath) {
  NotifyWindow = notifyWindow;
  FreeOnTerminate = true;
  // Started only now: the base class would run Execute before these members exist.
  if (!createSuspended) Start();
}

TKvr_SpumuxThread::~TKvr_SpumuxThread() {
  if (Started() && !Finished()) WaitFor();
}

QString TKvr_SpumuxThread::FailureText() const { return FFailureText; }

void TKvr_SpumuxThread::Execute() {
  // The callback publishes the library's progress counter through MuxPercent while the job runs.
  const TSpumuxOutcome outcome =
      RunSpumux(XmlPath, InputPath, OutputPath, [this](const std::atomic<int>* cell) { MuxPercent = cell; });
  switch (outcome.Result) {
    case TSpumuxResult::NoLibrary:
    case TSpumuxResult::NoSpumux:
      FFailureText = GetLangText(353);
      break;
    case TSpumuxResult::PathTooLong:
      FFailureText = GetLangText(354);
      break;
    case TSpumuxResult::Failed:
      FFailureText = outcome.Error;
      break;
    case TSpumuxResult::Done:
      QFile::setPermissions(OutputPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
      // The tool's own success is not enough: without an output file the job counts as failed,
      // with text 355.
      Succeeded = QFile::exists(OutputPath);
      if (!Succeeded) FFailureText = GetLangText(355);
      break;
  }
  // Posted last and after every outcome, so the receiver has to look at Succeeded.
  PostMessage(NotifyWindow, WM_SUBTITLE_MUX_DONE, 0, 0);
}
