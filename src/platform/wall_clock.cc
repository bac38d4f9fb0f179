// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/wall_clock.h"

#include <ctime>

namespace kestro::platform {

// localtime_r need not look at TZ itself; tzset makes it.
RealWallClock::RealWallClock() { tzset(); }

// The hundredth passes through unchecked. tm_gmtoff is in seconds east of UTC, so 19800 becomes
// 330 minutes.
LocalTime LocalTimeAt(int64_t unixSeconds, int hundredth) {
  auto moment = static_cast<time_t>(unixSeconds);
  tm local{};
  localtime_r(&moment, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          hundredth,
          static_cast<int>(local.tm_gmtoff / 60),
          unixSeconds};
}

// Seconds and hundredth come from one reading, so they cannot straddle a second. Division
// truncates: 999,999,999 ns gives 99, where rounding would give 100.
LocalTime RealWallClock::Now() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalTimeAt(now.tv_sec, static_cast<int>(now.tv_nsec / 10'000'000));
}

}  // namespace kestro::platform
