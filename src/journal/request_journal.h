// SPDX-License-Identifier: GPL-2.0-or-later
// The journal as a run keeps it: one line per request decided, dated by
// the clock in UTC. Keeping the journal never stops a run: the first line
// the journal refuses (a full disk, no access) is remembered and ends the
// journal for the run, and the run says so on standard error at its end;
// the answers and the history are what a run is for, and stay as they are.
#pragma once

#include <string>
#include <string_view>

#include "journal/journal_line.h"
#include "journal/journal_writer.h"

namespace kestro {

namespace platform {
class WallClock;
}

class RequestJournal {
 public:
  // REQUIRES: the caller holds the node directory's lock for the journal's
  // life.
  RequestJournal(platform::FileSystem& fileSystem, const platform::WallClock& clock)
      : writer_(fileSystem), clock_(clock) {}

  // Notes the request from `address`, operator `name`, as the mailer gave
  // them, and what became of it.
  void Note(std::string_view address, std::string_view name, Way way, JournalDecision decision);

  // Empty, or what went wrong with the first line that could not be
  // written ("Disk full" and the like).
  const std::string& problem() const { return problem_; }

 private:
  JournalWriter writer_;
  const platform::WallClock& clock_;
  std::string problem_;
};

// The UTC time of `clock` now.
UtcTime UniversalTimeOf(const platform::WallClock& clock);

}  // namespace kestro
