#pragma once
// A non-visual folder chooser owned by a window: set Title, call Execute, read FolderName.
//
// FolderName is a file-system path without a trailing "/" (the root folder is "/"); callers add
// the "/" with IncludeTrailingPathDelimiter.

#include <QObject>
#include <QString>
#include <functional>
#include <stdexcept>

#include "platform/forms/Messages.h"

class QWidget;

class EComponentError : public std::runtime_error {
 public:
  explicit EComponentError(const QString& message) : std::runtime_error(message.toStdString()), Message(message) {}
  QString Message;
};

// Dialog option flags, as the chooser hands them to the dialog.
constexpr unsigned BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr unsigned BIF_STATUSTEXT = 0x0004;
constexpr unsigned BIF_EDITBOX = 0x0010;
constexpr unsigned BIF_VALIDATE = 0x0020;
constexpr unsigned BIF_NEWDIALOGSTYLE = 0x0040;
constexpr unsigned BIF_BROWSEFORCOMPUTER = 0x1000;

// Callback messages the dialog sends while it runs.
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;

// The dialog's callback: window, message, lParam, data; answers 0.
using TBrowseCallback = int (*)(HWND window, UINT message, LPARAM lParam, LPARAM data);

struct TFolderDialogRequest {
  QWidget* Owner = nullptr;
  QString Title;
  QString StartFolder;
  unsigned Flags = 0;
  TBrowseCallback Callback = nullptr;
  LPARAM Data = 0;
};

struct TFolderDialogAnswer {
  bool Chosen = false;
  QString Path;         // empty when the chosen item is no file-system folder
  QString DisplayName;
};

// Runs the folder dialog modally. Tests install their own in place of Qt's folder dialog.
using TFolderDialogFunction = std::function<TFolderDialogAnswer(const TFolderDialogRequest&)>;

class TfsChooseFolder : public QObject {
  Q_OBJECT

 public:
  using TCallBackEvent = std::function<void(HWND window, UINT message, LPARAM lParam, LPARAM data)>;

  explicit TfsChooseFolder(QObject* owner = nullptr);
  ~TfsChooseFolder() override;

  bool ShowStatus() const { return FShowStatus; }
  void SetShowStatus(bool value);
  QString Title() const { return FTitle; }
  void SetTitle(const QString& title) { FTitle = title; }
  bool NewUI() const { return FNewUI; }
  void SetNewUI(bool value);
  bool HandleCallBack() const { return FHandleCallBack; }
  void SetHandleCallBack(bool value);
  QString FolderName() const { return FFolderName; }
  bool NoNetWork() const { return FNoNetWork; }
  void SetNoNetWork(bool value);
  bool OnlyComputer() const { return FOnlyComputer; }
  void SetOnlyComputer(bool value);
  QString DisplayName() const { return FDisplayName; }
  TCallBackEvent OnCallBack;

  // The dialog flags the options give.
  unsigned Flags() const;

  // True when a folder was chosen; false when the dialog was cancelled (nothing changes then).
  // Raises EComponentError "Component has no parent." when the owner is no window.
  bool Execute();

  // Forwards to the handler of the instance constructed last; always 0.
  static int BrowseCallbackProc(HWND window, UINT message, LPARAM lParam, LPARAM data);

  // Installs a dialog function; an empty one restores Qt's folder dialog. Answers the previous one.
  static TFolderDialogFunction SetDialogFunction(TFolderDialogFunction function);

 private:
  bool FShowStatus = false;
  QString FTitle;
  bool FNewUI = false;
  bool FHandleCallBack = false;
  QString FFolderName;
  bool FNoNetWork = false;
  bool FOnlyComputer = false;
  QString FDisplayName;
};
