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

#include "mailerlogs/session_book.h"

namespace kestro::convert {

// The longest name written. KESTRO puts at most 35 bytes of it into an
// answer, and a name near its 32,767-byte text limit would stop every run.
inline constexpr size_t MaxNameLength = 128;

// The written name for a remote's `name`: every byte below 32, byte 127 and
// "|" becomes a space ("|" would cut KESTRO's pending entry, byte 26 would
// end its reading of the log), spaces trimmed, cut to MaxNameLength and
// trimmed again; empty when nothing is left.
std::string CleanName(std::string_view name);

// The name written for a session whose remote gave none, or an empty one.
inline constexpr std::string_view NamelessSysop = "Sysop";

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
