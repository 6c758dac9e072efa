/*
 * Keeps one replaceable process-wide clock, which the free NowMs and SleepMs look up afresh on
 * each call, so a replacement takes effect from the next call.
 */
#include "platform/scsi/ScsiClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace scsi {
namespace {

class RealClock : public Clock {
 public:
  std::int64_t NowMs() override {
    using namespace std::chrono;
    // A steady clock is unaffected by changes to the system time; only differences between
    // readings mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void SleepMs(std::int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

std::shared_ptr<Clock> RealOne() {
  static const std::shared_ptr<Clock> real = std::make_shared<RealClock>();
  return real;
}

std::shared_ptr<Clock> g_clock;  // guarded by the atomic free functions below

}  // namespace

void SetClock(std::shared_ptr<Clock> clock) { std::atomic_store(&g_clock, std::move(clock)); }

std::shared_ptr<Clock> CurrentClock() {
  // The local reference keeps this clock alive if SetClock replaces it meanwhile.
  auto clock = std::atomic_load(&g_clock);
  return clock ? clock : RealOne();
}

std::int64_t NowMs() { return CurrentClock()->NowMs(); }
void SleepMs(std::int64_t ms) { CurrentClock()->SleepMs(ms); }

}  // namespace scsi
