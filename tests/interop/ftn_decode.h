// SPDX-License-Identifier: GPL-2.0-or-later
// FidoNet files decoded for the tests that run kestro beside a real tosser.
//
// Packets, as a tosser leaves them in the outbound for the mailer: the
// FTS-0001 type 2 packet with the "2+" fields (FSC-0039/FSC-0048) that carry
// zones and points. A packet is a 58-byte header, then packed messages, each
// a 14-byte header, a 20-byte date-time and four NUL-terminated texts (to,
// from, subject, message text), then a NUL word in place of the next
// message. Words are 16-bit little-endian.
//
// Stored messages (N.msg) are read with the system's own reader
// (fido/stored_message_reader.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestro::interop {

struct FtnAddress {
  int zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const FtnAddress&) const = default;
};

// zone:net/node, and ".point" when the point is not 0.
std::string AddressText(const FtnAddress& address);

struct PackedMessage {
  int origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  int attribute = 0;
  std::string dateTime;  // the 20-byte field up to its first NUL
  std::string toName, fromName, subject;
  std::string text;  // control lines and body, as packed
};

struct Packet {
  // Zones and points come from the 2+ fields when the capability word says
  // the packet has them; otherwise from the zone words of type 2.2 and 0.
  FtnAddress origin, destination;
  std::vector<PackedMessage> messages;
};

// REQUIRES: `bytes` is a whole type 2 packet. Anything else throws
// std::runtime_error naming the offset where the layout breaks.
Packet DecodePacket(std::string_view bytes);

}  // namespace kestro::interop
