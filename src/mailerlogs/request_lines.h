// SPDX-License-Identifier: GPL-2.0-or-later
// A session in which a request arrived, written as one request in the log
// shape KESTRO's scan reads: a line holding "SysOp:" with the name from
// column 20, a line holding "IMFILREQ", and the From line with "From " in
// columns 13 to 17, the requester's address from column 18 and a comma.
// KESTRO tests its own-net text as a substring of the whole From line, so
// every other address the remote presented follows the comma: a system with
// any address in the operator's net counts as own net. Nothing else stands
// on the From line (a time there could hold an own-net text such as "1:25").
// Lines end in CR LF. The date and time the mailer logged are copied with
// every control byte and byte 127 made a space, as in names: a log's bytes
// may be any, and KESTRO reads a CR or a byte 26 as the end of a line or of
// the whole log.
//
//   + 23:29:07  SysOp: Richard Walker
//   + 23:29:07  IMFILREQ binkd [5811] 23 Dec, 1 request, password protected
//               From 1:106/5, 2:5030/1
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ftn/remote_text.h"
#include "mailerlogs/session_book.h"

namespace kestro::convert {

// The address KESTRO answers: the one the mailer answered, or else the
// first the remote presented; nothing when there is neither.
std::optional<FtnAddress> RequesterOf(const Session& session);

// Why `session` cannot be written as a request KESTRO reads (printable),
// or an empty text when it can.
// REQUIRES: session.requests > 0.
std::string WhyUnwritable(const Session& session);

// The three lines of the request.
// REQUIRES: WhyUnwritable(session) is empty.
std::string RequestLines(const Session& session);

}  // namespace kestro::convert
