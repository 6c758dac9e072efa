#pragma once
// Every message box of the program goes through ShowMessageBox. Tests install an answerer that
// records each box and answers it; a box with no answerer under the offscreen platform is reported
// to the unanswered-box handler instead of blocking.

#include <QString>
#include <functional>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Button sets, answering the modal results of the forms layer (mrOk 1, mrCancel 2, mrYes 6, mrNo 7 ...).
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel, mbRetryCancel, mbAbortRetryIgnore, mbYesCancel };

struct TMessageBoxRecord {
  TMsgDlgType Type;
  QString Text;
  QString Caption;
  TMsgDlgButtons Buttons;
};

int ShowMessageBox(TMsgDlgType type, const QString& text, TMsgDlgButtons buttons = TMsgDlgButtons::mbOK,
                   const QString& caption = QString());

using TMessageBoxAnswerer = std::function<int(const TMessageBoxRecord&)>;
// Installs an answerer (empty restores the real boxes); answers the previous one.
TMessageBoxAnswerer SetMessageBoxAnswerer(TMessageBoxAnswerer answerer);
// Called for a box shown with no answerer where no one can answer it; the box then answers Cancel
// (or No, or OK for a box with only OK).
void SetUnansweredMessageBoxHandler(std::function<void(const TMessageBoxRecord&)> handler);

// Writes "kelvaro: <type>: <text>" on the error output, as every error and warning box does.
void TellErrorOutput(TMsgDlgType type, const QString& text);

// A note that error and warning boxes carry below their text when it is not empty (the run log
// of a run that is under way); an empty function removes it. Answers the previous one.
using TErrorBoxNote = std::function<QString()>;
TErrorBoxNote SetErrorBoxNote(TErrorBoxNote note);
