#pragma once
// Follows a DVD burn: waits for the writer to report writing, then shows the writer's percentage
// every second on the window's thread until the writer leaves that state. It also ends when the
// burn ends without ever writing (its result cell is set), or when it is terminated.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/forms/Thread.h"

class CDevice;

class CDiscWriteProgressThread : public TThread {
 public:
  // showProgress runs on the window's thread with the writer's percentage.
  CDiscWriteProgressThread(CDevice* device, std::shared_ptr<const std::atomic<int>> result,
                           std::function<void(int)> showProgress);
  void UpdateBurnProgress();

 protected:
  void Execute() override;

 private:
  // Sleeps up to ms in short steps; false when the thread was terminated.
  bool Pause(int ms);
  bool Writing() const;
  CDevice* FDevice;
  std::shared_ptr<const std::atomic<int>> FResult;
  std::function<void(int)> FShowProgress;
};
