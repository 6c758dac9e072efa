/*
 * Runs one BurnDVDVideo call on its own thread and publishes 1 or 0 in the shared result cell.
 */
#include "production/CBurnThread.h"

CBurnThread::CBurnThread(CDevice* device, const TBurnOptions& options, const QString& folder, const QString& label,
                         std::shared_ptr<std::atomic<int>> result)
    : TThread(true),
      FDevice(device),
      FOptions(options),
      FFolder(folder.toLocal8Bit()),
      FLabel(label.toLocal8Bit()),
      FResult(std::move(result)) {}

void CBurnThread::Execute() {
  // Without a device the burn counts as failed.
  const bool burned = FDevice && FDevice->BurnDVDVideo(FOptions, FFolder.constData(), FLabel.constData());
  *FResult = burned ? 1 : 0;
}
