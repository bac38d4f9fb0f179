// SPDX-License-Identifier: GPL-2.0-or-later
// ifcico's log (Debian's ifcico, EMSI over TCP), in the shape of syslog:
// every line "Mon DD HH:MM:SS HOST ifcico[pid]: text". Each session runs in
// its own process, from the process's first line to "N of M calls,
// maxrc=R". Within a session:
//   remote  address: 1:106/5@fidonet    an address (AKA) of the remote, one
//                                       line each; the label is padded
//   remote operator: NAME               the remote sysop's name
//   remote requested "FILES.ZIP" (update ..., password "...")
//                                       one line per file requested
//   remote gave correct password, protected EMSI session
// Other "remote requested" lines ("no pickup", "cancel transfer") request no
// file.
#pragma once

#include <cstdint>
#include <string_view>

#include "mailerlogs/diagnostics.h"
#include "mailerlogs/session_book.h"
#include "mailerlogs/session_facts.h"

namespace kestro::convert {

enum class IfcicoEvent {
  Other,      // nothing the converter needs
  Address,    // value: the address, as logged
  Operator,   // value: the name
  Requested,  // a file requested
  Protected,
  End,        // the session's last line
};

// Its date reads "Dec 23", its time "23:30:29".
using IfcicoLine = MailerLine<IfcicoEvent>;

// Whether `line` (no line end) is an ifcico line in syslog's shape; if so
// `parsed` says what it records. The views point into `line`.
bool ParseIfcicoLine(std::string_view line, IfcicoLine& parsed);

// Records `line`, read at `place`: the first line of a process opens its
// session, the "maxrc" line ends it.
void ApplyIfcicoLine(const IfcicoLine& line, const Place& place, SessionBook& book,
                     Warnings& warnings);

}  // namespace kestro::convert
