/*
 * Passes QTimer timeouts on to OnTimer; both setters end in Update, which restarts the timer when
 * enabled with a positive interval and stops it otherwise.
 */
#include "platform/forms/Timer.h"

TTimer::TTimer(QObject* owner) : QObject(owner) {
  connect(&FTimer, &QTimer::timeout, this, [this] {
    if (OnTimer) OnTimer(this);
  });
  FEnabled = false;  // components start stopped until a window enables them
}

void TTimer::SetEnabled(bool enabled) {
  FEnabled = enabled;
  Update();
}

void TTimer::SetInterval(int milliseconds) {
  FInterval = milliseconds;
  Update();
}

void TTimer::Update() {
  if (FEnabled && FInterval > 0)
    FTimer.start(FInterval);
  else
    FTimer.stop();
}
