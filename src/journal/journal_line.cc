// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal_line.h"

#include <algorithm>
#include <charconv>

#include "runtime/text.h"

namespace kestro {
namespace {

// Turns a request's facts into one line of journal text and back. JournalLine writes the fields in
// the order in which ParseJournalLine takes them off again. Both go through the same token tables,
// where an enum's value is the index, so a table and its enum must keep the same order. Writing
// trims, escapes and cuts whatever it is given, while reading repairs nothing and returns no
// record for a bad line. No state is kept between calls.
constexpr std::array<std::string_view, DecisionCount> DecisionTokens = {"answered", "answered-before", "own-net",
                                                                         "refused", "left"};
constexpr std::array<std::string_view, DecisionCount> DecisionTexts = {
    "answered", "answered before", "own net", "refused", "left for a later run"};
constexpr std::array<std::string_view, 2> WayTokens = {"log", "hook"};

// These bounds keep a written line below MaxJournalLine: 20 for the time, 64, 24, at most 4 for
// the way, 15 for the decision, 200 and five spaces make 332 bytes. Recount before raising one, or
// the reader will skip the lines written.
constexpr size_t MaxAddressBytes = 64;
constexpr size_t MaxNetworkBytes = 24;
constexpr size_t MaxNameBytes = 200;
// "2026-12-25T09:30:00Z"
constexpr size_t TimeFieldLength = 20;
// Zones 1 to 6 are FidoNet's own.
constexpr int LastFidonetZone = 6;

// Two or four digits at `at`, or -1.
int NumberAt(std::string_view text, size_t at, size_t length) {
  int value = 0;
  for (size_t i = at; i < at + length; ++i) {
    // -1 lies below the lower bound of every part ParseTime checks, so a non-digit is turned down
    // there without a test of its own.
    if (!IsDigitByte(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::optional<UtcTime> ParseTime(std::string_view field) {
  // The length is tested first, which makes the fixed positions here and in NumberAt valid. An
  // empty field from NextField ends here too.
  if (field.size() != TimeFieldLength || field[4] != '-' || field[7] != '-' || field[10] != 'T' ||
      field[13] != ':' || field[16] != ':' || field[19] != 'Z') {
    return std::nullopt;
  }
  UtcTime time{{NumberAt(field, 0, 4), NumberAt(field, 5, 2), NumberAt(field, 8, 2)},
               NumberAt(field, 11, 2), NumberAt(field, 14, 2), NumberAt(field, 17, 2)};
  const CivilDate& date = time.date;
  // The month is checked before DaysInMonth is asked about it. Second 60 admits a leap second;
  // SecondsOf gives it the same number as second 0 of the next minute.
  if (date.year < 1970 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DaysInMonth(date.year, date.month) || time.hour < 0 || time.hour > 23 || time.minute < 0 ||
      time.minute > 59 || time.second < 0 || time.second > 60) {
    return std::nullopt;
  }
  return time;
}

template <size_t N>
std::optional<size_t> IndexOf(const std::array<std::string_view, N>& tokens, std::string_view token) {
  auto found = std::find(tokens.begin(), tokens.end(), token);
  if (found == tokens.end()) return std::nullopt;
  return static_cast<size_t>(found - tokens.begin());
}

// The next field up to a space, taken off the front of `rest`; empty when
// there is none.
std::string_view NextField(std::string_view& rest) {
  size_t space = rest.find(' ');
  // A space at the very front counts as a missing field and stays in `rest`, so two spaces in a
  // row make the whole line malformed.
  if (space == std::string_view::npos || space == 0) return {};
  std::string_view field = rest.substr(0, space);
  rest.remove_prefix(space + 1);
  return field;
}

// The domain's letters, digits, "-" and "_", lower-cased, up to its first ".".
Text DomainToken(std::string_view domain) {
  Text token;
  for (char c : domain.substr(0, domain.find('.'))) {
    char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    bool kept = (lower >= 'a' && lower <= 'z') || IsDigitByte(lower) || lower == '-' || lower == '_';
    // Other characters are dropped without ending the token, and only kept ones count towards the
    // bound.
    if (kept && token.size() < MaxNetworkBytes) token += lower;
  }
  return token;
}

void TwoDigits(Text& text, int value) {
  text += static_cast<char>('0' + value / 10 % 10);
  text += static_cast<char>('0' + value % 10);
}

Text TimeField(const UtcTime& when) {
  Text field;
  TwoDigits(field, when.date.year / 100);
  TwoDigits(field, when.date.year % 100);
  field += '-';
  TwoDigits(field, when.date.month);
  field += '-';
  TwoDigits(field, when.date.day);
  field += 'T';
  TwoDigits(field, when.hour);
  field += ':';
  TwoDigits(field, when.minute);
  field += ':';
  TwoDigits(field, when.second);
  return field + 'Z';
}

Text AddressField(std::string_view address) {
  // The cut comes after the caret notation, which can lengthen the text, so the bound holds for
  // the bytes written.
  Text field = CaretNotation(TrimBoth(address)).substr(0, MaxAddressBytes);
  // A space left inside the address would end the field early and shift all fields after it.
  std::replace(field.begin(), field.end(), ' ', '_');
  // The "-" stands in for an empty address, which ParseJournalLine would turn down.
  return field.empty() ? "-" : field;
}

}  // namespace

std::string_view DecisionToken(JournalDecision decision) { return DecisionTokens[static_cast<size_t>(decision)]; }
std::string_view DecisionWords(JournalDecision decision) { return DecisionTexts[static_cast<size_t>(decision)]; }
std::string_view WayToken(Way way) { return WayTokens[static_cast<size_t>(way)]; }

int64_t SecondsOf(const UtcTime& time) {
  return DayNumber(time.date) * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

Text NetworkOf(std::string_view address) {
  std::string_view trimmed = address.substr(0, std::min(address.size(), MaxAddressBytes));
  if (size_t at = trimmed.find('@'); at != std::string_view::npos) {
    Text domain = DomainToken(trimmed.substr(at + 1));
    return domain.empty() ? "unknown" : domain;
  }
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  size_t colon = trimmed.find(':');
  int zone = 0;
  auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + std::min(colon, trimmed.size()), zone);
  // The missing colon is tested first, since `end` is compared with a position built from it. The
  // text before the colon must be one to five characters, all read as a number: "2:250/101" gives
  // "fidonet", "21:1/100" gives "zone21", and "2a:1/1" stops at the "a" and gives "unknown".
  if (colon == std::string_view::npos || colon == 0 || colon > 5 || error != std::errc() ||
      end != trimmed.data() + colon || zone < 1) {
    return "unknown";
  }
  return zone <= LastFidonetZone ? Text("fidonet") : "zone" + std::to_string(zone);
}

Text JournalLine(const UtcTime& when, std::string_view address, std::string_view name, Way way, JournalDecision decision) {
  Text line = TimeField(when);
  line.append(" ").append(AddressField(address)).append(" ").append(NetworkOf(address));
  line.append(" ").append(WayToken(way)).append(" ").append(DecisionToken(decision));
  // The cut can end just after a space inside the name, hence the second trim. An empty name
  // leaves the space after the decision in place, which the parser accepts.
  return line.append(" ").append(TrimRight(CaretNotation(TrimBoth(name)).substr(0, MaxNameBytes))).append("\n");
}

std::optional<JournalRecord> ParseJournalLine(std::string_view line) {
  if (line.size() > MaxJournalLine || HoldsControlByte(line)) return std::nullopt;
  std::string_view rest = line;
  // Each call takes its field off `rest`, so these must stay in the order of the line. Missing
  // fields come back empty and fail in the one test below.
  std::optional<UtcTime> time = ParseTime(NextField(rest));
  std::string_view address = NextField(rest);
  std::string_view network = NextField(rest);
  std::optional<size_t> way = IndexOf(WayTokens, NextField(rest));
  // The decision is the last field when the name is empty.
  size_t space = rest.find(' ');
  std::optional<size_t> decision = IndexOf(DecisionTokens, rest.substr(0, space));
  if (!time || address.empty() || network.empty() || !way || !decision) return std::nullopt;
  JournalRecord record{SecondsOf(*time), 0, address, network, {}, static_cast<Way>(*way),
                       static_cast<JournalDecision>(*decision)};
  if (space != std::string_view::npos) record.name = rest.substr(space + 1);
  return record;
}

}  // namespace kestro
