// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/clock_text.h"

#include "platform/wall_clock.h"

namespace kestro {
namespace {

// Formats the wall clock as fixed-width date and time texts, each from a single reading, so that
// the parts of one text belong to the same moment.
constexpr int RoundUpFromHundredths = 50;

// Appends `value` in decimal with leading zeros to `width` digits.
void AppendDigits(Text& out, int value, int width) {
  Text digits(static_cast<size_t>(width), '0');
  // Fills from the right and stops at the width, so higher digits are dropped; 7 in two digits
  // becomes 07.
  for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10) {
    digits[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
  }
  out += digits;
}

}  // namespace

Text DateText(const platform::WallClock& clock) {
  platform::LocalTime now = clock.Now();
  Text text;
  AppendDigits(text, now.month, 2);
  text += '-';
  AppendDigits(text, now.day, 2);
  text += '-';
  AppendDigits(text, now.year, 4);
  return text;
}

Text TimeText(const platform::WallClock& clock) {
  platform::LocalTime now = clock.Now();
  // The carry runs upward through minutes and hours: 23:59:59 and 50 hundredths gives 60 seconds,
  // 60 minutes and 24 hours.
  int seconds = now.second + (now.hundredth >= RoundUpFromHundredths ? 1 : 0);
  int minutes = now.minute + seconds / 60;
  int hours = now.hour + minutes / 60;
  Text text;
  AppendDigits(text, hours, 2);
  text += ':';
  AppendDigits(text, minutes % 60, 2);
  text += ':';
  AppendDigits(text, seconds % 60, 2);
  return text;
}

}  // namespace kestro
