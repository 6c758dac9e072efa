/*
 * Sorts the arguments into four kinds, taken from left to right: help, version, options that Qt
 * reads for itself, and everything else, which is a usage error. The first argument that is not
 * Qt's decides the answer, so "--help x" prints the help while "x --help" reports x. Nothing is
 * printed here: text, exit code and output stream go back in the answer, and Run stays true only
 * when the whole list was passed over.
 */
#include "app/CommandLine.h"

#include "frame/Burnpubfunction.h"
#include "frame/Kvr_VideoDVDAuthorForm.h"
#include "frame/LanguageLoader.h"
#include "frame/ProductInfo.h"

namespace {

constexpr int UsageErrorCode = 2;

// Options QGuiApplication and QApplication take out of the arguments themselves.
bool IsQtOptionWithValue(const QString& a) {
  for (const char* o : {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-display", "-style",
                        "-stylesheet", "-session", "-qwindowgeometry", "-qwindowtitle", "-qwindowicon"})
    if (a == QLatin1String(o)) return true;
  return false;
}
bool IsQtFlag(const QString& a) {
  for (const char* o : {"-reverse", "-nograb", "-dograb", "-sync"})
    if (a == QLatin1String(o)) return true;
  return false;
}

// The texts speak the language start-up would choose; no window reads them yet.
void UseStartLanguage() { s_LanguageFile = StartLanguageFile(); }

QString HelpText() {
  const QString name = QStringLiteral("kelvaro");
  return GetLangText(550).arg(name) + QLatin1Char('\n') + GetLangText(551) + QStringLiteral("\n\n") +
         QStringLiteral("  -h, --help     ") + GetLangText(552) + QLatin1Char('\n') +
         QStringLiteral("  -v, --version  ") + GetLangText(553) + QLatin1Char('\n');
}

}  // namespace

TCommandLineAnswer ReadCommandLine(const QStringList& arguments) {
  TCommandLineAnswer answer;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
      UseStartLanguage();
      return {false, 0, HelpText(), false};
    }
    if (a == QLatin1String("-v") || a == QLatin1String("--version")) {
      // No translated text is used here, so the start language is not loaded.
      return {false, 0, ProductInfo::Name + QLatin1Char(' ') + ProductInfo::Version + QLatin1Char('\n'), false};
    }
    if (IsQtFlag(a)) continue;
    // The value is skipped with its option: "-style fusion" moves i onto "fusion" and the loop
    // steps past it. As the last argument, with no value behind it, such an option is reported as
    // unknown.
    if (IsQtOptionWithValue(a) && i + 1 < arguments.size()) {
      ++i;
      continue;
    }
    UseStartLanguage();
    return {false, UsageErrorCode,
            GetLangText(554).arg(a) + QLatin1Char('\n') + GetLangText(555).arg(QStringLiteral("kelvaro --help")) +
                QLatin1Char('\n'),
            true};
  }
  return answer;
}
