// SPDX-License-Identifier: GPL-2.0-or-later
// A report posted: written as a stored message, in the layout of the
// answers (fido/stored_message.h), into the area the operator names (an echo
// or netmail area kept as *.msg files), where the tosser packs it. The
// message goes from the node to itself; the tosser sends an echo area's
// messages on by the area, a netmail area's to whom it is addressed.
#pragma once

#include <cstdint>
#include <string_view>

#include "fido/stored_message.h"

namespace kestro {

// FTS-0001 attribute bit 8, Local: what makes a tosser export the message.
// Not Private: a report is for everyone in the area.
inline constexpr int16_t ReportAttribute = 256;

struct ReportPost {
  Text area;      // the directory of the area
  Text toName;    // "All" for an echo
  Text fromName;  // the node's own name, as its answers give it
  Text subject;
  MessageAddress node;  // the node's own address, the message's both ends
};

// The stored message of `report` (lines ending in a line feed each): its
// lines end in CR LF, as those of an answer.
StoredMessage ReportMessage(const ReportPost& post, std::string_view report);

}  // namespace kestro
