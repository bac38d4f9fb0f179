// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/calendar.h"

#include <array>
#include <charconv>

namespace kestro {
namespace {

// Converts between dates and day numbers by integer arithmetic alone, and reads and writes both as
// text. DayNumber and DateOfDay undo each other through the same shifted year. Parsing checks a
// date's parts before it calls DayNumber, which checks nothing itself.
constexpr int64_t DaysPer400Years = 146097;
// 1970-01-01 counted from 0000-03-01, the start of the shifted year below.
constexpr int64_t EpochFromShiftedStart = 719468;
constexpr int64_t MaxDaysBack = 100000;

// Digits only, all of `text`.
std::optional<int64_t> Digits(std::string_view text) {
  int64_t value = 0;
  if (text.empty() || text.size() > 9) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reads a minus sign into a signed type; without the test of the first character,
  // today--5 would name a day after today.
  if (error != std::errc() || end != text.data() + text.size() || text.front() == '-' || text.front() == '+') {
    return std::nullopt;
  }
  return value;
}

std::optional<int64_t> ParseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto year = Digits(text.substr(0, 4));
  auto month = Digits(text.substr(5, 2));
  auto day = Digits(text.substr(8, 2));
  // The month must be known to lie in 1 to 12 before DaysInMonth uses it as an index.
  if (!year || !month || !day || *year < 1970 || *month < 1 || *month > 12) return std::nullopt;
  if (*day < 1 || *day > DaysInMonth(static_cast<int>(*year), static_cast<int>(*month))) return std::nullopt;
  return DayNumber({static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)});
}

}  // namespace

// Years are counted from March, so that the leap day ends the year; the
// count of days then follows from whole 400-, 100- and 4-year cycles.
int64_t DayNumber(const CivilDate& date) {
  int64_t year = date.month <= 2 ? date.year - 1 : date.year;
  // Division truncates towards zero, so a negative year is moved down first: -1 gives era -1 and
  // yearOfEra 399.
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t shiftedMonth = date.month > 2 ? date.month - 3 : date.month + 9;
  // Five months from March on have 153 days, and the + 2 places the long ones: April, shifted
  // month 1, begins at 155 / 5 = 31, May at 308 / 5 = 61.
  int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + date.day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01 the year is 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080;
  // 584388 + 135080 - 719468 = 0.
  return era * DaysPer400Years + dayOfEra - EpochFromShiftedStart;
}

CivilDate DateOfDay(int64_t day) {
  int64_t shifted = day + EpochFromShiftedStart;
  int64_t era = (shifted >= 0 ? shifted : shifted - (DaysPer400Years - 1)) / DaysPer400Years;
  int64_t dayOfEra = shifted - era * DaysPer400Years;
  // Takes the leap days out before dividing by 365: day 1460, the leap day that ends the fourth
  // year, gives 1459 / 365 = 3, where 1460 / 365 would already be 4.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1)};
}

int DaysInMonth(int year, int month) {
  constexpr std::array<int, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : Days[static_cast<size_t>(month - 1)];
}

std::string DateText(int64_t day) {
  CivilDate date = DateOfDay(day);
  std::array<char, 16> text{};
  auto two = [&](size_t at, int value) {
    text[at] = static_cast<char>('0' + value / 10);
    text[at + 1] = static_cast<char>('0' + value % 10);
  };
  two(0, date.year / 100 % 100);
  two(2, date.year % 100);
  text[4] = '-';
  two(5, date.month);
  text[7] = '-';
  two(8, date.day);
  return std::string(text.data(), 10);
}

std::string_view WeekdayText(int64_t day) {
  // 1970-01-01 was a Thursday.
  constexpr std::array<std::string_view, 7> Names = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  // The remainder of a negative day can be negative; adding 7 brings it into 0 to 6, so day -1
  // gives 6, Wed.
  return Names[static_cast<size_t>(((day % 7) + 7) % 7)];
}

std::optional<int64_t> ParseDayText(std::string_view text, int64_t today) {
  constexpr std::string_view Today = "today";
  if (!text.starts_with(Today)) return ParseIsoDate(text);
  std::string_view rest = text.substr(Today.size());
  if (rest.empty()) return today;
  if (rest.front() != '-') return std::nullopt;
  // Digits refuses empty text, so `today-` names no day.
  auto back = Digits(rest.substr(1));
  if (!back || *back > MaxDaysBack) return std::nullopt;
  return today - *back;
}

}  // namespace kestro
