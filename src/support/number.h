// Numbers read from texts and written as texts, as the DOS-era run does it.
// ParseNumber reads the number at the start of a text into a double (never
// failing on text that is no number: that reads as 0); ToInt16 rounds it half
// to even into 16 bits; NumberText shows a double with a sign byte and up to
// 15 significant digits ("D" exponent form beyond).
#pragma once

#include <cstdint>
#include <string_view>

#include "support/text.h"

namespace kestro {

// Fails with "Overflow" (beyond the largest double; radix values over 32
// bits; "-" after a radix mark with a value other than 0) or "Type mismatch"
// (a type mark the number does not satisfy).
double ParseNumber(std::string_view s);

// Round half to even; "Overflow" outside -32768..32767 after rounding.
int16_t ToInt16(double x);

// " 1", "-1", " .25", " 1D+15": sign byte, digits, no trailing space.
Text NumberText(double x);

}  // namespace kestro
