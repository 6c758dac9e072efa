#include "platform/forms/Form.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>

TForm::TForm(QWidget* owner) : QDialog(owner) {
  // Windows keep their size and layout; they are not resized by their contents.
  setSizeGripEnabled(false);
}

TForm::~TForm() = default;

QObject* TForm::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) return nullptr;
  return FComponents[static_cast<size_t>(index)].data();
}

QObject* TForm::FindComponent(const QString& name) const {
  for (const auto& c : FComponents)
    if (c && c->objectName().compare(name, Qt::CaseInsensitive) == 0) return c.data();
  return nullptr;
}

void TForm::AddComponent(QObject* component) { FComponents.emplace_back(component); }

int TForm::ShowModal() {
  FModalResult = mrNone;
  FInModal = true;
  const int result = exec();
  FInModal = false;
  return result == QDialog::Rejected && FModalResult == mrNone ? mrCancel : FModalResult;
}

void TForm::SetModalResult(int result) {
  FModalResult = result;
  if (result == mrNone || !FInModal) return;
  FClosingForResult = true;
  close();
  FClosingForResult = false;
}

void TForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Restoring a minimised window is a spontaneous show: the handler runs for programmatic shows only.
  if (!event->spontaneous()) FormShow();
}

void TForm::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  TCloseAction action = TCloseAction::caHide;
  if (canClose) FormClose(action);
  if (!canClose || action == TCloseAction::caNone) {
    event->ignore();
    if (!FClosingForResult) return;
    FModalResult = mrNone;
    return;
  }
  if (action == TCloseAction::caMinimize) {
    event->ignore();
    showMinimized();
    return;
  }
  if (FInModal && FModalResult == mrNone) FModalResult = mrCancel;
  event->accept();
  if (FInModal) QDialog::done(FModalResult);
  if (action == TCloseAction::caFree) deleteLater();
}

void TForm::keyPressEvent(QKeyEvent* event) {
  // Escape does not close a window by itself; Enter does not press a default button.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm::done(int result) {
  if (FInModal) {
    if (FModalResult == mrNone) FModalResult = result == QDialog::Accepted ? mrOk : mrCancel;
    QDialog::done(FModalResult);
  } else {
    QDialog::done(result);
  }
}

void TForm::reject() { close(); }
