// SPDX-License-Identifier: GPL-2.0-or-later
#include "mailerlogs/session_book.h"

#include <algorithm>
#include <string>

namespace kestro::convert {

// The lowest bit holds the mailer, so equal pids of the two never collide: 5811 gives 11622 for
// binkd and 11623 for ifcico. Pids of at most 18 digits lose no bit in the shift.
uint64_t SessionBook::Key(Mailer mailer, int64_t pid) {
  return (static_cast<uint64_t>(pid) << 1) | (mailer == Mailer::Ifcico ? 1u : 0u);
}

// The key alone is not enough: a reused pid has the same key, but its newer session has another
// start number.
bool SessionBook::StillOpen(const Started& start) const {
  auto found = open_.find(start.key);
  return found != open_.end() && found->second.started == start.started;
}

void SessionBook::DropOldest(std::string_view why) {
  while (!starts_.empty() && !StillOpen(starts_.front())) starts_.pop_front();
  if (starts_.empty()) return;
  auto found = open_.find(starts_.front().key);
  starts_.pop_front();
  // Moved out and erased before the sink is called, so the sink sees a book that no longer holds
  // it.
  Session dropped = std::move(found->second.session);
  open_.erase(found);
  dropped_(dropped, why);
}

void SessionBook::NextLine() {
  ++lines_;
  // starts_ is in line order, so the loop can stop at the first start recent enough.
  while (!starts_.empty() && lines_ - starts_.front().line > MaxSessionLines) {
    if (StillOpen(starts_.front())) {
      DropOldest("it has had no end for " + std::to_string(MaxSessionLines) + " lines of the logs");
    } else {
      starts_.pop_front();
    }
  }
}

Session& SessionBook::Start(Mailer mailer, int64_t pid, const Place& place) {
  // Must come before the size test, as it may free a place and spare the oldest session.
  End(mailer, pid);
  if (open_.size() >= MaxOpenSessions) {
    DropOldest("more than " + std::to_string(MaxOpenSessions) + " sessions were open at once");
  }
  uint64_t key = Key(mailer, pid);
  Entry& entry = open_[key];
  entry.started = startCount_++;
  entry.session.mailer = mailer;
  entry.session.pid = pid;
  entry.session.startPlace = place;
  starts_.push_back({entry.started, key, lines_});
  return entry.session;
}

Session* SessionBook::Find(Mailer mailer, int64_t pid) {
  auto found = open_.find(Key(mailer, pid));
  return found == open_.end() ? nullptr : &found->second.session;
}

void SessionBook::End(Mailer mailer, int64_t pid) {
  auto found = open_.find(Key(mailer, pid));
  if (found == open_.end()) return;
  Session ended = std::move(found->second.session);
  open_.erase(found);
  ended_(ended);
}

void SessionBook::EndAll(Mailer mailer) {
  std::vector<std::pair<uint64_t, int64_t>> ending;  // (started, pid)
  for (const auto& [key, entry] : open_) {
    if (entry.session.mailer == mailer) ending.emplace_back(entry.started, entry.session.pid);
  }
  // The map has no useful order, and End erases from it, so the sessions are collected first and
  // then sorted by start number.
  std::sort(ending.begin(), ending.end());
  for (const auto& [started, pid] : ending) End(mailer, pid);
}

}  // namespace kestro::convert
