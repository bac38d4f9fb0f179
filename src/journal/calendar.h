// SPDX-License-Identifier: GPL-2.0-or-later
// Dates of the request journal and its report: the proleptic Gregorian
// calendar counted in days from 1970-01-01 (UTC), so that a span of days is
// a pair of integers and a day's place on a chart is a subtraction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

struct CivilDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// The day number of `date` (0 for 1970-01-01, negative before).
int64_t DayNumber(const CivilDate& date);

// The date of day number `day`.
CivilDate DateOfDay(int64_t day);

// 28..31.
int DaysInMonth(int year, int month);

// "YYYY-MM-DD".
std::string DateText(int64_t day);

// "Mon".."Sun".
std::string_view WeekdayText(int64_t day);

// The day number of "YYYY-MM-DD" (year 1970 to 9999, a real date), or, for
// "today" and "today-N", of `today` and N days before it; nothing for any
// other text.
std::optional<int64_t> ParseDayText(std::string_view text, int64_t today);

}  // namespace kestro
