#pragma once
// The file dialogs a window owns as components: a filter in "Description|*.a;*.b|..." form, the
// filter chosen (from 1), the initial folder and name, and after Execute the chosen name and, with
// multiple selection, every chosen name. Qt's own (non-native) file dialog does the asking.

#include <QFlags>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;

class TOpenDialog : public QObject {
  Q_OBJECT

 public:
  enum TOpenOption {
    ofAllowMultiSelect = 0x1,
    ofFileMustExist = 0x2,
    ofOverwritePrompt = 0x4,
  };
  Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)

  // The answerer that stands in for the dialog: it reads the dialog's settings, sets FileName or
  // Files (and FilterIndex) and answers true when a name was chosen.
  using TExecuteFunction = std::function<bool(TOpenDialog& dialog)>;

  explicit TOpenDialog(QObject* owner = nullptr);

  QString Title;
  QString Filter;
  int FilterIndex = 1;
  QString InitialDir;
  QString FileName;   // the initial name; after Execute the first chosen name
  QStringList Files;  // after Execute every chosen name, in the dialog's order
  TOpenOptions Options = ofFileMustExist;
  // When set, answers in place of the dialog (tests, scripted runs).
  TExecuteFunction OnExecute;

  // True when the user chose a name; FileName, Files and FilterIndex then hold the choice.
  bool Execute();

  // Qt's "Description (*.a *.b)" name filters of a "Description|*.a;*.b|..." filter; a pattern
  // list the description already shows in parentheses is not repeated.
  static QStringList NameFilters(const QString& filter);

  // Sets up a Qt dialog from the settings, and takes its choice back; Execute runs between them.
  void Configure(QFileDialog& dialog) const;
  bool TakeChoice(const QFileDialog& dialog);

 protected:
  virtual bool SaveMode() const { return false; }

 private:
  bool Chosen();
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenDialog::TOpenOptions)

// The same dialog asking for a name to write.
class TSaveDialog : public TOpenDialog {
  Q_OBJECT

 public:
  explicit TSaveDialog(QObject* owner = nullptr) : TOpenDialog(owner) { Options = ofOverwritePrompt; }

 protected:
  bool SaveMode() const override { return true; }
};
