#include <gtest/gtest.h>

#include <QCoreApplication>

#include "frame/About.h"
#include "frame/Burnpubfunction.h"
#include "frame/Kvr_VideoDVDAuthorForm.h"
#include "frame/LanguageLoader.h"
#include "frame/TKvr_VideoDVDSelectForm.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "tests/fixtures/main/CaptionsFit.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// The windows of the frame with the shipped language files, as the user opens them.
class WindowCaptionsFit : public ::testing::Test {
 protected:
  ~WindowCaptionsFit() override { s_LanguageFile = FOld; }

  TestFolder Data;

 private:
  ScopedEnv FProgram{"KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR")};
  ScopedEnv FData{"KELVARO_DATA_DIR", Data.Path()};
  ScopedEnv FLang{"LANG", QStringLiteral("C.UTF-8")};
  QString FOld = s_LanguageFile;
};

TEST_F(WindowCaptionsFit, TargetSelectionAndAboutBoxInEveryLanguage) {
  TKvr_Video_DVD_Select_Form select;
  TForm_About about;
  for (const QString& language : ShippedLanguageFiles) {
    SCOPED_TRACE(language.toStdString());
    s_LanguageFile = language;
    for (int mode = 0; mode < 3; ++mode) {
      select.Mode = mode;
      select.show();
      QCoreApplication::processEvents();
      EXPECT_EQ(CaptionsThatDoNotFit(&select).join("\n").toStdString(), "") << "mode " << mode;
      // The window shows the task's captions in the file's language, not the English design.
      if (language != QLatin1String("English.ini")) {
        EXPECT_NE(select.Label_DVD->Caption(), TKvr_Video_DVD_Select_Form::TargetCaptions[mode][1]);
      }
      select.hide();
    }
    about.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(CaptionsThatDoNotFit(&about, {"Label_HomeLink", "Label_ContactLink"}).join("\n").toStdString(), "");
    EXPECT_EQ(about.windowTitle(), GetLangText(311));
    about.hide();
  }
}

// The task descriptions of the main window fit their box, and its hints and help menu follow the
// language chosen in the menu.
TEST_F(WindowCaptionsFit, MainWindowFollowsTheLanguageMenu) {
  TKvr_Video_DVD_Author_Form window;
  window.show();
  for (int i = 0; i < 7; ++i) {
    const QString file = QString::fromLatin1(InterfaceLanguages[i].FileName);
    SCOPED_TRACE(file.toStdString());
    switch (i) {
      case 0: window.English1Click(); break;
      case 1: window.Chinese1Click(); break;
      case 2: window.France1Click(); break;
      case 3: window.German1Click(); break;
      case 4: window.Italy1Click(); break;
      case 5: window.Japanese1Click(); break;
      default: window.Spain1Click(); break;
    }
    EXPECT_EQ(s_LanguageFile, file);
    EXPECT_EQ(window.Button_Exit->toolTip(), GetLangText(308));
    EXPECT_EQ(window.KvrDVDAuthorHelp1->text(), GetLangText(309));
    // Qt's own buttons and dialogs speak the same language.
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    EXPECT_EQ(cancel == QLatin1String("Cancel"), i == 0) << cancel.toStdString();
    for (TLabel* caption : window.TaskCaptions) EXPECT_EQ(caption->text().isEmpty(), false);
    EXPECT_EQ(window.TaskCaptions[0]->text(), GetLangText(380));
    if (i == 0) continue;  // English shows its descriptions as pictures
    for (int task = 1; task <= 4; ++task) {
      window.ShowTaskDescription(task);
      EXPECT_EQ(window.Label1->text(), GetLangText(199 + task));
      EXPECT_EQ(CaptionsThatDoNotFit(&window).join("\n").toStdString(), "") << "task " << task;
    }
  }
}

}  // namespace
