// SPDX-License-Identifier: GPL-2.0-or-later
// What the nodelists say of a pending entry "zone:net/node  |NAME   |":
// whether its system is answered, and the name it is answered and recorded
// under, the list's sysop name where the request gave none (a mailer's
// empty name or "Sysop"). A point is answered by its boss node's listing,
// but never under its boss's name. Without lists every entry is answered
// as it stands.
#pragma once

#include <optional>

#include "nodelist/nodelists.h"
#include "runtime/text.h"

namespace kestro {

struct EntryListing {
  // The entry as it is looked up, recorded and answered.
  Text entry;
  nodelist::Standing standing = nodelist::Standing::Uncovered;
  bool answered = true;
  // The system the list holds at the entry's own address (not a point's
  // boss); views into the lists.
  std::optional<nodelist::ListedSystem> system;
};

// REQUIRES: `entry` trimmed and upper-cased, as dispatch reads it.
EntryListing ListingOf(const nodelist::Nodelists* lists, bool answerUnlisted, const Text& entry);

// The transcript line of an entry that is not answered, with why:
// "Not sending to Down node: 2:250/104".
Text NotAnsweredLine(nodelist::Standing standing, std::string_view address);
// Why, for the file-request hook's log: "marked Down in the nodelist".
Text NotAnsweredReason(nodelist::Standing standing);

}  // namespace kestro
