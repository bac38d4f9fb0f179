// The host's local date and time, to the hundredth of a second, as the
// history, the report and stored messages stamp them; and the same moment
// in UTC, for the request journal.
#pragma once

namespace kestro::platform {

struct LocalTime {
  int year = 0;      // four digits
  int month = 0;     // 1..12
  int day = 0;       // 1..31
  int hour = 0;      // 0..23
  int minute = 0;    // 0..59
  int second = 0;    // 0..59 (60 in a leap second)
  int hundredth = 0; // 0..99, truncated
};

class WallClock {
 public:
  virtual ~WallClock() = default;
  // The current local time, read afresh at each call.
  virtual LocalTime Now() const = 0;
  // The current time in UTC, as the request journal dates its lines.
  virtual LocalTime UniversalNow() const = 0;
};

// The host clock in the time zone of the TZ setting (the system zone when it
// is unset), as it stands when the clock is built.
class RealWallClock final : public WallClock {
 public:
  RealWallClock();
  LocalTime Now() const override;
  LocalTime UniversalNow() const override;
};

}  // namespace kestro::platform
