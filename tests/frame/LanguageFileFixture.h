#pragma once
// A program folder of its own with a "Lang/" folder, and s_LanguageFile pointing at a test file in
// it, for the lifetime of the fixture.

#include <gtest/gtest.h>

#include <QString>
#include <optional>

#include "frame/Burnpubfunction.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

class LanguageFileFixture : public ::testing::Test {
 protected:
  static inline const QString FileName = QStringLiteral("Test.ini");

  LanguageFileFixture() : FProgramDir("KELVARO_PROGRAM_DIR", Folder.Path()), FOldFile(s_LanguageFile) {
    Folder.MakeFolder(QStringLiteral("Lang"));
    s_LanguageFile = FileName;
  }
  ~LanguageFileFixture() override { s_LanguageFile = FOldFile; }

  // Writes Lang/<name> (UTF-8).
  void WriteLanguage(const QString& text, const QString& name = FileName) {
    Folder.Write(QStringLiteral("Lang/") + name, text.toUtf8());
  }

  TestFolder Folder;

 private:
  ScopedEnv FProgramDir;
  QString FOldFile;
};
