// SPDX-License-Identifier: GPL-2.0-or-later
// The host's local date and time, to the hundredth of a second, as the
// history, the report and stored messages stamp them.
#pragma once

#include <cstdint>

namespace kestro::platform {

struct LocalTime {
  int year = 0;      // four digits
  int month = 0;     // 1..12
  int day = 0;       // 1..31
  int hour = 0;      // 0..23
  int minute = 0;    // 0..59
  int second = 0;    // 0..59 (60 in a leap second)
  int hundredth = 0; // 0..99, truncated
  // East of UTC, daylight saving time included, as the zone stands then.
  int utcOffsetMinutes = 0;
  // The same moment in seconds since 1970-01-01 00:00 UTC.
  int64_t unixSeconds = 0;
};

// The local time of the moment `unixSeconds` (and `hundredth`) in the time
// zone of the TZ setting.
LocalTime LocalTimeAt(int64_t unixSeconds, int hundredth = 0);

class WallClock {
 public:
  virtual ~WallClock() = default;
  // The current local time, read afresh at each call.
  virtual LocalTime Now() const = 0;
};

// The host clock in the time zone of the TZ setting (the system zone when it
// is unset), as it stands when the clock is built.
class RealWallClock final : public WallClock {
 public:
  RealWallClock();
  LocalTime Now() const override;
};

}  // namespace kestro::platform
