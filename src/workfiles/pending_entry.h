// SPDX-License-Identifier: GPL-2.0-or-later
// The pending entry: the line that names one requesting system in the
// pending list, the report and the history,
//   "2:250/101  |First Sysop   |"
// the requester's address, "  |", the operator's name and "   |". The scan
// composes it, AppendLine writes it trimmed, and dispatch reads it back
// trimmed and upper-cased and cuts it into its parts. One format, in one
// place, for every side that writes or reads it.
#pragma once

#include <string_view>

#include "runtime/failure.h"
#include "runtime/text.h"

namespace kestro {

// The entry of a request from `address` whose operator is `sysopName`. A
// text longer than 32767 bytes stops the run with "Illegal function call" at
// the step `where`.
Text ComposeEntry(std::string_view address, std::string_view sysopName, Step where = {});
// The same into `entry`, whose room is kept from one request to the next:
// `address` and `sysopName` must not lie in it.
void ComposeEntryInto(Text& entry, std::string_view address, std::string_view sysopName, Step where = {});
// Stops the run as composing the entry would, where that entry would be too
// long, without composing it: for a request that needs no entry.
void CheckEntryLength(std::string_view address, std::string_view sysopName, Step where = {});

// A line of the pending list or the history as dispatch compares and cuts
// it: trimmed of spaces on both sides and upper-cased.
Text EntryAsRead(std::string_view line);

// The parts of an entry as read: "zone:net/node  |NAME   |".
struct EntryParts {
  Text destZoneText;
  Text destNetText;
  Text destNodeText;
  Text toName;
};

// The zone before the first ":", the net up to the "/" after it, the node
// after the first "/" up to the next space, the name after the first "|"
// up to the next. A delimiter that never comes stops the run with "Illegal
// function call".
EntryParts CutEntry(std::string_view entry);

// Who made the request of an entry as composed, in the case the mailer
// logged it: the address before the first "|" and the operator's name up
// to the next, both trimmed. Never fails: a part that is missing is empty.
struct EntryRequester {
  Text address;
  Text name;
};
EntryRequester RequesterOfEntry(std::string_view entry);

}  // namespace kestro
