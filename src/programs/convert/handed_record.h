// SPDX-License-Identifier: GPL-2.0-or-later
// kestro-convert --once: each session's request handed over to KESTRO until
// a run has finished with it, and then no more. The converted log is read
// afresh by every run, so without this every request still in the mailer's
// logs is queued again on every run: appended to the history again and
// listed again in the report.
//
// The record, FILE.handed beside the converted log FILE (in the node
// directory; its name has no 8.3 alias, so KESTRO never sees it), names
// every session of the logs that was handed over: "handed OFFSET KEY" for
// one no run has finished with yet, OFFSET the size of the history (log.spm
// of that directory) when it was first handed over, and "done KEY" for one
// that a run has finished with. KEY is the session's three request lines,
// printable. A run has finished with a session when the history holds, past
// OFFSET, the line that dispatch appends for its request (every pending
// entry is appended, answered or not): until then the session is handed
// over again, so a run stopped between the conversion and its end (killed,
// a failure) loses nothing. Sessions no longer in the logs leave the record.
// A request KESTRO never queues (own net) is handed over on every
// conversion; it changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/stream_files.h"

namespace kestro::convert {

// The sessions ended with a request, in the order they ended: each one's
// three request lines (with CR LF).
using EndedRequests = std::vector<std::string>;

struct RecordedSession {
  bool done = false;
  uint64_t historyOffset = 0;  // for one not done
};
// By the session's printable request lines.
using HandedRecord = std::unordered_map<std::string, RecordedSession>;

// The record at `path`; a missing or unreadable one is empty (every session
// is then handed over as new), and so is a line that is no record line.
HandedRecord ReadHandedRecord(platform::StreamFiles& files, const std::string& path);

// The history of the node directory `directory` (log.spm, or LOG.SPM): its
// size, and its lines from `from` on, each with the offset it starts at.
// A missing or unreadable history is empty.
struct HistoryTail {
  uint64_t size = 0;
  // Each line's text and the offset of the last place it starts at.
  std::unordered_map<std::string, uint64_t> lastOffsets;
};
HistoryTail ReadHistoryTail(platform::StreamFiles& files, const std::string& directory, uint64_t from);

// The smallest offset the record's sessions not done wait at (the history's
// part that needs reading); UINT64_MAX when none waits.
uint64_t FirstWaitingOffset(const HandedRecord& record);

// What this conversion hands over and the record it leaves.
struct HandOver {
  std::string output;  // the request lines of the sessions handed over
  HandedRecord record;
};
HandOver Decide(const EndedRequests& requests, const HandedRecord& previous, const HistoryTail& history);

// The record as its file holds it.
std::string RecordText(const HandedRecord& record);

}  // namespace kestro::convert
