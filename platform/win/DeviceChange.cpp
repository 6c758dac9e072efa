/*
 * Turns the differences between two readings of the drive folder into window messages. Registering
 * a window takes a first reading as the baseline and starts a timer, whose ticks run the same poll
 * that callers can run directly. Windows, last reading and timer sit in one static record without
 * a lock, so the calls belong on one thread.
 */
#include "platform/win/DeviceChange.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <map>
#include <set>

namespace {

struct Watch {
  std::set<HWND> Windows;
  std::map<QString, bool> Drives;  // drive name -> a disc is readable
  // False until a baseline is stored; it keeps drives present at the start from being reported as
  // arrivals.
  bool Primed = false;
  QTimer* Timer = nullptr;
};

Watch& State() {
  static Watch watch;
  return watch;
}

std::map<QString, bool> ReadDrives() {
  std::map<QString, bool> drives;
  const QDir folder(DeviceWatchFolder());
  for (const QString& name : folder.entryList({QStringLiteral("sr*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
    QFile size(folder.filePath(name + QStringLiteral("/size")));
    bool medium = false;
    // Text that is not a number converts to 0 and so counts as no disc.
    if (size.open(QIODevice::ReadOnly)) medium = size.readAll().trimmed().toLongLong() > 0;
    drives[name] = medium;
  }
  return drives;
}

}  // namespace

QString DeviceWatchFolder() {
  const QString custom = qEnvironmentVariable("KELVARO_SYS_BLOCK");
  return custom.isEmpty() ? QStringLiteral("/sys/block") : custom;
}

int PollDeviceChanges() {
  Watch& watch = State();
  std::map<QString, bool> now = ReadDrives();
  if (!watch.Primed) {
    watch.Drives = std::move(now);
    watch.Primed = true;
    return 0;
  }
  std::vector<WPARAM> events;
  for (const auto& [name, medium] : now) {
    auto old = watch.Drives.find(name);
    // A new drive is an arrival even when empty. For a known drive the disc decides: false to true
    // is an arrival, true to false a removal.
    if (old == watch.Drives.end() || old->second != medium)
      events.push_back(medium || old == watch.Drives.end() ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE);
  }
  for (const auto& [name, medium] : watch.Drives)
    if (!now.count(name)) events.push_back(DBT_DEVICEREMOVECOMPLETE);
  watch.Drives = std::move(now);
  int posted = 0;
  for (WPARAM event : events)
    for (auto it = watch.Windows.begin(); it != watch.Windows.end();) {
      if (PostMessage(*it, WM_DEVICECHANGE, event, 0)) {
        ++posted;
        ++it;
      } else {
        // A failed post drops the window; erase hands back the next iterator, which keeps the loop
        // valid.
        it = watch.Windows.erase(it);
      }
    }
  return posted;
}

void RegisterDeviceNotification(HWND window) {
  Watch& watch = State();
  watch.Windows.insert(window);
  // Takes the baseline now instead of at the first tick, so a change in between is noticed.
  if (!watch.Primed) PollDeviceChanges();
  if (!watch.Timer) {
    watch.Timer = new QTimer;
    QObject::connect(watch.Timer, &QTimer::timeout, [] { PollDeviceChanges(); });
  }
  if (!watch.Timer->isActive()) watch.Timer->start(kDeviceWatchIntervalMs);
}

void UnregisterDeviceNotification(HWND window) {
  Watch& watch = State();
  watch.Windows.erase(window);
  // The last reading is kept, so changes made while the timer rests are posted by the first poll
  // after the next registration.
  if (watch.Windows.empty() && watch.Timer) watch.Timer->stop();
}
