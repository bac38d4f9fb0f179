#include "journal/request_journal.h"

#include "platform/wall_clock.h"

namespace kestro {

UtcTime UniversalTimeOf(const platform::WallClock& clock) {
  platform::LocalTime now = clock.UniversalNow();
  return {{now.year, now.month, now.day}, now.hour, now.minute, now.second};
}

void RequestJournal::Note(std::string_view address, std::string_view name, Way way, JournalDecision decision) {
  if (!problem_.empty()) return;
  platform::Status status = writer_.Append(JournalLine(UniversalTimeOf(clock_), address, name, way, decision));
  if (!status.ok()) problem_ = status.message();
}

}  // namespace kestro
