#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <optional>
#include <vector>
#include <sys/stat.h>

#include "platform/win/Locale.h"
#include "platform/win/Registry.h"
#include "platform/win/Shell.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// ---- Shell "open" ----

TEST(ShellOpen, WebAddressesPassAsTheyAreAndPathsBecomeAbsolute) {
  // Relative names are expected below the current folder, so the results do not depend on where
  // the tests are started.
  const QString cwd = QDir::currentPath() + QLatin1Char('/');
  struct Case {
    QString In, Out;
  } cases[] = {
      {QStringLiteral("https://example.org/a?b=1&c=$(x)"), QStringLiteral("https://example.org/a?b=1&c=$(x)")},
      {QStringLiteral("mailto:someone@example.org"), QStringLiteral("mailto:someone@example.org")},
      {QStringLiteral("/opt/Kelvaro/KvrHelp.CHM"), QStringLiteral("/opt/Kelvaro/KvrHelp.CHM")},
      {QStringLiteral("-help.html"), cwd + QStringLiteral("-help.html")},  // never an option
      {QStringLiteral("help file.html"), cwd + QStringLiteral("help file.html")},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellOpenArgument(c.In), c.Out) << c.In.toStdString();
}

TEST(ShellOpen, HandsTheTargetToTheOpenerAsOneArgumentWithoutAShell) {
  TestFolder dir;
  const QString out = dir(QStringLiteral("args.txt"));
  // The script prints each argument in brackets on its own line. It writes to a .tmp file and
  // renames it, so once args.txt exists it is complete and the polling loop below cannot read half
  // of it.
  const QString opener = dir.Write(QStringLiteral("opener.sh"),
                                   "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" +
                                       QFile::encodeName(out) + ".tmp\"\nmv \"" + QFile::encodeName(out) + ".tmp\" \"" +
                                       QFile::encodeName(out) + "\"\n");
  ::chmod(QFile::encodeName(opener).constData(), 0755);
  SetShellOpenProgram(opener);
  // A shell would split this at the space and the semicolon, run touch and expand $(id). The
  // absent file and the single bracketed line show that none of this happens.
  const QString target = QStringLiteral("https://example.org/?q=a b;touch ") + dir(QStringLiteral("pwned")) +
                         QStringLiteral("&x=$(id)");
  const bool started = ShellOpen(target);
  // Reset before the assertion, because a failing ASSERT returns at once and would leave the
  // script set for later tests.
  SetShellOpenProgram(QString());
  ASSERT_TRUE(started);
  QElapsedTimer timer;
  // ShellOpen does not wait for the opener to finish, so the result is polled for up to five
  // seconds.
  timer.start();
  while (!QFile::exists(out) && timer.elapsed() < 5000) QThread::msleep(10);
  EXPECT_EQ(dir.Read(QStringLiteral("args.txt")), "[" + target.toUtf8() + "]\n");
  EXPECT_FALSE(QFile::exists(dir(QStringLiteral("pwned"))));
  EXPECT_FALSE(ShellOpen(QString()));
}

// The return value tells only whether the opener started. A script that exits with 3 or dies from
// a signal therefore returns true first and is reported as OpenerFailed afterwards.
TEST(ShellOpen, AMissingOrFailingOpenerIsReportedAndASucceedingOneIsNot) {
  TestFolder dir;
  auto script = [&](const char* name, const QByteArray& body) {
    const QString path = dir.Write(QLatin1String(name), "#!/bin/sh\n" + body);
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
  };
  const QString done = dir(QStringLiteral("done"));
  struct Case {
    QString Opener;
    bool Started;
    // Empty when no failure may be reported.
    std::optional<TShellOpenFailure> Failure;
  } cases[] = {
      {dir(QStringLiteral("missing-opener")), false, TShellOpenFailure::OpenerMissing},
      {script("fails.sh", "exit 3\n"), true, TShellOpenFailure::OpenerFailed},
      {script("crashes.sh", "kill -SEGV $$\n"), true, TShellOpenFailure::OpenerFailed},
      {script("works.sh", "touch '" + QFile::encodeName(done) + "'\n"), true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Opener.toStdString());
    SetShellOpenProgram(c.Opener);
    std::vector<TShellOpenFailure> failures;
    EXPECT_EQ(ShellOpen(QStringLiteral("https://example.org/"), [&](TShellOpenFailure f) { failures.push_back(f); }),
              c.Started);
    QElapsedTimer timer;
    timer.start();
    // Events are processed while waiting so that the report can be delivered to the callback.
    if (c.Failure) {
      while (failures.empty() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      // Comparing whole vectors also catches a failure that was reported twice by now.
      EXPECT_EQ(failures, std::vector<TShellOpenFailure>{*c.Failure});
    } else {
      while (!QFile::exists(done) && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      // Without this file the script never ran, and an empty failure list would prove nothing.
      ASSERT_TRUE(QFile::exists(done));
      // Long enough for the watcher to see the opener's end.
      while (timer.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      EXPECT_TRUE(failures.empty());
    }
  }
  SetShellOpenProgram(QString());
}

// ---- Registry ----

class Registry : public ::testing::Test {
 protected:
  TestFolder Dir;
  // The folder where Registry.ini is looked for while KELVARO_REGISTRY_FILE names no file.
  ScopedEnv Program{"KELVARO_PROGRAM_DIR", Dir.Path()};
  ScopedEnv File{"KELVARO_REGISTRY_FILE", std::nullopt};
};

// Reading from a key that did not open gives an empty string rather than an error.
TEST_F(Registry, NoFileMeansTheKeyDoesNotOpen) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RegistryFileName(), Dir(QStringLiteral("Registry.ini")));
  EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Orvanta\\Kelvaro")));
  EXPECT_EQ(reg.ReadString(QStringLiteral("deflang")), QString());
}

TEST_F(Registry, OneSectionPerKeyPath) {
  Dir.Write(QStringLiteral("Registry.ini"), "[Software\\Orvanta\\Kelvaro]\ndeflang=German\n[Software\\Other]\n");
  // Case, the kind of slash and a separator at either end make no difference to a key path. The
  // parent of a section and a path below it do not open, since only whole section paths count.
  struct Case {
    const char* Key;
    bool Opens;
  } cases[] = {
      {"\\Software\\Orvanta\\Kelvaro", true},  {"Software\\Orvanta\\Kelvaro\\", true},
      {"\\SOFTWARE\\orvanta\\KELVARO", true},  {"/Software/Orvanta/Kelvaro", true},
      {"\\Software\\Orvanta", false},          {"\\Software\\Orvanta\\Kelvaro\\Sub", false},
      {"", false},
  };
  for (const Case& c : cases) {
    TRegistry reg;
    EXPECT_EQ(reg.OpenKeyReadOnly(QLatin1String(c.Key)), c.Opens) << c.Key;
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Orvanta\\Kelvaro")));
  // Value names ignore case too: DefLang finds deflang.
  EXPECT_EQ(reg.ReadString(QStringLiteral("DefLang")), QStringLiteral("German"));
  EXPECT_TRUE(reg.ValueExists(QStringLiteral("deflang")));
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("other")));
  EXPECT_EQ(reg.ReadString(QStringLiteral("other")), QString());
  reg.CloseKey();
  // Closing the key forgets it, so a value that was readable a moment ago now comes back empty.
  EXPECT_EQ(reg.ReadString(QStringLiteral("deflang")), QString());
  // An empty section still is a key.
  EXPECT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Other")));
  // Only the machine's keys exist.
  TRegistry user(HKEY_CURRENT_USER);
  EXPECT_FALSE(user.OpenKeyReadOnly(QStringLiteral("\\Software\\Orvanta\\Kelvaro")));
}

TEST_F(Registry, EnvironmentNamesTheFile) {
  // The program folder itself holds no Registry.ini here, so the value can only come from the file
  // named by the variable.
  const QString other = Dir.Write(QStringLiteral("elsewhere/reg.ini"), "[Software\\Orvanta\\Kelvaro]\ndeflang=Japanese\n");
  ScopedEnv env("KELVARO_REGISTRY_FILE", other);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Orvanta\\Kelvaro")));
  EXPECT_EQ(reg.ReadString(QStringLiteral("deflang")), QStringLiteral("Japanese"));
}

// ---- Locale ----

TEST(Locale, EnglishNameOfTheLanguage) {
  // Territory, codeset and modifier are dropped: fr_CA@euro is looked up as fr. An unknown
  // language such as xx falls back to English, as do the empty, C and POSIX locales.
  struct Case {
    const char* Locale;
    const char* Name;
  } cases[] = {
      {"", "English"},         {"C", "English"},          {"POSIX", "English"},    {"C.UTF-8", "English"},
      {"en_GB.UTF-8", "English"}, {"de_DE.UTF-8", "German"}, {"fr_CA@euro", "French"}, {"zh_CN.GB18030", "Chinese"},
      {"zh_TW", "Chinese"},    {"ja_JP.eucJP", "Japanese"}, {"es_ES", "Spanish"},    {"it", "Italian"},
      {"xx_YY", "English"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EnglishLanguageName(QLatin1String(c.Locale)).toStdString(), c.Name) << c.Locale;
}

TEST(Locale, UserLocaleFromTheEnvironmentInItsOrder) {
  // All three are cleared first, or the settings of the machine running the tests would decide the
  // result.
  ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt), lang("LANG", std::nullopt);
  EXPECT_EQ(GetUserDefaultLanguageName(), QStringLiteral("English"));
  {
    // Each variable is added while the earlier ones stay set, so each step shows the new one
    // winning: LC_MESSAGES over LANG, then LC_ALL over both. C in LC_ALL gives English although
    // the others name German and French.
    ScopedEnv l("LANG", QStringLiteral("fr_FR.UTF-8"));
    EXPECT_EQ(GetUserDefaultLanguageName(), QStringLiteral("French"));
    ScopedEnv m("LC_MESSAGES", QStringLiteral("de_DE.UTF-8"));
    EXPECT_EQ(GetUserDefaultLanguageName(), QStringLiteral("German"));
    ScopedEnv a("LC_ALL", QStringLiteral("C"));
    EXPECT_EQ(GetUserDefaultLanguageName(), QStringLiteral("English"));
  }
}

TEST(Locale, NamesFitTheWindowsBuffer) {
  // Walks through Qt's languages and tests those whose Qt name is longer than
  // MaxLanguageNameLength, as these are the ones that need a shorter name.
  for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l) {
    const QString name = QLocale::languageToString(static_cast<QLocale::Language>(l));
    if (name.size() <= MaxLanguageNameLength) continue;
    const QString code = QLocale::languageToCode(static_cast<QLocale::Language>(l));
    // EnglishLanguageName takes a locale code, so a language without one cannot be asked for.
    if (code.isEmpty()) continue;
    EXPECT_LE(EnglishLanguageName(code).size(), MaxLanguageNameLength) << name.toStdString();
  }
}

}  // namespace
