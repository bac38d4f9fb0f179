// SPDX-License-Identifier: GPL-2.0-or-later
// What a remote system says about itself (its operator's name, its
// addresses), made into the texts KESTRO's scan reads: the name of a
// "SysOp:" line and the From line of a request. kestro-convert writes them
// from mailer logs, the file-request hook composes the same texts from what
// the mailer hands it, so both lead to the same pending entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/ftn_address.h"

namespace kestro {

// The longest name kept. KESTRO puts at most 35 bytes of it into an answer,
// and a name near its 32,767-byte text limit would stop every run.
inline constexpr size_t MaxNameLength = 128;

// The addresses of one remote that are kept; the rest are left out, which
// keeps every From line short.
inline constexpr size_t MaxAddresses = 32;

// The name taken for a remote that gave none, or an empty one.
inline constexpr std::string_view NamelessSysop = "Sysop";

// `text` with every byte below 32 and byte 127 made a space. KESTRO reads
// requests as DOS text, in which a CR ends a line (moving the name out of its
// column), byte 26 ends the whole text and a NUL is dropped (moving the
// columns after it); and the operator reads them on a terminal.
std::string PlainText(std::string_view text);

// The kept name for a remote's `name`: PlainText, "|" made a space too (it
// would cut KESTRO's pending entry), spaces trimmed, cut to MaxNameLength
// and trimmed again; empty when nothing is left.
std::string CleanName(std::string_view name);

// The From line of a request: "From " in columns 13 to 17, the requester's
// address from column 18 and a comma, then every other of `addresses`
// (those equal to `requester` left out) after a space, separated by ", ".
// KESTRO's own-net test looks for its text anywhere in this line, so a
// system with any address in the operator's net counts as own net. No line
// end.
std::string FromLine(const FtnAddress& requester, const std::vector<FtnAddress>& addresses);

}  // namespace kestro
