// The device-change notifier over a stand-in for /sys/block.
#include <gtest/gtest.h>

#include <QDir>
#include <vector>

#include "platform/win/DeviceChange.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/production/burnstage/BurnStageHost.h"

namespace {

TEST(DeviceChange, DrivesAndDiscsArrivingAndGoingArePostedToTheWatchingWindows) {
  TestFolder sys;
  ScopedEnv root("KELVARO_SYS_BLOCK", sys.Path());
  sys.MakeFolder("sda");
  sys.Write("sda/size", "1000\n");
  TMessageReceiver window, other;
  std::vector<WPARAM> got, gotOther;
  window.SetMessageHandler(WM_DEVICECHANGE, [&](TMessage& m) { got.push_back(m.WParam); });
  other.SetMessageHandler(WM_DEVICECHANGE, [&](TMessage& m) { gotOther.push_back(m.WParam); });
  RegisterDeviceNotification(window.Handle());
  RegisterDeviceNotification(other.Handle());
  // This window is registered and taken off again before anything changes, so a message reaching
  // it later would show that unregistering had no effect.
  UnregisterDeviceNotification(other.Handle());
  PollDeviceChanges();  // whatever the last test left
  got.clear();

  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<WPARAM> posted;
  };
  // The steps build on one another, each starting from the files the last one left, so their order
  // matters. For sr0 a size going from 0 to 1400000 counts as an arrival and the way back as a
  // removal, while a new size for sda posts nothing.
  const Step steps[] = {
      {"nothing changed", [] {}, {}},
      {"an empty drive arrives", [&] { sys.Write("sr0/size", "0\n"); }, {DBT_DEVICEARRIVAL}},
      {"a disc goes in", [&] { sys.Write("sr0/size", "1400000\n"); }, {DBT_DEVICEARRIVAL}},
      {"other disks are not watched", [&] { sys.Write("sda/size", "5\n"); }, {}},
      {"the disc comes out", [&] { sys.Write("sr0/size", "0\n"); }, {DBT_DEVICEREMOVECOMPLETE}},
      {"the drive goes", [&] { QDir(sys("sr0")).removeRecursively(); }, {DBT_DEVICEREMOVECOMPLETE}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    PollDeviceChanges();
    // The messages are posted, so they need a running event loop. The condition never holds, which
    // makes this wait its full 30 ms and gives an unexpected message time to arrive.
    WaitUntil([] { return false; }, 30);
    EXPECT_EQ(got, step.posted);
    got.clear();
  }
  EXPECT_TRUE(gotOther.empty());
  UnregisterDeviceNotification(window.Handle());
}

}  // namespace
