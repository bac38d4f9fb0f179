// SPDX-License-Identifier: GPL-2.0-or-later
// The journal read back, tolerant of a journal edited by hand: a line that
// is not well formed (journal_line.h), longer than MaxJournalLine (however
// long), the half line a run killed while writing might leave at the end,
// or a line dated well before the line above it is skipped and counted,
// never a stop. The lines are read in pieces, so the memory a reading
// takes does not grow with the journal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "journal/journal_line.h"
#include "platform/file_system.h"

namespace kestro {

// What a reading met.
struct JournalReading {
  uint64_t lines = 0;    // every line, skipped ones included
  uint64_t skipped = 0;  // the lines not handed on
};

// Whoever takes the well-formed lines, in the journal's order. A record's
// views hold only during the call.
class JournalSink {
 public:
  virtual ~JournalSink() = default;
  virtual void Take(const JournalRecord& record) = 0;
  // Whether the sink has seen all it needs: ReadJournal then reads no
  // further piece.
  virtual bool Done() const { return false; }
};

// The clock may be set back a little between two runs (a time server's
// step); a line dated up to this much before the one above it is in order.
inline constexpr int64_t ClockStepAllowance = 3600;

// Splits the journal's bytes, fed in pieces in order, into lines and hands
// the well-formed ones to a sink. A line is out of order when it is dated
// more than ClockStepAllowance before the well-formed line above it, taken
// or not: one line edited to a wrong date costs that line, or the one after
// it, and no more. A line dated after `latest` (the reader's now, and the
// clock's allowance) was edited as well: a journal is written as things
// happen.
class JournalScanner {
 public:
  JournalScanner(JournalSink& sink, JournalReading& reading, int64_t latest = NoLatest)
      : sink_(sink), reading_(reading), latest_(latest) {}

  static constexpr int64_t NoLatest = INT64_MAX;

  void Feed(std::string_view bytes);
  // The end of the journal: a last line without its line feed is a half
  // line, skipped.
  void Finish();

 private:
  void Line(std::string_view line);

  JournalSink& sink_;
  JournalReading& reading_;
  int64_t latest_;
  // The journal's bytes fed so far; where the next line begins.
  int64_t fed_ = 0;
  int64_t lineStart_ = 0;
  // The start of a line the last piece ended in, up to MaxJournalLine + 1
  // bytes; past that only `overlong_` is kept.
  std::string partial_;
  bool overlong_ = false;
  bool previousSeen_ = false;
  int64_t previousSecond_ = 0;
};

// Reads the journal (JournalFileName) of the node directory of
// `fileSystem`, the current directory, from its start to its end.
// Lines dated after `latest` are skipped (JournalScanner).
// Success: every line was read; the well-formed ones went to `sink`.
// Failures: "File not found" when there is no journal; a device failure
// while reading (what was read up to it went to `sink`).
platform::Status ReadJournal(platform::FileSystem& fileSystem, JournalSink& sink, JournalReading& reading,
                             int64_t latest = JournalScanner::NoLatest);

}  // namespace kestro
