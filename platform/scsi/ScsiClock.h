#pragma once
// The clock the drive library waits by. Waits for a drive run to seconds; tests put in a clock
// whose sleeps only move its time on.

#include <cstdint>
#include <memory>

namespace scsi {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() = 0;
  virtual void SleepMs(std::int64_t ms) = 0;
};

// Null restores the real clock.
void SetClock(std::shared_ptr<Clock> clock);
std::shared_ptr<Clock> CurrentClock();
std::int64_t NowMs();
void SleepMs(std::int64_t ms);

}  // namespace scsi
