// SPDX-License-Identifier: GPL-2.0-or-later
// A clock that only moves forward, for pacing work against elapsed time
// (how often the screen is redrawn). Its zero is arbitrary.
#pragma once

#include <chrono>

namespace kestro::platform {

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::milliseconds Now() const = 0;
};

class RealMonotonicClock final : public MonotonicClock {
 public:
  std::chrono::milliseconds Now() const override;
};

}  // namespace kestro::platform
