#pragma once
// The DVD burn thread: one write of the stage's folder to its selected writer.

#include "platform/forms/Thread.h"

class TBurnStage;

class CBurnThread : public TThread {
 public:
  // Created suspended; the stage sets the end handler and starts it.
  explicit CBurnThread(TBurnStage& stage);

 protected:
  void Execute() override;

 private:
  TBurnStage& FStage;
};

// The burning window's twin.
class CBurnThread_Burn : public CBurnThread {
 public:
  using CBurnThread::CBurnThread;
};
