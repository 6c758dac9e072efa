/*
 * Starts the main window for real and drives it by clicks, menu triggers, mouse moves and closing,
 * then checks what it leaves behind: the running language, Config.ini, the work folders, the pages
 * handed to the shell and the messages that get through. The fixture points the environment at
 * folders of the test's own before a window is built, so a test writes its files first, calls Open
 * and then looks at the result. The running language, the shell opener and the select form are
 * global to the process, so they are put back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <functional>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "frame/Burnpubfunction.h"
#include "frame/Kvr_VideoDVDAuthorForm.h"
#include "frame/TKvr_VideoDVDSelectForm.h"
#include "platform/forms/Controls.h"
#include "platform/forms/IniFile.h"
#include "platform/skin/SkinControls.h"
#include "platform/win/Shell.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// STR_3, STR_301 and STR_379 are the box texts that the test of blocked work folders expects.
// STR_200 to STR_203 exist here too, yet English must not show them, because it shows a picture
// for each task.
const QString EnglishTexts = QStringLiteral(
    "[LangText]\nSTR_200=English make a disc\nSTR_201=English convert\nSTR_202=English menu\nSTR_203=English burn\n"
    "STR_3=No RES\nSTR_301=No work folders\nSTR_379=No Snapshot\n");
// No text 201.
const QString GermanTexts =
    QStringLiteral("[LangText]\nSTR_200=Disc erstellen\nSTR_202=Menue erstellen\nSTR_203=Dateien brennen\n");

// A program folder with its language files, a data folder and a registry file of the test's own.
class MainWindowTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the program folder exists and the environment
  // already points to it. s_LanguageFile is global and may still hold the choice of an earlier
  // test.
  MainWindowTest() {
    Program.Write(QStringLiteral("Lang/English.ini"), EnglishTexts.toUtf8());
    s_LanguageFile = QStringLiteral("English.ini");
  }
  // The window must go first, while its folders and environment variables still stand, because it
  // empties the work folders when it ends. The members are destroyed only after this body.
  ~MainWindowTest() override {
    Window.reset();
    s_LanguageFile = QStringLiteral("English.ini");
  }

  // An empty argument still writes the key, only without a value. That is another case than not
  // calling this at all, when there is no registry file.
  void WriteRegistry(const QString& deflang) {
    Program.Write(QStringLiteral("Registry.ini"),
                  QStringLiteral("[Software\\Orvanta\\Kelvaro]\n%1\n").arg(deflang).toUtf8());
  }
  // Call it before Open, since the setting is read at start-up.
  void WriteConfigLanguage(const QString& file) {
    Data.Write(QStringLiteral("Config.ini"), QStringLiteral("[Language]\nDefaultLanguageFile=%1\n").arg(file).toUtf8());
  }
  // Reads the file afresh on each call. The separate ValueExists check tells a value that was
  // never saved (nullopt) from one that was saved empty.
  std::optional<QString> SavedLanguage() const {
    TIniFile config(Data(QStringLiteral("Config.ini")));
    if (!config.ValueExists(QStringLiteral("Language"), QStringLiteral("DefaultLanguageFile"))) return std::nullopt;
    return config.ReadString(QStringLiteral("Language"), QStringLiteral("DefaultLanguageFile"), QString());
  }
  // The new window is built before the assignment destroys the one held until then. Where the old
  // window must be gone before the next start-up, call Window.reset() first, as the language tests
  // do. The reference is good until the next Open or reset.
  TKvr_Video_DVD_Author_Form& Open() {
    Window = std::make_unique<TKvr_Video_DVD_Author_Form>();
    return *Window;
  }
  // The language item that is checked, or none ("" when no item is checked, "many" for more).
  QString CheckedLanguage() const {
    QString checked;
    for (const TInterfaceLanguage& language : InterfaceLanguages) {
      auto* item = qobject_cast<TMenuItem*>(Window->FindComponent(QString::fromLatin1(language.MenuItem)));
      // A second checked item turns the name into "many", and further ones leave it so. An item
      // that is not found is skipped, so a lost menu item shows up as a wrong name and not as a
      // crash.
      if (item && item->isChecked()) checked = checked.isEmpty() ? item->objectName() : QStringLiteral("many");
    }
    return checked;
  }

  // Both folders must be declared before the ScopedEnv members below, whose initialisers ask them
  // for their paths.
  TestFolder Program;
  TestFolder Data;
  std::unique_ptr<TKvr_Video_DVD_Author_Form> Window;

 private:
  ScopedEnv FProgram{"KELVARO_PROGRAM_DIR", Program.Path()};
  ScopedEnv FData{"KELVARO_DATA_DIR", Data.Path()};
  // Only the path is set here; the file itself exists once a test calls WriteRegistry.
  ScopedEnv FRegistry{"KELVARO_REGISTRY_FILE", Program(QStringLiteral("Registry.ini"))};

 protected:
  // The desktop speaks no language of the menu unless a test says so.
  ScopedEnv FLcAll{"LC_ALL", std::nullopt};
  ScopedEnv FLcMessages{"LC_MESSAGES", std::nullopt};
  // With both LC variables unset, LANG decides; C.UTF-8 matches no menu language, so a first start
  // ends in English.
  ScopedEnv FLang{"LANG", QStringLiteral("C.UTF-8")};
};

// ---- Language choice

struct LanguageCase {
  // Also becomes the last part of the test's name, so it must be unique and made of letters,
  // digits or underscores.
  const char* Name;
  std::optional<QString> Configured;  // [Language] DefaultLanguageFile
  std::optional<QString> Registry;    // the registry key's values; none: the key does not exist
  QStringList LanguageFiles;          // besides English.ini
  QString Running;                    // s_LanguageFile after start-up
  // std::nullopt means that start-up must not write the setting, which the table expects only
  // where neither source exists.
  std::optional<QString> Saved;       // what Config.ini holds afterwards
  // Can differ from Running: with German.ini configured but missing, English.ini runs while
  // German1 is checked.
  QString Checked;                    // the checked menu item
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages;
// without it the struct would appear as raw bytes.
void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.Name; }

class LanguageChoiceTest : public MainWindowTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageChoiceTest, ChoosesTheLanguage) {
  const LanguageCase& c = GetParam();
  // The files must all stand before Open, because the window's constructor makes the choice. A
  // case without a value writes no file, which differs from writing an empty one.
  if (c.Configured) WriteConfigLanguage(*c.Configured);
  if (c.Registry) WriteRegistry(*c.Registry);
  // The German texts serve for each file, as the choice depends on the file's name and presence
  // and not on its content.
  for (const QString& file : c.LanguageFiles) Program.Write(QStringLiteral("Lang/") + file, GermanTexts.toUtf8());
  Open();
  EXPECT_EQ(s_LanguageFile, c.Running);
  EXPECT_EQ(SavedLanguage(), c.Saved);
  EXPECT_EQ(CheckedLanguage(), c.Checked);
}

const QString English = QStringLiteral("English.ini");

// The cases pin down the order of the sources. A known file name in Config.ini is taken; NOLANG, 0
// or an empty value lets the registry word decide. Any other value, such as Deutsch.ini, gives
// English even though that file exists and the registry says German. A word that matches nothing,
// such as german in lower case, gives English too, and that result is saved.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageChoiceTest,
    ::testing::Values(
        LanguageCase{"NothingConfigured", std::nullopt, std::nullopt, {}, English, std::nullopt, "English1"},
        LanguageCase{"RegistryKeyWithoutValue", std::nullopt, QString(), {}, English, English, "English1"},
        LanguageCase{"UnknownRegistryWord", std::nullopt, QStringLiteral("deflang=Spanish"), {}, English, English,
                     "English1"},
        LanguageCase{"RegistryWord", QStringLiteral("NOLANG"), QStringLiteral("deflang=German"),
                     {QStringLiteral("German.ini")}, QStringLiteral("German.ini"), QStringLiteral("German.ini"),
                     "German1"},
        LanguageCase{"RegistryWordIsCaseSensitive", QStringLiteral("0"), QStringLiteral("deflang=german"), {}, English,
                     English, "English1"},
        LanguageCase{"MisspeltSpanishIsTheWord", QString(), QStringLiteral("deflang=Spaish"),
                     {QStringLiteral("Spain.ini")}, QStringLiteral("Spain.ini"), QStringLiteral("Spain.ini"), "Spain1"},
        LanguageCase{"UnknownFileName", QStringLiteral("Deutsch.ini"), QStringLiteral("deflang=German"),
                     {QStringLiteral("Deutsch.ini")}, English, English, "English1"},
        LanguageCase{"PathInsteadOfName", QStringLiteral("../German.ini"), std::nullopt, {}, English, English,
                     "English1"},
        LanguageCase{"ConfiguredFileMissing", QStringLiteral("German.ini"), std::nullopt, {}, English,
                     QStringLiteral("German.ini"), "German1"},
        LanguageCase{"ConfiguredFile", QStringLiteral("German.ini"), std::nullopt, {QStringLiteral("German.ini")},
                     QStringLiteral("German.ini"), QStringLiteral("German.ini"), "German1"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.Name); });

// First start without a registry word: the desktop's language, not saved; a saved choice wins later.
TEST_F(MainWindowTest, FirstStartTakesTheDesktopLanguage) {
  // A null pointer leaves the variable unset and "" sets it empty. Both pass the question on, in
  // the order LC_ALL, LC_MESSAGES, LANG.
  struct Case {
    const char* LcAll;
    const char* LcMessages;
    const char* Lang;
    const char* Running;
    const char* Checked;
  };
  // fr_CA, it_IT@euro and the bare es show that country and modifier do not matter for these
  // languages. For Chinese the country does: zh_CN gives ChineseSC.ini, zh_TW gives English.ini.
  const Case cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "German.ini", "German1"},
      {nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", "Japanese.ini", "Japanese1"},
      {"fr_CA", "ja_JP.UTF-8", "de_DE.UTF-8", "France.ini", "France1"},
      {"", "", "it_IT@euro", "Italy.ini", "Italy1"},
      {nullptr, nullptr, "es", "Spain.ini", "Spain1"},
      {nullptr, nullptr, "zh_CN.GB18030", "ChineseSC.ini", "Chinese1"},
      {nullptr, nullptr, "zh_TW.UTF-8", "English.ini", "English1"},   // traditional script is not shipped
      {"C", nullptr, "de_DE.UTF-8", "English.ini", "English1"},        // LC_ALL rules even when it says C
      {nullptr, nullptr, "pt_BR.UTF-8", "English.ini", "English1"},
      {nullptr, nullptr, "nl_NL.UTF-8", "English.ini", "English1"},
      {nullptr, nullptr, "sv_SE.UTF-8", "English.ini", "English1"},
  };
  // All six files exist, so an English result in a row comes from the locale and not from a
  // missing file.
  for (const char* file : {"German.ini", "Japanese.ini", "France.ini", "Italy.ini", "Spain.ini", "ChineseSC.ini"})
    Program.Write(QStringLiteral("Lang/") + file, GermanTexts.toUtf8());
  // Keeps "" apart from a null pointer, since an empty variable and an unset one are separate
  // cases.
  auto optional = [](const char* v) { return v ? std::optional<QString>(QString::fromLatin1(v)) : std::nullopt; };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.LcAll ? c.LcAll : "-") << " " << (c.LcMessages ? c.LcMessages : "-") << " " << c.Lang);
    // These lie over the fixture's values for one pass of the loop only.
    ScopedEnv all("LC_ALL", optional(c.LcAll)), messages("LC_MESSAGES", optional(c.LcMessages)), lang("LANG", optional(c.Lang));
    Open();
    EXPECT_EQ(s_LanguageFile, QString::fromLatin1(c.Running));
    EXPECT_EQ(CheckedLanguage(), QString::fromLatin1(c.Checked));
    // The rows share one data folder, so this also keeps them independent: a saved language would
    // win over the desktop's in the next row.
    EXPECT_EQ(SavedLanguage(), std::nullopt);
    // Asked again after start-up, the function must give the same answer, as nothing has been
    // saved in between.
    EXPECT_EQ(StartLanguageFile(), QString::fromLatin1(c.Running));
    Window.reset();
  }
}

TEST_F(MainWindowTest, TheUsersChoiceOutlivesTheDesktopLanguage) {
  Program.Write(QStringLiteral("Lang/German.ini"), GermanTexts.toUtf8());
  Program.Write(QStringLiteral("Lang/Japanese.ini"), GermanTexts.toUtf8());
  ScopedEnv lang("LANG", QStringLiteral("de_DE.UTF-8"));
  Open();
  EXPECT_EQ(s_LanguageFile, QStringLiteral("German.ini"));
  // Saves Japanese.ini, so the second start must take it although LANG still says de_DE.
  Window->Japanese1Click();
  Window.reset();
  Open();
  EXPECT_EQ(s_LanguageFile, QStringLiteral("Japanese.ini"));
  EXPECT_EQ(CheckedLanguage(), QStringLiteral("Japanese1"));
  EXPECT_EQ(SavedLanguage(), QStringLiteral("Japanese.ini"));
  // A desktop language without its file runs in English.
  Window.reset();
  // Without Config.ini the next start counts as a first start again.
  QFile::remove(Data(QStringLiteral("Config.ini")));
  // Lang/Italy.ini was never written, so English runs and is also the checked item. A configured
  // file that is missing keeps its own item checked instead.
  ScopedEnv italian("LANG", QStringLiteral("it_IT.UTF-8"));
  Open();
  EXPECT_EQ(s_LanguageFile, QStringLiteral("English.ini"));
  EXPECT_EQ(CheckedLanguage(), QStringLiteral("English1"));
}

// The menu names each language in its own words; the items keep their names and files.
TEST_F(MainWindowTest, LanguageItemsShowEachLanguageByItsOwnName) {
  Open();
  const std::pair<const char*, const char*> items[] = {
      {"English1", "English"}, {"Chinese1", "简体中文"}, {"France1", "Français"}, {"German1", "Deutsch"},
      {"Italy1", "Italiano"},  {"Japanese1", "日本語"},  {"Spain1", "Español"}};
  for (const auto& [name, caption] : items) {
    auto* item = qobject_cast<TMenuItem*>(Window->FindComponent(QString::fromLatin1(name)));
    // Ends the test for a missing item, because the next check uses the pointer.
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(item->text(), QString::fromUtf8(caption));
  }
}

TEST_F(MainWindowTest, LanguageItemsCheckOneAndSaveTheirFile) {
  Program.Write(QStringLiteral("Lang/ChineseSC.ini"), GermanTexts.toUtf8());
  TKvr_Video_DVD_Author_Form& window = Open();
  // Triggering the item, and not calling its handler, also tests that the two are connected.
  window.Chinese1->trigger();
  EXPECT_EQ(s_LanguageFile, QStringLiteral("ChineseSC.ini"));
  EXPECT_EQ(SavedLanguage(), QStringLiteral("ChineseSC.ini"));
  EXPECT_EQ(CheckedLanguage(), QStringLiteral("Chinese1"));
  // A choice whose file is missing is still taken as it is: only start-up falls back.
  window.Japanese1->trigger();
  EXPECT_EQ(s_LanguageFile, QStringLiteral("Japanese.ini"));
  EXPECT_EQ(CheckedLanguage(), QStringLiteral("Japanese1"));
}

// ---- Task descriptions

TEST_F(MainWindowTest, EnglishShowsThePictureOfTheTask) {
  TKvr_Video_DVD_Author_Form& w = Open();
  // The index is the task's state less one: state 1 shows ImageA, state 4 shows ImageD.
  TImage* const images[4] = {w.ImageA, w.ImageB, w.ImageC, w.ImageD};
  for (int state = 1; state <= 4; ++state) {
    w.ShowTaskDescription(state);
    // The window is never shown here, so isVisible() would be false for each image. isHidden()
    // tells what was asked of the image itself. For state 2 only i == 1, ImageB, may be unhidden.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(!images[i]->isHidden(), i == state - 1) << state;
    EXPECT_TRUE(w.Label1->isHidden());
    EXPECT_EQ(w.TaskDescriptionState, state);
  }
  // Zero is a state of its own: it hides everything and is stored, unlike an unknown number.
  w.ShowTaskDescription(0);
  for (TImage* image : images) EXPECT_TRUE(image->isHidden());
  EXPECT_EQ(w.TaskDescriptionState, 0);
}

TEST_F(MainWindowTest, OtherLanguagesShowNumberedTextsAndMissingTextsSaySo) {
  WriteConfigLanguage(QStringLiteral("German.ini"));
  Program.Write(QStringLiteral("Lang/German.ini"), GermanTexts.toUtf8());
  TKvr_Video_DVD_Author_Form& w = Open();
  // Index 0 only fills the place so that expected[state] fits. State n shows text STR_(199 + n):
  // state 3 gives STR_202, "Menue erstellen", and state 2 needs STR_201, which the German file
  // lacks.
  const QString expected[5] = {QString(), QStringLiteral("Disc erstellen"), QStringLiteral("Read Language wrong!"),
                               QStringLiteral("Menue erstellen"), QStringLiteral("Dateien brennen")};
  for (int state = 1; state <= 4; ++state) {
    w.ShowTaskDescription(state);
    EXPECT_FALSE(w.Label1->isHidden());
    EXPECT_EQ(w.Label1->Caption(), expected[state]);
    for (TImage* image : {w.ImageA, w.ImageB, w.ImageC, w.ImageD}) EXPECT_TRUE(image->isHidden());
  }
  // An unknown state hides the description but keeps the state it had.
  w.ShowTaskDescription(9);
  EXPECT_TRUE(w.Label1->isHidden());
  EXPECT_EQ(w.Label1->Caption(), QString());
  // Still 4 from the last pass of the loop, neither 9 nor 0.
  EXPECT_EQ(w.TaskDescriptionState, 4);
}

TEST_F(MainWindowTest, MouseOverTheButtonsSwitchesTheDescription) {
  WriteConfigLanguage(QStringLiteral("German.ini"));
  Program.Write(QStringLiteral("Lang/German.ini"), GermanTexts.toUtf8());
  TKvr_Video_DVD_Author_Form& w = Open();
  w.show();
  // The moves below need a window that is really on the screen, so the test ends here if it never
  // gets there.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // Ordered by state, so that buttons[task - 1] is the button that must set state task.
  TsuiImageButton* const buttons[4] = {w.Button_VideoDVDDiscBuilder, w.Button_ConvertVideoCliptovob,
                                       w.Button_DVDMenuCreator, w.Button_DiscBurner};
  for (int task : {2, 1, 4, 3}) {
    // Real moves through the window: the button's move must not reach the background beneath it.
    QTest::mouseMove(buttons[task - 1], QPoint(20, 20));
    // A second move inside the same button. Were it passed on to the background, the state would
    // fall back to 0, as it does in the last step of this test.
    QTest::mouseMove(buttons[task - 1], QPoint(24, 22));
    EXPECT_EQ(w.TaskDescriptionState, task);
    EXPECT_FALSE(w.Label1->isHidden());
  }
  // The point must lie on bare background, away from the four buttons.
  QTest::mouseMove(w.suiSkinForm1, QPoint(180, 145));
  EXPECT_EQ(w.TaskDescriptionState, 0);
  EXPECT_TRUE(w.Label1->isHidden());
}

// ---- Work folders

TEST_F(MainWindowTest, WorkFoldersAreEmptiedOfFilesAtStartAndAtExit) {
  // Both ways out must clean the folders and also stop the event loop with exit code 0.
  const std::pair<const char*, std::function<void(TKvr_Video_DVD_Author_Form&)>> ends[] = {
      {"exit button", [](TKvr_Video_DVD_Author_Form& w) { w.Button_Exit->click(); }},
      {"closed by the window manager", [](TKvr_Video_DVD_Author_Form& w) { w.close(); }},
  };
  // As in the program: the end of the loop comes from the window, not from its last window closing.
  const bool quitOnClose = QGuiApplication::quitOnLastWindowClosed();
  // Left on, Qt itself would end the loop when the window closes, and the check of exec() below
  // would prove nothing about the window.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    Data.Write(QStringLiteral("RES/Menu_P.xml"), "x");
    Data.Write(QStringLiteral("RES/sub/keep.txt"), "x");
    Data.Write(QStringLiteral("Snapshot/shot.bmp"), "x");
    // On the second pass the window of the first is still held; it is destroyed once the new one
    // has been built.
    TKvr_Video_DVD_Author_Form& w = Open();
    w.show();
    EXPECT_FALSE(QFileInfo::exists(Data(QStringLiteral("RES/Menu_P.xml"))));
    EXPECT_FALSE(QFileInfo::exists(Data(QStringLiteral("Snapshot/shot.bmp"))));
    // Only files directly in a work folder are removed; a subfolder stays with its content.
    EXPECT_TRUE(QFileInfo::exists(Data(QStringLiteral("RES/sub/keep.txt"))));

    // New files, written after start-up, so the checks after the loop see the cleaning at exit and
    // not the one at start.
    Data.Write(QStringLiteral("RES/Author.xml"), "x");
    Data.Write(QStringLiteral("Snapshot/pick.jpg"), "x");
    // Queued so that it runs inside exec(). Called directly, it would ask the loop to end before
    // the loop has begun, and exec() would go on running.
    QTimer::singleShot(0, &w, [&] { end(w); });
    QTimer guard;  // a loop that the end did not stop
    // After 5 seconds the loop ends with 1, so a window that does not stop it fails the check for
    // 0 and does not hang the test run.
    guard.callOnTimeout([] { QCoreApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(QFileInfo::exists(Data(QStringLiteral("RES/Author.xml"))));
    EXPECT_FALSE(QFileInfo::exists(Data(QStringLiteral("Snapshot/pick.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(Data(QStringLiteral("RES/sub/keep.txt"))));
  }
  // The setting belongs to the whole application, so later tests get the former value back.
  QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);
}

TEST_F(MainWindowTest, HomePageHelpAndCodecPageOpenThroughTheShell) {
  // An opener that notes what it was asked to open.
  const QString opened = Data(QStringLiteral("opened.txt"));
  // The script appends its first argument as a line, so line n of opened.txt is the n-th page that
  // was opened.
  const QString opener = Data.Write(QStringLiteral("opener.sh"),
                                    QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(opened).toUtf8());
  // The script must be executable to be started as a program.
  QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  SetShellOpenProgram(opener);
  // SkipEmptyParts drops the empty piece after the last line break, which would otherwise count as
  // a page.
  auto lines = [&] { return QString::fromUtf8(Data.Read(QStringLiteral("opened.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
  auto waitForLines = [&](int n) {
    // The opener is a process of its own and writes at some later time. This looks up to 250
    // times, 20 ms apart, about 5 seconds, and keeps events running meanwhile.
    for (int i = 0; i < 250 && lines().size() < n; ++i) QTest::qWait(20);
    return lines();
  };
  TKvr_Video_DVD_Author_Form& w = Open();
  w.KvrDVDAuthorHelp1->trigger();  // no help file beside the program: nothing happens
  // Written only after Open, so the pages must be looked for when they are asked for and not at
  // start-up.
  Program.Write(QStringLiteral("KvrHelp.html"), "<html></html>");
  Program.Write(QStringLiteral("Codecs.html"), "<html></html>");
  w.Button_Home->click();
  // value() gives an empty string when no line came, so a timeout fails the comparison and does
  // not read past the list.
  EXPECT_EQ(waitForLines(1).value(0), QStringLiteral("https://www.orvanta.com/kelvaro/"));
  w.KvrDVDAuthorHelp1->trigger();
  EXPECT_EQ(waitForLines(2).value(1), Program(QStringLiteral("KvrHelp.html")));
  w.DownloadCodecs1->trigger();
  EXPECT_EQ(waitForLines(3).value(2), Program(QStringLiteral("Codecs.html")));
  SetShellOpenProgram(QString());
}

// Without an opener, or with one that fails, a box names the page that could not be opened.
TEST_F(MainWindowTest, APageThatCannotBeOpenedIsNamedInABox) {
  // Replaces the fixture's file before Open, adding the two texts of the box.
  Program.Write(QStringLiteral("Lang/English.ini"),
                (EnglishTexts + QStringLiteral("STR_556=This page could not be opened:\nSTR_557=Install xdg-utils.\n")).toUtf8());
  Program.Write(QStringLiteral("KvrHelp.html"), "<html></html>");
  // This opener does start but ends with an error, unlike the first case, where there is no
  // program to start. Only the missing opener adds the hint of STR_557 to the box.
  const QString failing = Data.Write(QStringLiteral("failing.sh"), "#!/bin/sh\nexit 4\n");
  QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  TKvr_Video_DVD_Author_Form& w = Open();
  struct Case {
    QString Opener;
    std::function<void()> Open;
    QString Box;
  } cases[] = {
      {Data(QStringLiteral("no-such-opener")), [&] { w.Button_Home->click(); },
       QStringLiteral("error\tThis page could not be opened:\nhttps://www.orvanta.com/kelvaro/\n\nInstall xdg-utils.")},
      {failing, [&] { w.KvrDVDAuthorHelp1->trigger(); },
       QStringLiteral("error\tThis page could not be opened:\n") + Program(QStringLiteral("KvrHelp.html"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Opener.toStdString());
    SetShellOpenProgram(c.Opener);
    // Made anew for each case, so the count of one box belongs to this case alone.
    ScopedMessageBoxAnswerer boxes;
    c.Open();
    // The failure of a started opener is known only after it has ended, so the box may come later
    // than the click.
    for (int i = 0; i < 250 && boxes.Boxes.empty(); ++i) QTest::qWait(20);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    // Joins type and text with a tab, so one comparison covers both.
    EXPECT_EQ(QStringLiteral("%1\t%2").arg(boxes.Boxes[0].Type == TMsgDlgType::mtError ? "error" : "other", boxes.Boxes[0].Text),
              c.Box);
  }
  SetShellOpenProgram(QString());
}

TEST_F(MainWindowTest, MakesMissingWorkFolders) {
  // One folder exists already and the other does not; start-up must end with both.
  Data.MakeFolder(QStringLiteral("RES"));
  Open();
  EXPECT_TRUE(QFileInfo(Data(QStringLiteral("RES"))).isDir());
  EXPECT_TRUE(QFileInfo(Data(QStringLiteral("Snapshot"))).isDir());
}

TEST_F(MainWindowTest, AWorkFolderThatCannotBeMadeEndsStartUpAfterBothBoxes) {
  for (const char* blocked : {"RES", "Snapshot"}) {
    SCOPED_TRACE(blocked);
    // A fresh data folder for each pass, so that only one of the two names is blocked at a time.
    TestFolder data;
    ScopedEnv env("KELVARO_DATA_DIR", data.Path());
    // A plain file under the folder's name keeps the folder from being made.
    data.Write(QString::fromLatin1(blocked), "not a folder");
    ScopedMessageBoxAnswerer boxes;
    int exitCode = 0;
    try {
      // Built as a local and not through Open, because the constructor is expected to throw and
      // leave no window behind.
      TKvr_Video_DVD_Author_Form window;
      ADD_FAILURE() << "start-up went on";
    } catch (const EProgramHalt& halt) {
      exitCode = halt.ExitCode;
    }
    // exitCode starts at 0, so this also fails when nothing was thrown.
    EXPECT_NE(exitCode, 0);
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    // First comes the box for the blocked folder, STR_3 or STR_379, then the general one, STR_301.
    EXPECT_EQ(boxes.Boxes[0].Text, QString::fromLatin1(blocked) == QLatin1String("RES") ? QStringLiteral("No RES")
                                                                                      : QStringLiteral("No Snapshot"));
    EXPECT_EQ(boxes.Boxes[1].Text, QStringLiteral("No work folders"));
    for (const TMessageBoxRecord& box : boxes.Boxes) EXPECT_EQ(box.Type, TMsgDlgType::mtError);
  }
}

// ---- Screen saver hook and tasks

class MessageCounter : public TMessageReceiver {
 public:
  MessageCounter() {
    // Notes the command of each WM_SYSCOMMAND that reaches this receiver; one that the hook
    // swallows leaves no trace.
    SetMessageHandler(WM_SYSCOMMAND, [this](TMessage& m) { Received.push_back(m.WParam); });
  }
  std::vector<WPARAM> Received;
};

TEST_F(MainWindowTest, TheHookSwallowsOnlyTheScreenSaverCommand) {
  Open();
  MessageCounter receiver;
  // A second system command that the hook must let through, to show that it goes by the command
  // and not by the message.
  constexpr WPARAM SC_MINIMIZE = 0xF020;
  PostMessage(receiver.Handle(), WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  PostMessage(receiver.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // PostMessage only queues; the receiver gets its messages here.
  QCoreApplication::processEvents();
  EXPECT_EQ(receiver.Received, std::vector<WPARAM>{SC_MINIMIZE});
  // The hook lives as long as the window. Afterwards the same screen saver command arrives and
  // becomes the second entry.
  Window.reset();
  PostMessage(receiver.Handle(), WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(receiver.Received.size(), 2u);
}

TEST_F(MainWindowTest, ATaskAsksForTheTargetWithTheWindowHidden) {
  TKvr_Video_DVD_Author_Form& w = Open();
  TKvr_Video_DVD_Select_Form select;
  // The main window asks through this global pointer. It points to a local here, so it is cleared
  // before the test ends.
  Kvr_Video_DVD_Select_Form = &select;
  w.show();
  const std::pair<TsuiImageButton*, int> tasks[] = {
      {w.Button_VideoDVDDiscBuilder, 0}, {w.Button_ConvertVideoCliptovob, 1}, {w.Button_DiscBurner, 2}};
  for (const auto& [button, mode] : tasks) {
    bool asked = false;
    // Queued before the click, because the click returns only when the question is answered; the
    // timer fires while the select form waits. The copy mode = mode is needed because a structured
    // binding cannot be captured directly before C++20.
    QTimer::singleShot(0, &select, [&, mode = mode] {
      asked = true;
      EXPECT_EQ(select.Mode, mode);
      EXPECT_TRUE(w.isHidden());
      // Answers the select form, so that the click can return and the main window comes back.
      select.suiImageButton1->click();
    });
    button->click();
    // False would mean that the click came back without waiting for the select form.
    EXPECT_TRUE(asked) << mode;
    EXPECT_FALSE(w.isHidden());
  }
  Kvr_Video_DVD_Select_Form = nullptr;
}

}  // namespace
