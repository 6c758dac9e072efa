/*
 * Performs one spumux job through functions looked up by name and turns each way it can end into a
 * TSpumuxOutcome. Once loaded, the library is released on the common way out.
 */
#include "platform/dvdauthor/SpumuxCall.h"

#include <exception>

#include "platform/dvdauthor/DvdAuthorLibrary.h"
#include "platform/dvdauthor/PathBuffer.h"

TSpumuxOutcome RunSpumux(const QString& controlFile, const QString& inputVob, const QString& outputVob,
                         const std::function<void(const std::atomic<int>*)>& percentCell) {
  TSpumuxOutcome outcome;
  dvdauthor::TAuthorLibrary library = dvdauthor::LoadAuthorLibrary();
  if (!library) {
    outcome.Result = TSpumuxResult::NoLibrary;
    return outcome;
  }
  auto spumux = reinterpret_cast<TSpumuxMain>(dvdauthor::GetAuthorProc(library, "spumux_main"));
  auto percent = reinterpret_cast<TGetSubtitleMuxPercent>(dvdauthor::GetAuthorProc(library, "getSubtitleMuxPercent"));
  const TPathBuffer<> xml(controlFile), input(inputVob), output(outputVob);
  if (!spumux || !percent) {
    outcome.Result = TSpumuxResult::NoSpumux;
  } else if (!xml.Fits || !input.Fits || !output.Fits) {
    outcome.Result = TSpumuxResult::PathTooLong;
  } else {
    if (percentCell) percentCell(percent());
    try {
      spumux(xml.Text, input.Text, output.Text);
      outcome.Result = TSpumuxResult::Done;
    } catch (const std::exception& error) {
      // Result is still Failed from its initial value, so only the text is added.
      outcome.Error = QString::fromUtf8(error.what());
    }
    // Outside the try block, so the caller is told to drop the counter after a failed job too.
    if (percentCell) percentCell(nullptr);
  }
  dvdauthor::FreeAuthorLibrary(library);
  return outcome;
}
