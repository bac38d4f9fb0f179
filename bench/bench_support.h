// SPDX-License-Identifier: GPL-2.0-or-later
// What the benchmarks share: a temporary node directory (the tests' own), mailer log lines of
// the shape the scan meets (a 12-byte flag-and-time prefix, 30 to 90 bytes,
// now and then a "SysOp:", "IMFILREQ" or From line) and pending entries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/temporary_directory.h"

namespace kestro::bench {

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end.
using TempDir = testing::TemporaryDirectory;

// `count` log lines (no line ends), the same every time. About one line in
// a hundred is a request: an "IMFILREQ" line, then a From line.
std::vector<std::string> MailerLogLines(size_t count);

// The lines, each followed by CR LF.
std::string CrLfJoined(const std::vector<std::string>& lines);

// A pending-list entry "zone:net/node  |NAME   |" as dispatch reads it back,
// trimmed and upper-cased; distinct numbers give distinct entries.
std::string PendingEntry(int number);

}  // namespace kestro::bench
