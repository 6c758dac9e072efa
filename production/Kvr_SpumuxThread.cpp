#include "production/Kvr_SpumuxThread.h"

#include <QFile>

#include "platform/dvdauthor/DvdAuthorLibrary.h"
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
  dvdauthor::TAuthorLibrary library = dvdauthor::LoadAuthorLibrary();
  auto spumux = reinterpret_cast<TSpumuxMain>(dvdauthor::GetAuthorProc(library, "spumux_main"));
  auto percent = reinterpret_cast<TGetSubtitleMuxPercent>(dvdauthor::GetAuthorProc(library, "getSubtitleMuxPercent"));
  if (!library || !spumux || !percent) {
    FFailureText = QStringLiteral("The subtitle multiplexer (spumux) cannot be found.");
  } else {
    MuxPercent = percent();
    const QByteArray xml = XmlPath.toUtf8(), input = InputPath.toUtf8(), output = OutputPath.toUtf8();
    if (xml.size() > 511 || input.size() > 511 || output.size() > 511) {
      FFailureText = QStringLiteral("A path of the subtitle job is too long.");
    } else {
      char xmlBuffer[512] = {}, inputBuffer[512] = {}, outputBuffer[512] = {};
      std::copy(xml.begin(), xml.end(), xmlBuffer);
      std::copy(input.begin(), input.end(), inputBuffer);
      std::copy(output.begin(), output.end(), outputBuffer);
      try {
        spumux(xmlBuffer, inputBuffer, outputBuffer);
        QFile::setPermissions(OutputPath,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        Succeeded = QFile::exists(OutputPath);
        if (!Succeeded) FFailureText = QStringLiteral("The subtitle multiplexer wrote no output.");
      } catch (const std::exception& error) {
        FFailureText = QString::fromUtf8(error.what());
      }
    }
  }
  MuxPercent = nullptr;
  if (library) dvdauthor::FreeAuthorLibrary(library);
  PostMessage(NotifyWindow, WM_SUBTITLE_MUX_DONE, 0, 0);
}
