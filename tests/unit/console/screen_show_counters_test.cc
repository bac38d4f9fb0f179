// SPDX-License-Identifier: GPL-2.0-or-later
// ShowCounters shows a run of line counters in one call; it must leave the
// screen, the cursor and the redirected output exactly as the counters shown
// one by one do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/failure.h"
#include "console/screen.h"
#include "console/tone_player.h"
#include "helpers/fake_devices.h"
#include "helpers/screen_rig.h"

namespace kestro {
namespace {

using testing::FakeMonotonicClock;
using testing::FakeTerminal;
using testing::ManualStepClock;
using testing::RecordingSpeaker;

using testing::ScreenRig;

struct Case {
  const char* name;
  int16_t row, column, colour;
  double first;
  size_t count;
  // Shown before the run at the same place: a longer counter, or none (-1).
  double before;
};

const Case Cases[] = {
    {"one counter", 2, 2, 5, 1, 1, -1},
    {"into two digits", 2, 2, 5, 1, 25, -1},
    {"99 to 100 and 999 to 1000", 2, 2, 5, 95, 910, -1},
    {"from 0", 2, 2, 5, 0, 12, -1},
    {"over a longer counter", 2, 2, 5, 1, 5, 1234567},
    {"a new log after a long one", 2, 2, 5, 1, 30, 88888},
    {"blinking colour", 2, 2, 20, 7, 40, -1},
    {"eight digits and more", 2, 2, 5, 99'999'990, 20, -1},
    {"near the last digits counter", 2, 2, 5, 999'999'999'999'990, 8, -1},
    {"up to 10^15, shown otherwise", 2, 2, 5, 999'999'999'999'995, 8, -1},
    {"not whole", 2, 2, 5, 0.5, 4, -1},
    {"negative", 2, 2, 5, -3, 6, -1},
    {"the row end scrolls", 24, 2, 5, 1, 3, -1},
    {"the last row", 25, 70, 5, 1, 3, -1},
    {"does not fit the row", 2, 75, 5, 99'990, 20, -1},
    {"just fits the row", 2, 72, 5, 9'999'990, 20, -1},
    {"nothing", 2, 2, 5, 1, 0, -1},
};

// The same on two screens: once one by one, once as a run.
void ShowBoth(const Case& c, Screen& oneByOne, Screen& run) {
  for (Screen* screen : {&oneByOne, &run}) {
    screen->ClearScreen();
    screen->PlaceCursor(20, 1);
    screen->PrintLine("a line to scroll");
    if (c.before >= 0) {
      screen->PlaceCursor(c.row, c.column);
      screen->ShowCounter(c.before);
    }
  }
  for (size_t i = 0; i < c.count; ++i) {
    oneByOne.PlaceCursor(c.row, c.column);
    oneByOne.SetColour(c.colour);
    oneByOne.ShowCounter(c.first + static_cast<double>(i));
  }
  run.ShowCounters(c.row, c.column, c.colour, c.first, c.count);
  // The colour in force shows in what is printed next.
  for (Screen* screen : {&oneByOne, &run}) screen->PrintLine("next");
}

void ExpectSameScreen(const Screen& expected, const Screen& actual, const char* name) {
  EXPECT_EQ(actual.cursorRow(), expected.cursorRow()) << name;
  EXPECT_EQ(actual.cursorColumn(), expected.cursorColumn()) << name;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      if (!(actual.At(row, column) == expected.At(row, column))) {
        ADD_FAILURE() << name << ": cell " << row << ", " << column << " is '"
                      << actual.At(row, column).character << "' in "
                      << int{actual.At(row, column).attribute} << ", not '"
                      << expected.At(row, column).character << "' in "
                      << int{expected.At(row, column).attribute};
        return;
      }
    }
  }
}

TEST(ShowCountersTest, RedirectedRunGivesTheOutputAndScreenOfOneByOne) {
  for (const Case& c : Cases) {
    ScreenRig oneByOne(false), run(false);
    ShowBoth(c, oneByOne.screen, run.screen);
    oneByOne.screen.Finish();
    run.screen.Finish();
    EXPECT_EQ(run.terminal.Output(), oneByOne.terminal.Output()) << c.name;
    ExpectSameScreen(oneByOne.screen, run.screen, c.name);
  }
}

TEST(ShowCountersTest, RunOnATerminalLeavesTheScreenOfOneByOne) {
  for (const Case& c : Cases) {
    ScreenRig oneByOne(true), run(true);
    ShowBoth(c, oneByOne.screen, run.screen);
    ExpectSameScreen(oneByOne.screen, run.screen, c.name);
  }
}

// The redirected lines are made in a block of their own; runs that end it
// and start the next one lose and repeat nothing.
TEST(ShowCountersTest, RunsAcrossOutputBlocksLoseNothing) {
  ScreenRig oneByOne(false), run(false);
  double first = 1;
  for (size_t count : {1u, 7u, 13u, 50u, 999u, 3u, 100'000u, 250'000u, 11u}) {
    for (size_t i = 0; i < count; ++i) {
      oneByOne.screen.PlaceCursor(2, 2);
      oneByOne.screen.SetColour(5);
      oneByOne.screen.ShowCounter(first + static_cast<double>(i));
    }
    run.screen.ShowCounters(2, 2, 5, first, count);
    first += static_cast<double>(count);
  }
  oneByOne.screen.Finish();
  run.screen.Finish();
  EXPECT_EQ(run.terminal.Output().size(), oneByOne.terminal.Output().size());
  EXPECT_TRUE(run.terminal.Output() == oneByOne.terminal.Output());
  EXPECT_GT(run.terminal.Writes(), 1) << "more than one block";
}

// Redirected, a run's cells wait until something else touches the screen,
// and the next run at the same place may cover them: the screen must read
// the same as one by one after every run and after what follows, whether
// the next run covers the last one or not, quiet or not.
struct CounterRun {
  int16_t row, column, colour;
  double first;
  size_t count;
};

struct Sequence {
  const char* name;
  std::vector<CounterRun> runs;
};

const Sequence Sequences[] = {
    {"runs growing at one place", {{2, 2, 5, 1, 10}, {2, 2, 5, 11, 500}, {2, 2, 5, 511, 1}}},
    {"a shorter counter after a long one", {{2, 2, 5, 1, 88890}, {2, 2, 5, 1, 3}}},
    {"the next run elsewhere", {{2, 2, 5, 1, 10}, {3, 5, 6, 1, 4}, {2, 2, 5, 11, 2}}},
    {"a new colour over the last run", {{2, 2, 5, 1, 10}, {2, 2, 20, 11, 5}}},
    {"a run one column on", {{2, 2, 5, 1, 120}, {2, 3, 5, 121, 1}}},
    {"a run shown one by one after", {{2, 2, 5, 1, 10}, {2, 2, 5, -3, 2}}},
};

// What follows the runs: a line printed over the counter, a scroll, a clear.
struct AfterRuns {
  const char* name;
  void (*touch)(Screen&);
};

const AfterRuns Afters[] = {
    {"a line over the counter",
     [](Screen& screen) {
       screen.PlaceCursor(2, 4);
       screen.PrintLine("x");
     }},
    {"a scroll",
     [](Screen& screen) {
       screen.PlaceCursor(24, 1);
       screen.PrintLine("scrolled");
     }},
    {"a clear", [](Screen& screen) { screen.ClearScreen(); }},
};

TEST(ShowCountersTest, RedirectedRunsInARowGiveTheScreenOfOneByOne) {
  for (bool quiet : {false, true}) {
    for (const Sequence& sequence : Sequences) {
      for (const AfterRuns& after : Afters) {
        ScreenOptions options{.quietTranscript = quiet};
        ScreenRig oneByOne(false, {25, 80}, options), run(false, {25, 80}, options);
        std::string name = std::string(sequence.name) + (quiet ? ", quiet" : "") + ", then " + after.name;
        for (const CounterRun& r : sequence.runs) {
          for (size_t i = 0; i < r.count; ++i) {
            oneByOne.screen.PlaceCursor(r.row, r.column);
            oneByOne.screen.SetColour(r.colour);
            oneByOne.screen.ShowCounter(r.first + static_cast<double>(i));
          }
          run.screen.ShowCounters(r.row, r.column, r.colour, r.first, r.count);
          ExpectSameScreen(oneByOne.screen, run.screen, name.c_str());
        }
        after.touch(oneByOne.screen);
        after.touch(run.screen);
        ExpectSameScreen(oneByOne.screen, run.screen, name.c_str());
        oneByOne.screen.Finish();
        run.screen.Finish();
        EXPECT_EQ(run.terminal.Output(), oneByOne.terminal.Output()) << name;
      }
    }
  }
}

TEST(ShowCountersTest, RefusesWhatPlaceCursorAndSetColourRefuse) {
  ScreenRig rig(false);
  EXPECT_THROW(rig.screen.ShowCounters(26, 2, 5, 1, 3), Failure);
  EXPECT_THROW(rig.screen.ShowCounters(2, 2, 32, 1, 3), Failure);
  rig.screen.Finish();
  EXPECT_EQ(rig.terminal.Output(), "") << "nothing shown before the refusal";
}

}  // namespace
}  // namespace kestro
