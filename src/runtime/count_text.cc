// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/count_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/number.h"

namespace kestro {

void CountText::Take(double value) {
  double by = value - value_;
  if (by >= 1 && CanStep(by) && IsWholeShownAsDigits(by)) {
    Step(by);
  } else if (!Holds(value)) {
    Set(value);
  }
}

void CountText::Set(double value) {
  Text text = NumberText(value);
  length_ = std::min(text.size(), Capacity);  // NumberText never reaches it
  std::memcpy(text_, text.data(), length_);
  value_ = value;
  steppable_ = IsWholeShownAsDigits(value);
  // The digits follow the sign; below ShownAsDigitsBelow every whole number of
  // as many digits shows as its digits.
  sameLengthLimit_ = steppable_ ? std::pow(10.0, static_cast<double>(length_ - 1)) : 0;
}

void CountText::Step(double by) {
  value_ += by;
  // Written addition from the last digit; CanStep leaves no carry past the
  // first digit.
  auto added = static_cast<uint64_t>(by);
  int carry = 0;
  for (size_t at = length_ - 1; added > 0 || carry > 0; --at) {
    int digit = text_[at] - '0' + static_cast<int>(added % 10) + carry;
    added /= 10;
    carry = digit / 10;
    text_[at] = static_cast<char>('0' + digit % 10);
  }
}

}  // namespace kestro
