// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/calendar.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Checks the conversions between dates, day numbers and texts, where day 0 is 1970-01-01 and
// earlier days are negative. Fixed dates pin the numbering itself; the round trip over a long run
// of days then shows that DayNumber and DateOfDay undo each other. ParseDayText is tested apart,
// with today passed in as a day number.
TEST(Calendar, DayNumbersAndDatesAgreeAcrossLeapYearsAndCenturies) {
  // 1970-03-01 is day 31 + 28 = 59.
  struct Case {
    CivilDate date;
    int64_t day;
  } cases[] = {
      {{1970, 1, 1}, 0},       {{1970, 3, 1}, 59},      {{2000, 2, 29}, 11016}, {{2000, 3, 1}, 11017},
      {{2100, 3, 1}, 47541},   {{2026, 12, 25}, 20812}, {{1969, 12, 31}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(DayNumber(c.date), c.day);
    CivilDate back = DateOfDay(c.day);
    EXPECT_EQ(back.year, c.date.year);
    EXPECT_EQ(back.month, c.date.month);
    EXPECT_EQ(back.day, c.date.day);
  }
  // Every day of four centuries goes there and back, one after the other.
  for (int64_t day = -1000; day < 146097; ++day) ASSERT_EQ(DayNumber(DateOfDay(day)), day) << day;
  EXPECT_EQ(DateText(20812), "2026-12-25");
  // Day 0 is a Thursday; 20812 = 7 * 2973 + 1, so one weekday later.
  EXPECT_EQ(WeekdayText(20812), "Fri");
  EXPECT_EQ(WeekdayText(0), "Thu");
}

TEST(Calendar, DayTextsTakeRealDatesAndDaysBeforeToday) {
  const int64_t today = 20812;  // 2026-12-25
  struct Case {
    const char* text;
    // An empty value means the text is refused, as for 1969-12-31, though DayNumber itself gives
    // -1 for that date.
    std::optional<int64_t> day;
  } cases[] = {
      {"2026-12-25", 20812}, {"2024-02-29", 19782}, {"today", today},     {"today-7", today - 7},
      {"today-0", today},    {"2026-02-29", {}},    {"2026-13-01", {}},    {"2026-12-32", {}},
      {"1969-12-31", {}},    {"2026-1-05", {}},     {"2026-01-5x", {}},    {"today+1", {}},
      {"today-", {}},        {"today-x", {}},       {"today--1", {}},      {"", {}},
      {"26-12-25", {}},      {"2026/12/25", {}},    {"+026-12-25", {}},    {"today-99999999999", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDayText(c.text, today), c.day);
  }
}

}  // namespace
}  // namespace kestro
