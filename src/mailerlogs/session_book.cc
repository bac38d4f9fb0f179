#include "mailerlogs/session_book.h"

#include <algorithm>

namespace kestro::convert {

uint64_t SessionBook::Key(Mailer mailer, int64_t pid) {
  return (static_cast<uint64_t>(pid) << 1) | (mailer == Mailer::Ifcico ? 1u : 0u);
}

Session& SessionBook::Start(Mailer mailer, int64_t pid) {
  End(mailer, pid);
  Entry& entry = open_[Key(mailer, pid)];
  entry.started = startCount_++;
  entry.session.mailer = mailer;
  entry.session.pid = pid;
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
  std::sort(ending.begin(), ending.end());
  for (const auto& [started, pid] : ending) End(mailer, pid);
}

}  // namespace kestro::convert
