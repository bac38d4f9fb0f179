// SPDX-License-Identifier: GPL-2.0-or-later
// The work files of a node directory: the pending list (this run's queued
// requests, read back by dispatch), the report (a dated heading and the same
// entries, for posting) and the history (every entry ever dispatched). Every
// line written to them goes through AppendLine.
#pragma once

#include <string_view>

#include "runtime/text.h"

namespace kestro {

class FileTable;
class DirectoryLookup;
namespace platform {
class WallClock;
}

inline constexpr std::string_view PendingListName = "KESTRO.LOG";
inline constexpr std::string_view ReportName = "KESTRO.MSG";
// The history is appended to as "log.spm" and looked up as "LOG.SPM": names
// are upper-cased before use, so both are the same file.
inline constexpr std::string_view HistoryName = "log.spm";
inline constexpr std::string_view HistoryLookupName = "LOG.SPM";

// Appends `entryText`, trimmed of spaces on both sides, and CR LF to the file
// `name`, creating it when missing. The append position is found in one
// opening and the line written in a second, so a file ending in the
// end-of-text marker has the marker replaced and a last line without CR LF is
// continued. Nothing stays open afterwards: the line is on disk when this
// returns.
void AppendLine(FileTable& files, std::string_view name, std::string_view entryText);

// Opens `name` for appending and closes it again, writing nothing: stops the
// run as AppendLine would when the file cannot take a line (read-only, no
// access, a write-protected medium, a missing directory). A missing file is
// created empty.
void CheckCanAppend(FileTable& files, std::string_view name);

// Writes the history's start line when no history exists yet.
void StartHistory(FileTable& files, DirectoryLookup& lookup, const platform::WallClock& clock);

// Deletes the previous run's pending list and report, if they exist.
void DropPreviousWorkFiles(FileTable& files, DirectoryLookup& lookup);

// Writes the report heading, naming what is sent (`answerSubject` as read),
// and the empty line after it.
void StartReport(FileTable& files, const platform::WallClock& clock, std::string_view answerSubject);

}  // namespace kestro
