// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/step_clock.h"

#include "platform/speaker.h"

namespace kestro::platform {
namespace {

using Nanoseconds = std::chrono::nanoseconds;

// The boundary `steps` steps after the start, to the nanosecond: computed
// from the start each time so that rounding never accumulates, in whole
// seconds and a remainder so that no product overflows.
Nanoseconds OffsetOfStep(long long steps) {
  long long periods = steps * TimerPeriodsPerStep;
  long long seconds = periods / TimerClockHertz;
  long long rest = periods % TimerClockHertz;
  return std::chrono::seconds(seconds) +
         Nanoseconds(rest * 1'000'000'000LL / TimerClockHertz);
}

}  // namespace

void RealStepClock::Start() {
  std::lock_guard lock(mutex_);
  start_ = Clock::now();
  stepsReturned_ = 0;
}

void RealStepClock::WaitForStep(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  ++stepsReturned_;
  Clock::time_point boundary = start_ + OffsetOfStep(stepsReturned_);
  stopped_.wait_until(lock, stop, boundary, [] { return false; });
}

}  // namespace kestro::platform
