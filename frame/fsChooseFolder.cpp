/*
 * Runs a modal folder dialog for a window and keeps the chosen path. Execute packs the title, the
 * last folder, the flags and a static callback into a request and gives it to the installed dialog
 * function, RunQtFolderDialog by default. Messages come back through BrowseCallbackProc, which
 * finds its object through g_LastInstance and not through the request. The option setters switch
 * each other, so the new style does not stand together with the options it excludes.
 */
#include "frame/fsChooseFolder.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "frame/LanguageLoader.h"
#include "platform/win/AppPaths.h"

namespace {

// The instance constructed last receives the dialog's callbacks.
QPointer<TfsChooseFolder> g_LastInstance;

// The root has no file name part, so "/" is shown as it is; "/home/video" gives "video".
QString DisplayNameOf(const QString& path) {
  if (path.isEmpty()) return QString();
  const QString name = QFileInfo(path).fileName();
  return name.isEmpty() ? path : name;
}

// Qt's folder dialog under the chooser's title text, reporting its start and every change of the
// current folder to the callback.
TFolderDialogAnswer RunQtFolderDialog(const TFolderDialogRequest& request) {
  QDialog frame(request.Owner);
  frame.setWindowTitle(GetLangText(313));
  auto* layout = new QVBoxLayout(&frame);
  if (!request.Title.isEmpty()) {
    auto* title = new QLabel(request.Title, &frame);
    title->setWordWrap(true);
    layout->addWidget(title);
  }
  auto* browser = new QFileDialog(&frame);
  browser->setWindowFlags(Qt::Widget);
  browser->setOption(QFileDialog::DontUseNativeDialog);
  browser->setOption(QFileDialog::ShowDirsOnly);
  browser->setFileMode(QFileDialog::Directory);
  browser->setDirectory(request.StartFolder.isEmpty() ? QDir::homePath() : request.StartFolder);
  layout->addWidget(browser);
  // The browser is only a child widget here, so its own end would not close the frame; passing the
  // result to done lets exec return.
  QObject::connect(browser, &QFileDialog::finished, &frame, &QDialog::done);
  if (request.Callback) {
    QObject::connect(browser, &QFileDialog::currentChanged, &frame,
                     [&request] { request.Callback(0, BFFM_SELCHANGED, 0, request.Data); });
    // A zero timer fires once exec runs its event loop, so the start message arrives while the
    // dialog is up. Capturing request by reference holds because exec returns before this function
    // does.
    QTimer::singleShot(0, &frame, [&request] { request.Callback(0, BFFM_INITIALIZED, 0, request.Data); });
  }
  frame.resize(560, 420);
  TFolderDialogAnswer answer;
  if (frame.exec() != QDialog::Accepted || browser->selectedFiles().isEmpty()) return answer;
  answer.Chosen = true;
  answer.Path = browser->selectedFiles().constFirst();
  answer.DisplayName = DisplayNameOf(answer.Path);
  return answer;
}

// One function shared by all choosers; the static is made at the first use.
TFolderDialogFunction& DialogFunction() {
  static TFolderDialogFunction function = RunQtFolderDialog;
  return function;
}

}  // namespace

TfsChooseFolder::TfsChooseFolder(QObject* owner) : QObject(owner) { g_LastInstance = this; }

// A callback after the last instance is gone is dropped rather than sent to a dead object.
TfsChooseFolder::~TfsChooseFolder() = default;

void TfsChooseFolder::SetShowStatus(bool value) {
  FShowStatus = value;
  if (value) SetNewUI(true);
}

void TfsChooseFolder::SetHandleCallBack(bool value) {
  FHandleCallBack = value;
  if (value) SetNewUI(true);
}

void TfsChooseFolder::SetNoNetWork(bool value) {
  FNoNetWork = value;
  if (value) SetNewUI(false);
}

void TfsChooseFolder::SetOnlyComputer(bool value) {
  FOnlyComputer = value;
  if (value) SetNewUI(false);
}

// Keeps two rules: the new style excludes OnlyComputer and NoNetWork, and ShowStatus needs the new
// style. The setters called here get false, which they do not pass back, so the switching ends
// after one step. HandleCallBack stays set when the style goes off.
void TfsChooseFolder::SetNewUI(bool value) {
  if (value == FNewUI) return;
  FNewUI = value;
  if (value) {
    SetOnlyComputer(false);
    SetNoNetWork(false);
  } else {
    SetShowStatus(false);
  }
}

// With only ShowStatus set, which also turns the new style on, the result is 0x20 | 0x40 | 0x10 |
// 0x04 = 0x74.
unsigned TfsChooseFolder::Flags() const {
  unsigned flags = BIF_VALIDATE;
  if (FNewUI) flags |= BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  if (FShowStatus) flags |= BIF_STATUSTEXT;
  if (FNoNetWork) flags |= BIF_DONTGOBELOWDOMAIN;
  if (FOnlyComputer) flags |= BIF_BROWSEFORCOMPUTER;
  return flags;
}

bool TfsChooseFolder::Execute() {
  auto* owner = qobject_cast<QWidget*>(parent());
  if (!owner) throw EComponentError(QStringLiteral("Component has no parent."));
  TFolderDialogRequest request;
  request.Owner = owner;
  request.Title = FTitle;
  request.StartFolder = FFolderName;
  request.Flags = Flags();
  request.Callback = &TfsChooseFolder::BrowseCallbackProc;
  const TFolderDialogAnswer answer = DialogFunction()(request);
  if (!answer.Chosen) return false;
  FFolderName = answer.Path.isEmpty() ? QString() : ExcludeTrailingPathDelimiter(answer.Path);
  FDisplayName = answer.DisplayName;
  return true;
}

int TfsChooseFolder::BrowseCallbackProc(HWND window, UINT message, LPARAM lParam, LPARAM data) {
  // The pointer becomes null when the last instance is destroyed; an older instance does not take
  // its place.
  TfsChooseFolder* target = g_LastInstance.data();
  if (target && target->OnCallBack && target->FHandleCallBack) target->OnCallBack(window, message, lParam, data);
  return 0;
}

TFolderDialogFunction TfsChooseFolder::SetDialogFunction(TFolderDialogFunction function) {
  // Copied before the assignment, so the caller can put the earlier function back later.
  TFolderDialogFunction previous = DialogFunction();
  DialogFunction() = function ? std::move(function) : TFolderDialogFunction(RunQtFolderDialog);
  return previous;
}
