// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/nodelist_line.h"

#include <array>

#include "runtime/text.h"

namespace kestro::nodelist {
namespace {

// Checks and splits one line of a nodelist, reads the numbers its first line names, and computes
// the list's checksum. A line passes the length, blank and comment tests first, and only what
// remains is split and has its keyword and number checked; the first failed check decides the
// reason given. The two header readers look for the same mark and share one number parser. The
// checksum runs over lookup tables that are built at compile time.
constexpr char EndOfText = 26;

struct KeywordName {
  std::string_view name;
  Keyword keyword;
};

// The empty name makes a line that starts with a comma a plain node.
constexpr KeywordName KeywordNames[] = {
    {"", Keyword::Node},         {"Zone", Keyword::Zone}, {"Region", Keyword::Region},
    {"Host", Keyword::Host},     {"Hub", Keyword::Hub},   {"Pvt", Keyword::Pvt},
    {"Hold", Keyword::Hold},     {"Down", Keyword::Down},
};

bool KeywordOf(std::string_view field, Keyword& keyword) {
  for (const KeywordName& known : KeywordNames) {
    if (SameIgnoringCase(field, known.name)) {
      keyword = known.keyword;
      return true;
    }
  }
  return false;
}

// Decimal digits only, at most MaxNumber.
bool ListNumber(std::string_view field, uint16_t& number) {
  if (field.empty()) return false;
  unsigned value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps the value from overflowing, however long the field: it is at
    // most 32767 before the next multiplication.
    if (value > MaxNumber) return false;
  }
  number = static_cast<uint16_t>(value);
  return true;
}

// The first five comma-separated fields of `line`; false when it has
// fewer than RequiredFields.
bool SplitFields(std::string_view line, std::array<std::string_view, 5>& fields) {
  size_t at = 0;
  int found = 0;
  // Seven fields need six commas, so the loop ends at the sixth and never looks at what follows
  // it.
  while (found < RequiredFields - 1) {
    size_t comma = line.find(',', at);
    if (comma == std::string_view::npos) return false;
    // The sixth field is counted but has no place in the array.
    if (found < static_cast<int>(fields.size())) fields[found] = line.substr(at, comma - at);
    at = comma + 1;
    ++found;
  }
  return true;
}

LineReading Unreadable(std::string_view why) { return {LineKind::Unreadable, {}, why}; }

LineReading ReadDataLine(std::string_view line) {
  if (HoldsControlByte(line)) return Unreadable("a control byte inside the line");
  std::array<std::string_view, 5> fields;
  if (!SplitFields(line, fields)) return Unreadable("fewer than seven fields");
  LineReading reading{LineKind::Data, {}, {}};
  if (!KeywordOf(fields[0], reading.fields.keyword)) return Unreadable("an unknown keyword");
  if (!ListNumber(fields[1], reading.fields.number)) return Unreadable("a number outside 0 to 32767");
  reading.fields.system = fields[2];
  reading.fields.location = fields[3];
  reading.fields.sysop = fields[4];
  return reading;
}

// The decimal number at the start of `text` after any spaces; -1 when
// there is none (or it is absurdly long).
long LeadingNumber(std::string_view text) {
  size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return -1;
  // -1 means no digit seen yet, which keeps "no number" apart from a written 0.
  long value = -1;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = (value < 0 ? 0 : value * 10) + (text[at] - '0');
    if (value > 99999) return -1;
  }
  return value;
}

constexpr std::string_view DayNumberMark = "Day number";

// The CRC-16 eight bytes at a time: Tables[k][b] is what byte b followed by
// k zero bytes adds to the CRC, so that eight bytes cost eight lookups.
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    auto crc = static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      // The top bit shifted out brings in the polynomial. Byte 1 starts as 0x0100, reaches 0x8000
      // after seven shifts, and the eighth leaves 0x1021.
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    tables[0][byte] = crc;
  }
  for (size_t k = 1; k < tables.size(); ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      uint16_t before = tables[k - 1][byte];
      // Feeds one more zero byte through the CRC. For byte 1, 0x1021 becomes 0x2100 ^
      // tables[0][0x10], which is 0x2100 ^ 0x1231 = 0x3331.
      tables[k][byte] = static_cast<uint16_t>((before << 8) ^ tables[0][before >> 8]);
    }
  }
  return tables;
}

constexpr CrcTables Crc = MakeCrcTables();

uint16_t CrcOfByte(uint16_t crc, unsigned char byte) {
  return static_cast<uint16_t>((crc << 8) ^ Crc[0][((crc >> 8) ^ byte) & 0xFF]);
}

// Needs eight readable bytes at `b`. The old CRC is 16 bits wide, so it mixes into the first two
// bytes only; b[0] has seven bytes after it and so uses table 7, while b[7] has none and uses
// table 0.
uint16_t CrcOfEight(uint16_t crc, const unsigned char* b) {
  return Crc[7][b[0] ^ (crc >> 8)] ^ Crc[6][b[1] ^ (crc & 0xFF)] ^ Crc[5][b[2]] ^ Crc[4][b[3]] ^
         Crc[3][b[4]] ^ Crc[2][b[5]] ^ Crc[1][b[6]] ^ Crc[0][b[7]];
}

}  // namespace

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes also keep the index within `b` in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerCase(a[i]) != LowerCase(b[i])) return false;
  }
  return true;
}

LineReading ReadNodelistLine(std::string_view line) {
  // This comes before the comment test, so an overlong comment is unreadable too.
  if (line.size() > MaxLineLength) return Unreadable("longer than 1024 bytes");
  if (line.empty() || line == std::string_view(&EndOfText, 1)) return {};
  if (line.front() == ';') return {LineKind::Comment, {}, {}};
  return ReadDataLine(line);
}

int HeaderDayNumber(std::string_view firstLine) {
  size_t mark = firstLine.find(DayNumberMark);
  if (mark == std::string_view::npos) return 0;
  long day = LeadingNumber(firstLine.substr(mark + DayNumberMark.size()));
  return day >= 1 && day <= 366 ? static_cast<int>(day) : 0;
}

long HeaderChecksum(std::string_view firstLine) {
  size_t mark = firstLine.find(DayNumberMark);
  if (mark == std::string_view::npos) return -1;
  // The search starts at the mark, so a colon earlier in the title is not taken for the one before
  // the checksum.
  size_t colon = firstLine.find(':', mark);
  if (colon == std::string_view::npos) return -1;
  long crc = LeadingNumber(firstLine.substr(colon + 1));
  // LeadingNumber lets through up to 99999, so 65536 and above are turned away here; its own -1
  // passes unchanged.
  return crc <= 0xFFFF ? crc : -1;
}

uint16_t ListChecksum(std::string_view bytes) {
  size_t firstEnd = bytes.find('\n');
  // A text without any LF has nothing after its first line, and its checksum is 0.
  bytes = firstEnd == std::string_view::npos ? std::string_view() : bytes.substr(firstEnd + 1);
  if (!bytes.empty() && bytes.back() == EndOfText) bytes.remove_suffix(1);
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = at + bytes.size();
  uint16_t crc = 0;
  // Whole groups of eight go first, then the up to seven bytes left: 20 bytes take two rounds here
  // and four single steps.
  for (; end - at >= 8; at += 8) crc = CrcOfEight(crc, at);
  for (; at < end; ++at) crc = CrcOfByte(crc, *at);
  return crc;
}

std::string SpacedName(std::string_view field) {
  std::string name(field);
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

}  // namespace kestro::nodelist
