/*
 * Tests the open and save dialogs at three levels. Filter strings are translated by a static
 * function, the rules for the returned names are checked with an OnExecute callback in place of a
 * dialog, and the Qt setup is read from a QFileDialog that is configured but not shown. One test
 * also runs the real modal dialog and answers it from a timer. Execute must leave Files, FileName
 * and FilterIndex in agreement after each successful choice.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/forms/Form.h"
#include "platform/forms/OpenDialog.h"

namespace {

TEST(OpenDialogTest, WindowsFiltersBecomeQtNameFilters) {
  // The filter string alternates descriptions and patterns, so four parts give two filters. A
  // pattern list in parentheses at the end of a description is dropped and rebuilt from the real
  // patterns: "(*.vob,*.VOB)" becomes "(*.vob)".
  const struct {
    QString filter;
    QStringList expected;
  } cases[] = {
      {"VOB File (*.vob,*.VOB)|*.vob", {"VOB File (*.vob)"}},
      {"Image File|*.jpg;*.bmp|Bitmap File (*.bmp,*.BMP)|*.bmp",
       {"Image File (*.jpg *.bmp)", "Bitmap File (*.bmp)"}},
      {"Bitmap File(*.bmp)|*.bmp", {"Bitmap File (*.bmp)"}},
      {"All | *.a ; *.b ;|", {"All (*.a *.b)"}},  // spaces and empty patterns
      {"|*.srt", {"*.srt (*.srt)"}},               // no description
      {"Broken|", {}},                              // no patterns: left out
      {"Dangling description", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.toStdString());
    EXPECT_EQ(TOpenDialog::NameFilters(c.filter), c.expected);
  }
}

TEST(OpenDialogTest, AnswererChoiceKeepsNameAndListInStep) {
  TForm window;
  auto* dialog = window.Make<TOpenDialog>(QStringLiteral("OpenDialog"));
  EXPECT_EQ(dialog->parent(), &window);
  EXPECT_EQ(window.FindComponent(QStringLiteral("OpenDialog")), dialog);
  dialog->Options |= TOpenDialog::ofAllowMultiSelect;
  // A leftover from an earlier run, which Execute must clear before it asks for an answer.
  dialog->Files = {"/stale"};

  dialog->OnExecute = [](TOpenDialog& d) {
    EXPECT_TRUE(d.Files.isEmpty());  // nothing left from an earlier choice
    d.Files = {"/a.mpg", "/b.mpg"};
    d.FilterIndex = 2;
    return true;
  };
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->Files, QStringList({"/a.mpg", "/b.mpg"}));
  // FileName follows from the list: it is the first of the chosen files.
  EXPECT_EQ(dialog->FileName, "/a.mpg");
  EXPECT_EQ(dialog->FilterIndex, 2);

  // A single name given as FileName is also the list.
  dialog->OnExecute = [](TOpenDialog& d) {
    d.FileName = "/c.mpg";
    return true;
  };
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->Files, QStringList({"/c.mpg"}));

  // Cancelled, or "chosen" without a name: no choice.
  dialog->OnExecute = [](TOpenDialog&) { return false; };
  EXPECT_FALSE(dialog->Execute());
  // Removes any name left from the runs before, so that the next answer says yes without naming a
  // file.
  dialog->FileName.clear();
  dialog->OnExecute = [](TOpenDialog&) { return true; };
  EXPECT_FALSE(dialog->Execute());

  // Without multiple selection only one name comes back.
  TOpenDialog single;
  // This dialog keeps its default options, so of the two names offered only the first survives.
  single.OnExecute = [](TOpenDialog& d) {
    d.Files = {"/a", "/b"};
    return true;
  };
  ASSERT_TRUE(single.Execute());
  EXPECT_EQ(single.Files, QStringList({"/a"}));
}

TEST(OpenDialogTest, TheQtDialogIsSetUpAndItsMultipleChoiceTakenBack) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString dir = QDir(folder.path()).absolutePath();
  // The files must exist, because a dialog in ExistingFiles mode refuses names it cannot find.
  for (const char* name : {"a.mpg", "b.mpg", "c.vob"}) {
    QFile file(dir + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  TForm window;
  auto* dialog = window.Make<TOpenDialog>(QStringLiteral("OpenDialog"));
  dialog->Title = "Add Files";
  dialog->Filter = "MPEG Files (*.mpg)|*.mpg;*.mpeg|VOB File|*.vob";
  // Counts from 1, so 2 selects the VOB filter.
  dialog->FilterIndex = 2;
  dialog->InitialDir = dir;
  dialog->Options |= TOpenDialog::ofAllowMultiSelect;

  QFileDialog configured;
  dialog->Configure(configured);
  EXPECT_EQ(configured.windowTitle(), "Add Files");
  EXPECT_EQ(configured.fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(configured.acceptMode(), QFileDialog::AcceptOpen);
  // The test needs Qt's own widget dialog: a native one would have no line edit to find and fill.
  EXPECT_TRUE(configured.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(configured.nameFilters(), QStringList({"MPEG Files (*.mpg *.mpeg)", "VOB File (*.vob)"}));
  EXPECT_EQ(configured.selectedNameFilter(), "VOB File (*.vob)");
  EXPECT_EQ(QDir(configured.directory()).absolutePath(), dir);

  // The real dialog, answered by typing two names the way a user selects several files.
  bool answered = false;
  // Execute blocks in a modal loop, so the answer is queued beforehand and runs from inside that
  // loop once the dialog is up. An ASSERT in here leaves only the lambda.
  QTimer::singleShot(0, [&] {
    auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->parentWidget(), &window);
    auto* edit = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit);
    // Moves from the second filter to the first, so the index of 1 checked below can only come
    // from the dialog.
    shown->selectNameFilter(shown->nameFilters().first());
    edit->setText(QStringLiteral("\"a.mpg\" \"b.mpg\""));
    answered = true;
    // accept is protected in QFileDialog but public in QDialog; being virtual, the call still runs
    // the file dialog's version.
    static_cast<QDialog*>(shown)->accept();  // the file dialog's own checks run
  });
  ASSERT_TRUE(dialog->Execute());
  EXPECT_TRUE(answered);
  EXPECT_EQ(dialog->Files, QStringList({dir + "/a.mpg", dir + "/b.mpg"}));
  EXPECT_EQ(dialog->FileName, dir + "/a.mpg");
  EXPECT_EQ(dialog->FilterIndex, 1);

  // Cancelled: no choice.
  QTimer::singleShot(0, [] {
    if (QWidget* shown = QApplication::activeModalWidget()) static_cast<QDialog*>(shown)->reject();
  });
  EXPECT_FALSE(dialog->Execute());
}

// A save dialog must accept a name that does not exist yet, hence AnyFile, and must still ask
// before replacing a file that does.
TEST(OpenDialogTest, SaveDialogAsksForANameToWrite) {
  TSaveDialog dialog;
  dialog.Filter = "Bitmap File(*.bmp)|*.bmp";
  QFileDialog configured;
  dialog.Configure(configured);
  EXPECT_EQ(configured.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(configured.fileMode(), QFileDialog::AnyFile);
  EXPECT_FALSE(configured.testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(configured.nameFilters(), QStringList({"Bitmap File (*.bmp)"}));
}

}  // namespace
