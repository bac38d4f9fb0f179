// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a stored message back: the fields of an N.MSG file's FTS-0001
// header decoded, and the text after it (control lines and body) as it
// stands. The message viewer shows what KESTRO wrote through this, and the
// tests check the files KESTRO and the tosser leave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/text.h"

namespace kestro {

struct StoredMessageFields {
  // Each name field up to its first NUL (the whole field when it has none).
  Text fromName;
  Text toName;
  Text subject;
  Text dateTime;
  int16_t timesRead = 0;
  int16_t destNode = 0;
  int16_t origNode = 0;
  int16_t cost = 0;
  int16_t origNet = 0;
  int16_t destNet = 0;
  int16_t replyTo = 0;  // crashmail keeps its high-water mark here in 1.msg
  int16_t attribute = 0;
  int16_t nextReply = 0;
  Text text;  // every byte after the header
};

// The fields of the message file `bytes`; nothing when it is shorter than a
// header.
std::optional<StoredMessageFields> ReadStoredMessage(std::string_view bytes);

// Why `bytes` is no stored message, in words for the operator ("no NUL ends
// its to-name field"); empty when it has a stored message's shape: a whole
// header, each of the four text fields ended by a NUL within it, and the date
// in one of the two forms of FTS-0001, "01 Jan 86  02:34:56" or the SEAdog
// form "Mon  1 Jan 86 02:34". Bytes of the file are never quoted.
std::string StoredMessageShapeProblem(std::string_view bytes);

// The message text as a reader shows it: `text` up to the NUL that ends it.
std::string_view TextBeforeNul(std::string_view text);

}  // namespace kestro
