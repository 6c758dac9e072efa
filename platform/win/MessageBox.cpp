/*
 * Shows a message box or, where nobody can click one, settles the answer without it.
 * ShowMessageBox extends errors and warnings with a note, echoes them to standard error, and then
 * asks the installed answerer. Without one, a run with no usable display is logged or reported and
 * gets a fallback answer, and otherwise a real box opens. The hooks are shared by the whole
 * process and copied out under one mutex, so that none runs while it is held.
 */
#include "platform/win/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <cstdio>
#include <mutex>

#include "platform/forms/Form.h"

namespace {

// Guards the three hooks below. It is not recursive, so a hook called under it could not use the
// setters.
std::mutex g_lock;
TMessageBoxAnswerer g_answerer;
std::function<void(const TMessageBoxRecord&)> g_unanswered;
TErrorBoxNote g_note;

// Picks the button that does not go ahead, from those the box would have: No for Yes/No, Abort for
// Abort/Retry/Ignore. The default covers the sets that contain Cancel.
int FallbackAnswer(TMsgDlgButtons buttons) {
  switch (buttons) {
    case TMsgDlgButtons::mbOK: return mrOk;
    case TMsgDlgButtons::mbYesNo: return mrNo;
    case TMsgDlgButtons::mbAbortRetryIgnore: return mrAbort;
    default: return mrCancel;
  }
}

QMessageBox::StandardButtons QtButtons(TMsgDlgButtons buttons) {
  switch (buttons) {
    case TMsgDlgButtons::mbOK: return QMessageBox::Ok;
    case TMsgDlgButtons::mbOKCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case TMsgDlgButtons::mbYesNo: return QMessageBox::Yes | QMessageBox::No;
    case TMsgDlgButtons::mbYesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case TMsgDlgButtons::mbRetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case TMsgDlgButtons::mbAbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case TMsgDlgButtons::mbYesCancel: return QMessageBox::Yes | QMessageBox::Cancel;
  }
  // Reached only by a value outside the cases above.
  return QMessageBox::Ok;
}

// Translates the button value from exec so that callers see only the mr constants; an unlisted
// value counts as Cancel.
int ModalResultOf(int button) {
  switch (button) {
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Cancel: return mrCancel;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Retry: return mrRetry;
    case QMessageBox::Abort: return mrAbort;
    case QMessageBox::Ignore: return mrIgnore;
    default: return mrCancel;
  }
}

// Needed only when the caller gave no caption and the application name is empty as well.
QString DefaultCaption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
  }
  return QString();
}

const char* TypeName(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return "warning";
    case TMsgDlgType::mtError: return "error";
    case TMsgDlgType::mtInformation: return "information";
    case TMsgDlgType::mtConfirmation: return "confirmation";
  }
  return "";
}

// A program run as a test's child process where no one can answer: KELVARO_MESSAGE_LOG names a
// file that gets one line per box, "type<TAB>caption<TAB>text", with line breaks as backslash-n.
bool LogUnanswerable(const TMessageBoxRecord& record) {
  const QString logName = qEnvironmentVariable("KELVARO_MESSAGE_LOG");
  // False, here or when the file cannot be opened, lets the caller turn to the unanswered handler
  // instead.
  if (logName.isEmpty()) return false;
  QFile log(logName);
  if (!log.open(QIODevice::Append | QIODevice::Text)) return false;
  QString text = record.Text;
  text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  // The three values go in with a single arg call, so a "%1" inside the caption or text is not
  // replaced in turn.
  log.write(QStringLiteral("%1\t%2\t%3\n")
                .arg(QLatin1String(TypeName(record.Type)), record.Caption, text)
                .toUtf8());
  return true;
}

}  // namespace

TMessageBoxAnswerer SetMessageBoxAnswerer(TMessageBoxAnswerer answerer) {
  std::lock_guard lock(g_lock);
  // After the swap the parameter holds the previous answerer, which is returned so that the caller
  // can put it back later.
  std::swap(g_answerer, answerer);
  return answerer;
}

// For a person who runs the program from a terminal or reads the session's log.
void TellErrorOutput(TMsgDlgType type, const QString& text) {
  if (type != TMsgDlgType::mtError && type != TMsgDlgType::mtWarning) return;
  // simplified turns line breaks and runs of spaces into single spaces, so each box gives one
  // line.
  const QByteArray line = "kelvaro: " + QByteArray(TypeName(type)) + ": " + text.simplified().toLocal8Bit() + '\n';
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

TErrorBoxNote SetErrorBoxNote(TErrorBoxNote note) {
  std::lock_guard lock(g_lock);
  std::swap(g_note, note);
  return note;
}

void SetUnansweredMessageBoxHandler(std::function<void(const TMessageBoxRecord&)> handler) {
  std::lock_guard lock(g_lock);
  g_unanswered = std::move(handler);
}

int ShowMessageBox(TMsgDlgType type, const QString& boxText, TMsgDlgButtons buttons, const QString& caption) {
  QString text = boxText;
  TErrorBoxNote note;
  {
    std::lock_guard lock(g_lock);
    // Copied so that the note runs after the lock is released; a note that calls SetErrorBoxNote
    // would otherwise block on it.
    note = g_note;
  }
  if (note && (type == TMsgDlgType::mtError || type == TMsgDlgType::mtWarning)) {
    const QString below = note();
    if (!below.isEmpty()) text += QStringLiteral("\n\n") + below;
  }
  // The record carries the text with the note added, so answerer, log and handler see what a
  // person would see.
  const TMessageBoxRecord record{type, text, caption.isEmpty() ? QApplication::applicationName() : caption,
                                 buttons};
  TellErrorOutput(record.Type, record.Text);
  TMessageBoxAnswerer answerer;
  std::function<void(const TMessageBoxRecord&)> unanswered;
  {
    std::lock_guard lock(g_lock);
    answerer = g_answerer;
    unanswered = g_unanswered;
  }
  // An answerer takes precedence even when a display is present, and no box is opened then.
  if (answerer) return answerer(record);
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // The cast gives null when there is no application object or only a non-GUI one, and widgets
  // cannot be shown in either case. The offscreen platform draws where nobody can click, so exec
  // would wait without end.
  if (!app || QGuiApplication::platformName() == QLatin1String("offscreen")) {
    // A box that reached the log is not passed to the handler as well.
    if (LogUnanswerable(record)) return FallbackAnswer(buttons);
    if (unanswered) unanswered(record);
    return FallbackAnswer(buttons);
  }
  QMessageBox::Icon icon = QMessageBox::Information;
  switch (type) {
    case TMsgDlgType::mtWarning: icon = QMessageBox::Warning; break;
    case TMsgDlgType::mtError: icon = QMessageBox::Critical; break;
    case TMsgDlgType::mtInformation: icon = QMessageBox::Information; break;
    case TMsgDlgType::mtConfirmation: icon = QMessageBox::Question; break;
  }
  // The active window becomes the parent; it may be null, which leaves the box without one.
  QMessageBox box(icon, record.Caption.isEmpty() ? DefaultCaption(type) : record.Caption, text, QtButtons(buttons),
                  QApplication::activeWindow());
  // Above every other window, the splash included.
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  return ModalResultOf(box.exec());
}
