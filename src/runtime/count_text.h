// SPDX-License-Identifier: GPL-2.0-or-later
// The text of the line counter, which a scan shows for every log line.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestro {

// The NumberText of a count that mostly grows by one at a time, as the line
// counter does: kept, and stepped in place to a next whole number by its
// last digits (" 199" to " 200"), so that a count shown for every log line
// costs no conversion.
class CountText {
 public:
  // The longest text: "-1.23456789012345D-308" and room to spare.
  static constexpr size_t Capacity = 24;

  // The NumberText of value(); empty before the first Set.
  std::string_view text() const { return std::string_view(text_, length_); }
  double value() const { return value_; }

  // Whether the text is that of `value`.
  bool Holds(double value) const { return length_ > 0 && value == value_; }

  // Whether Step(by) can make the text of value() + by in place: value() is
  // whole, from 0 up, and value() + by has as many digits.
  bool CanStep(double by) const { return steppable_ && value_ + by < sameLengthLimit_; }

  // The text of value() + by, made in place by adding the digits of `by`.
  // REQUIRES: CanStep(by); `by` whole, from 1 up.
  void Step(double by);

  // The text of `value`: stepped from the last one when it lies a whole
  // number above it with as many digits, else made afresh (when it differs).
  // REQUIRES: value is finite.
  void Take(double value);

  // The text of `value`, converted afresh.
  // REQUIRES: value is finite.
  void Set(double value);

 private:
  char text_[Capacity] = {};
  size_t length_ = 0;
  double value_ = 0;
  bool steppable_ = false;      // a whole value from 0 up, shown as digits
  double sameLengthLimit_ = 0;  // the first number with a digit more
};

}  // namespace kestro
