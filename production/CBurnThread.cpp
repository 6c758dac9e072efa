#include "production/CBurnThread.h"

#include "production/BurnStage.h"

CBurnThread::CBurnThread(TBurnStage& stage) : TThread(true), FStage(stage) {}

void CBurnThread::Execute() {
  // The members do not change while a burn runs: the window keeps its lists disabled.
  const QByteArray folder = FStage.BurnFolder.toLocal8Bit();
  const QByteArray label = FStage.BurnVolumeLabel.toLocal8Bit();
  bool burned = false;
  if (FStage.SelectedDevice)
    burned = FStage.SelectedDevice->BurnDVDVideo(FStage.BurnOptions, folder.constData(), label.constData());
  FStage.BurnResult = burned ? 1 : 0;
}
