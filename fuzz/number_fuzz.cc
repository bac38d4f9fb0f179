// SPDX-License-Identifier: GPL-2.0-or-later
// ParseNumber over arbitrary text, then ToInt16 and NumberText on what it
// read. Besides the failure property: the value read is finite, NumberText
// starts with its sign byte, and a number shown and read back shows the same
// (15 significant digits survive the trip through a double).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "runtime/number.h"

namespace {

using namespace kestro;

// Shown with 15 digits, the largest doubles read back as more than the
// largest double: such a shown number overflows on the way back.
constexpr double LargestShownWithin = 1.79769313486231e308;

void CheckShown(double x) {
  Text shown = NumberText(x);
  fuzz::Require(!shown.empty() && (shown[0] == ' ' || shown[0] == '-'), "NumberText without its sign byte:", shown);
  fuzz::Require((shown[0] == '-') == (x < 0), "NumberText with the wrong sign:", shown);
  double again = 0;
  std::string_view stop = fuzz::StopMessageOf([&] { again = ParseNumber(shown); });
  if (!stop.empty()) {
    fuzz::Require(stop == msg::Overflow && std::fabs(x) > LargestShownWithin, "a shown number does not read back:", shown);
    return;
  }
  fuzz::Require(NumberText(again) == shown, "a shown number reads back as another:", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  std::string_view stop = fuzz::StopMessageOf([&] { value = ParseNumber(text); });
  if (stop.empty()) {
    fuzz::Require(std::isfinite(value), "ParseNumber gave a value that is not finite");
    CheckShown(value);
    (void)fuzz::StopMessageOf([&] { (void)ToInt16(value); });
  }
  // The same bytes taken as a double, the way a counter could hold any.
  if (size >= sizeof(double)) {
    double raw = 0;
    std::memcpy(&raw, data, sizeof raw);
    if (std::isfinite(raw)) CheckShown(raw);
    (void)fuzz::StopMessageOf([&] { (void)ToInt16(raw); });
  }
  return 0;
}
