// SPDX-License-Identifier: GPL-2.0-or-later
// Byte texts and the operations on them. A Text is a sequence of 0 to
// MaxTextLength bytes of the DOS code page, any byte value included (NUL too);
// nothing is ever converted. Positions count from 1. Starts, counts, positions
// and lengths are 16-bit signed, as the callers pass them: a caller counting in
// a wider integer hands on its low 16 bits (ToArgument16).
//
// Every operation that cannot go on stops the run (StopWithFailure) with
// "Illegal function call"; none of them returns an error. Every text argument
// must hold at most MaxTextLength bytes (REQUIRES, not checked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/failure.h"

namespace kestro {

using Text = std::string;

inline constexpr int32_t MaxTextLength = 32767;

// The low 16 bits of a wider count, read as signed: 32768 becomes -32768.
int16_t ToArgument16(int64_t count);

// The number of bytes of s.
int16_t TextLength(std::string_view s);

// a followed by b. Fails past MaxTextLength bytes.
Text ConcatText(std::string_view a, std::string_view b, Step where = {});

// Same length and the same bytes: case and spaces count.
bool TextEquals(std::string_view a, std::string_view b);

// The smallest position >= start at which t occurs in s; 0 when none.
// The rules apply in this order: an empty s gives 0 (start is not looked at);
// start below 1 fails; start past the end of s gives 0; an empty t is found
// at start.
int16_t FindText(int16_t start, std::string_view s, std::string_view t, Step where = {});
inline int16_t FindText(std::string_view s, std::string_view t, Step where = {}) {
  return FindText(1, s, t, where);
}

// The `Word` of the bytes at `at`, in whatever alignment.
template <typename Word>
Word LoadWord(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Whether the `count` bytes at `a` and `b` are the same, count from 1 up:
// compared a word at a time, the last word overlapping the one before, so
// that a mark of a few bytes takes one or two compares and no call.
inline bool SameBytes(const char* a, const char* b, size_t count) {
  if (count >= sizeof(uint64_t)) {
    size_t last = count - sizeof(uint64_t);
    for (size_t i = 0; i < last; i += sizeof(uint64_t)) {
      if (LoadWord<uint64_t>(a + i) != LoadWord<uint64_t>(b + i)) return false;
    }
    return LoadWord<uint64_t>(a + last) == LoadWord<uint64_t>(b + last);
  }
  if (count >= sizeof(uint32_t)) {
    size_t last = count - sizeof(uint32_t);
    return LoadWord<uint32_t>(a) == LoadWord<uint32_t>(b) && LoadWord<uint32_t>(a + last) == LoadWord<uint32_t>(b + last);
  }
  if (count >= sizeof(uint16_t)) {
    size_t last = count - sizeof(uint16_t);
    return LoadWord<uint16_t>(a) == LoadWord<uint16_t>(b) && LoadWord<uint16_t>(a + last) == LoadWord<uint16_t>(b + last);
  }
  return *a == *b;
}

// The first n bytes of s (all of s when it is shorter). n below 0 fails,
// even when s is empty.
Text LeftText(std::string_view s, int16_t n, Step where = {});

// n bytes of s from start (fewer when s ends first; empty when start lies
// past the end). start below 1 or n below 0 fails. Without a count: the rest
// of s (the count MaxTextLength).
Text MidText(std::string_view s, int16_t start, int16_t n, Step where = {});
Text MidText(std::string_view s, int16_t start, Step where = {});
// MidText without a count, as a view into s: for the scan, which takes a
// piece of a line for every request it reads.
std::string_view MidTextView(std::string_view s, int16_t start, Step where = {});

// Spaces (0x20) only; tabs, NUL, CR and LF stay. TrimBoth trims both ends.
Text TrimRight(std::string_view s);
Text TrimLeft(std::string_view s);
Text TrimBoth(std::string_view s);
// TrimBoth as a view into s.
std::string_view TrimBothView(std::string_view s);

// Every byte mapped by UpperByte; the length stays.
Text ToUpper(std::string_view s);
// a-z to A-Z; either member of a code page 850 letter pair to the upper
// member (three pairs have an ASCII upper member: 0x98 "Y", 0xA6 "A",
// 0xA7 "O"; the pair 0xD0/0xD1 is left out). Every other byte is itself.
unsigned char UpperByte(unsigned char byte);

// The text of s from `start` up to, not including, the first `delimiter` at
// or after start. Start below 1 fails with "Illegal function call". When no
// delimiter comes (start past the end included) the run stops with "Illegal
// function call" as well: the piece is measured with a 16-bit count, which
// overflows before the search gives up. A text cut out of a log line or a
// pending entry therefore always ends at its delimiter, or stops the run.
Text TextUntil(std::string_view s, int16_t start, char delimiter, Step where = {});
// TextUntil as a view into s.
std::string_view TextUntilView(std::string_view s, int16_t start, char delimiter, Step where = {});

// s with every control byte (0 to 31 and 127) in caret notation: "^" and the
// byte with bit 6 flipped, so NUL is "^@", ESC "^[" and 127 "^?". Every
// other byte, 128 to 255 included, stays as it is. For output that reaches a
// terminal unfiltered: text from mailer logs comes from remote systems and
// must not carry escape sequences to the operator's terminal.
Text CaretNotation(std::string_view s);
// Whether s holds a byte that CaretNotation writes as a caret pair: 0 to 31
// or 127.
bool HoldsControlByte(std::string_view s);
// Whether `c` is one of the ASCII digits 0 to 9, whatever the host's locale.
constexpr bool IsDigitByte(char c) { return c >= '0' && c <= '9'; }

// `text` in double quotes, as a problem names a value; what prints the
// problem shows its control bytes (CaretNotation).
Text Quoted(std::string_view text);

// A word as a shell command takes it, for the commands that messages
// suggest: as it stands when it holds only letters, digits and . / _ - :,
// otherwise in single quotes.
Text ShellWord(std::string_view word);

}  // namespace kestro
