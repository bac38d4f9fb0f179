// The mailer sessions open at some point of the logs. Both mailers run one
// process per session, so a session is known by its mailer and process id;
// the lines of sessions running at once interleave, and a process id comes
// back later for another session. The book holds only the sessions open
// now, so memory follows the sessions open at once, not the size of the
// logs; each session holds a bounded name and a bounded list of addresses.
#pragma once

#include <cstdint>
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

class SessionBook {
 public:
  // Called with every session that ends, in the order they end.
  using EndedSink = std::function<void(const Session&)>;
  explicit SessionBook(EndedSink ended) : ended_(std::move(ended)) {}

  // Starts a session of `mailer` in process `pid`. A session still open in
  // that process ends first: its process is gone and the id was reused.
  Session& Start(Mailer mailer, int64_t pid);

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
  static uint64_t Key(Mailer mailer, int64_t pid);

  EndedSink ended_;
  std::unordered_map<uint64_t, Entry> open_;
  uint64_t startCount_ = 0;
};

}  // namespace kestro::convert
