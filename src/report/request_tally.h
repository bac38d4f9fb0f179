// SPDX-License-Identifier: GPL-2.0-or-later
// What the journal says about a span of days: the requests counted by
// decision, by day, by network and by requesting system. The tally takes
// the journal's records as they are read (JournalSink) and keeps one entry
// per distinct requester and one per day with requests, so its memory
// follows the requesters of the span, never the length of the journal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "journal/journal_reader.h"

namespace kestro {

using DecisionCounts = std::array<uint64_t, DecisionCount>;

inline uint64_t& CountOf(DecisionCounts& counts, JournalDecision decision) { return counts[static_cast<size_t>(decision)]; }
inline uint64_t CountOf(const DecisionCounts& counts, JournalDecision decision) {
  return counts[static_cast<size_t>(decision)];
}
uint64_t Total(const DecisionCounts& counts);

// Days as calendar.h numbers them, both included.
struct ReportSpan {
  int64_t since = 0;
  int64_t until = 0;
};

struct RequesterTally {
  std::string address;
  std::string name;  // as the latest request of the span gave it
  std::string network;
  DecisionCounts counts{};
};

struct NetworkTally {
  std::string network;
  uint64_t requests = 0;
  uint64_t systems = 0;
  uint64_t answered = 0;
};

class RequestTally final : public JournalSink {
 public:
  // The requests of `span`; `today` bounds the days a report shows.
  RequestTally(ReportSpan span, int64_t today) : span_(span), today_(today) {}

  void Take(const JournalRecord& record) override;

  const ReportSpan& span() const { return span_; }
  const DecisionCounts& totals() const { return totals_; }
  size_t systems() const { return requesters_.size(); }
  // The days a report draws, in order, each with its counts (zero for a day
  // without requests): the span, but from no earlier than the journal's
  // first line and to no later than today or its last line, so a span
  // reaching far past what the journal covers draws no empty years.
  std::vector<std::pair<int64_t, DecisionCounts>> Days() const;
  // Networks by requests, most first (then by name).
  std::vector<NetworkTally> Networks() const;
  // The `count` requesters with most requests (then by address).
  std::vector<RequesterTally> TopRequesters(size_t count) const;

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  ReportSpan span_;
  int64_t today_;
  bool anyLine_ = false;
  int64_t firstJournalDay_ = 0;
  int64_t lastJournalDay_ = 0;
  DecisionCounts totals_{};
  std::map<int64_t, DecisionCounts> days_;
  std::unordered_map<std::string, RequesterTally, TextHash, std::equal_to<>> requesters_;
};

}  // namespace kestro
