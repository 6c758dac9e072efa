#pragma once
// A tiny window that carries the burn stage with the components both production windows publish,
// records how its runs end. Language texts come from the shipped
// English file; the data folder is a temporary one.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "drivelib/DrvCueBurner.h"
#include "platform/forms/Form.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"
#include "production/BurnStage.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/fixtures/main/WaitUntil.h"
#include "tests/fixtures/production/ScopedProject.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << "[\n  " << list.join(QStringLiteral("\n  ")).toStdString() << "\n]";
}

class BurnStageHost : public TForm {
 public:
  explicit BurnStageHost(const TBurnStageConfig& config, int target = 1);
  ~BurnStageHost() override;

  QStringList MemoLines() const { return Memo1->toPlainText().isEmpty() ? QStringList() : Memo1->Lines(); }
  bool MemoHas(const QString& line) const { return MemoLines().contains(line); }
  // Lines that end with the text (burner log lines start with the time).
  int MemoEndingWith(const QString& text) const;
  QStringList Items(const TsuiComboBox* box) const;

  // A run is going: the timer runs and the lists are locked, as the windows' Start does.
  void StartRun();

  std::vector<bool> Ends;  // the stage's ends of runs, in order
  std::function<void()> OnImageBuilt;

  TsuiComboBox* suiComboBox_Drive;
  TsuiComboBox* suiComboBox_WriteSpeed;
  TsuiEdit* suiEdit_VolumeName;
  TsuiMemo* Memo1;
  TsuiProgressBar* suiProgressBar;
  TTimer* Timer;
  TsuiImageButton* suiImageButton_Start;
  TsuiImageButton* suiImageButton_Stop;
  TCueBurner* CueBurnerDoburn;
  std::unique_ptr<TBurnStage> Stage;
};

// The shipped English texts, a data folder and a working folder of the test's own.
class BurnStageTest : public ::testing::Test {
 protected:
  BurnStageTest();
  ~BurnStageTest() override;
  QString Text(int n) const;

  TestFolder Data;
  TestFolder Work;

 private:
  ScopedEnv FProgram;
  ScopedEnv FData;
  ScopedProject FProject;
};
