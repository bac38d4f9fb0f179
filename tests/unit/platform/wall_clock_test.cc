// SPDX-License-Identifier: GPL-2.0-or-later
// The offset from UTC that the clock reports: the zone's at the moment read,
// daylight saving time included, half and three-quarter hours kept.
#include "platform/wall_clock.h"

#include <gtest/gtest.h>

#include "helpers/scoped_time_zone.h"

namespace kestro::platform {
namespace {

using kestro::testing::ScopedTimeZone;

constexpr int64_t Winter = 1'798'200'000;  // 2026-12-25 (UTC)
constexpr int64_t Summer = 1'783'000'000;  // 2026-07-02 (UTC)

TEST(WallClockTest, TheOffsetIsTheZonesAtThatMoment) {
  struct Case {
    const char* zone;
    int64_t moment;
    int minutes;
  } cases[] = {
      {"UTC0", Winter, 0},
      {"CET-1CEST,M3.5.0,M10.5.0/3", Winter, 60},
      {"CET-1CEST,M3.5.0,M10.5.0/3", Summer, 120},
      {"EST5EDT,M3.2.0,M11.1.0", Winter, -300},
      {"EST5EDT,M3.2.0,M11.1.0", Summer, -240},
      {"IST-5:30", Winter, 330},
      {"<+0545>-5:45", Summer, 345},
      {"<-0930>9:30", Winter, -570},
      {"NST3:30NDT,M3.2.0,M11.1.0", Summer, -150},
      {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", Winter, 825},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    LocalTime time = LocalTimeAt(c.moment);
    EXPECT_EQ(time.utcOffsetMinutes, c.minutes) << c.zone << " at " << c.moment;
    EXPECT_EQ(time.unixSeconds, c.moment);
  }
}

TEST(WallClockTest, TheDateIsTheLocalOne) {
  ScopedTimeZone zone("<-0930>9:30");
  LocalTime time = LocalTimeAt(1'798'156'800);  // 2026-12-25 00:00 UTC
  EXPECT_EQ(time.year, 2026);
  EXPECT_EQ(time.month, 12);
  EXPECT_EQ(time.day, 24);
  EXPECT_EQ(time.hour, 14);
  EXPECT_EQ(time.minute, 30);
}

}  // namespace
}  // namespace kestro::platform
