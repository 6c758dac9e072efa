/*
 * Ties a run's log and its inhibitors to one object: construction opens the log before asking for
 * the inhibitors, and the destructor ends the log before the inhibitors, as members, are released.
 */
#include "frame/RunScope.h"

#include "frame/LanguageLoader.h"
#include "frame/ProductInfo.h"
#include "platform/win/MessageBox.h"
#include "platform/win/RunLog.h"

TRunScope::TRunScope(const QString& what)
    : FLogFile(BeginRunLog(what)), FInhibitor(ProductInfo::Name, GetLangText(303)) {}

TRunScope::~TRunScope() { EndRunLog(); }

void TRunScope::Log(const QString& line) { RunLogWrite(line); }

QString TRunScope::FailureLine() const {
  const QString line = GetLangText(558) + QLatin1Char(' ') + FLogFile;
  TellErrorOutput(TMsgDlgType::mtWarning, line);
  return line;
}

void NameRunLogInErrorBoxes() {
  // A function, not a text: whether a log is open, and which, is looked up each time the note is
  // asked for.
  SetErrorBoxNote([] { return RunLogOpen() ? GetLangText(558) + QLatin1Char('\n') + RunLogFile() : QString(); });
}
