// SPDX-License-Identifier: GPL-2.0-or-later
#include "mailerlogs/session_facts.h"

#include <algorithm>
#include <string>

namespace kestro::convert {

// `text` is a copy of the view, so a caller may pass the same variable as `text` and `rest`; on a
// mismatch `rest` is left alone.
bool TakePrefix(std::string_view text, std::string_view prefix, std::string_view& rest) {
  if (!text.starts_with(prefix)) return false;
  rest = text.substr(prefix.size());
  return true;
}

bool TakeProcessId(std::string_view& text, int64_t& pid) {
  constexpr size_t MaxDigits = 18;
  size_t digits = 0;
  pid = 0;
  // Eighteen digits stay below 10^18, which int64_t holds, so the sum cannot overflow. Further
  // digits stay in `text` for the caller's next match to refuse.
  while (digits < text.size() && digits < MaxDigits && text[digits] >= '0' && text[digits] <= '9') {
    pid = pid * 10 + (text[digits] - '0');
    ++digits;
  }
  text.remove_prefix(digits);
  return digits > 0;
}

bool IsRequestFileName(std::string_view name) {
  constexpr std::string_view Extension = ".req";
  // A bare ".req" is refused too: some name must stand before the extension.
  if (name.size() <= Extension.size()) return false;
  std::string_view tail = name.substr(name.size() - Extension.size());
  return std::equal(tail.begin(), tail.end(), Extension.begin(), [](char a, char b) {
    // Only the name's byte is lowered, as Extension is lower case already; "0001.REQ" and
    // "0001.Req" both match.
    return (a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a) == b;
  });
}

std::optional<FtnAddress> ValidAddress(std::string_view text, const Place& place,
                                       Warnings& warnings) {
  std::optional<FtnAddress> address = ParseAddress(text);
  if (!address) {
    warnings.At(place, "address \"" + Printable(text) +
                           "\" is not zone:net/node[.point] with numbers 0 to 32767; skipped");
  }
  return address;
}

void AddPresentedAddress(std::string_view text, const Place& place, Session& session,
                         Warnings& warnings) {
  std::optional<FtnAddress> address = ValidAddress(text, place, warnings);
  // An invalid address has had its warning and takes no place in the list.
  if (!address) return;
  if (session.addresses.size() < MaxAddresses) {
    session.addresses.push_back(*address);
  } else if (!session.addressesCut) {
    // The flag keeps it to one warning a session, however many more addresses follow.
    session.addressesCut = true;
    warnings.At(place, "more than " + std::to_string(MaxAddresses) +
                           " addresses in one session; the rest are left out");
  }
}

void NoteRequest(const Place& place, std::string_view date, std::string_view time,
                 Session& session) {
  // The count rises for each request, but the test sees the value before it: 0 lets the first one
  // through, and later ones leave its place and clock as they are.
  if (session.requests++ > 0) return;
  session.requestPlace = place;
  // Copied into strings, because the views point into a log line that the session outlives.
  session.requestDate = date;
  session.requestTime = time;
}

}  // namespace kestro::convert
