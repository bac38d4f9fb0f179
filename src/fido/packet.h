// SPDX-License-Identifier: GPL-2.0-or-later
// Packets: one composed answer (fido/stored_message.h) as an FTS-0001 type 2
// packet with the "2+" header that carries zones and points, the form in
// which a mailer sends netmail within a session. The packet holds one packed
// message with the same fields and text as the stored message of the same
// answer.
//
// The 58-byte header (16-bit little-endian words):
//   0 origNode  2 destNode  4 year  6 month (0-11)  8 day  10 hour
//   12 minute  14 second  16 baud  18 type (2)  20 origNet (-1 from a point)
//   22 destNet  24 product code low, revision major  26 password (8)
//   34 origZone  36 destZone  38 auxNet  40 capability copy, byte-swapped
//   42 product code high, revision minor  44 capability word (bit 0: 2+)
//   46 origZone  48 destZone  50 origPoint  52 destPoint  54 product data (4)
// The packed message: type (2), origNode, destNode, origNet, destNet,
// attribute, cost; the date-time (19 bytes and a NUL), then the to-name,
// from-name, subject and text, each ended by a NUL. Two zero bytes end the
// packet.
#pragma once

#include <optional>
#include <string_view>

#include "fido/stored_message.h"

namespace kestro {

namespace platform {
struct LocalTime;
}

inline constexpr int PacketHeaderSize = 58;

// The packet of `message` alone, its header dated `written`.
Text PacketBytes(const ComposedMessage& message, const platform::LocalTime& written);

// The message of a packet that holds exactly one packed message, with the
// zones and points of the packet's 2+ header; nothing when `bytes` are no
// such packet (too short, another type, no 2+ header, a text without its NUL,
// bytes after the end).
std::optional<ComposedMessage> ReadPacketMessage(std::string_view bytes);

}  // namespace kestro
