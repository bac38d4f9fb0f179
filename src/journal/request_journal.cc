// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/request_journal.h"

#include "platform/wall_clock.h"

namespace kestro {

// Dates each decided request in UTC and appends it through the writer. The first failure's message
// stays in `problem_`, and while that is not empty Note returns at once.
UtcTime UniversalTimeOf(const platform::WallClock& clock) {
  constexpr int64_t SecondsPerDay = 86400;
  int64_t seconds = clock.Now().unixSeconds;
  // Rounds down before 1970 too: second -1 gives day -1 and 86399 seconds of the day, 23:59:59.
  int64_t day = (seconds >= 0 ? seconds : seconds - (SecondsPerDay - 1)) / SecondsPerDay;
  auto ofDay = static_cast<int>(seconds - day * SecondsPerDay);
  return {DateOfDay(day), ofDay / 3600, ofDay / 60 % 60, ofDay % 60};
}

void RequestJournal::Note(std::string_view address, std::string_view name, Way way, JournalDecision decision) {
  if (!problem_.empty()) return;
  platform::Status status = writer_.Append(JournalLine(UniversalTimeOf(clock_), address, name, way, decision));
  if (!status.ok()) problem_ = status.message();
}

}  // namespace kestro
