// SPDX-License-Identifier: GPL-2.0-or-later
// Stored messages: one answer written as a numbered FTS-0001 message file
// (N.MSG) in the netmail directory, where the mailer or tosser picks it up.
//
// The file is a 190-byte header, the control lines and the body:
//   0 from-name (36)  36 to-name (36)  72 subject (72)  144 date-time (20)
//   164 timesRead  166 destNode  168 origNode  170 cost  172 origNet
//   174 destNet  176 zero area (8)  184 replyTo  186 Attribute  188 nextReply
// Words are 16-bit signed, little-endian. The names and the subject are
// NUL-terminated within their fields. The zones travel in the INTL line,
// a point of the destination in the TOPT line, one of the origin in FMPT.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/text.h"

namespace kestro {

class MessageNumbering;
namespace platform {
class WallClock;
}

inline constexpr int StoredHeaderSize = 190;

// Where the header's fields stand, for the writer and the reader alike.
namespace stored_header {
inline constexpr int FromName = 0;
inline constexpr int ToName = 36;
inline constexpr int Subject = 72;
inline constexpr int DateTime = 144;
inline constexpr int NameSize = ToName - FromName;
inline constexpr int SubjectSize = DateTime - Subject;
inline constexpr int DateTimeSize = 20;
// The 13 words from here on: timesRead, destNode, origNode, cost, origNet,
// destNet, the four words of the zero area, replyTo, Attribute, nextReply.
inline constexpr int Words = DateTime + DateTimeSize;
inline constexpr int WordCount = 13;
static_assert(Words + 2 * WordCount == StoredHeaderSize);
}  // namespace stored_header

// The month names of the header's date, January first.
inline constexpr std::array<std::string_view, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct MessageAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;  // 0: the node itself, no TOPT (or FMPT) line
  Text domain = {};   // such as "fsxnet"; only the MSGID line names it
  bool operator==(const MessageAddress&) const = default;
};

struct StoredMessage {
  Text netmailDir;  // as configured; "\" and the file name are added to it
  Text body;        // written byte for byte
  Text fromName;
  Text toName;
  Text subject;
  MessageAddress destination;
  MessageAddress origin;  // a point of it in the FMPT line
  int16_t attribute = 0;
  Text flagsText;  // the FLAGS control line's contents, as given
  // Further control lines, each without its byte 1 and CR, after INTL,
  // FLAGS, TOPT and FMPT (fido/control_lines.h).
  std::vector<Text> moreControlLines = {};
};

// One answer as it travels: the fields and the text that the stored message
// and the packed message of a packet (fido/packet.h) both carry, composed
// once, so that both always say the same.
struct ComposedMessage {
  Text fromName;  // trimmed, at most NameSize - 1 bytes
  Text toName;    // trimmed, at most NameSize - 1 bytes
  Text subject;   // trimmed, at most SubjectSize - 1 bytes
  Text dateTime;  // "DD Mon YY  HH:MM:SS", DateTimeSize - 1 bytes
  MessageAddress destination;
  MessageAddress origin;
  int16_t attribute = 0;
  Text text;  // the control lines, then the body
  bool operator==(const ComposedMessage&) const = default;
};

// The header date: DD Mon YY. A date after 2078 stops the run with
// "Illegal function call" at the step DatingAMessage.
Text MessageDateText(const platform::WallClock& clock);
inline constexpr Step DatingAMessage{0x614A, 0x004C, "dating a stored message"};

// `message` composed now: the date read before the time (two readings of the
// clock), the INTL, FLAGS and (for a point) TOPT lines ahead of the body.
ComposedMessage ComposeMessage(const StoredMessage& message, const platform::WallClock& clock);

// The complete bytes of the message file.
Text StoredMessageBytes(const ComposedMessage& message);
Text StoredMessageBytes(const StoredMessage& message, const platform::WallClock& clock);

// Writes `bytes`, a message file, as a new file under the next number of
// `netmailDir`, as WriteStoredMessage does.
int16_t WriteStoredMessageBytes(MessageNumbering& numbering, std::string_view netmailDir, std::string_view bytes);

// Writes the message as a new file under the next number of its directory
// (MessageNumbering: one above the highest there, for the run's first),
// whole or not at all; a number whose file is there already is passed over
// for the next free one. Failures report module FIDO: a missing directory
// "Path not found", no number left above 32767 "Overflow". Returns the
// number written.
int16_t WriteStoredMessage(MessageNumbering& numbering, const platform::WallClock& clock,
                           const StoredMessage& message);

}  // namespace kestro
