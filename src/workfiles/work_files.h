// SPDX-License-Identifier: GPL-2.0-or-later
// The work files of a node directory: the pending list (this run's queued
// requests, read back by dispatch), the report (a dated heading and the same
// entries, for posting) and the history (every entry ever dispatched). Every
// line written to them goes through AppendLine.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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

// The appends of a phase that writes many lines to the same work files (the
// scan to the pending list and the report, dispatch to the history). The
// first line for a file opens it as AppendLine does and keeps it open under
// its number, at its new end; each line after it is then one write. Finding
// the name, opening the file and finding its append position again for
// every line cost more than the line itself.
//
// A file held is appended to without reopening only while it is as the last
// line left it: it still ends where that line ended, and no other number
// has it open. Otherwise (another number opened it, the file was lengthened
// or cut meanwhile) it is closed and the line goes in as AppendLine's would,
// with the same failure where that fails. A line that fails closes its file,
// so the next line for it starts afresh, as after AppendLine's failure.
//
// Signals wait for each whole line, as in AppendLine. A file held open is
// open under its name as it was when it was opened: one renamed over it or
// a directory removed by another process meanwhile is not looked for again.
class LineAppender {
 public:
  explicit LineAppender(FileTable& files);
  // Closes the files held.
  ~LineAppender();
  LineAppender(const LineAppender&) = delete;
  LineAppender& operator=(const LineAppender&) = delete;

  // As AppendLine, keeping `name` open for the next line.
  void Append(std::string_view name, std::string_view entryText);
  // As Append to each of `names` in turn, with signals held off from the
  // first line to the last: a signal never leaves one of the files without
  // the line that the others got, and holding them off costs once.
  void AppendToEach(std::initializer_list<std::string_view> names, std::string_view entryText);
  // As CheckCanAppend; a file held, open for writing and under no other
  // number, takes a line without being opened again.
  void CheckCanAppend(std::string_view name);
  // Closes the files held: before another phase opens them.
  void Release();

 private:
  struct Held {
    std::string name;
    int number;
  };
  // Append's work, with the signals held off by the caller.
  void AppendWhileHeld(std::string_view name, std::string_view entryText);
  // The number under which `name` is held, open under no other number; 0
  // when it is not held or another number has it open too (it is closed
  // then).
  int HeldNumber(std::string_view name);
  // Opens `name` as AppendLine does, at its append position, and holds it.
  int OpenAtAppendPosition(std::string_view name);
  void Drop(int number);

  FileTable& files_;
  std::vector<Held> held_;
};

// Writes the history's start line when no history exists yet.
void StartHistory(FileTable& files, DirectoryLookup& lookup, const platform::WallClock& clock);

// Deletes the previous run's pending list and report, if they exist.
void DropPreviousWorkFiles(FileTable& files, DirectoryLookup& lookup);

// Writes the report heading, naming what is sent (`answerSubject` as read),
// and the empty line after it, the report held open between the two.
void StartReport(FileTable& files, const platform::WallClock& clock, std::string_view answerSubject);

}  // namespace kestro
