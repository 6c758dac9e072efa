#pragma once
// Follows a DVD burn: waits for the writer to report writing, then moves the burn bar every
// second on the window's thread until the writer leaves that state. It also ends when the burn
// ends without ever writing, or when it is terminated.

#include "platform/forms/Thread.h"

class TBurnStage;

class CDiscWriteProgressThread : public TThread {
 public:
  explicit CDiscWriteProgressThread(TBurnStage& stage);
  // Burn bar := the writer's percentage (window's thread).
  void UpdateBurnProgress();

 protected:
  void Execute() override;

 private:
  // Sleeps up to ms in short steps; false when the thread was terminated.
  bool Pause(int ms);
  bool Writing() const;
  TBurnStage& FStage;
};

class CDiscWriteProgressThread_Burn : public CDiscWriteProgressThread {
 public:
  using CDiscWriteProgressThread::CDiscWriteProgressThread;
};
