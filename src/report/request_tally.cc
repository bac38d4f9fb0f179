// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/request_tally.h"

#include <algorithm>
#include <numeric>

namespace kestro {
namespace {

// Counts journal records by day and by requester within a span, and derives the lists a report
// shows. Take does all the counting and has to see the records before the other methods are asked;
// those are const and work out their lists afresh at each call. Records outside the span are not
// counted, yet they still move the known ends of the journal, which Days uses.
constexpr int64_t SecondsPerDay = 86400;

// Rounds down, where plain division would round towards zero and put second -1 on day 0. Here -1
// gives (-1 - 86399) / 86400 = -1, and -86400 also gives -1.
int64_t DayOfSecond(int64_t second) {
  return second >= 0 ? second / SecondsPerDay : (second - (SecondsPerDay - 1)) / SecondsPerDay;
}

}  // namespace

// The start value sets the type of the sum, so the adding is done in 64 bits.
uint64_t Total(const DecisionCounts& counts) { return std::accumulate(counts.begin(), counts.end(), uint64_t{0}); }

void RequestTally::Take(const JournalRecord& record) {
  int64_t day = DayOfSecond(record.second);
  // The first day is that of the first record taken, not the smallest; the last day is the largest
  // seen.
  if (!anyLine_) firstJournalDay_ = day;
  anyLine_ = true;
  lastJournalDay_ = std::max(lastJournalDay_, day);
  if (day < span_.since || day > span_.until) return;
  ++CountOf(totals_, record.decision);
  ++CountOf(days_[day], record.decision);
  auto found = requesters_.find(record.address);
  if (found == requesters_.end()) {
    found = requesters_.emplace(std::string(record.address), RequesterTally{}).first;
    found->second.address = record.address;
    found->second.network = record.network;
  }
  // Overwritten by each counted record, so the name is the latest one taken, while the network
  // stays that of the first.
  found->second.name = record.name;
  ++CountOf(found->second.counts, record.decision);
}

// Cuts the span to days the journal can speak for. With span 10 to 20, a first record on day 13
// and today 20, it lists 13 to 20; with no record at all, just day 20. A span ending before the
// first day gives an empty list.
std::vector<std::pair<int64_t, DecisionCounts>> RequestTally::Days() const {
  int64_t first = std::max(span_.since, anyLine_ ? std::min(firstJournalDay_, today_) : today_);
  int64_t last = std::min(span_.until, std::max(today_, lastJournalDay_));
  std::vector<std::pair<int64_t, DecisionCounts>> days;
  for (int64_t day = first; day <= last; ++day) {
    auto found = days_.find(day);
    // A day without requests is listed with zero counts, so the days have no gaps.
    days.emplace_back(day, found == days_.end() ? DecisionCounts{} : found->second);
  }
  return days;
}

std::vector<NetworkTally> RequestTally::Networks() const {
  // The keys own no text and lean on the requesters' network names, which this const method leaves
  // unchanged.
  std::map<std::string_view, NetworkTally> byName;
  for (const auto& [address, requester] : requesters_) {
    NetworkTally& network = byName[requester.network];
    network.network = requester.network;
    network.requests += Total(requester.counts);
    network.answered += CountOf(requester.counts, JournalDecision::Answered);
    ++network.systems;
  }
  std::vector<NetworkTally> networks;
  for (auto& [name, network] : byName) networks.push_back(std::move(network));
  // The map yields the networks by name, and the stable sort keeps that order among equal request
  // counts.
  std::stable_sort(networks.begin(), networks.end(),
                   [](const NetworkTally& a, const NetworkTally& b) { return a.requests > b.requests; });
  return networks;
}

std::vector<RequesterTally> RequestTally::TopRequesters(size_t count) const {
  std::vector<const RequesterTally*> all;
  all.reserve(requesters_.size());
  for (const auto& [address, requester] : requesters_) all.push_back(&requester);
  auto before = [](const RequesterTally* a, const RequesterTally* b) {
    uint64_t aTotal = Total(a->counts);
    uint64_t bTotal = Total(b->counts);
    // Addresses are unique here, so ties always fall the same way although partial_sort is not
    // stable.
    return aTotal != bTotal ? aTotal > bTotal : a->address < b->address;
  };
  // Keeps the middle iterator within the list: a count of 10 with 3 requesters sorts and returns
  // 3.
  size_t shown = std::min(count, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(shown), all.end(), before);
  std::vector<RequesterTally> top;
  for (size_t i = 0; i < shown; ++i) top.push_back(*all[i]);
  return top;
}

}  // namespace kestro
