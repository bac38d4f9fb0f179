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

struct MessageAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;  // 0: the node itself, no TOPT (or FMPT) line
  Text domain = {};   // such as "fsxnet"; only the MSGID line names it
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

// The control lines and the body: the text of the message, as it stands
// after the header of a stored message (and of a packed one).
Text MessageText(const StoredMessage& message);

// The header date: DD Mon YY. A date after 2078 stops the run with
// "Illegal function call".
Text MessageDateText(const platform::WallClock& clock);

// The complete bytes of the message file.
Text StoredMessageBytes(const StoredMessage& message, const platform::WallClock& clock);

// Writes the message as a new file under the next number of its directory
// (MessageNumbering: one above the highest there, for the run's first),
// whole or not at all; a number whose file is there already is passed over
// for the next free one. Failures report module FIDO: a missing directory
// "Path not found", no number left above 32767 "Overflow". Returns the
// number written.
int16_t WriteStoredMessage(MessageNumbering& numbering, const platform::WallClock& clock,
                           const StoredMessage& message);

}  // namespace kestro
