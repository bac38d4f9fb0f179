// SPDX-License-Identifier: GPL-2.0-or-later
// kestro --report: the request journal of the node directory read for a
// span of days (the last seven, today included, unless told), and shown as
// the 80-column report, written as a chart (--svg), or posted as a stored
// message into the area of report-area (--post). Reads the journal and
// changes nothing in the node directory.
#pragma once

#include <optional>

#include "programs/kestro/options.h"
#include "report/request_tally.h"
#include "settings/settings.h"

namespace kestro {

namespace platform {
class ErrorOutput;
class FileSystem;
class SerialCounter;
class StreamFiles;
class Terminal;
class WallClock;
}  // namespace platform

// The host services a report works with; main supplies the real ones.
struct ReportHost {
  platform::FileSystem& fileSystem;
  platform::StreamFiles& streams;
  platform::Terminal& terminal;
  const platform::WallClock& wallClock;
  platform::ErrorOutput& errors;
  // The MSGID serials of a posted report, with `kludges yes`.
  platform::SerialCounter& serialCounter;
};

// The days a report covers unless told: a week, today included.
inline constexpr int DefaultReportDays = 7;

// The span of days `options` ask for, today being the day of `clock` in
// UTC; nothing, after saying on `errors` what is wrong, for a date that is
// none, --since after --until, or --post without report-area. Reads and
// writes nothing: main asks before it touches the node directory.
std::optional<ReportSpan> AskedReportSpan(const RunOptions& options, const Settings& settings,
                                          const platform::WallClock& clock, platform::ErrorOutput& errors);

// The report of `span`. Returns ExitOrdinary; ExitWithProblems when the
// journal cannot be read or the chart not written; ExitFailure, with the
// failure line, when the message cannot be posted.
int ReportKestro(ReportHost& host, const RunOptions& options, const Settings& settings, const ReportSpan& span);

}  // namespace kestro
