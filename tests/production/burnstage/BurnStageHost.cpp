/*
 * Builds a working window around a real burn stage so that tests can drive it without the
 * production forms. The constructor creates the named controls and the burner, hands them to the
 * stage, and wires the stage's signals back: a finished run stops the timer, unlocks the controls,
 * swaps the buttons and is appended to Ends. StartRun puts the window into the running state that
 * this handler later undoes. The test fixture holds the environment and folders for a test and
 * empties the global log sinks and device list after it.
 */
#include "tests/production/burnstage/BurnStageHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/Thread.h"
#include "production/BurnStageView.h"

BurnStageHost::BurnStageHost(const TBurnStageConfig& config, int target) {
  suiComboBox_Drive = Make<TsuiComboBox>(QStringLiteral("suiComboBox_Drive"), this);
  suiComboBox_WriteSpeed = Make<TsuiComboBox>(QStringLiteral("suiComboBox_WriteSpeed"), this);
  suiEdit_VolumeName = Make<TsuiEdit>(QStringLiteral("suiEdit_VolumeName"), this);
  suiEdit_VolumeName->setMaxLength(12);
  suiEdit_VolumeName->SetText(QStringLiteral("DVD_DISC"));
  Memo1 = Make<TsuiMemo>(QStringLiteral("Memo1"), this);
  suiProgressBar = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar"), this);
  Timer = Make<TTimer>(QStringLiteral("Timer"), this);
  Timer->SetInterval(500);
  suiImageButton_Start = Make<TsuiImageButton>(QStringLiteral("suiImageButton_Start"), this);
  suiImageButton_Stop = Make<TsuiImageButton>(QStringLiteral("suiImageButton_Stop"), this);
  CueBurnerDoburn = Make<TCueBurner>(QStringLiteral("CueBurnerDoburn"), this);
  CueBurnerDoburn->WriteMethod = wmDAO;
  CueBurnerDoburn->UnderrunProtection = true;
  CueBurnerDoburn->SetCacheSize(4194304);

  // The controls and the burner must exist by now, because the stage keeps working with them from
  // here on.
  Stage = std::make_unique<TBurnStage>(config, CueBurnerDoburn);
  Stage->Target = target;
  ShowBurnStageIn(*Stage, BurnStageViewOf(this), this);
  QObject::connect(Stage.get(), &TBurnStage::Finished, this, [this](bool success) {
    Timer->SetEnabled(false);
    Stage->LockControls(false);
    suiImageButton_Start->show();
    suiImageButton_Stop->hide();
    Ends.push_back(success);
  });
  QObject::connect(Stage.get(), &TBurnStage::ImageBuilt, this, [this] {
    if (OnImageBuilt) OnImageBuilt();
  });
  Stage->InstallMessageHandlers(*this);
  Timer->OnTimer = [this](QObject*) { Stage->UpdateCdBurnProgress(); };
}

void BurnStageHost::StartRun() {
  Timer->SetEnabled(true);
  Stage->LockControls(true);
}

// The stage goes while the controls and the burner it was given are still there; the window's
// children are deleted later, in the base destructor.
BurnStageHost::~BurnStageHost() { Stage.reset(); }

int BurnStageHost::MemoEndingWith(const QString& text) const {
  int n = 0;
  // A match adds 1, and the separator stops a text from matching the tail of a longer message:
  // "Eject" counts "14:05:09 : Eject" but not "14:05:09 : No Eject".
  for (const QString& line : MemoLines()) n += line.endsWith(QStringLiteral(" : ") + text);
  return n;
}

QStringList BurnStageHost::Items(const TsuiComboBox* box) const {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Data and Work are declared before the scoped variables, so their paths exist when these
// initialisers read them, and the folders outlive the variables that name them.
BurnStageTest::BurnStageTest()
    : FProgram("KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR")),
      FData("KELVARO_DATA_DIR", Data.Path()),
      FProject(Work.Path()) {
  Data.MakeFolder(QStringLiteral("RES"));
}

BurnStageTest::~BurnStageTest() {
  // Both lists are global to the process, so a sink or device left here would reach into the next
  // test.
  BurnLogClearSinks();
  g_Devices.clear();
}

QString BurnStageTest::Text(int n) const { return GetLangText(n); }
