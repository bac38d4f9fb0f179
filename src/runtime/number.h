// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers read from texts and written as texts: KESTRO.CFG's zone, net and
// node, the parts of a pending entry, and every count shown on the screen.
// ParseNumber reads the number at the start of a text into a double (never
// failing on text that is no number: that reads as 0); ToInt16 rounds it half
// to even into 16 bits; NumberText shows a double with a sign byte and up to
// 15 significant digits ("D" exponent form beyond).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/failure.h"
#include "runtime/text.h"

namespace kestro {

// The number at the start of s, after leading spaces, tabs and line feeds;
// at most the next 128 bytes take part.
//
// Decimal form: blanks (space, tab, CR, LF) are ignored anywhere ("1 2" is
// 12), letters count in either case; one sign, digits with at most one ".",
// then an optional exponent "E" or "D" with its own sign and digits (the
// letter alone means exponent 0). The first byte that fits none of this ends
// the number. No mantissa digit gives 0. Otherwise the value is the written
// one with every significant digit after the 19th taken as 0, rounded to the
// nearest double; too small gives 0, above the largest finite double fails
// with "Overflow". The byte that ends a number of at least one byte is a type
// mark when it is "%" (whole, no ".", no exponent, 16-bit range), "&" (same,
// 32-bit range), "!" or "#" (always), or "@" (no exponent, at most four
// digits after ".", value * 10000 in the signed 64-bit range); a mark that
// does not fit fails with "Type mismatch" and a mark never changes the value.
//
// Radix form, when the first byte is "&": "&H" hexadecimal, "&O" or a bare
// "&" octal, in either case; an optional sign right after the mark ("-" with
// a value other than 0 fails with "Overflow"); digits up to the first byte
// that is no digit of the radix, no blank ignored. A value wider than 32 bits
// fails with "Overflow"; below 65536 it reads as 16-bit two's complement
// ("&HFFFF" is -1), otherwise as 32-bit. A "%" right after it needs a value
// below 65536, a "&" a value below 2^31 and then reads it unsigned ("&HFFFF&"
// is 65535); otherwise "Type mismatch". "!", "#" and "@" change nothing.
double ParseNumber(std::string_view s, Step where = {});

// Round half to even; "Overflow" outside -32768..32767 after rounding (and
// for infinities and NaN).
int16_t ToInt16(double x, Step where = {});

// " 1", "-1", " .25", " 1D+15": "-" for a negative x, otherwise a space; x
// rounded to 15 significant digits without trailing zeros; plain when the
// last digit's power of ten e lies in -15..15 and at most 15 digits stand
// before the point (no "0" before a leading "."), otherwise the first digit,
// "." and the rest when there are more, "D", the exponent's sign and at least
// two exponent digits. Nothing follows the digits.
// REQUIRES: x is finite.
Text NumberText(double x);

// Whole numbers whose magnitude is below this show as their digits in
// NumberText: 10 to the most significant digits it shows.
inline constexpr double ShownAsDigitsBelow = 1e15;

// Whether `value` is a whole number from 0 up that NumberText shows as its
// digits. Below ShownAsDigitsBelow a whole number converts to an integer
// and back unchanged: no call to floor on the counters' path.
inline bool IsWholeShownAsDigits(double value) {
  return value >= 0 && value < ShownAsDigitsBelow && value == static_cast<double>(static_cast<uint64_t>(value));
}

}  // namespace kestro
