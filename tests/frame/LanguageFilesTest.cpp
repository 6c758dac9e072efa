/*
 * Compares a translated ini file with the English one and gives one text line for each difference,
 * so an empty list means the translation passes. LanguageFileFaults walks the English sections and
 * keys; the helpers above it decide which values are text, which marks must be carried over and
 * when a value equal to the English one is acceptable. The fixture tests run it on small files
 * written into a test folder and pin the exact lines and their order. The last test runs it on the
 * shipped files.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include "platform/forms/IniFile.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// Words that read the same in every language: names, formats, standards and units.
const QStringList CommonWords = {"Kelvaro", "DVD", "SVCD", "VCD", "OK", "PAL", "NTSC", "MB", "GB", "FPS", "VOB", "MPEG", "FFmpeg"};

// Keys whose values are words the user reads; counts, styles and fonts may match English.
bool IsText(const QString& section, const QString& key) {
  if (section.compare(QLatin1String("LangText"), Qt::CaseInsensitive) == 0) return true;
  // Only the end of the key counts: "Combo.Item12" is text, while "Combo.ItemCount" is not, since
  // digits must follow "Item" directly. Unlike the section name above, the key is matched with its
  // case.
  static const QRegularExpression textKey(QStringLiteral("\\.(Caption|Hint|Item\\d+|Title\\d+)$"));
  return textKey.match(key).hasMatch();
}

// What a translation must carry over from English unchanged.
QStringList Placeholders(const QString& text) {
  QStringList marks;
  static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
  for (auto it = placeholder.globalMatch(text); it.hasNext();) marks << it.next().captured();
  // Sorting lets a translation change the word order: "%2 of %1" equals "%1 of %2". Repeats stay
  // in the list, so losing one of two "%1" still shows.
  marks.sort();
  return marks;
}

// A doubled "&&" shows as a plain ampersand, so both of its characters are taken off again: "Save
// && &Exit" gives 3 - 2 = 1.
int Accelerators(const QString& text) { return text.count(QLatin1Char('&')) - 2 * text.count(QLatin1String("&&")); }

// A value that is English only by the words every language shares (or the few the language has in
// common with English) is no missed translation.
bool SharedWordsOnly(const QString& text, const QStringList& sameWords) {
  QString rest = text;
  // Whole words are cut out one after the other, with their case: "DVD (PAL)" shrinks to " ()".
  // The word boundaries keep "OK" from being cut out of a longer word.
  for (const QString& word : CommonWords + sameWords)
    rest.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word))), QString());
  // Passes when no letter of any script is left, so digits, blanks, punctuation, a "%1" or nothing
  // at all may remain.
  static const QRegularExpression noLetters(QStringLiteral("^[^\\p{L}]*$"));
  return noLetters.match(rest).hasMatch();
}

// Every fault of a translated file against the English one, one line each.
QStringList LanguageFileFaults(const QString& englishFile, const QString& otherFile, const QStringList& sameWords) {
  const TIniFile english(englishFile), other(otherFile);
  QStringList faults;
  // One line covers every difference between the two section lists. It is also the only trace of a
  // section that English lacks, because the loop below visits just the English ones.
  if (other.ReadSections() != english.ReadSections()) faults << QStringLiteral("sections differ");
  for (const QString& section : english.ReadSections()) {
    const QStringList keys = english.ReadSection(section);
    // Extra keys are listed before the section's other faults, and the tests compare the order
    // too: STR_5 comes ahead of STR_1.
    for (const QString& key : other.ReadSection(section))
      if (!keys.contains(key)) faults << section + "/" + key + ": not in English";
    for (const QString& key : keys) {
      const QString where = section + "/" + key;
      if (!other.ValueExists(section, key)) {
        faults << where + ": missing";
        // Stops after one line; reading on with the empty default would report the same key as
        // empty as well.
        continue;
      }
      const QString e = english.ReadString(section, key, QString());
      const QString t = other.ReadString(section, key, QString());
      if (t.isEmpty()) faults << where + ": empty";
      // Names the marks found in the translation, not the expected ones. With none found the line
      // ends in a blank, which the expected texts below include.
      if (Placeholders(t) != Placeholders(e)) faults << where + ": placeholders " + Placeholders(t).join(",");
      if (Accelerators(t) != Accelerators(e)) faults << where + ": accelerators";
      // A list of names keeps its number of entries.
      if (t.count(QLatin1Char('|')) != e.count(QLatin1Char('|'))) faults << where + ": list entries";
      // A text joined to what follows keeps its trailing blank.
      if (e.endsWith(QLatin1Char(' ')) != t.endsWith(QLatin1Char(' '))) faults << where + ": trailing blank";
      // Equal values matter only for text keys: "Label1.Bold=1" in both files is fine.
      if (IsText(section, key) && t == e && !SharedWordsOnly(e, sameWords)) faults << where + ": English";
    }
  }
  return faults;
}

class LanguageFileCheckTest : public ::testing::Test {
 protected:
  // Hands back the result of Folder.Write, which the tests pass on as the file to read.
  QString Write(const char* name, const QString& text) {
    return Folder.Write(QString::fromLatin1(name), text.toUtf8());
  }
  TestFolder Folder;
};

TEST_F(LanguageFileCheckTest, FindsEachKindOfFault) {
  // The quotes round "every " keep its trailing blank when the file is read; without them the lost
  // blank in the last case could not be noticed.
  const QString english = Write("English.ini",
                                "[W]\nLabel1.Caption=Volume Name :\nLabel1.Bold=1\nLabel2.Caption=\"every \"\n"
                                "[LangText]\nSTR_1=Cannot create the file \"%1\".\nSTR_2=&Open\nSTR_3=DVD (PAL)\nSTR_4=Red|Blue\n");
  struct Case {
    const char* Name;
    QString Text;
    QStringList Faults;
  };
  const Case cases[] = {
      {"Complete",
       "[W]\nLabel1.Caption=Disc-Name:\nLabel1.Bold=1\nLabel2.Caption=\"alle \"\n"
       "[LangText]\nSTR_1=Die Datei „%1“ kann nicht angelegt werden.\nSTR_2=Ö&ffnen\nSTR_3=DVD (PAL)\nSTR_4=Rot|Blau\n",
       {}},
      {"MissingKey",
       "[W]\nLabel1.Caption=Disc-Name:\nLabel1.Bold=1\nLabel2.Caption=\"alle \"\n"
       "[LangText]\nSTR_1=Die Datei „%1“ kann nicht angelegt werden.\nSTR_3=DVD (PAL)\nSTR_4=Rot|Blau\n",
       {"LangText/STR_2: missing"}},
      {"MissingPlaceholderAndAccelerator",
       "[W]\nLabel1.Caption=Disc-Name:\nLabel1.Bold=1\nLabel2.Caption=\"alle \"\n"
       "[LangText]\nSTR_1=Die Datei kann nicht angelegt werden.\nSTR_2=Öffnen\nSTR_3=DVD (PAL)\nSTR_4=Rot Blau\n",
       {"LangText/STR_1: placeholders ", "LangText/STR_2: accelerators", "LangText/STR_4: list entries"}},
      {"EmptyEnglishAndLostBlank",
       "[W]\nLabel1.Caption=Volume Name :\nLabel1.Bold=1\nLabel2.Caption=alle\n"
       "[LangText]\nSTR_1=\nSTR_2=Ö&ffnen\nSTR_3=DVD (PAL)\nSTR_4=Rot|Blau\nSTR_5=extra\n",
       {"W/Label1.Caption: English", "W/Label2.Caption: trailing blank", "LangText/STR_5: not in English",
        "LangText/STR_1: empty", "LangText/STR_1: placeholders "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Other.ini is written anew for each case, while the English file stays the same throughout.
    EXPECT_EQ(LanguageFileFaults(english, Write("Other.ini", c.Text), {}), c.Faults);
  }
}

TEST_F(LanguageFileCheckTest, WordsTheLanguageSharesWithEnglishPass) {
  const QString english = Write("English.ini", "[W]\nLabel1.Caption=Contact :\nLabel2.Caption=Error: %1\n");
  const QString french = Write("Other.ini", "[W]\nLabel1.Caption=Contact :\nLabel2.Caption=Error: %1\n");
  // Both captions equal the English ones, so each gives a line. With the two words allowed, " :"
  // and ": %1" remain, which hold no letter.
  EXPECT_EQ(LanguageFileFaults(english, french, {}).size(), 2);
  EXPECT_TRUE(LanguageFileFaults(english, french, {"Contact", "Error"}).isEmpty());
}

// The shipped files: every text of every window in all seven languages.
TEST(ShippedLanguageFiles, EveryTextIsTranslated) {
  const QString lang = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Lang/");
  struct Language {
    const char* File;
    QStringList SameWords;  // words the language writes as English does
  };
  // The words are matched with their case, so "minutes" does not excuse "Minutes".
  const Language languages[] = {
      {"German.ini", {"Text"}},
      {"France.ini", {"Contact", "minutes", "Image", "Type"}},
      {"Italy.ini", {"No"}},
      {"Spain.ini", {"Error", "No"}},
      {"Japanese.ini", {}},
      {"ChineseSC.ini", {}},
  };
  for (const Language& l : languages) {
    SCOPED_TRACE(l.File);
    const QStringList faults = LanguageFileFaults(lang + "English.ini", lang + QString::fromLatin1(l.File), l.SameWords);
    // All the lines of one language go into a single message, and the loop carries on with the
    // next file, so one run shows everything that is left to translate.
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
  }
}

}  // namespace
