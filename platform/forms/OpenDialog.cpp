/*
 * Puts the settings into a Qt file dialog, runs it and reads the choice back, or lets OnExecute
 * answer instead. Both ways end in Chosen, which makes FileName and Files agree and decides
 * whether there was a choice at all. Files is cleared before asking, while FileName is kept until
 * then because it supplies the initial name.
 */
#include "platform/forms/OpenDialog.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QWidget>

TOpenDialog::TOpenDialog(QObject* owner) : QObject(owner) {}

QStringList TOpenDialog::NameFilters(const QString& filter) {
  static const QRegularExpression shownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList result;
  // Parts come in pairs of description and patterns, and an odd one at the end is ignored. "Text
  // (*.txt)|*.txt;*.md" loses the shown patterns and becomes "Text (*.txt *.md)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      if (!pattern.trimmed().isEmpty()) patterns << pattern.trimmed();
    }
    if (patterns.isEmpty()) continue;
    QString description = parts[i];
    description.remove(shownPatterns);
    description = description.trimmed();
    if (description.isEmpty()) description = patterns.join(QLatin1Char(' '));
    result << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return result;
}

void TOpenDialog::Configure(QFileDialog& dialog) const {
  dialog.setWindowTitle(Title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !Options.testFlag(ofOverwritePrompt));
  if (SaveMode()) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (Options.testFlag(ofAllowMultiSelect)) {
      dialog.setFileMode(QFileDialog::ExistingFiles);
    } else {
      dialog.setFileMode(Options.testFlag(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
  }
  const QStringList filters = NameFilters(Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1, so 2 selects filters[1]; a value out of range falls back to the
    // first filter.
    dialog.selectNameFilter(filters[FilterIndex >= 1 && FilterIndex <= filters.size() ? FilterIndex - 1 : 0]);
  }
  if (!InitialDir.isEmpty()) dialog.setDirectory(InitialDir);
  if (!FileName.isEmpty()) dialog.selectFile(FileName);
}

bool TOpenDialog::TakeChoice(const QFileDialog& dialog) {
  Files = dialog.selectedFiles();
  // The initial name has to go, or Chosen would take an empty selection for a choice of that name.
  FileName.clear();
  const int index = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
  if (index >= 0) FilterIndex = index + 1;
  return Chosen();
}

bool TOpenDialog::Execute() {
  Files.clear();
  if (OnExecute) {
    if (!OnExecute(*this)) return false;
    return Chosen();
  }
  QFileDialog dialog(qobject_cast<QWidget*>(parent()));
  Configure(dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  return TakeChoice(dialog);
}

// A choice counts only with a name; the first name and the list agree.
bool TOpenDialog::Chosen() {
  Files.removeAll(QString());
  if (Files.isEmpty() && !FileName.isEmpty()) Files = QStringList{FileName};
  if (Files.isEmpty()) return false;
  // OnExecute may have listed several names; when opening without multiple selection only the
  // first is kept.
  if (!Options.testFlag(ofAllowMultiSelect) && !SaveMode()) Files = QStringList{Files.first()};
  FileName = Files.first();
  return true;
}
