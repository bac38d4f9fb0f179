#include "fido/stored_message.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <string>

#include "fido/message_numbering.h"
#include "platform/wall_clock.h"
#include "runtime/clock_text.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

constexpr int LastMessageYear = 2078;

// The trimmed text, cut so that at least one NUL ends the field, NUL-filled.
void PutField(Text& header, std::string_view text, int fieldSize) {
  Text field = TrimBoth(text).substr(0, static_cast<size_t>(fieldSize - 1));
  field.resize(static_cast<size_t>(fieldSize), '\0');
  header += field;
}

void PutWord(Text& header, int16_t value) {
  auto bits = static_cast<uint16_t>(value);
  header += static_cast<char>(bits & 0xFF);
  header += static_cast<char>(bits >> 8);
}

Text Header(const StoredMessage& message, const platform::WallClock& clock) {
  Text header;
  PutField(header, message.fromName, stored_header::NameSize);
  PutField(header, message.toName, stored_header::NameSize);
  PutField(header, message.subject, stored_header::SubjectSize);
  // The date is read before the time: two readings of the clock.
  Text dateTime = MessageDateText(clock);
  dateTime += "  " + TimeText(clock);
  header += dateTime;
  header += '\0';
  const int16_t words[] = {0,  // timesRead
                           message.destination.node, message.origin.node,
                           0,  // cost
                           message.origin.net, message.destination.net,
                           0, 0, 0, 0,  // zero area
                           0,           // replyTo
                           message.attribute,
                           0};  // nextReply
  static_assert(std::size(words) == stored_header::WordCount);
  for (int16_t word : words) PutWord(header, word);
  // The date and time texts have a fixed length; a header of any other size
  // would shift every byte after it.
  if (header.size() != StoredHeaderSize) StopWithFailure(msg::IllegalFunctionCall);
  return header;
}

std::string Decimal(int16_t value) { return std::to_string(value); }

std::string AddressText(const MessageAddress& address) {
  return Decimal(address.zone) + ":" + Decimal(address.net) + "/" + Decimal(address.node);
}

Text ControlLines(const StoredMessage& message) {
  Text lines = "\x01INTL " + AddressText(message.destination) + " " + AddressText(message.origin) + "\r";
  lines += "\x01" "FLAGS " + message.flagsText + "\r";
  if (message.destination.point != 0) lines += "\x01TOPT " + Decimal(message.destination.point) + "\r";
  if (message.origin.point != 0) lines += "\x01" "FMPT " + Decimal(message.origin.point) + "\r";
  for (const Text& line : message.moreControlLines) lines += "\x01" + line + "\r";
  return lines;
}

}  // namespace

Text MessageDateText(const platform::WallClock& clock) {
  static constexpr std::array<const char*, 12> Months = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  platform::LocalTime now = clock.Now();
  if (now.year > LastMessageYear) StopWithFailure(msg::IllegalFunctionCall);
  char text[16];
  std::snprintf(text, sizeof text, "%02d %s %02d", now.day,
                Months[static_cast<size_t>(now.month - 1)], now.year % 100);
  return text;
}

Text MessageText(const StoredMessage& message) { return ControlLines(message) + message.body; }

Text StoredMessageBytes(const StoredMessage& message, const platform::WallClock& clock) {
  return Header(message, clock) + MessageText(message);
}

int16_t WriteStoredMessage(MessageNumbering& numbering, const platform::WallClock& clock,
                           const StoredMessage& message) {
  return InModule(Module::Fido, [&] {
    Text bytes = StoredMessageBytes(message, clock);
    return numbering.WriteNext(message.netmailDir, bytes);
  });
}

}  // namespace kestro
