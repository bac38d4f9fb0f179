// SPDX-License-Identifier: GPL-2.0-or-later
#include "fido/packet.h"

#include "fido/words.h"
#include "platform/wall_clock.h"

namespace kestro {
namespace {

// Turns one composed message into the bytes of a packet and reads such bytes back. PacketBytes
// joins PacketHeader and PackedMessage and adds a closing zero word. ReadPacketMessage first
// checks the length, both type words and the 2+ bit, then takes the numbers from fixed offsets and
// leaves the texts, whose lengths vary, to TakeStrings. The writers fix positions only by the
// order in which they append, so a word added or moved there needs the matching offset changed in
// the reader.
constexpr int PacketType = 2;
constexpr int MessageType = 2;
// No product code is assigned to KESTRO.
constexpr int ProductCodeLow = 0xFE;
// Bit 0 of the capability word: the 2+ fields are there.
constexpr uint16_t Capability = 0x0001;
constexpr size_t PackedHeaderSize = 14;

// A NUL inside `text` would end the string early for TakeString and shift every text after it.
void PutString(Text& bytes, std::string_view text) {
  bytes += text;
  bytes += '\0';
}

// A point sends with net -1 and its net in auxNet.
int PacketNet(const MessageAddress& origin) { return origin.point != 0 ? -1 : origin.net; }

Text PacketHeader(const ComposedMessage& message, const platform::LocalTime& written) {
  const MessageAddress& from = message.origin;
  const MessageAddress& to = message.destination;
  Text header;
  // Twelve words fill bytes 0 to 23. The month is stored from 0, so January, 1 in LocalTime, goes
  // out as 0.
  for (int word : {int{from.node}, int{to.node}, written.year, written.month - 1, written.day, written.hour,
                   written.minute, written.second, 0, PacketType, PacketNet(from), int{to.net}}) {
    PutWord(header, word);
  }
  header += static_cast<char>(ProductCodeLow);
  header += '\0';              // revision, major
  header += Text(8, '\0');     // no password
  // A point's real net goes here because PacketNet put -1 in its usual place. The last word is the
  // capability with its bytes swapped: 0x0001 becomes 0x0100, written as the bytes 00 01.
  for (int word : {int{from.zone}, int{to.zone}, from.point != 0 ? int{from.net} : 0,
                   (Capability >> 8) | (Capability & 0xFF) << 8}) {
    PutWord(header, word);
  }
  header += '\0';  // product code, high
  header += '\0';  // revision, minor
  // These seven words take the header from byte 44 to its full 58.
  for (int word : {int{Capability}, int{from.zone}, int{to.zone}, int{from.point}, int{to.point}, 0, 0}) {
    PutWord(header, word);
  }
  return header;
}

Text PackedMessage(const ComposedMessage& message) {
  Text packed;
  for (int word : {MessageType, int{message.origin.node}, int{message.destination.node}, int{message.origin.net},
                   int{message.destination.net}, int{message.attribute}, 0}) {
    PutWord(packed, word);
  }
  PutString(packed, message.dateTime);
  PutString(packed, message.toName);
  PutString(packed, message.fromName);
  PutString(packed, message.subject);
  PutString(packed, message.text);
  return packed;
}

// Reads the packet from the front, refusing what PacketBytes never writes.
class PacketReader {
 public:
  explicit PacketReader(std::string_view bytes) : bytes_(bytes) {}

  int16_t WordAt(size_t offset) const { return kestro::WordAt(bytes_, offset); }

  // The text from `at` to the next NUL, at most `longest` bytes; `at` moves
  // past the NUL.
  bool TakeString(size_t& at, size_t longest, Text& text) const {
    size_t end = bytes_.find('\0', at);
    // A missing NUL, or an `at` beyond the end, gives npos and fails. On failure neither `at` nor
    // `text` has changed.
    if (end == std::string_view::npos || end - at > longest) return false;
    text.assign(bytes_.substr(at, end - at));
    at = end + 1;
    return true;
  }

  size_t size() const { return bytes_.size(); }

 private:
  std::string_view bytes_;
};

// The limits leave room for the NUL of the stored header's fields: 35 bytes for a name, 71 for the
// subject, 19 for the date. A failure can leave `message` partly filled, so the caller must drop
// it.
bool TakeStrings(const PacketReader& packet, size_t at, ComposedMessage& message) {
  constexpr auto Name = static_cast<size_t>(stored_header::NameSize - 1);
  constexpr auto Subject = static_cast<size_t>(stored_header::SubjectSize - 1);
  constexpr auto DateTime = static_cast<size_t>(stored_header::DateTimeSize - 1);
  if (!packet.TakeString(at, DateTime, message.dateTime) || !packet.TakeString(at, Name, message.toName) ||
      !packet.TakeString(at, Name, message.fromName) || !packet.TakeString(at, Subject, message.subject) ||
      !packet.TakeString(at, packet.size(), message.text)) {
    return false;
  }
  // Only the end of the packet may follow the one message.
  return at + 2 == packet.size() && packet.WordAt(at) == 0;
}

}  // namespace

Text PacketBytes(const ComposedMessage& message, const platform::LocalTime& written) {
  Text bytes = PacketHeader(message, written) + PackedMessage(message);
  PutWord(bytes, 0);
  return bytes;
}

std::optional<ComposedMessage> ReadPacketMessage(std::string_view bytes) {
  PacketReader packet(bytes);
  // At least 58 + 14 + 2 = 74 bytes, so every fixed offset read below lies inside the packet.
  if (bytes.size() < PacketHeaderSize + PackedHeaderSize + 2) return std::nullopt;
  if (packet.WordAt(18) != PacketType || (packet.WordAt(44) & Capability) == 0) return std::nullopt;
  if (packet.WordAt(PacketHeaderSize) != MessageType) return std::nullopt;
  // The packet carries no domain, so both domains stay empty and a message composed with one does
  // not compare equal to its reading.
  ComposedMessage message;
  message.origin.zone = packet.WordAt(46);
  message.destination.zone = packet.WordAt(48);
  message.origin.point = packet.WordAt(50);
  message.destination.point = packet.WordAt(52);
  const size_t packed = PacketHeaderSize;
  message.origin.node = packet.WordAt(packed + 2);
  message.destination.node = packet.WordAt(packed + 4);
  // The net comes from the packed message, since the packet header holds -1 there when the sender
  // is a point.
  message.origin.net = packet.WordAt(packed + 6);
  message.destination.net = packet.WordAt(packed + 8);
  message.attribute = packet.WordAt(packed + 10);
  if (!TakeStrings(packet, packed + PackedHeaderSize, message)) return std::nullopt;
  return message;
}

}  // namespace kestro
