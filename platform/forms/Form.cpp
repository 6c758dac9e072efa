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
  // Enter and Escape press the window's own buttons, so that they run what a click runs; never
  // QDialog's accept or reject, which would bypass them.
  const int key = event->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (enter || key == Qt::Key_Escape) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    QAbstractButton* button = enter ? FDefaultButton.data() : FCancelButton.data();
    if (modifiers == Qt::NoModifier && button && button->isVisibleTo(this) && button->isEnabled()) {
      event->accept();
      button->click();
      return;
    }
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
