#include "platform/wall_clock.h"

#include <ctime>

namespace kestro::platform {

// localtime_r need not look at TZ itself; tzset makes it.
RealWallClock::RealWallClock() { tzset(); }

namespace {

LocalTime TimeOf(const tm& broken, const timespec& now) {
  return {broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday, broken.tm_hour,
          broken.tm_min,         broken.tm_sec,     static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace

LocalTime RealWallClock::Now() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return TimeOf(local, now);
}

LocalTime RealWallClock::UniversalNow() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm universal{};
  gmtime_r(&now.tv_sec, &universal);
  return TimeOf(universal, now);
}

}  // namespace kestro::platform
