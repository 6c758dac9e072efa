#pragma once
// Device-change notifications for optical drives: a drive (or the disc in it) arriving or going is
// posted to every registered window as WM_DEVICECHANGE with DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE. The drives are watched by polling /sys/block (sr* entries and their
// size, which is 0 while no disc is readable) on the main thread.

#include <QString>

#include "platform/forms/Messages.h"

constexpr UINT WM_DEVICECHANGE = 537;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

// Adds the window to the watch (polling starts with the first window); a window that is gone is
// dropped at the next change.
void RegisterDeviceNotification(HWND window);
void UnregisterDeviceNotification(HWND window);

// The folder that stands for /sys/block (KELVARO_SYS_BLOCK when set), and the poll interval.
QString DeviceWatchFolder();
constexpr int kDeviceWatchIntervalMs = 1000;

// One poll at once: compares the drives with the last poll and posts the changes. Answers the
// number of messages posted.
int PollDeviceChanges();
