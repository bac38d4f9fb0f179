// SPDX-License-Identifier: GPL-2.0-or-later
// FidoNet addresses as the mailers log them and hand them to a file-request
// processor: zone:net/node, a ".point" when the system is a point, and
// "@domain" from the mailer's own configuration. Every number is 0 to 32767,
// the range of the 16-bit fields that carry it in packets and stored
// messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestro {

struct FtnAddress {
  int zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const FtnAddress&) const = default;
};

inline constexpr int MaxAddressNumber = 32767;

// `text` as zone:net/node[.point], an "@domain" after it cut off. Anything
// else (a missing or empty part, a sign, a number past MaxAddressNumber, a
// byte after the address other than "@") gives nothing.
std::optional<FtnAddress> ParseAddress(std::string_view text);

// "zone:net/node", and ".point" when the point is not 0; no domain.
std::string AddressText(const FtnAddress& address);

// Whether KESTRO can read a request from `address`: it finds the requester
// by the texts "From 1" to "From 6", so the zone's first digit must be one
// of 1 to 6 (zones 1 to 6, 10 to 69, 100 to 699, ...).
bool KestroCanAnswer(const FtnAddress& address);

}  // namespace kestro
