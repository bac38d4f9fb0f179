// SPDX-License-Identifier: GPL-2.0-or-later
#include "ftn/remote_text.h"

#include <algorithm>

namespace kestro {
namespace {

// Twelve columns before "From ", so that it starts at column 13.
constexpr std::string_view FromIndent = "            ";

// The result is a view into `text`, empty when there are only spaces.
std::string_view TrimSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string PlainText(std::string_view text) {
  std::string plain(text);
  for (char& byte : plain) {
    // Where char is signed, bytes from 128 up would be negative and count as below 32 without this
    // cast.
    unsigned char value = static_cast<unsigned char>(byte);
    if (value < 32 || value == 127) byte = ' ';
  }
  return plain;
}

std::string CleanName(std::string_view name) {
  std::string cleaned = PlainText(name);
  std::replace(cleaned.begin(), cleaned.end(), '|', ' ');
  std::string_view kept = TrimSpaces(cleaned);
  // The first trim keeps outer spaces from using up the length; the second removes a space the cut
  // may leave at the end.
  return std::string(TrimSpaces(kept.substr(0, MaxNameLength)));
}

std::string FromLine(const FtnAddress& requester, const std::vector<FtnAddress>& addresses) {
  std::string line = std::string(FromIndent) + "From " + AddressText(requester) + ",";
  std::string_view separator = " ";
  for (const FtnAddress& other : addresses) {
    // All four numbers must match, so another point of the same node stays in the line.
    if (other == requester) continue;
    (line += separator) += AddressText(other);
    separator = ", ";
  }
  return line;
}

}  // namespace kestro
