// SPDX-License-Identifier: GPL-2.0-or-later
// The control lines that today's readers and tossers look for beside INTL,
// FLAGS and TOPT, each as the text between its byte 1 and its CR:
//   MSGID: <origin address> <serial>   the message's identity (FTS-0009);
//                                      replies and duplicate checks go by it
//   PID: <program> <version>           the program that made it (FSC-0046)
//   TZUTC: <offset>                    the sender's offset from UTC (FTS-4008)
//   CHRS: <identifier> <level>         the character set of the text (FTS-5003)
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "fido/stored_message.h"
#include "runtime/text.h"

namespace kestro {

class MessageIdSerials;

// "zone:net/node", ".point" when it is not 0, "@domain" when there is one.
Text OriginAddressText(const MessageAddress& address);

// The serial as eight lower-case hexadecimal digits after the address.
Text MsgidText(const MessageAddress& origin, uint32_t serial);

// [-]hhmm: four digits always, "-" west of UTC, never "+".
Text TzutcText(int utcOffsetMinutes);

// Whether `text` is well-formed UTF-8: no stray continuation byte, no
// sequence cut short, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text);

// The CHRS of a text: plain ASCII gets `legacy` (nothing when it is empty),
// UTF-8 with any byte above 127 "UTF-8 4", anything else `legacy` again.
// `legacy` is a level 2 set, such as CP850, and is written with its level.
Text ChrsText(std::string_view text, std::string_view legacy);

// What an answer carries besides its text for those lines.
struct KludgeFacts {
  uint32_t serial = 0;
  Text programId;  // "<program> <version>"
  int utcOffsetMinutes = 0;
  Text legacyCharset;  // empty: no CHRS for text that is not UTF-8
};

// MSGID, PID, TZUTC and CHRS (when there is one) for `message`: its origin,
// its subject and body.
std::vector<Text> AnswerControlLines(const StoredMessage& message, const KludgeFacts& facts);

}  // namespace kestro
