#pragma once
// The DVD burn thread: one write of a folder to a writer. It gets what it burns when it is made
// and leaves its answer in the result cell it shares with the progress thread.

#include <QString>
#include <atomic>
#include <memory>

#include "platform/forms/Thread.h"
#include "production/Cdvddevice.h"

class CBurnThread : public TThread {
 public:
  // Created suspended; the stage sets the end handler and starts it. result: 1 burned, 0 failed.
  CBurnThread(CDevice* device, const TBurnOptions& options, const QString& folder, const QString& label,
              std::shared_ptr<std::atomic<int>> result);

 protected:
  void Execute() override;

 private:
  CDevice* FDevice;
  TBurnOptions FOptions;
  QByteArray FFolder, FLabel;
  std::shared_ptr<std::atomic<int>> FResult;
};
