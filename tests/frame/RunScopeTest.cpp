#include <gtest/gtest.h>

#include <QFile>

#include "frame/RunScope.h"
#include "platform/skin/SkinControls.h"
#include "platform/win/MessageBox.h"
#include "platform/win/RunLog.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/frame/LanguageFileFixture.h"

namespace {

class RunScopeTest : public LanguageFileFixture {
 protected:
  RunScopeTest() {
    WriteLanguage(QStringLiteral("[LangText]\nSTR_303=Making a disc\nSTR_558=The log of this run is in this file:\n"));
    NameRunLogInErrorBoxes();
  }
  ~RunScopeTest() override { SetErrorBoxNote(nullptr); }

  // The text of each box shown, one of each type.
  QStringList BoxTexts() {
    ScopedMessageBoxAnswerer boxes;
    for (TMsgDlgType type : {TMsgDlgType::mtError, TMsgDlgType::mtWarning, TMsgDlgType::mtInformation,
                             TMsgDlgType::mtConfirmation})
      ShowMessageBox(type, QStringLiteral("It failed."));
    QStringList texts;
    for (const TMessageBoxRecord& box : boxes.Boxes) texts << box.Text;
    return texts;
  }

  TestFolder Data;
  ScopedEnv DataEnv{"KELVARO_DATA_DIR", Data.Path()};
};

// While a run is under way its error and warning boxes name its log; before and after, none does.
TEST_F(RunScopeTest, ErrorAndWarningBoxesOfARunNameItsLog) {
  const QStringList plain(4, QStringLiteral("It failed."));
  EXPECT_EQ(BoxTexts(), plain);
  QString log;
  {
    TRunScope run(QStringLiteral("DVD"));
    log = run.LogFile();
    ASSERT_TRUE(log.startsWith(Data(QStringLiteral("Logs/"))));
    run.Log(QStringLiteral("Encoding clip 1 ..."));
    // What a run shows in its log window goes into the file too.
    TsuiMemo memo;
    memo.Add(QStringLiteral("Authoring the DVD-Video folder ..."));
    const QString named = QStringLiteral("It failed.\n\nThe log of this run is in this file:\n") + log;
    EXPECT_EQ(BoxTexts(), (QStringList{named, named, QStringLiteral("It failed."), QStringLiteral("It failed.")}));
  }
  EXPECT_EQ(BoxTexts(), plain);
  // A tool run outside a run logs on, in a log of its own, without naming it in boxes.
  RunLogWrite(QStringLiteral("spumux: nothing to do"));
  EXPECT_NE(RunLogFile(), log);
  EXPECT_EQ(BoxTexts(), plain);

  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("Encoding clip 1 ...\nAuthoring the DVD-Video folder ...\n")) << text.toStdString();
  // Outside a run a log window writes nothing.
  TsuiMemo memo;
  memo.Add(QStringLiteral("not a run"));
  EXPECT_FALSE(QString::fromUtf8(Data.Read(QFileInfo(RunLogFile()).fileName().prepend("Logs/"))).contains("not a run"));
}

}  // namespace
