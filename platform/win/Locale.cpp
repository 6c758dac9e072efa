/*
 * Derives the English name of the user's language from the locale variables. An unset locale takes
 * the same path as an empty name and ends as English.
 */
#include "platform/win/Locale.h"

#include <QLocale>
#include <QRegularExpression>

QString EnglishLanguageName(const QString& localeName) {
  QString name = localeName.trimmed();
  static const QRegularExpression suffix(QStringLiteral("[.@]"));
  // Drops the encoding or modifier: "de_DE.UTF-8" becomes "de_DE", which gives "German".
  const int cut = name.indexOf(suffix);
  if (cut >= 0) name.truncate(cut);
  const QString english = QStringLiteral("English");
  if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")) return english;
  // QLocale answers the C locale for a name it does not know.
  const QLocale::Language language = QLocale(name).language();
  if (language == QLocale::AnyLanguage || language == QLocale::C) return english;
  return QLocale::languageToString(language).left(MaxLanguageNameLength);
}

QString GetUserDefaultLanguageName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(variable);
    // The first non-empty variable decides; if its language is unknown the answer is English and
    // later variables are not tried.
    if (!value.isEmpty()) return EnglishLanguageName(value);
  }
  return EnglishLanguageName(QString());
}
