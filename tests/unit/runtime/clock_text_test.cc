// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/clock_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "helpers/fake_devices.h"
#include "helpers/scoped_time_zone.h"
#include "platform/wall_clock.h"

namespace kestro {
namespace {

using platform::LocalTime;
using testing::FixedWallClock;

// Keeps the date at 1 January 2000, so the cases differ in the time fields alone.
LocalTime At(int hour, int minute, int second, int hundredth) {
  return {2000, 1, 1, hour, minute, second, hundredth};
}

// Noon is far from midnight, so rounding the time cannot touch the date under test.
LocalTime On(int year, int month, int day) {
  return {year, month, day, 12, 0, 0, 0};
}

// Fifty hundredths or more add a second, and the carry runs upwards: 10:04:59.50 gives 10:05:00,
// while .49 leaves 10:04:59. At the end of the day the hour becomes 24 instead of returning to 00,
// because the text carries no new date.
TEST(ClockTextTest, TimeRoundsByTheHundredthsAndNeverWraps) {
  struct Case {
    LocalTime time;
    const char* expected;
  } cases[] = {
      {At(10, 4, 59, 50), "10:05:00"},
      {At(10, 4, 59, 49), "10:04:59"},
      {At(23, 59, 59, 50), "24:00:00"},
      {At(23, 59, 59, 99), "24:00:00"},
      {At(9, 59, 59, 50), "10:00:00"},
      {At(0, 0, 0, 0), "00:00:00"},
      {At(7, 8, 9, 10), "07:08:09"},
      {At(13, 30, 5, 50), "13:30:06"},
  };
  for (const Case& c : cases) {
    FixedWallClock clock(c.time);
    EXPECT_EQ(TimeText(clock), c.expected)
        << c.time.hour << ":" << c.time.minute << ":" << c.time.second << "."
        << c.time.hundredth;
  }
}

TEST(ClockTextTest, DateIsMonthDayYearWithLeadingZeros) {
  struct Case {
    LocalTime date;
    const char* expected;
  } cases[] = {
      {On(1999, 12, 31), "12-31-1999"},
      {On(2000, 1, 1), "01-01-2000"},
      {On(1995, 3, 7), "03-07-1995"},
  };
  for (const Case& c : cases) {
    FixedWallClock clock(c.date);
    EXPECT_EQ(DateText(clock), c.expected) << c.expected;
  }
}

TEST(ClockTextTest, EachCallReadsTheClockAfresh) {
  FixedWallClock clock(At(23, 59, 59, 0));
  EXPECT_EQ(TimeText(clock), "23:59:59");
  clock.Set({2000, 1, 2, 0, 0, 1, 0});
  EXPECT_EQ(TimeText(clock), "00:00:01");
  EXPECT_EQ(DateText(clock), "01-02-2000");
}

using testing::ScopedTimeZone;

int MinuteOfDay(const LocalTime& time) { return time.hour * 60 + time.minute; }

// In a POSIX zone string the sign counts westwards, so "KST-5" lies five hours east of UTC, or 300
// minutes.
TEST(RealWallClockTest, HonoursTheTimeZoneSetting) {
  LocalTime utc, east;
  {
    ScopedTimeZone zone("UTC0");
    utc = platform::RealWallClock().Now();
  }
  {
    ScopedTimeZone zone("KST-5");
    east = platform::RealWallClock().Now();
  }
  // Adding a whole day before the remainder keeps the result from going negative when the eastern
  // reading is past midnight: 03:00 against 22:00 is 180 - 1320 + 1440 = 300.
  int difference = (MinuteOfDay(east) - MinuteOfDay(utc) + 24 * 60) % (24 * 60);
  // A minute may turn between the two readings.
  EXPECT_GE(difference, 300);
  EXPECT_LE(difference, 301);
  EXPECT_GE(utc.hundredth, 0);
  EXPECT_LE(utc.hundredth, 99);
  EXPECT_GE(utc.year, 2024);
}

}  // namespace
}  // namespace kestro
