// SPDX-License-Identifier: GPL-2.0-or-later
// The report of a span for posting to a statistics echo: a heading, the
// requests by decision, a table by network, the top requesters and a bar
// per day. Every line fits 79 columns, whatever the names: a name or an
// address too long for its column is cut and ends in "~". In ASCII a byte
// above 127 of a name shows as "?"; with code page 437 the rules are box
// characters, the bars block and shade characters, and names keep their
// bytes (the code page the mailer logged them in).
#pragma once

#include <cstdint>
#include <string>

#include "report/request_tally.h"

namespace kestro {

enum class ReportCharset { Ascii, Cp437 };

// The widest line of a report.
inline constexpr size_t ReportWidth = 79;
// The requesters a report names.
inline constexpr size_t TopRequesterCount = 10;
// The networks a report names; the rest share one line.
inline constexpr size_t ShownNetworkCount = 12;

// The report, each line ending in a line feed. `skipped` journal lines are
// said in one line at its end.
std::string ReportText(const RequestTally& tally, uint64_t skipped, ReportCharset charset);

}  // namespace kestro
