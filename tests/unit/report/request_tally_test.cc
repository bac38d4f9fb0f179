// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/request_tally.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Feeds journal records to a RequestTally and checks what it reports by decision, network,
// requester and day. Days are counted from 1970-01-01, and a record's time is in seconds, so
// Record multiplies by 86400. A tally is built from a span and today's day, takes its records one
// by one, and is queried afterwards.
constexpr int64_t Dec20 = 20807;  // 2026-12-20

// The added 3600 seconds put the record at 01:00 UTC, inside the day rather than on its boundary.
JournalRecord Record(int64_t day, std::string_view address, std::string_view network, JournalDecision decision,
                     std::string_view name = "Name") {
  return {day * 86400 + 3600, 0, address, network, name, Way::Log, decision};
}

TEST(RequestTally, CountsTheSpanByDecisionNetworkAndRequester) {
  RequestTally tally({Dec20, Dec20 + 2}, Dec20 + 2);
  const JournalRecord records[] = {
      Record(Dec20 - 1, "2:1/1", "fidonet", JournalDecision::Answered),  // before the span
      Record(Dec20, "2:1/1", "fidonet", JournalDecision::Answered, "Old Name"),
      Record(Dec20, "2:1/1", "fidonet", JournalDecision::AnsweredBefore, "New Name"),
      Record(Dec20, "21:1/1", "fsxnet", JournalDecision::Refused),
      Record(Dec20 + 2, "2:2/2", "fidonet", JournalDecision::OwnNet),
      Record(Dec20 + 3, "2:9/9", "fidonet", JournalDecision::Answered),  // after it
  };
  for (const JournalRecord& record : records) tally.Take(record);
  // Both ends of the span belong to it: of six records the first and last lie one day outside,
  // which leaves four, each with a different decision.
  EXPECT_EQ(tally.totals(), (DecisionCounts{1, 1, 1, 1, 0}));
  EXPECT_EQ(tally.systems(), 3u);

  auto networks = tally.Networks();
  ASSERT_EQ(networks.size(), 2u);
  EXPECT_EQ(networks[0].network, "fidonet");
  EXPECT_EQ(networks[0].requests, 3u);
  EXPECT_EQ(networks[0].systems, 2u);
  EXPECT_EQ(networks[0].answered, 1u);
  EXPECT_EQ(networks[1].network, "fsxnet");

  auto top = tally.TopRequesters(2);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].address, "2:1/1");
  // The name of the record taken last stands for the address.
  EXPECT_EQ(top[0].name, "New Name");
  EXPECT_EQ(Total(top[0].counts), 2u);
  // 21:1/1 and 2:2/2 tie, and the limit of 2 leaves one out. Compared as text, "21" comes before
  // "2:", because '1' sorts before ':'.
  EXPECT_EQ(top[1].address, "21:1/1");  // one request each: by address

  auto days = tally.Days();
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].first, Dec20);
  EXPECT_EQ(Total(days[0].second), 3u);
  // A day without requests keeps its entry, with zero counts.
  EXPECT_EQ(Total(days[1].second), 0u);
  EXPECT_EQ(CountOf(days[2].second, JournalDecision::OwnNet), 1u);
}

TEST(RequestTally, DaysReachNoFurtherThanTheJournalAndToday) {
  struct Case {
    const char* what;
    ReportSpan span;
    int64_t journalFirst;  // -1: no line at all
    int64_t today;
    // The days run from the later of the span's start and the journal's first day to the earlier
    // of its end and today. In the second row that is Dec20 - 2 to Dec20 + 6, nine days. An empty
    // journal leaves today alone.
    int64_t firstShown;
    size_t daysShown;
  } cases[] = {
      {"a week inside the journal", {Dec20, Dec20 + 6}, Dec20 - 100, Dec20 + 6, Dec20, 7},
      {"from the year 1970", {0, Dec20 + 6}, Dec20 - 2, Dec20 + 6, Dec20 - 2, 9},
      {"to the year 9999", {Dec20, 2932896}, Dec20 - 2, Dec20 + 1, Dec20, 2},
      {"an empty journal", {0, 2932896}, -1, Dec20, Dec20, 1},
      {"a span after today", {Dec20 + 5, Dec20 + 9}, Dec20, Dec20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RequestTally tally(c.span, c.today);
    // In the first row this record lies 100 days before the span, yet seven days are expected: a
    // record outside the span still tells where the journal begins.
    if (c.journalFirst >= 0) tally.Take(Record(c.journalFirst, "2:1/1", "fidonet", JournalDecision::Answered));
    auto days = tally.Days();
    ASSERT_EQ(days.size(), c.daysShown);
    if (!days.empty()) {
      EXPECT_EQ(days.front().first, c.firstShown);
    }
  }
}

}  // namespace
}  // namespace kestro
