// SPDX-License-Identifier: GPL-2.0-or-later
// The mailer sessions open at some point of the logs. Both mailers run one
// process per session, so a session is known by its mailer and process id;
// the lines of sessions running at once interleave, and a process id comes
// back later for another session. The book holds only the sessions open
// now, so memory follows the sessions open at once, not the size of the
// logs; each session holds a bounded name and a bounded list of addresses.
//
// And the sessions open at once are bounded too, whatever the logs hold (a
// mailer killed again and again leaves sessions that never end): a session
// that has had no end for MaxSessionLines lines of the logs, or the oldest
// one when more than MaxOpenSessions are open, is dropped, never written,
// and reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ftn/remote_text.h"
#include "mailerlogs/diagnostics.h"

namespace kestro::convert {

enum class Mailer { Binkd, Ifcico };

struct Session {
  Mailer mailer = Mailer::Binkd;
  int64_t pid = 0;
  // The line that began it.
  Place startPlace;
  std::string sysop;  // CleanName'd; empty until the remote gave a name
  // The addresses the remote presented and the mailer accepted, in order.
  std::vector<FtnAddress> addresses;
  bool addressesCut = false;  // more were presented than MaxAddresses
  // The address the mailer answers the requests of, when it logged one.
  std::optional<FtnAddress> requester;
  bool passwordProtected = false;
  int requests = 0;
  // The first request's line, its date and time as the mailer logged them.
  Place requestPlace;
  std::string requestDate, requestTime;
};

// A session open for this many lines of the logs (all sessions' lines
// counted) without an end is taken for one whose end never comes.
inline constexpr int64_t MaxSessionLines = 100000;
// More sessions than this open at once: the mailer's own limits are far
// lower, so the oldest has ended unseen.
inline constexpr size_t MaxOpenSessions = 4096;

class SessionBook {
 public:
  // Called with every session that ends, in the order they end.
  using EndedSink = std::function<void(const Session&)>;
  // Called with every session dropped, and why.
  using DroppedSink = std::function<void(const Session&, std::string_view why)>;
  SessionBook(EndedSink ended, DroppedSink dropped) : ended_(std::move(ended)), dropped_(std::move(dropped)) {}

  // Counts one more line of the logs; drops the sessions that have been
  // open for MaxSessionLines lines.
  void NextLine();

  // Starts a session of `mailer` in process `pid` at `place`. A session
  // still open in that process ends first: its process is gone and the id
  // was reused. The oldest session open is dropped when MaxOpenSessions
  // are.
  Session& Start(Mailer mailer, int64_t pid, const Place& place);

  // The session open in that process, or nullptr.
  Session* Find(Mailer mailer, int64_t pid);

  // Ends the session open in that process, if any.
  void End(Mailer mailer, int64_t pid);

  // Ends every session of `mailer` still open, in the order they started.
  void EndAll(Mailer mailer);

 private:
  struct Entry {
    uint64_t started;  // to end a mailer's sessions in the order they began
    Session session;
  };
  // A start, in the order of starts; the session may have ended since.
  struct Started {
    uint64_t started;
    uint64_t key;
    int64_t line;  // lines_ when it started
  };
  static uint64_t Key(Mailer mailer, int64_t pid);
  // Whether the start is the one of a session still open.
  bool StillOpen(const Started& start) const;
  // Drops the oldest session still open, if any.
  void DropOldest(std::string_view why);

  EndedSink ended_;
  DroppedSink dropped_;
  std::unordered_map<uint64_t, Entry> open_;
  // Every start of the last MaxSessionLines lines, at least, oldest first.
  std::deque<Started> starts_;
  uint64_t startCount_ = 0;
  int64_t lines_ = 0;
};

}  // namespace kestro::convert
