#include "tests/production/burnstage/BurnStageHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/Thread.h"

BurnStageHost::BurnStageHost(TBurnWindow kind, int target) : TargetType(target) {
  suiComboBox_Drive = Make<TsuiComboBox>(QStringLiteral("suiComboBox_Drive"), this);
  suiComboBox_WriteSpeed = Make<TsuiComboBox>(QStringLiteral("suiComboBox_WriteSpeed"), this);
  suiEdit_VolumeName = Make<TsuiEdit>(QStringLiteral("suiEdit_VolumeName"), this);
  suiEdit_VolumeName->setMaxLength(12);
  suiEdit_VolumeName->SetText(QStringLiteral("DVD_DISC"));
  Memo1 = Make<TsuiMemo>(QStringLiteral("Memo1"), this);
  suiProgressBar = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar"), this);
  Timer = Make<TTimer>(QStringLiteral("Timer"), this);
  Timer->SetInterval(kind == TBurnWindow::DiscBuilder ? 500 : 1000);
  suiImageButton_Start = Make<TsuiImageButton>(QStringLiteral("suiImageButton_Start"), this);
  suiImageButton_Stop = Make<TsuiImageButton>(QStringLiteral("suiImageButton_Stop"), this);
  CueBurnerDoburn = Make<TCueBurner>(QStringLiteral("CueBurnerDoburn"), this);
  CueBurnerDoburn->WriteMethod = wmDAO;
  CueBurnerDoburn->UnderrunProtection = true;
  CueBurnerDoburn->SetCacheSize(4194304);

  TBurnStageControls controls{this, suiComboBox_Drive, suiComboBox_WriteSpeed, suiEdit_VolumeName, Memo1,
                              suiProgressBar, Timer, suiImageButton_Start, suiImageButton_Stop, CueBurnerDoburn};
  TBurnStageHooks hooks;
  hooks.Target = [this] { return TargetType; };
  hooks.FinishRun = [this](bool success) {
    Timer->SetEnabled(false);
    suiImageButton_Start->show();
    suiImageButton_Stop->hide();
    Ends.push_back(success);
  };
  hooks.RunTimerTicks = [this] { return Ticks; };
  hooks.IfoFile = [this] { return IfoEntry; };
  hooks.MpegFiles = [this] { return MpegList; };
  hooks.ImageBuilt = [this] {
    if (OnImageBuilt) OnImageBuilt();
  };
  Stage = std::make_unique<TBurnStage>(kind, controls, hooks);
  Stage->InstallMessageHandlers(*this);
  Timer->OnTimer = [this](QObject*) {
    ++Ticks;
    Stage->UpdateCdBurnProgress();
  };
}

BurnStageHost::~BurnStageHost() { Stage.reset(); }

int BurnStageHost::MemoEndingWith(const QString& text) const {
  int n = 0;
  for (const QString& line : MemoLines()) n += line.endsWith(QStringLiteral(" : ") + text);
  return n;
}

QStringList BurnStageHost::Items(const TsuiComboBox* box) const {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

BurnStageTest::BurnStageTest()
    : FProgram("KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR")),
      FData("KELVARO_DATA_DIR", Data.Path()),
      FOldLanguage(s_LanguageFile),
      FOldWork(s_WorkFolderPath) {
  s_LanguageFile = QStringLiteral("English.ini");
  s_WorkFolderPath = Work.Path();
  Data.MakeFolder(QStringLiteral("RES"));
}

BurnStageTest::~BurnStageTest() {
  s_LanguageFile = FOldLanguage;
  s_WorkFolderPath = FOldWork;
  BurnLogClearSinks();
  g_Devices.clear();
}

QString BurnStageTest::Text(int n) const { return GetLangText(n); }
