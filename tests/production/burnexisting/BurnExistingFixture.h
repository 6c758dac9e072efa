#pragma once
// Shared set-up of the burn-existing-files tests: the shipped resources as program folder, a data
// folder and a working folder of their own, and small media made at test time.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <optional>

#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/fixtures/production/ScopedProject.h"

class BurnExistingTest : public ::testing::Test {
 protected:
  BurnExistingTest()
      : FProgramDir("KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR") + QLatin1Char('/')),
        FDataDir("KELVARO_DATA_DIR", Data.Path()) {}

  // A file of the given size, written sparse so that large sizes cost nothing.
  static QString SizedFile(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    EXPECT_TRUE(file.resize(bytes));
    return path;
  }

  TestFolder Data;
  TestFolder Work;
  TestFolder Files;

 private:
  ScopedProject FProject{Work.Path()};
  ScopedEnv FProgramDir;
  ScopedEnv FDataDir;
};

inline constexpr qint64 kMB = 1024 * 1024;

// The numbered texts of the boxes shown, matched back to their numbers (0 for other texts).
inline std::vector<int> BoxNumbers(const std::vector<TMessageBoxRecord>& boxes, std::initializer_list<int> candidates) {
  std::vector<int> numbers;
  for (const TMessageBoxRecord& box : boxes) {
    int found = 0;
    for (int n : candidates)
      if (box.Text == GetLangText(n)) found = n;
    numbers.push_back(found);
  }
  return numbers;
}
