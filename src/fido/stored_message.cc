// SPDX-License-Identifier: GPL-2.0-or-later
#include "fido/stored_message.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "fido/message_numbering.h"
#include "fido/words.h"
#include "platform/wall_clock.h"
#include "runtime/clock_text.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step HeaderSize{0x614A, 0x0035, "building the header of a stored message"};
}  // namespace steps

constexpr int LastMessageYear = 2078;

// The trimmed text, cut so that at least one NUL ends a field of `fieldSize`.
Text FieldText(std::string_view text, int fieldSize) {
  return TrimBoth(text).substr(0, static_cast<size_t>(fieldSize - 1));
}

void PutField(Text& header, std::string_view text, int fieldSize) {
  Text field = FieldText(text, fieldSize);
  field.resize(static_cast<size_t>(fieldSize), '\0');
  header += field;
}

Text Header(const ComposedMessage& message) {
  Text header;
  PutField(header, message.fromName, stored_header::NameSize);
  PutField(header, message.toName, stored_header::NameSize);
  PutField(header, message.subject, stored_header::SubjectSize);
  PutField(header, message.dateTime, stored_header::DateTimeSize);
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
  return header;
}

// The date is read before the time: two readings of the clock. Both texts
// have a fixed length; a header of any other size would shift every byte
// after it.
Text DateTimeText(const platform::WallClock& clock) {
  Text dateTime = MessageDateText(clock);
  dateTime += "  " + TimeText(clock);
  if (dateTime.size() != stored_header::DateTimeSize - 1) StopWithFailure(msg::IllegalFunctionCall, steps::HeaderSize);
  return dateTime;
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
  platform::LocalTime now = clock.Now();
  if (now.year > LastMessageYear) StopWithFailure(msg::IllegalFunctionCall, DatingAMessage);
  char text[16];
  std::snprintf(text, sizeof text, "%02d %.3s %02d", now.day,
                MonthNames[static_cast<size_t>(now.month - 1)].data(), now.year % 100);
  return text;
}

ComposedMessage ComposeMessage(const StoredMessage& message, const platform::WallClock& clock) {
  ComposedMessage composed;
  composed.fromName = FieldText(message.fromName, stored_header::NameSize);
  composed.toName = FieldText(message.toName, stored_header::NameSize);
  composed.subject = FieldText(message.subject, stored_header::SubjectSize);
  composed.dateTime = DateTimeText(clock);
  composed.destination = message.destination;
  composed.origin = message.origin;
  composed.attribute = message.attribute;
  composed.text = ControlLines(message) + message.body;
  return composed;
}

Text StoredMessageBytes(const ComposedMessage& message) { return Header(message) + message.text; }

Text StoredMessageBytes(const StoredMessage& message, const platform::WallClock& clock) {
  return StoredMessageBytes(ComposeMessage(message, clock));
}

int16_t WriteStoredMessageBytes(MessageNumbering& numbering, std::string_view netmailDir, std::string_view bytes) {
  return InModule(Module::Fido, [&] { return numbering.WriteNext(netmailDir, bytes); });
}

int16_t WriteStoredMessage(MessageNumbering& numbering, const platform::WallClock& clock,
                           const StoredMessage& message) {
  return InModule(Module::Fido, [&] {
    Text bytes = StoredMessageBytes(message, clock);
    return numbering.WriteNext(message.netmailDir, bytes);
  });
}

}  // namespace kestro
