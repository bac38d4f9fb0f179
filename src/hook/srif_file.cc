// SPDX-License-Identifier: GPL-2.0-or-later
#include "hook/srif_file.h"

#include <algorithm>

namespace kestro {
namespace {

// Cuts the text at each LF, trims the line's end, splits keyword from value and stores the value
// in the one SrifFile that the lines fill in turn. No line is an error: a blank one matches no
// keyword and changes nothing.
constexpr std::string_view Blanks = " \t";

bool SameKeyword(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  size_t end = text.find_last_not_of(" \t\r");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

void TakeLine(std::string_view line, SrifFile& srif) {
  line = WithoutTrailingBlanks(line);
  // std::min turns npos into the line's length, so `Sysop` alone gives an empty value. A line that
  // begins with a blank has an empty keyword and is passed over.
  size_t keywordEnd = std::min(line.find_first_of(Blanks), line.size());
  std::string_view keyword = line.substr(0, keywordEnd);
  size_t valueStart = std::min(line.find_first_not_of(Blanks, keywordEnd), line.size());
  std::string value(line.substr(valueStart));
  if (SameKeyword(keyword, "Sysop")) {
    srif.sysop = value;
  } else if (SameKeyword(keyword, "AKA")) {
    srif.akas.push_back(value);
  } else if (SameKeyword(keyword, "ResponseList")) {
    srif.responseList = value;
  } else if (SameKeyword(keyword, "RemoteStatus")) {
    srif.remoteProtected = SameKeyword(value, "PROTECTED");
  } else if (SameKeyword(keyword, "SystemStatus")) {
    srif.listed = SameKeyword(value, "LISTED");
  } else if (SameKeyword(keyword, "OurAKA")) {
    srif.ourAka = value;
  } else if (SameKeyword(keyword, "CallerID")) {
    srif.callerId = value;
  }
}

}  // namespace

SrifFile ParseSrif(std::string_view text) {
  SrifFile srif;
  while (!text.empty()) {
    size_t end = text.find('\n');
    TakeLine(text.substr(0, end), srif);
    // Without an LF, end + 1 would wrap to 0 and the loop would never end; the last line takes the
    // rest of the text instead.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return srif;
}

}  // namespace kestro
