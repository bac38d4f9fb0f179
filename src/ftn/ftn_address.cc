// SPDX-License-Identifier: GPL-2.0-or-later
#include "ftn/ftn_address.h"

namespace kestro {
namespace {

// Reads one number of an address from the front of `text`.
bool TakeNumber(std::string_view& text, int& value) {
  size_t digits = 0;
  value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits] - '0');
    // Testing after each digit keeps `value` from overflowing however long the run of digits is:
    // at most 32767 * 10 + 9 is ever computed.
    if (value > MaxAddressNumber) return false;
    ++digits;
  }
  text.remove_prefix(digits);
  return digits > 0;
}

bool TakeByte(std::string_view& text, char byte) {
  if (text.empty() || text.front() != byte) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<FtnAddress> ParseAddress(std::string_view text) {
  // Without an "@", find gives npos and the whole text stays.
  text = text.substr(0, text.find('@'));
  FtnAddress address;
  if (!TakeNumber(text, address.zone) || !TakeByte(text, ':') || !TakeNumber(text, address.net) ||
      !TakeByte(text, '/') || !TakeNumber(text, address.node)) {
    return std::nullopt;
  }
  // The point is optional, but a "." must have a number after it: 2:5/1 gets point 0, while
  // "2:5/1." gives nothing.
  if (TakeByte(text, '.') && !TakeNumber(text, address.point)) return std::nullopt;
  if (!text.empty()) return std::nullopt;
  return address;
}

std::string AddressText(const FtnAddress& address) {
  std::string text = std::to_string(address.zone) + ':' + std::to_string(address.net) + '/' +
                     std::to_string(address.node);
  if (address.point != 0) text += '.' + std::to_string(address.point);
  return text;
}

bool KestroCanAnswer(const FtnAddress& address) {
  // Only the first digit counts: zone 12 gives '1' and passes, zone 70 gives '7' and does not.
  char first = std::to_string(address.zone).front();
  return first >= '1' && first <= '6';
}

}  // namespace kestro
