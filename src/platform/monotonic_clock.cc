// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/monotonic_clock.h"

namespace kestro::platform {

// Reads the steady clock, which changes to the system time do not move, in whole milliseconds.
std::chrono::milliseconds RealMonotonicClock::Now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace kestro::platform
