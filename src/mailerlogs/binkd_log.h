// SPDX-License-Identifier: GPL-2.0-or-later
// binkd's log, as Debian's binkd 1.1a writes it at loglevel 3 and up: every
// line "M DD Mon HH:MM:SS [pid] text", M a level mark. Each session runs in
// its own process, from its start ("incoming session with HOST", or "call
// to ADDR" then "outgoing session with HOST:PORT" when we called) to its
// "done (...)" line; a "BEGIN, binkd/..." line starts a new binkd, whose
// sessions are all new. Within a session:
//   ZYZ NAME                      the remote sysop's name
//   addr: 2:5020/7.1@fidonet      an address the remote presented, in order;
//   addr: 2:5020/7@fidonet (n/a or busy)   with a suffix: refused
//   pwd protected session (MD5)   the remote gave the password
//   rcvd: 9c473a88.req (21, 21.00 CPS, 1:106/5@fidonet)
//                                 a request arrived whole, from that address
//   already have 9c473a88.req (PATH, 21 byte(s))
//                                 a request arrived that binkd kept no copy
//                                 of (a file of that name is in its inbound)
// A "receiving X.req" with no "rcvd:" after it broke off: no request.
#pragma once

#include <cstdint>
#include <string_view>

#include "mailerlogs/diagnostics.h"
#include "mailerlogs/session_book.h"
#include "mailerlogs/session_facts.h"

namespace kestro::convert {

enum class BinkdEvent {
  Other,            // nothing the converter needs
  Begin,            // a new binkd started
  IncomingSession,  // the remote called
  Call,             // we call the remote
  OutgoingSession,  // our call got through
  Sysop,            // value: the name
  Address,          // value: the accepted address, as logged
  Protected,
  RequestReceived,  // value: the address binkd answers, as logged
  RequestKept,      // "already have" a request file
  Done,
};

// Its date reads "23 Dec", its time "23:29:07".
using BinkdLine = MailerLine<BinkdEvent>;

// Whether `line` (no line end) has binkd's shape; if so `parsed` says what
// it records. The views point into `line`.
bool ParseBinkdLine(std::string_view line, BinkdLine& parsed);

// Records `line`, read at `place`, in the sessions of `book`. Lines of a
// process with no session open (the lines of binkd's main process, a
// session begun before the logs given) are of no session and change nothing.
void ApplyBinkdLine(const BinkdLine& line, const Place& place, SessionBook& book,
                    Warnings& warnings);

}  // namespace kestro::convert
