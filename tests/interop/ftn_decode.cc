// SPDX-License-Identifier: GPL-2.0-or-later
#include "interop/ftn_decode.h"

#include <cstdint>
#include <stdexcept>

namespace kestro::interop {
namespace {

// Decodes a packet held in memory by moving one cursor through it. DecodePacket has the header
// words read by absolute offset, skips the header as a whole, then takes messages one after
// another until a zero type word. Reader owns the cursor and the bounds checks, and a failed check
// throws, so no partly filled Packet is returned. Sequential reads must keep the order of the
// layout, since each starts where the previous one ended.
constexpr size_t PacketHeaderSize = 58;
constexpr int PacketVersion = 2;
constexpr int PackedMessageType = 2;
constexpr size_t DateTimeSize = 20;
constexpr size_t NameLimit = 36;  // the field sizes, terminating NUL included
constexpr size_t SubjectLimit = 72;

// Packet header offsets.
constexpr size_t OrigNodeAt = 0, DestNodeAt = 2, VersionAt = 18, OrigNetAt = 20, DestNetAt = 22;
constexpr size_t QOrigZoneAt = 34, QDestZoneAt = 36, CapValidAt = 40, CapWordAt = 44;
constexpr size_t OrigZoneAt = 46, DestZoneAt = 48, OrigPointAt = 50, DestPointAt = 52;

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  size_t at() const { return at_; }
  // Leaves the cursor alone. The cast sign-extends, so FF FF reads as -1; callers that work on the
  // bits mask with 0xFFFF.
  int WordAt(size_t offset) const {
    Need(offset, 2);
    return static_cast<int16_t>(Byte(offset) | Byte(offset + 1) << 8);
  }
  int Word() {
    int word = WordAt(at_);
    at_ += 2;
    return word;
  }
  std::string Fixed(size_t size) {
    Need(at_, size);
    std::string field(bytes_.substr(at_, size));
    at_ += size;
    return field.substr(0, field.find('\0'));
  }
  // A text ended by NUL; `limit` bytes at most, the NUL included (0: no limit).
  std::string Terminated(size_t limit, const char* what) {
    size_t end = bytes_.find('\0', at_);
    if (end == std::string_view::npos) Fail(std::string(what) + " has no terminating NUL");
    // The + 1 counts the NUL: with a limit of 36, a name of 35 characters passes and one of 36
    // fails.
    if (limit != 0 && end - at_ + 1 > limit) Fail(std::string(what) + " is longer than its field");
    std::string text(bytes_.substr(at_, end - at_));
    at_ = end + 1;
    return text;
  }
  void Skip(size_t size) {
    Need(at_, size);
    at_ += size;
  }
  [[noreturn]] void Fail(const std::string& why) const {
    // The offset is the cursor, so a text or field cut short is reported where it starts, and a
    // bad header word at 0.
    throw std::runtime_error("packet offset " + std::to_string(at_) + ": " + why);
  }

 private:
  unsigned Byte(size_t offset) const { return static_cast<unsigned char>(bytes_[offset]); }
  void Need(size_t offset, size_t size) const {
    if (offset + size > bytes_.size()) Fail("ends inside a field");
  }

  std::string_view bytes_;
  size_t at_ = 0;
};

bool HasTwoPlusFields(const Reader& in) {
  int capWord = in.WordAt(CapWordAt) & 0xFFFF;
  int capValid = in.WordAt(CapValidAt) & 0xFFFF;
  // Two zero words pass the swap test, so bit 0 is needed as well. A capability word of 0x0001
  // needs 0x0100 as its swapped copy.
  bool swapped = capValid == (((capWord & 0xFF) << 8) | (capWord >> 8));
  return swapped && (capWord & 1) != 0;
}

void ReadPacketHeader(Reader& in, Packet& packet) {
  if (in.WordAt(VersionAt) != PacketVersion) in.Fail("not a type 2 packet");
  packet.origin = {in.WordAt(QOrigZoneAt), in.WordAt(OrigNetAt), in.WordAt(OrigNodeAt), 0};
  packet.destination = {in.WordAt(QDestZoneAt), in.WordAt(DestNetAt), in.WordAt(DestNodeAt), 0};
  if (HasTwoPlusFields(in)) {
    packet.origin.zone = in.WordAt(OrigZoneAt);
    packet.destination.zone = in.WordAt(DestZoneAt);
    packet.origin.point = in.WordAt(OrigPointAt);
    packet.destination.point = in.WordAt(DestPointAt);
  }
  // The cursor is still 0 here, so this lands on the first message's type word.
  in.Skip(PacketHeaderSize);
}

// The caller has already consumed the type word, so the cursor must stand on the origin node.
PackedMessage ReadPackedMessage(Reader& in) {
  PackedMessage message;
  message.origNode = in.Word();
  message.destNode = in.Word();
  message.origNet = in.Word();
  message.destNet = in.Word();
  message.attribute = in.Word() & 0xFFFF;
  in.Word();  // cost
  message.dateTime = in.Fixed(DateTimeSize);
  message.toName = in.Terminated(NameLimit, "to-name");
  message.fromName = in.Terminated(NameLimit, "from-name");
  message.subject = in.Terminated(SubjectLimit, "subject");
  message.text = in.Terminated(0, "message text");
  return message;
}

}  // namespace

std::string AddressText(const FtnAddress& a) {
  std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) (text += '.') += std::to_string(a.point);
  return text;
}

Packet DecodePacket(std::string_view bytes) {
  Reader in(bytes);
  Packet packet;
  ReadPacketHeader(in, packet);
  // A packet that ends without the zero word fails in Word instead of passing as complete; a
  // header followed directly by that word gives no messages.
  for (int type; (type = in.Word()) != 0;) {
    if (type != PackedMessageType) in.Fail("packed message of type " + std::to_string(type));
    packet.messages.push_back(ReadPackedMessage(in));
  }
  return packet;
}

}  // namespace kestro::interop
