/*
 * Polls a writer during a burn in two phases, first until its state becomes 1, then until it
 * leaves 1, and passes its progress to a callback through Synchronize.
 */
#include "production/CDiscWriteProgressThread.h"

#include "production/Cdvddevice.h"

namespace {
constexpr int kPollMs = 1000;
constexpr int kStepMs = 50;
}  // namespace

CDiscWriteProgressThread::CDiscWriteProgressThread(CDevice* device, std::shared_ptr<const std::atomic<int>> result,
                                                   std::function<void(int)> showProgress)
    : TThread(true), FDevice(device), FResult(std::move(result)), FShowProgress(std::move(showProgress)) {}

bool CDiscWriteProgressThread::Pause(int ms) {
  // A pause of 1000 ms is twenty sleeps of 50 ms, so a termination request is noticed after about
  // one step.
  for (int waited = 0; waited < ms; waited += kStepMs) {
    if (Terminated()) return false;
    ::Sleep(kStepMs);
  }
  return !Terminated();
}

bool CDiscWriteProgressThread::Writing() const { return FDevice && FDevice->GetState() == 1; }

// Window's thread.
void CDiscWriteProgressThread::UpdateBurnProgress() {
  if (FDevice && FShowProgress) FShowProgress(FDevice->GetProgress());
}

void CDiscWriteProgressThread::Execute() {
  Synchronize([this] {
    if (FShowProgress) FShowProgress(0);
  });
  // A burn that fails before writing never reports the state: its result ends the wait.
  while (!Writing()) {
    // Any value but -1 means the burn has ended, as CBurnThread stores 1 or 0 when it finishes.
    if (FResult->load() != -1) {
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
