// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "helpers/failure_capture.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

using namespace std::string_literals;

using testing::FailureMessageOf;

// Stops are compared by their full message text, so these must be the very messages the runtime
// raises; an empty string stands for a call that returned.
const std::string Overflow(msg::Overflow);
const std::string Mismatch(msg::TypeMismatch);
constexpr double Largest = std::numeric_limits<double>::max();

// A row with an empty stops expects value; in a row that names a message, value is not looked at.
struct ParseCase {
  std::string text;
  double value;  // unless it stops
  std::string stops;
};

// The message is compared first, so a parse that stops unexpectedly is reported by its message.
// The value is compared only where a normal return is expected, since a stop leaves the local at
// 0.
void ExpectParses(const ParseCase& c) {
  double value = 0;
  std::string stops = FailureMessageOf([&] { value = ParseNumber(c.text); });
  EXPECT_EQ(stops, c.stops) << '"' << c.text << '"';
  if (c.stops.empty()) {
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

// Reading ends at the first byte that cannot continue the number, and what was taken so far
// counts: "5-3" gives 5 and "1E2E3" gives 100. Blanks inside are passed over, so "1 E - 2" is
// 0.01. An exponent without digits is dropped, and a text with no digits gives 0 instead of
// stopping. Too large a value stops, while too small a one becomes 0.
TEST(ParseNumberTest, ReadsTheDecimalForm) {
  ParseCase cases[] = {
      {"", 0, ""},
      {"  12", 12, ""},
      {"\t\n 12", 12, ""},
      {"\r12", 12, ""},  // CR is no leading blank, but ignored inside
      {"1 2", 12, ""},
      {"1\r\n2\t3", 123, ""},
      {"12abc", 12, ""},
      {"abc", 0, ""},
      {"-5", -5, ""},
      {"+5", 5, ""},
      {"--5", 0, ""},
      {"+-5", 0, ""},
      {"- 5", -5, ""},
      {"5-3", 5, ""},
      {".5", 0.5, ""},
      {"5.", 5, ""},
      {"1 . 5", 1.5, ""},
      {"1.2.3", 1.2, ""},
      {".", 0, ""},
      {"-.", 0, ""},
      {"000123", 123, ""},
      {"-0", 0, ""},
      {"567.8", 567.8, ""},
      {"2:123", 2, ""},
      {"1e3", 1000, ""},
      {"1D2", 100, ""},
      {"1d2", 100, ""},
      {"1E", 1, ""},
      {"1E+", 1, ""},
      {"1E+-2", 1, ""},
      {"1e+2", 100, ""},
      {"1e-2", 0.01, ""},
      {"1 E - 2", 0.01, ""},
      {"1E2E3", 100, ""},
      {"1E2.5", 100, ""},
      {"E5", 0, ""},
      {"-E5", 0, ""},
      {"0E999999", 0, ""},
      {"1E400", 0, Overflow},
      {"-1E400", 0, Overflow},
      {"1E99999999999999999999999", 0, Overflow},
      {"1E-400", 0, ""},
      {"-1E-400", 0, ""},
      {"1E-99999999999999999999999", 0, ""},
      {"1E-310", 1e-310, ""},
      {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min(), ""},
      {"2E-324", 0, ""},
      {"1.7976931348623157E308", Largest, ""},
      {"1797693134862315708E290", Largest, ""},  // below the largest double
      {"1797693134862315709E290", 0, Overflow},  // above it, though it rounds down
      {"1.8E308", 0, Overflow},
      {"\xA6" "5", 0, ""},  // a code page letter is no digit
  };
  for (const ParseCase& c : cases) ExpectParses(c);
}

// Nineteen significant digits are kept and later ones count as zeros, so the 20-digit text ending
// in 1364 reads as the one ending in 1360. Doubles of this size lie 2048 apart, and the last digit
// decides which neighbour is nearer.
TEST(ParseNumberTest, TakesDigitsPastTheNineteenthAsZero) {
  // The 20th digit 4 would round the value up to the next double.
  EXPECT_EQ(ParseNumber("15713700527542031364"), 15713700527542031360.0);
  // Guards the example itself: if both literals rounded to the same double, the check above would
  // prove nothing.
  EXPECT_NE(ParseNumber("15713700527542031364"), 15713700527542031364.0);
  // Dropped digits still count for the magnitude, on either side of ".".
  EXPECT_EQ(ParseNumber("123456789012345678901234"), 1234567890123456789e5);
  // The zero before the point must not use up one of the nineteen places; otherwise the last 9 of
  // the shorter text would be lost on the left side alone.
  EXPECT_EQ(ParseNumber("0.12345678901234567899"), ParseNumber(".1234567890123456789"));
  // Leading zeros are not significant.
  EXPECT_EQ(ParseNumber("0.000000000000000000000000000012345678901234567899"),
            1234567890123456789e-47);
}

// head, then `count` fill bytes, then tail.
std::string Padded(std::string_view head, size_t count, char fill, std::string_view tail) {
  // The fill count is given apart from head and tail, so a case can put its last byte exactly on
  // or just past the limit.
  std::string text(head);
  text.append(count, fill);
  text.append(tail);
  return text;
}

// The limit counts from the first byte that is no leading blank. "1", 126 blanks and "2" make 128
// bytes, so the 2 is read; one blank more pushes it to byte 129 and the result is 1. A mark past
// the limit goes unseen as well, so "1.5" with a distant "%" no longer stops. The 300 blanks in
// front cost nothing, and a 1 with 400 zeros keeps 127 of them, hence 1e127.
TEST(ParseNumberTest, ReadsOnlyTheFirst128BytesAfterLeadingBlanks) {
  ParseCase cases[] = {
      {Padded("1", 126, ' ', "2"), 12, ""},
      {Padded("1", 127, ' ', "2"), 1, ""},
      {Padded("", 300, ' ', "7"), 7, ""},
      {Padded("1", 400, '0', ""), 1e127, ""},
      {Padded("1.5", 124, ' ', "%"), 0, Mismatch},
      {Padded("1.5", 125, ' ', "%"), 1.5, ""},
      {Padded("&H", 125, '0', "1"), 1, ""},
      {Padded("&H", 126, '0', "1"), 0, ""},
  };
  for (const ParseCase& c : cases) ExpectParses(c);
}

// A mark checks the form as well as the range. "%" and "&" refuse a point or an exponent even
// where the value is whole, so "1.%" and "1E2%" stop. "%" takes -32768 to 32767 and "&" the signed
// 32-bit range. "@" allows four decimals, and its largest value, 922337203685477.5807, is 2^63 - 1
// divided by 10000. "!" and "#" accept a point and an exponent.
TEST(ParseNumberTest, ChecksTypeMarksAfterADecimalNumber) {
  ParseCase cases[] = {
      {"12%", 12, ""},
      {"12 %", 12, ""},
      {"12%abc", 12, ""},
      {"32767%", 32767, ""},
      {"-32768%", -32768, ""},
      {"32768%", 0, Mismatch},
      {"-32769%", 0, Mismatch},
      {"40000%", 0, Mismatch},
      {"1.5%", 0, Mismatch},
      {"1.5 %", 0, Mismatch},
      {"1.%", 0, Mismatch},
      {"1E2%", 0, Mismatch},
      {"1E%", 0, Mismatch},
      {"-%", 0, Mismatch},  // a sign alone is no digit
      {"%", 0, ""},         // nothing taken: every mark is accepted
      {"abc%", 0, ""},
      {"40000&", 40000, ""},
      {"2147483647&", 2147483647, ""},
      {"-2147483648&", -2147483648.0, ""},
      {"2147483648&", 0, Mismatch},
      {"99999999999999999999&", 0, Mismatch},
      {"1.5&", 0, Mismatch},
      {"5&H10", 5, ""},
      {"1.5!", 1.5, ""},
      {"1.5#", 1.5, ""},
      {"1E5#", 1e5, ""},
      {"1.2345@", 1.2345, ""},
      {"1.23456@", 0, Mismatch},
      {"1E2@", 0, Mismatch},
      {"922337203685477.5807@", 922337203685477.5807, ""},
      {"922337203685477.5808@", 0, Mismatch},
      {"-922337203685477.5808@", -922337203685477.5808, ""},
      {"-922337203685477.5809@", 0, Mismatch},
      {"12345678901234567890@", 0, Mismatch},
      {"0.0000@", 0, ""},
      {"@", 0, ""},
      {"1E400%", 0, Overflow},  // the value fails before the mark is looked at
  };
  for (const ParseCase& c : cases) ExpectParses(c);
}

// Without a mark the size of the value picks its width. Up to FFFF it is taken as signed 16 bits,
// so &HFFFF is -1; from 10000 up to FFFFFFFF as signed 32 bits, so &H10000 is 65536 and &HFFFFFFFF
// is -1. Leading zeros do not widen it. An "&" mark keeps &HFFFF at 65535 and refuses &H80000000.
// Digits without H or O are octal, so &777 is 511 and &78 ends after the 7.
TEST(ParseNumberTest, ReadsTheRadixForms) {
  ParseCase cases[] = {
      {"&H10", 16, ""},
      {"&h1f", 31, ""},
      {"  &H10", 16, ""},
      {"&HFFFF", -1, ""},
      {"&H8000", -32768, ""},
      {"&H7FFF", 32767, ""},
      {"&H10000", 65536, ""},
      {"&HFFFFFFFF", -1, ""},
      {"&H80000000", -2147483648.0, ""},
      {"&H00000000000000FF", 255, ""},
      {"&H100000000", 0, Overflow},
      {"&H-1", 0, Overflow},
      {"&H-0", 0, ""},
      {"&H-", 0, ""},
      {"&H+1F", 31, ""},
      {"&-5", 0, Overflow},
      {"&777", 511, ""},
      {"&O17", 15, ""},
      {"&o17", 15, ""},
      {"&78", 7, ""},
      {"&8", 0, ""},
      {"&O37777777777", -1, ""},
      {"&O40000000000", 0, Overflow},
      {"&H", 0, ""},
      {"&", 0, ""},
      {"&HG", 0, ""},
      {"&H 10", 0, ""},        // no blank is ignored here
      {"\r&H10", 0, ""},       // a CR first makes it the decimal form
      {"&H\xA6", 0, ""},       // upper-cases to "A" in a name, but is no digit
      {"&\xA7" "17", 0, ""},   // nor is it the letter O
      {"&HFFFF%", -1, ""},
      {"&H10000%", 0, Mismatch},
      {"&HFFFF&", 65535, ""},
      {"&H7FFFFFFF&", 2147483647, ""},
      {"&H80000000&", 0, Mismatch},
      {"&H10!", 16, ""},
      {"&HFFFF#", -1, ""},
      {"&HFFFF@", -1, ""},
  };
  for (const ParseCase& c : cases) ExpectParses(c);
}

// Random decimal texts against the C library's correctly rounded strtod,
// given the same digits with every significant digit after the 19th zeroed.
TEST(ParseNumberTest, RoundsLikeAnExactConversion) {
  // The fixed seed gives the same texts on each run, so a failing text can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text = round % 2 ? "-" : "";
    std::string truncated = text;
    int digits = 1 + static_cast<int>(random() % 30);
    // The point may fall before the first digit, giving ".12". When point equals digits the loop
    // ends before reaching it, so the text has no point at all.
    int point = static_cast<int>(random() % (digits + 1));
    int significant = 0;
    for (int i = 0; i < digits; ++i) {
      if (i == point) text += '.', truncated += '.';
      char digit = static_cast<char>('0' + random() % 10);
      // Zeros in front do not count; counting starts at the first nonzero digit and includes the
      // zeros after it. "0012" has two significant digits.
      if (digit != '0' || significant > 0) ++significant;
      text += digit;
      // A digit past the nineteenth is replaced by 0, not left out, since leaving out one before
      // the point would make the value ten times smaller.
      truncated += significant > 19 ? '0' : digit;
    }
    // Exponents run from -350 to 329, far enough to pass both ends of the double range. The cast
    // to int comes before the subtraction because the engine's unsigned result would wrap below
    // zero.
    std::string exponent = 'E' + std::to_string(static_cast<int>(random() % 680) - 350);
    text += exponent;
    truncated += exponent;

    double expected = std::strtod(truncated.c_str(), nullptr);
    double value = 0;
    std::string stops = FailureMessageOf([&] { value = ParseNumber(text); });
    // strtod reports a value too large as infinity, where ParseNumber has to stop instead.
    if (std::isinf(expected)) {
      EXPECT_EQ(stops, Overflow) << text;
    } else {
      EXPECT_EQ(stops, "") << text;
      // The comparison is exact on purpose; a tolerance would hide an error of one unit in the
      // last place.
      EXPECT_EQ(value, expected) << text;
    }
  }
}

// The range is judged after rounding. 32767.49 becomes 32767 and fits, while 32767.5 goes to the
// even 32768 and stops; on the other side -32768.5 goes to the even -32768 and still fits.
// 0.49999999999999994 guards against rounding by adding 0.5, since that sum is 1 in double
// arithmetic. NaN and the infinities stop like other values out of range.
TEST(ToInt16Test, RoundsHalfToEvenWithinSixteenBits) {
  struct Case {
    double x;
    int16_t value;  // unless it stops
    std::string stops;
  } cases[] = {
      {2.5, 2, ""},         {3.5, 4, ""},          {-0.5, 0, ""},
      {0.5, 0, ""},         {1.5, 2, ""},          {-2.5, -2, ""},
      {-1.5, -2, ""},       {567.8, 568, ""},      {567.2, 567, ""},
      {-567.8, -568, ""},   {0.49999999999999994, 0, ""},
      {-0.0, 0, ""},        {32767.49, 32767, ""}, {32766.5, 32766, ""},
      {-32768.5, -32768, ""},
      {32767.5, 0, Overflow},
      {32768, 0, Overflow},
      {-32768.51, 0, Overflow},
      {-32769, 0, Overflow},
      {1e300, 0, Overflow},
      {std::numeric_limits<double>::infinity(), 0, Overflow},
      {-std::numeric_limits<double>::infinity(), 0, Overflow},
      {std::numeric_limits<double>::quiet_NaN(), 0, Overflow},
  };
  for (const Case& c : cases) {
    int16_t value = 0;
    std::string stops = FailureMessageOf([&] { value = ToInt16(c.x); });
    EXPECT_EQ(stops, c.stops) << c.x;
    if (c.stops.empty()) {
      EXPECT_EQ(value, c.value) << c.x;
    }
  }
}

// The type mark changes the outcome: &HFFFF is already -1 when it gets to ToInt16, but &HFFFF&
// arrives as 65535 and is out of range.
TEST(ToInt16Test, RoundsNumbersReadFromText) {
  EXPECT_EQ(ToInt16(ParseNumber("567.8")), 568);
  EXPECT_EQ(ToInt16(ParseNumber("&HFFFF")), -1);
  EXPECT_EQ(FailureMessageOf([] { ToInt16(ParseNumber("&HFFFF&")); }), Overflow);
}

// The first byte is the sign, a space or "-", and no zero stands before the point. At most 15
// significant digits are shown, so 0.1 + 0.2 appears as .3. A fraction stays in plain form while
// 15 decimal places hold it: 1.23e-13 needs exactly 15, but 1.25e-14 would need 16 and takes the D
// form. Rounding comes before the choice of form, which is why 999999999999999.6 shows as 1D+15.
TEST(NumberTextTest, ShowsSignDigitsAndTheRightForm) {
  struct Case {
    double x;
    std::string text;
  } cases[] = {
      {1, " 1"},
      {0, " 0"},
      {-0.0, " 0"},
      {-1, "-1"},
      {500, " 500"},
      {1000000, " 1000000"},
      {0.5, " .5"},
      {0.25, " .25"},
      {-0.25, "-.25"},
      {0.1, " .1"},
      {0.01, " .01"},
      {0.1 + 0.2, " .3"},
      {1.0 / 3, " .333333333333333"},
      {2.0 / 3, " .666666666666667"},
      {123.456, " 123.456"},
      {-12345.678, "-12345.678"},
      {1e14, " 100000000000000"},
      {999999999999999, " 999999999999999"},
      {-999999999999999, "-999999999999999"},
      {999999999999999.6, " 1D+15"},  // rounding carries into a 16th digit
      {1e15, " 1D+15"},
      {-1e15, "-1D+15"},
      {1e15 + 1, " 1D+15"},
      {1.5e15, " 1.5D+15"},
      {123456789012345678.0, " 1.23456789012346D+17"},
      {-123456789012345678.0, "-1.23456789012346D+17"},
      {1e-15, " .000000000000001"},
      {1.23e-13, " .000000000000123"},
      {1e-16, " 1D-16"},
      {1.5e-15, " 1.5D-15"},
      {1.25e-14, " 1.25D-14"},
      {1e100, " 1D+100"},
      {1e-100, " 1D-100"},
      {-1.5e300, "-1.5D+300"},
      {Largest, " 1.79769313486232D+308"},
      {std::numeric_limits<double>::denorm_min(), " 4.94065645841247D-324"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.x), c.text) << c.x;
  }
}

TEST(NumberTextTest, ShowsWholeNumbersBelowTenToTheFifteenAsTheirDigits) {
  std::mt19937_64 random(11);
  for (int round = 0; round < 10000; ++round) {
    uint64_t whole = random() % 1'000'000'000'000'000;
    // Dividing by 10^0 to 10^14 spreads the cases over short and long numbers; without it nearly
    // all would have 14 or 15 digits. Values below 10^15 fit a double exactly.
    whole /= static_cast<uint64_t>(std::pow(10, random() % 15));
    EXPECT_EQ(NumberText(static_cast<double>(whole)), ' ' + std::to_string(whole));
    // Taking one more away keeps the value negative when whole is 0, since -0.0 shows as " 0" with
    // no minus.
    EXPECT_EQ(NumberText(-static_cast<double>(whole) - 1), '-' + std::to_string(whole + 1));
  }
}

// Any finite double, shown and read back, is the double nearest to its
// 15-digit rounding.
TEST(NumberTextTest, ReadsBackAsItsFifteenDigitRounding) {
  std::mt19937_64 random(13);
  for (int round = 0; round < 20000; ++round) {
    // Random bits taken as a double reach tiny, huge and denormal values alike. memcpy is the
    // defined way to reinterpret them, and the patterns for NaN and infinity are skipped below.
    uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    char rounded[40];
    // One digit before the point and 14 after it make the 15 significant digits NumberText shows.
    std::snprintf(rounded, sizeof rounded, "%.14e", x);
    double expected = std::strtod(rounded, nullptr);
    Text text = NumberText(x);
    double value = 0;
    std::string stops = FailureMessageOf([&] { value = ParseNumber(text); });
    // Rounding to 15 digits can pass the largest double: Largest shows as 1.79769313486232D+308,
    // which is above it, so reading that text back stops.
    if (std::isinf(expected)) {
      EXPECT_EQ(stops, Overflow) << text;
    } else {
      EXPECT_EQ(stops, "") << text;
      EXPECT_EQ(value, expected) << text << " for " << rounded;
    }
    EXPECT_NE(text.back(), ' ') << text;
  }
}

// Random byte texts, many of them made of the bytes a number is written
// with: ParseNumber returns a finite value or stops with one of its two
// messages; it never crashes or hangs. Raw engine output keeps the texts the
// same on every platform.
TEST(ParseNumberFuzzTest, ReturnsOrStopsWithOverflowOrTypeMismatch) {
  static constexpr char NumberBytes[] = "0123456789+-.eEdD&hHoOfF%!#@ \t\r\n";
  std::mt19937 random(20240601);
  for (int round = 0; round < 50000; ++round) {
    // Lengths run from 0 to 159, so some texts go past the 128 bytes ParseNumber reads.
    std::string text(random() % 160, '\0');
    bool numberLike = random() % 4 != 0;
    for (char& byte : text) {
      // sizeof counts the closing zero byte of the literal, and the - 1 keeps it out of the
      // choice.
      byte = numberLike ? NumberBytes[random() % (sizeof NumberBytes - 1)]
                        : static_cast<char>(random() % 256);
    }
    double value = 0;
    std::string stops = FailureMessageOf([&] { value = ParseNumber(text); });
    if (stops.empty()) {
      ASSERT_TRUE(std::isfinite(value)) << "round " << round;
    } else {
      ASSERT_TRUE(stops == Overflow || stops == Mismatch) << "round " << round << ": " << stops;
    }
  }
}

// Plain digits are read without the general reader; both must agree on
// every length, leading zeros and the 15-digit edge included.
TEST(ParseNumberTest, PlainDigitsReadAsTheirValue) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"0042", 42},
      {"000000000000000", 0},
      {"999999999999999", 999'999'999'999'999},
      {"1234567890123456", 1'234'567'890'123'456},  // 16 digits: the general way
      {"  12", 12},                                 // leading blanks are skipped first
      {"12 ", 12},                                  // a blank inside: the general way
      {"12AB", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << c.text;

  std::mt19937_64 random(5);
  for (int round = 0; round < 2000; ++round) {
    uint64_t whole = random() % 1'000'000'000'000'000;
    whole /= static_cast<uint64_t>(std::pow(10, random() % 15));
    // Up to two zeros in front make texts of at most 17 digits, so some cross the 15-digit edge
    // while their value stays below 10^15.
    std::string digits = std::string(random() % 3, '0') + std::to_string(whole);
    // The same digits with a harmless "#" mark take the general way.
    EXPECT_EQ(ParseNumber(digits), ParseNumber(digits + "#")) << digits;
    // Agreement between the two ways is not enough, as both could be wrong alike; this check ties
    // them to the known value.
    EXPECT_EQ(ParseNumber(digits), static_cast<double>(whole)) << digits;
  }
}

}  // namespace
}  // namespace kestro
