#pragma once
// The window base class: modal show answering a modal result, a show handler that runs on every
// programmatic show (not when restored from minimised), a close handler, and the components the
// window owns, kept in creation order with their published names.

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <vector>

#include "platform/forms/Messages.h"

// Modal results, with the numbers the windows compare against.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm : public QDialog, public TMessageReceiver {
  Q_OBJECT

 public:
  explicit TForm(QWidget* owner = nullptr);
  ~TForm() override;

  // The exact class name, as the language loader compares it.
  QString ClassName() const { return QString::fromLatin1(metaObject()->className()); }

  // Shows the window modally and answers the modal result that closed it.
  int ShowModal();
  bool Modal() const { return FInModal; }

  int ModalResult() const { return FModalResult; }
  // Setting a result other than mrNone ends a modal show, through the close handler.
  void SetModalResult(int result);

  // Components in creation order; the count may change while a caller walks them.
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  QObject* Components(int index) const;
  QObject* FindComponent(const QString& name) const;

  // Creates a component owned by this window with its published name.
  template <class T, class... Args>
  T* Make(const QString& name, Args&&... args) {
    T* component = new T(std::forward<Args>(args)...);
    component->setObjectName(name);
    if (!component->parent()) component->setParent(this);
    AddComponent(component);
    return component;
  }
  void AddComponent(QObject* component);

  // The button Enter presses and the one Escape presses (the window's Cancel or Close), each only
  // while it is visible and enabled; none by default.
  void SetDefaultButton(QAbstractButton* button) { FDefaultButton = button; }
  void SetCancelButton(QAbstractButton* button) { FCancelButton = button; }
  QAbstractButton* DefaultButton() const { return FDefaultButton; }
  QAbstractButton* CancelButton() const { return FCancelButton; }

 protected:
  // Handlers the windows override.
  virtual void FormShow() {}
  virtual void FormClose(TCloseAction& action) {}
  virtual void FormCloseQuery(bool& canClose) {}

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;
  void reject() override;

 private:
  std::vector<QPointer<QObject>> FComponents;
  QPointer<QAbstractButton> FDefaultButton, FCancelButton;
  int FModalResult = mrNone;
  bool FInModal = false;
  bool FClosingForResult = false;
};
