// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "runtime/failure.h"

namespace kestro {
namespace {

// --- Reading ---------------------------------------------------------------

constexpr size_t MaxNumberBytes = 128;
constexpr size_t MaxSignificantDigits = 19;
// Written exponents are saturated here: far beyond any double, and small
// enough that adding the digit counts can never overflow.
constexpr int64_t ExponentLimit = 1'000'000;
// The largest finite double is 1797693134862315708.145... * 10^290: a value
// written with 19 significant digits exceeds it exactly when its scale is
// above 290, or 290 with digits above these.
constexpr std::string_view LargestDoubleDigits = "1797693134862315708";
constexpr int64_t LargestDoubleScale = 290;

constexpr int NoByte = -1;  // the number reaches the end of the bytes taking part

bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool IsIgnoredBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDecimalDigit(int c) { return c >= '0' && c <= '9'; }

// Only a-z: the code page letters that ToUpper turns into "A", "O" or "Y"
// must not become radix marks or hexadecimal digits here.
int AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : static_cast<unsigned char>(c);
}

// A decimal number as written, before it becomes a double.
struct WrittenNumber {
  bool taken = false;  // at least one byte belongs to the number
  bool negative = false;
  bool hasPoint = false;
  bool hasExponent = false;
  int digitCount = 0;       // mantissa digits, leading zeros included
  int fractionDigits = 0;   // of them, the ones after the point
  int significantCount = 0; // mantissa digits from the first non-zero one
  std::string significant;  // the first MaxSignificantDigits of those
  int64_t exponent = 0;     // as written, saturated at ExponentLimit
  int end = NoByte;         // the byte that ended the number
};

void AddMantissaDigit(WrittenNumber& number, char digit) {
  ++number.digitCount;
  if (number.hasPoint) ++number.fractionDigits;
  if (number.significantCount == 0 && digit == '0') return;
  ++number.significantCount;
  if (number.significant.size() < MaxSignificantDigits) {
    number.significant.push_back(digit);
  }
}

// Walks the decimal form, skipping ignored blanks and reading letters as
// upper case.
class DecimalReader {
 public:
  explicit DecimalReader(std::string_view bytes) : bytes_(bytes) {}

  // The next byte that is not an ignored blank, or NoByte.
  int Peek() {
    while (at_ < bytes_.size() && IsIgnoredBlank(bytes_[at_])) ++at_;
    if (at_ == bytes_.size()) return NoByte;
    return AsciiUpper(bytes_[at_]);
  }
  void Take() { ++at_; }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

int64_t ReadExponentDigits(DecimalReader& reader) {
  int64_t exponent = 0;
  for (int c = reader.Peek(); IsDecimalDigit(c); c = reader.Peek()) {
    exponent = std::min(exponent * 10 + (c - '0'), ExponentLimit);
    reader.Take();
  }
  return exponent;
}

WrittenNumber ReadDecimal(std::string_view bytes) {
  WrittenNumber number;
  DecimalReader reader(bytes);
  auto take = [&] {
    reader.Take();
    number.taken = true;
  };
  int c = reader.Peek();
  if (c == '+' || c == '-') {
    number.negative = c == '-';
    take();
  }
  for (c = reader.Peek(); IsDecimalDigit(c) || (c == '.' && !number.hasPoint);
       c = reader.Peek()) {
    if (c == '.') {
      number.hasPoint = true;
    } else {
      AddMantissaDigit(number, static_cast<char>(c));
    }
    take();
  }
  if (c == 'E' || c == 'D') {
    number.hasExponent = true;
    take();
    c = reader.Peek();
    bool negativeExponent = c == '-';
    if (c == '+' || c == '-') take();
    number.exponent = ReadExponentDigits(reader);
    if (negativeExponent) number.exponent = -number.exponent;
    c = reader.Peek();
  }
  number.end = c;
  return number;
}

double DecimalValue(const WrittenNumber& number) {
  if (number.significantCount == 0) return 0.0;
  // value = significant * 10^scale; dropped digits still count as zeros.
  int64_t kept = static_cast<int64_t>(number.significant.size());
  int64_t scale = number.exponent - number.fractionDigits +
                  (number.significantCount - kept);
  std::string padded = number.significant;
  padded.resize(MaxSignificantDigits, '0');
  int64_t paddedScale = scale - (int64_t{MaxSignificantDigits} - kept);
  if (paddedScale > LargestDoubleScale ||
      (paddedScale == LargestDoubleScale && padded > LargestDoubleDigits)) {
    StopWithFailure(msg::Overflow);
  }
  std::string digits = number.significant + "e" + std::to_string(scale);
  double value = 0.0;
  auto result =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Overflow is ruled out above, so out of range means too small.
  if (result.ec == std::errc::result_out_of_range) return 0.0;
  return number.negative ? -value : value;
}

// An optional sign and one or more digits, lying within low..high.
bool IsWholeWithin(const WrittenNumber& number, int64_t low, int64_t high) {
  if (number.digitCount == 0 || number.hasPoint || number.hasExponent) {
    return false;
  }
  // More digits than any bound here has; the rest fits an int64.
  if (number.significantCount > 18) return false;
  int64_t magnitude =
      number.significant.empty() ? 0 : std::stoll(number.significant);
  int64_t value = number.negative ? -magnitude : magnitude;
  return low <= value && value <= high;
}

// The "@" mark: the value times 10,000 must be a signed 64-bit integer.
bool FitsScaledBy10000(const WrittenNumber& number) {
  constexpr int ScaleDigits = 4;
  if (number.hasExponent || number.fractionDigits > ScaleDigits) return false;
  if (number.significantCount == 0) return true;
  int shift = ScaleDigits - number.fractionDigits;
  // At least 10^19 is beyond 2^63; below that every digit was kept.
  if (number.significantCount + shift > int{MaxSignificantDigits}) {
    return false;
  }
  uint64_t scaled = std::stoull(number.significant);
  for (int i = 0; i < shift; ++i) scaled *= 10;
  uint64_t limit = uint64_t{std::numeric_limits<int64_t>::max()} +
                   (number.negative ? 1 : 0);
  return scaled <= limit;
}

void CheckDecimalMark(const WrittenNumber& number) {
  if (!number.taken) return;
  bool fits = true;
  switch (number.end) {
    case '%':
      fits = IsWholeWithin(number, std::numeric_limits<int16_t>::min(),
                           std::numeric_limits<int16_t>::max());
      break;
    case '&':
      fits = IsWholeWithin(number, std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::max());
      break;
    case '@':
      fits = FitsScaledBy10000(number);
      break;
    default:  // "!" and "#" always fit; any other byte is no mark
      break;
  }
  if (!fits) StopWithFailure(msg::TypeMismatch);
}

// The value of c as a digit of the radix, or -1.
int RadixDigit(char c, int radix) {
  int upper = AsciiUpper(c);
  int digit = IsDecimalDigit(upper)           ? upper - '0'
              : upper >= 'A' && upper <= 'F' ? upper - 'A' + 10
                                             : -1;
  return digit < radix ? digit : -1;
}

constexpr uint64_t Max32Bits = 0xFFFF'FFFF;
constexpr uint64_t Limit16Bits = 0x1'0000;
constexpr uint64_t Limit31Bits = 0x8000'0000;

// The unsigned value of the radix digits from `at` on; moves `at` past them.
uint64_t ReadRadixDigits(std::string_view bytes, size_t& at, int radix) {
  uint64_t value = 0;
  for (; at < bytes.size(); ++at) {
    int digit = RadixDigit(bytes[at], radix);
    if (digit < 0) break;
    value = value * radix + digit;
    if (value > Max32Bits) StopWithFailure(msg::Overflow);
  }
  return value;
}

// The value as read under the type mark that follows it (NoByte for none).
double RadixReading(uint64_t value, int mark) {
  if (mark == '%' && value >= Limit16Bits) StopWithFailure(msg::TypeMismatch);
  if (mark == '&') {
    if (value >= Limit31Bits) StopWithFailure(msg::TypeMismatch);
    return static_cast<double>(value);
  }
  if (value < Limit16Bits) return static_cast<int16_t>(value);
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// REQUIRES: bytes starts with "&".
double ReadRadix(std::string_view bytes) {
  size_t at = 1;
  int radix = 8;
  if (at < bytes.size()) {
    int mark = AsciiUpper(bytes[at]);
    if (mark == 'H') radix = 16;
    if (mark == 'H' || mark == 'O') ++at;
  }
  bool negative = at < bytes.size() && bytes[at] == '-';
  if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-')) ++at;
  uint64_t value = ReadRadixDigits(bytes, at, radix);
  if (negative && value != 0) StopWithFailure(msg::Overflow);
  return RadixReading(value, at < bytes.size() ? bytes[at] : NoByte);
}

// Address parts and message file names are mostly a few digits and nothing
// else: their value is read straight. Up to 15 digits every value is an
// exact double, and with nothing after the digits there is no type mark to
// check; anything else goes the whole way.
constexpr size_t MaxPlainDigits = 15;

std::optional<double> PlainDigitsValue(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > MaxPlainDigits) return std::nullopt;
  uint64_t value = 0;
  for (char c : bytes) {
    if (!IsDecimalDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return static_cast<double>(value);
}

// --- Rounding --------------------------------------------------------------

double RoundHalfToEven(double x) {
  double below = std::floor(x);
  double fraction = x - below;  // exact for every finite double
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1;
}

// --- Showing ---------------------------------------------------------------

constexpr int MaxShownDigits = 15;

// A magnitude as its shown digits: digits * 10^lastPower.
struct ShownDigits {
  std::string digits;  // no trailing zeros
  int lastPower = 0;
};

// REQUIRES: magnitude is finite and above 0.
ShownDigits RoundToShownDigits(double magnitude) {
  // "d.dddddddddddddde+XX": the digits rounded to 15, then the power of the
  // first digit.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                              std::chars_format::scientific,
                              MaxShownDigits - 1);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  size_t e = text.find('e');
  ShownDigits shown;
  shown.digits.push_back(text[0]);
  shown.digits.append(text.substr(2, e - 2));
  std::string_view power = text.substr(e + 1);
  if (power.front() == '+') power.remove_prefix(1);
  int firstPower = 0;
  std::from_chars(power.data(), power.data() + power.size(), firstPower);
  shown.digits.erase(shown.digits.find_last_not_of('0') + 1);
  shown.lastPower = firstPower - static_cast<int>(shown.digits.size()) + 1;
  return shown;
}

void AppendPlain(Text& text, const ShownDigits& shown) {
  int k = static_cast<int>(shown.digits.size());
  int e = shown.lastPower;
  if (e >= 0) {
    text += shown.digits;
    text.append(static_cast<size_t>(e), '0');
  } else if (e + k > 0) {
    text.append(shown.digits, 0, static_cast<size_t>(e + k));
    text += '.';
    text.append(shown.digits, static_cast<size_t>(e + k));
  } else {
    text += '.';
    text.append(static_cast<size_t>(-(e + k)), '0');
    text += shown.digits;
  }
}

void AppendExponentForm(Text& text, const ShownDigits& shown) {
  int k = static_cast<int>(shown.digits.size());
  int power = shown.lastPower + k - 1;
  text += shown.digits[0];
  if (k > 1) {
    text += '.';
    text.append(shown.digits, 1);
  }
  text += 'D';
  text += power < 0 ? '-' : '+';
  int magnitude = std::abs(power);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
}

}  // namespace

double ParseNumber(std::string_view s, Step where) {
  return LocatedAt(where, [&] {
    size_t first = 0;
    while (first < s.size() && IsLeadingBlank(s[first])) ++first;
    std::string_view bytes = s.substr(first, MaxNumberBytes);
    if (std::optional<double> digits = PlainDigitsValue(bytes)) return *digits;
    if (!bytes.empty() && bytes.front() == '&') return ReadRadix(bytes);
    WrittenNumber number = ReadDecimal(bytes);
    double value = DecimalValue(number);
    CheckDecimalMark(number);
    return value;
  });
}

int16_t ToInt16(double x, Step where) {
  double rounded = RoundHalfToEven(x);
  // Written so that NaN fails too.
  if (!(rounded >= std::numeric_limits<int16_t>::min() &&
        rounded <= std::numeric_limits<int16_t>::max())) {
    StopWithFailure(msg::Overflow, where);
  }
  return static_cast<int16_t>(rounded);
}

Text NumberText(double x) {
  Text text(1, x < 0 ? '-' : ' ');
  double magnitude = std::fabs(x);
  // The counters on the console: whole numbers that need no rounding.
  if (magnitude < ShownAsDigitsBelow && magnitude == std::floor(magnitude)) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                static_cast<uint64_t>(magnitude));
    text.append(buffer, result.ptr);
    return text;
  }
  ShownDigits shown = RoundToShownDigits(magnitude);
  int k = static_cast<int>(shown.digits.size());
  bool plain = shown.lastPower >= -MaxShownDigits &&
               shown.lastPower <= MaxShownDigits &&
               shown.lastPower + k <= MaxShownDigits;
  if (plain) {
    AppendPlain(text, shown);
  } else {
    AppendExponentForm(text, shown);
  }
  return text;
}

}  // namespace kestro
