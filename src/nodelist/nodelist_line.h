// SPDX-License-Identifier: GPL-2.0-or-later
// One line of a nodelist, FidoNet's list of who is who: a comment (";"
// first), or a data line of comma-separated fields (keyword, number, system
// name, location, sysop name, phone, speed, then flags) with underscores
// written for spaces. Lists come from other systems, so every line is
// checked before a field of it is used: a line that fails a check is
// unreadable, with the reason in words, and the rest of the list stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestro::nodelist {

// The keyword of a data line; Node for the empty keyword.
enum class Keyword : uint8_t { Node, Zone, Region, Host, Hub, Pvt, Hold, Down };

// A data line is longer than no real list writes one; a longer line is
// unreadable, whatever it holds.
inline constexpr size_t MaxLineLength = 1024;
// Node, net and zone numbers are 0 to this.
inline constexpr unsigned MaxNumber = 32767;
// A data line has at least the seven fields up to the speed.
inline constexpr int RequiredFields = 7;

// The fields of a data line that KESTRO uses, as views into the line, the
// underscores kept (SpacedName turns them into spaces).
struct DataFields {
  Keyword keyword = Keyword::Node;
  uint16_t number = 0;
  std::string_view system, location, sysop;
};

enum class LineKind : uint8_t { Data, Comment, Blank, Unreadable };

struct LineReading {
  LineKind kind = LineKind::Blank;
  DataFields fields;          // for Data
  std::string_view problem;   // for Unreadable: why, such as "a number outside 0 to 32767"
};

// Reads `line`, given without its line end (a CR before the LF already cut
// off). Blank: an empty line, or the end-of-text byte 26 alone. Unreadable:
// longer than MaxLineLength, a control byte in a data line, fewer than
// RequiredFields fields, an unknown keyword, a number that is not 0 to
// MaxNumber in decimal digits.
LineReading ReadNodelistLine(std::string_view line);

// The day number a list's first line names (";A FidoNet Nodelist for
// Friday, December 25, 2026 -- Day number 359 : 12345"): 1 to 366, or 0
// when the line names none.
int HeaderDayNumber(std::string_view firstLine);

// The checksum the first line names after the day number (": 12345"), or -1
// when it names none.
long HeaderChecksum(std::string_view firstLine);

// The checksum of a list: the CRC-16 (polynomial 0x1021, start 0) of every
// byte after the first line's line end, the end-of-text byte 26 at the end
// left out.
uint16_t ListChecksum(std::string_view bytes);

// ASCII letters compared without their case, as keywords and file names
// of lists are.
char LowerCase(char c);
bool SameIgnoringCase(std::string_view a, std::string_view b);

// `field` with each underscore read as the space it stands for.
std::string SpacedName(std::string_view field);

}  // namespace kestro::nodelist
