#include "production/CDiscWriteProgressThread.h"

#include "platform/skin/SkinControls.h"
#include "production/BurnStage.h"

namespace {
constexpr int kPollMs = 1000;
constexpr int kStepMs = 50;
}  // namespace

CDiscWriteProgressThread::CDiscWriteProgressThread(TBurnStage& stage) : TThread(true), FStage(stage) {}

bool CDiscWriteProgressThread::Pause(int ms) {
  for (int waited = 0; waited < ms; waited += kStepMs) {
    if (Terminated()) return false;
    ::Sleep(kStepMs);
  }
  return !Terminated();
}

bool CDiscWriteProgressThread::Writing() const {
  return FStage.SelectedDevice && FStage.SelectedDevice->GetState() == 1;
}

void CDiscWriteProgressThread::UpdateBurnProgress() {
  if (FStage.Controls().suiProgressBar && FStage.SelectedDevice)
    FStage.Controls().suiProgressBar->SetPosition(FStage.SelectedDevice->GetProgress());
}

void CDiscWriteProgressThread::Execute() {
  Synchronize([this] {
    if (FStage.Controls().suiProgressBar) FStage.Controls().suiProgressBar->SetPosition(0);
  });
  // A burn that fails before writing never reports the state: its result ends the wait.
  while (!Writing()) {
    if (FStage.BurnResult != -1) {
      Synchronize([this] { UpdateBurnProgress(); });
      return;
    }
    if (!Pause(kStepMs)) return;
  }
  while (Writing()) {
    Synchronize([this] { UpdateBurnProgress(); });
    if (!Pause(kPollMs)) return;
  }
  Synchronize([this] { UpdateBurnProgress(); });
}
