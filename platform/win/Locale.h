#pragma once
// The user locale's English language name, as the disc-language regions spell it ("English",
// "Chinese", "French" ...), at most 29 characters.

#include <QString>

constexpr int MaxLanguageNameLength = 29;

// Of the user's locale: LC_ALL, else LC_MESSAGES, else LANG; none, "C" and "POSIX" are English.
QString GetUserDefaultLanguageName();

// Of a POSIX locale name such as "de_DE.UTF-8" or "fr_CA@euro".
QString EnglishLanguageName(const QString& localeName);
