// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/setting_values.h"

#include <algorithm>
#include <optional>

#include "runtime/text.h"

namespace kestro {
namespace {

// Turns the text of one setting into a typed value, by an overload chosen from the type of the
// target. Each overload returns the problem as a phrase to follow the quoted value, or the empty
// text on success. On a problem the target is mostly left as it was, but the nodelist overload
// fills it before checking. The domain of a nodelist and that of an address share one test of
// allowed bytes.
bool IsDomainByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string ReadValue(std::string_view text, bool& value) {
  Text word = ToUpper(text);
  if (word != "YES" && word != "NO") return "is neither yes nor no";
  value = word == "YES";
  return "";
}

std::string ReadValue(std::string_view text, int& value) {
  int number = 0;
  // The limit is tested before each digit is added, so the number stays below a million and cannot
  // overflow: 100000 leaves the loop and fails the test below, while a seventh digit is refused
  // here. Leading zeros pass, so 007 gives 7.
  for (char c : text) {
    if (c < '0' || c > '9' || number > MaxSettingNumber) return "is not a whole number from 1 to 99999";
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > MaxSettingNumber) return "is not a whole number from 1 to 99999";
  value = number;
  return "";
}

std::string ReadValue(std::string_view text, std::string& value) {
  value = text;
  return "";
}

std::string ReadValue(std::string_view text, NodelistSetting& value) {
  size_t blank = text.find_first_of(" \t");
  value.path = text.substr(0, blank);
  // Without a blank the whole text is the path and the domain stays empty. Otherwise the domain is
  // everything after the run of blanks, so in "a b c" it is "b c", and its inner blank is refused
  // below.
  size_t domain = blank == std::string_view::npos ? blank : text.find_first_not_of(" \t", blank);
  value.domain = domain == std::string_view::npos ? "" : text.substr(domain);
  for (char c : value.domain) {
    if (!IsDomainByte(c)) return "has more than a path and a domain of letters, digits, - and _";
  }
  return "";
}

std::string ReadValue(std::string_view text, UnlistedSystems& value) {
  Text word = ToUpper(text);
  if (word != "ANSWER" && word != "SKIP") return "is neither answer nor skip";
  value = word == "ANSWER" ? UnlistedSystems::Answer : UnlistedSystems::Skip;
  return "";
}

std::string ReadValue(std::string_view text, Charset& value) {
  Text name = ToUpper(text);
  // None is stored as an empty identifier, not as a word.
  if (name == "NONE") {
    value.identifier.clear();
    return "";
  }
  for (std::string_view known : LegacyCharsets) {
    if (name == known) {
      // Stores the upper-case form, which equals the spelling in the list however the operator
      // typed it.
      value.identifier = name;
      return "";
    }
  }
  if (name == "UTF-8") return "is chosen by itself: an answer whose text is UTF-8 is marked UTF-8 whatever is set";
  Text known = "none";
  for (std::string_view set : LegacyCharsets) known += ", " + Text(set);
  return "is no character set of the list (" + known + ")";
}

std::string ReadValue(std::string_view text, NodeAddress& value) {
  constexpr size_t MostDomainBytes = 32;
  size_t at = text.find('@');
  // Only the part before the first "@" is parsed as an address; a second "@" falls into the domain
  // and is refused there.
  std::optional<FtnAddress> address = ParseAddress(text.substr(0, at));
  if (!address || address->zone == 0) return "is no address of the form zone:net/node[.point][@domain]";
  std::string_view domain = at == std::string_view::npos ? "" : text.substr(at + 1);
  bool plain = std::all_of(domain.begin(), domain.end(), IsDomainByte);
  // An "@" with nothing after it needs its own test, since all_of holds for an empty domain.
  if (at != std::string_view::npos && (domain.empty() || domain.size() > MostDomainBytes || !plain)) {
    return "has a domain that is no name of letters, digits, - and _ (at most 32)";
  }
  value = {*address, std::string(domain)};
  return "";
}

std::string ReadValue(std::string_view text, HostDirectory& value) {
  // Only the first byte is tested; whether the directory exists is not looked at here.
  if (!text.starts_with('/')) return "is no absolute path (one that starts with /)";
  value.path = text;
  return "";
}

}  // namespace kestro
