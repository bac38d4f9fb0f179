// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "runtime/failure.h"

namespace kestro {
namespace {

// Code page 850 letter pairs, lower member first. Each byte is in at most
// one pair; 0xD0/0xD1 is deliberately not among them.
constexpr std::pair<unsigned char, unsigned char> LetterPairs[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7},
    {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4},
    {0x8B, 0xD8}, {0x8C, 0xD7}, {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2},
    {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA}, {0x97, 0xEB}, {0x98, 0x59},
    {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0}, {0xA3, 0xE9},
    {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F}, {0xC6, 0xC7}, {0xE4, 0xE5},
    {0xE7, 0xE8}, {0xEC, 0xED},
};

constexpr std::array<unsigned char, 256> BuildUpperTable() {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    table[byte] = static_cast<unsigned char>(byte);
  }
  for (int byte = 'a'; byte <= 'z'; ++byte) {
    table[byte] = static_cast<unsigned char>(byte - 'a' + 'A');
  }
  // Either member maps to the upper one; for the ASCII upper members
  // (Y, A, O) that is the identity they already have.
  for (auto [lower, upper] : LetterPairs) {
    table[lower] = upper;
    table[upper] = upper;
  }
  return table;
}

constexpr std::array<unsigned char, 256> UpperTable = BuildUpperTable();

constexpr char Space = ' ';

Text SubText(std::string_view s, size_t from, size_t count) {
  return Text(s.substr(from, count));
}

// Where in t the byte that Find looks for stands: the first that is not a
// digit, a space or a colon, which fill the times and addresses of a log
// line (an own-net text such as "2:250/" is looked for by its "/"), so that
// a byte found is seldom a false start; the first byte when t has no other.
size_t RareByteAt(std::string_view t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!IsDigitByte(t[i]) && t[i] != Space && t[i] != ':') return i;
  }
  return 0;
}

// s.find(t, from) for a t of one byte or more: the scan looks for marks in
// every line it reads. memchr finds a candidate by one of t's bytes, checked
// here in place rather than with a call.
size_t Find(std::string_view s, std::string_view t, size_t from) {
  if (t.size() > s.size() - from) return std::string_view::npos;
  const size_t rare = RareByteAt(t);
  const char* last = s.data() + s.size() - t.size();  // the last place t may start
  for (const char* at = s.data() + from; at <= last; ++at) {
    const char* byte = static_cast<const char*>(
        std::memchr(at + rare, t[rare], static_cast<size_t>(last - at) + 1));
    if (byte == nullptr) break;
    at = byte - rare;
    if (SameBytes(at, t.data(), t.size())) return static_cast<size_t>(at - s.data());
  }
  return std::string_view::npos;
}

}  // namespace

int16_t ToArgument16(int64_t count) {
  // Conversion to a narrower signed type is modulo 2^16 since C++20.
  return static_cast<int16_t>(count);
}

int16_t TextLength(std::string_view s) {
  return static_cast<int16_t>(s.size());
}

Text ConcatText(std::string_view a, std::string_view b, Step where) {
  if (a.size() + b.size() > static_cast<size_t>(MaxTextLength)) {
    StopWithFailure(msg::IllegalFunctionCall, where);
  }
  Text joined;
  joined.reserve(a.size() + b.size());
  joined.append(a);
  joined.append(b);
  return joined;
}

bool TextEquals(std::string_view a, std::string_view b) { return a == b; }

int16_t FindText(int16_t start, std::string_view s, std::string_view t, Step where) {
  if (s.empty()) return 0;
  if (start < 1) StopWithFailure(msg::IllegalFunctionCall, where);
  if (static_cast<size_t>(start) > s.size()) return 0;
  if (t.empty()) return start;
  size_t found = Find(s, t, static_cast<size_t>(start) - 1);
  return found == std::string_view::npos ? 0
                                         : static_cast<int16_t>(found + 1);
}

Text LeftText(std::string_view s, int16_t n, Step where) {
  if (n < 0) StopWithFailure(msg::IllegalFunctionCall, where);
  return SubText(s, 0, static_cast<size_t>(n));
}

namespace {
std::string_view MidView(std::string_view s, int16_t start, int16_t n, Step where) {
  if (start < 1 || n < 0) StopWithFailure(msg::IllegalFunctionCall, where);
  if (static_cast<size_t>(start) > s.size()) return {};
  return s.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(n));
}
}  // namespace

Text MidText(std::string_view s, int16_t start, int16_t n, Step where) { return Text(MidView(s, start, n, where)); }

Text MidText(std::string_view s, int16_t start, Step where) { return Text(MidTextView(s, start, where)); }

std::string_view MidTextView(std::string_view s, int16_t start, Step where) {
  return MidView(s, start, static_cast<int16_t>(MaxTextLength), where);
}

Text TrimRight(std::string_view s) {
  size_t last = s.find_last_not_of(Space);
  return last == std::string_view::npos ? Text() : SubText(s, 0, last + 1);
}

Text TrimLeft(std::string_view s) {
  size_t first = s.find_first_not_of(Space);
  return first == std::string_view::npos ? Text()
                                         : SubText(s, first, s.size());
}

Text TrimBoth(std::string_view s) { return Text(TrimBothView(s)); }

std::string_view TrimBothView(std::string_view s) {
  size_t first = s.find_first_not_of(Space);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(Space) + 1 - first);
}

unsigned char UpperByte(unsigned char byte) { return UpperTable[byte]; }

Text ToUpper(std::string_view s) {
  Text upper(s.size(), '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    upper[i] = static_cast<char>(UpperTable[static_cast<unsigned char>(s[i])]);
  }
  return upper;
}

Text TextUntil(std::string_view s, int16_t start, char delimiter, Step where) {
  return Text(TextUntilView(s, start, delimiter, where));
}

std::string_view TextUntilView(std::string_view s, int16_t start, char delimiter, Step where) {
  // The widening caller's first step is MidText(s, start, 1).
  if (start < 1) StopWithFailure(msg::IllegalFunctionCall, where);
  size_t from = static_cast<size_t>(start) - 1;
  size_t found = from < s.size() ? s.find(delimiter, from)
                                 : std::string_view::npos;
  if (found == std::string_view::npos) {
    // No delimiter: the piece stops growing at the end of s, but the
    // caller's count goes on to MaxTextLength + 1, which MidText receives
    // as -32768 and refuses.
    StopWithFailure(msg::IllegalFunctionCall, where);
  }
  return s.substr(from, found - from);
}

namespace {
constexpr unsigned char Delete = 127;
bool IsControlByte(unsigned char byte) { return byte < ' ' || byte == Delete; }
}  // namespace

bool HoldsControlByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char byte) { return IsControlByte(static_cast<unsigned char>(byte)); });
}

Text Quoted(std::string_view text) {
  Text quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  return quoted;
}

Text CaretNotation(std::string_view s) {
  constexpr unsigned char CaretFlip = 0x40;
  Text shown;
  shown.reserve(s.size());
  for (unsigned char byte : s) {
    if (IsControlByte(byte)) {
      shown += '^';
      byte ^= CaretFlip;
    }
    shown += static_cast<char>(byte);
  }
  return shown;
}

Text ShellWord(std::string_view word) {
  bool plain = !word.empty();
  for (unsigned char c : word) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '/' || c == '_' || c == '-' || c == ':';
    plain = plain && allowed;
  }
  if (plain) return Text(word);
  Text quoted = "'";
  for (char c : word) quoted += c == '\'' ? Text("'\\''") : Text(1, c);
  return quoted + "'";
}

}  // namespace kestro
