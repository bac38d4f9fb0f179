// SPDX-License-Identifier: GPL-2.0-or-later
// The step clock that drives the tone player. A step is 2,048 periods of the
// 1,193,182 Hz PC timer clock: 1/32 of a clock tick, about 1.716 ms. The
// player starts the clock when it begins to play, waits for each step
// boundary in turn, and halts the clock when it falls idle.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace kestro::platform {

inline constexpr int TimerPeriodsPerStep = 2048;

class StepClock {
 public:
  virtual ~StepClock() = default;

  // Step boundaries are counted from now on: the first WaitForStep returns
  // at the first boundary after this call.
  virtual void Start() = 0;

  // Blocks until the boundary after the one it last returned for (or after
  // Start). A boundary that has passed already returns at once, so a waiter
  // that fell behind catches up and lengths in steps hold. Returns early,
  // at once, when `stop` is requested.
  virtual void WaitForStep(std::stop_token stop) = 0;

  // No boundaries are waited for until the next Start.
  virtual void Halt() = 0;
};

// Boundaries on the host's monotonic clock.
class RealStepClock final : public StepClock {
 public:
  void Start() override;
  void WaitForStep(std::stop_token stop) override;
  void Halt() override {}

 private:
  using Clock = std::chrono::steady_clock;

  std::mutex mutex_;
  std::condition_variable_any stopped_;
  Clock::time_point start_;
  long long stepsReturned_ = 0;
};

}  // namespace kestro::platform
