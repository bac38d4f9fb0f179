// SPDX-License-Identifier: GPL-2.0-or-later
// Packets byte for byte against the FTS-0001 type 2 layout with the FSC-0048
// header, the packed message against the stored message of the same
// composition, and the reading back that delivers a packet left over.
#include "fido/packet.h"

#include <gtest/gtest.h>

#include "helpers/fake_devices.h"
#include "platform/wall_clock.h"

namespace kestro {
namespace {

using testing::FixedWallClock;

// One moment serves both the date text in the message and the date fields of the packet header.
const FixedWallClock December2026({2026, 12, 25, 9, 30, 5, 0});

// Reads a 16-bit word, low byte first: 2026 is stored as EA 07, and 0xEA + 0x07 * 256 gives 2026.
// The casts keep bytes above 0x7F from turning negative where char is signed.
int WordAt(const std::string& bytes, size_t offset) {
  return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8;
}

// The blanks around the from-name are deliberate: the packed message must hold it trimmed. Only
// the destination varies, so that a test can choose whether there is a point.
ComposedMessage Answer(MessageAddress destination) {
  StoredMessage message;
  message.body = "Hello.\r\nBye.\r\n";
  message.fromName = " File Desk ";
  message.toName = "FIRST SYSOP";
  message.subject = "FILES.ZIP";
  message.destination = destination;
  message.origin = {3, 640, 12, 0};
  message.attribute = 257;
  message.flagsText = "DIR";
  return ComposeMessage(message, December2026);
}

// Each value is checked at its absolute offset. The packet header takes bytes 0 to 57 and the
// packed message starts at 58, which is why node, net and type appear twice. The capability word
// also stands twice, with the bytes swapped in the copy at 40.
TEST(PacketTest, HeaderCarriesAddressesDateAndTheTwoPlusFields) {
  const std::string bytes = PacketBytes(Answer({2, 250, 101, 7}), December2026.Now());
  struct Field {
    size_t offset;
    int value;
    const char* rule;
  } const fields[] = {
      {0, 12, "origNode"},
      {2, 101, "destNode"},
      {4, 2026, "year"},
      {6, 11, "month, 0-11: December is 11"},
      {8, 25, "day, 1-31"},
      {10, 9, "hour"},
      {12, 30, "minute"},
      {14, 5, "second"},
      {18, 2, "packet type, always 2"},
      {20, 640, "origNet"},
      {22, 250, "destNet"},
      {34, 3, "origZone, the qm copy"},
      {36, 2, "destZone, the qm copy"},
      {40, 0x0100, "capability word, validation copy, byte-swapped"},
      {44, 0x0001, "capability word: bit 0 set, a 2+ packet"},
      {46, 3, "origZone"},
      {48, 2, "destZone"},
      {50, 0, "origPoint"},
      {52, 7, "destPoint"},
      {58, 2, "packed message type 2"},
      {60, 12, "packed origNode"},
      {62, 101, "packed destNode"},
      {64, 640, "packed origNet"},
      {66, 250, "packed destNet"},
      {68, 257, "packed attribute"},
      {70, 0, "packed cost"},
  };
  for (const Field& field : fields) EXPECT_EQ(WordAt(bytes, field.offset), field.value) << field.rule;
  EXPECT_EQ(static_cast<unsigned char>(bytes[24]), 0xFE) << "product code, low byte: no code assigned";
  EXPECT_EQ(bytes.substr(26, 8), std::string(8, '\0')) << "empty packet password: eight NULs";
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0')) << "two zero bytes end the packet";
}

TEST(PacketTest, PackedMessageHoldsTheStoredMessagesFieldsAndText) {
  const ComposedMessage answer = Answer({2, 250, 101, 7});
  const std::string packet = PacketBytes(answer, December2026.Now());
  const std::string stored = StoredMessageBytes(answer);
  // The date-time is 19 bytes and its NUL, as in the stored header; the
  // names and the subject follow, each NUL-terminated, then the text.
  const std::string strings = packet.substr(72, packet.size() - 72 - 2);
  // The strings start at 72, after the 58 header bytes and seven words of the packed message. The
  // to-name comes before the from-name here, the reverse of the stored header. Each NUL is added
  // as a char, because a "\0" literal would append nothing.
  const std::string expected = stored.substr(144, 19) + '\0' + "FIRST SYSOP" + '\0' + "File Desk" + '\0' +
                               "FILES.ZIP" + '\0' + stored.substr(190) + '\0';
  EXPECT_EQ(strings, expected);
  EXPECT_EQ(stored.substr(190), "\x01INTL 2:250/101 3:640/12\r\x01" "FLAGS DIR\r\x01TOPT 7\rHello.\r\nBye.\r\n");
}

TEST(PacketTest, ReadingBackGivesTheComposition) {
  // A destination without a point gives no TOPT line and one with point 8 does, so both forms of
  // the control lines are read back.
  for (MessageAddress destination : {MessageAddress{2, 250, 101, 0}, MessageAddress{1, 234, 567, 8}}) {
    const ComposedMessage answer = Answer(destination);
    EXPECT_EQ(ReadPacketMessage(PacketBytes(answer, December2026.Now())), answer) << destination.point;
  }
}

TEST(PacketTest, ReadingRefusesWhatIsNoPacketOfOneMessage) {
  const std::string whole = PacketBytes(Answer({2, 250, 101, 0}), December2026.Now());
  // Cuts the packet at each length from empty to one byte short, so a cut inside the header, a
  // string, the text or the end mark must be refused without reading past the end.
  for (size_t length = 0; length < whole.size(); ++length) {
    EXPECT_EQ(ReadPacketMessage(whole.substr(0, length)), std::nullopt) << "cut to " << length;
  }
  std::string twoPlusMissing = whole;
  // Clears bit 0 of the capability word but leaves its swapped copy at 40 set, so the two no
  // longer agree.
  twoPlusMissing[44] = 0;
  std::string otherType = whole;
  otherType[18] = 3;
  std::string longName = whole;
  // The to-name starts at 92, after the 72 fixed bytes and the 20 of the date. Its 11 characters
  // become 40 and the NUL behind them stays, so only the length is wrong.
  longName.replace(72 + 20, 11, std::string(40, 'N'));
  // The first case drops the two end bytes and appends everything from 58 on, which makes two
  // complete messages followed by one proper end.
  struct Case {
    const char* what;
    std::string bytes;
  } const cases[] = {
      {"a second message after the first", whole.substr(0, whole.size() - 2) + whole.substr(58)},
      {"bytes after the end", whole + "x"},
      {"no 2+ capability", twoPlusMissing},
      {"packet type 3", otherType},
      {"a to-name past 35 bytes", longName},
  };
  for (const Case& test : cases) EXPECT_EQ(ReadPacketMessage(test.bytes), std::nullopt) << test.what;
}

}  // namespace
}  // namespace kestro
