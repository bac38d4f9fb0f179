// SPDX-License-Identifier: GPL-2.0-or-later
// The screen's terminal around the run: the first draw clears what the
// terminal shows beyond the 80 by 25 screen, the end puts the cursor below
// the screen in the terminal's own colours, and a quiet transcript leaves
// out the counters and the notices and nothing else.
#include <gtest/gtest.h>

#include <string>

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

constexpr std::string_view Reset = "\x1b[0m";

using Console = testing::ScreenRig;

std::string Place(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

TEST(ScreenEndTest, FirstDrawClearsTheTerminalBeyondTheScreen) {
  std::string everyRowRest;
  for (int row = 1; row <= 25; ++row) everyRowRest += Place(row, 81) + "\x1b[K";
  struct Case {
    platform::TerminalSize size;
    std::string clearing;  // what comes between hiding the cursor and the first cell
  } cases[] = {
      {{25, 80}, ""},
      {{0, 0}, ""},  // a terminal that does not say its size is taken as 80 by 25
      {{24, 60}, ""},
      {{40, 80}, std::string(Reset) + Place(26, 1) + "\x1b[J"},
      {{25, 132}, std::string(Reset) + everyRowRest},
      {{50, 200}, std::string(Reset) + everyRowRest + Place(26, 1) + "\x1b[J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.rows) + " by " + std::to_string(c.size.columns));
    Console console(true, c.size);
    console.screen.ClearScreen();
    std::string expected = std::string(FakeTerminal::HideCursorSequence) + c.clearing + Place(1, 1);
    EXPECT_EQ(console.terminal.Output().substr(0, expected.size()), expected);
    console.terminal.TakeOutput();
    console.screen.PrintLine("later");
    console.screen.Finish();
    EXPECT_EQ(console.terminal.Output().find("\x1b[K"), std::string::npos) << "cleared once only";
    EXPECT_EQ(console.terminal.Output().find("\x1b[J"), std::string::npos) << "cleared once only";
  }
}

TEST(ScreenEndTest, EndPutsTheCursorBelowTheScreenInTheTerminalsColours) {
  struct Case {
    platform::TerminalSize size;
    std::string end;
  } cases[] = {
      {{40, 100}, std::string(Reset) + Place(26, 1)},
      {{26, 80}, std::string(Reset) + Place(26, 1)},
      // Row 25 is never written by a run: on a terminal of 25 rows it is the
      // line below.
      {{25, 80}, std::string(Reset) + Place(25, 1)},
      {{0, 0}, std::string(Reset) + Place(25, 1)},
      // A smaller terminal shows the screen cut off: a line end at its
      // bottom makes room.
      {{20, 80}, std::string(Reset) + Place(20, 1) + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.rows) + " rows");
    Console console(true, c.size);
    console.screen.ClearScreen();
    console.screen.SetColour(6);
    console.screen.PlaceCursor(13, 1);
    console.screen.PrintLine("Writting Auto Message to: 2:250/101");
    console.terminal.TakeOutput();
    console.screen.LeaveTerminal();
    std::string end = console.terminal.TakeOutput();
    // The last cells drawn, then the cursor below in the terminal's colours,
    // shown again; nothing erased. A signal that ends the run leaves the same.
    EXPECT_TRUE(end.ends_with(c.end + std::string(FakeTerminal::ShowCursorSequence))) << end;
    EXPECT_EQ(console.terminal.SignalEnding(), c.end);
    EXPECT_EQ(end.find("\x1b[J"), std::string::npos);
    EXPECT_EQ(console.screen.At(13, 1).attribute, 6) << "the screen keeps its colours";
    console.screen.Finish();
    EXPECT_EQ(console.terminal.TakeOutput(), "") << "the terminal, once left, stays as it was left";
  }
}

TEST(ScreenEndTest, EndWithoutAScreenOperationLeavesTheTerminalAlone) {
  Console console(true, {40, 100});
  console.screen.WriteText("\r\nFile not found in module KESTRO   at address 1234:0016\r\n");
  console.terminal.TakeOutput();
  console.screen.LeaveTerminal();
  EXPECT_EQ(console.terminal.Output(), "");
}

// What the scan and the dispatch print, in one sequence: the transcript of
// a quiet run is the plain one without the counter lines and the notices.
void PrintRunOf(Screen& screen) {
  screen.ClearScreen();
  screen.PlaceCursor(2, 1);
  screen.PrintLine(std::string(23, ' '));
  screen.SetColour(12);
  screen.PlaceCursor(1, 1);
  screen.PrintLine("Processing Log File  1  ...");
  screen.PrintLine("");
  screen.ShowCounters(2, 2, 5, 1, 499);
  screen.PlaceCursor(2, 2);
  screen.ShowCounter(500);
  screen.PlaceCursor(4, 1);
  screen.PrintNotice("the credit line");
  screen.PlaceCursor(9, 1);
  screen.PrintLine("# of FREQ's not in your net:  1");
  screen.PlaceCursor(2, 75);
  screen.ShowCounter(123456789);  // no room in the row: printed as a line
  screen.WriteText("\r\nFile not found in module KESTRO   at address 1234:0016\r\n");
  screen.Finish();
}

TEST(ScreenEndTest, QuietTranscriptLeavesOutCountersAndNoticesOnly) {
  Console plain(false);
  Console quiet(false, {25, 80}, ScreenOptions{.quietTranscript = true});
  PrintRunOf(plain.screen);
  PrintRunOf(quiet.screen);
  std::string counters;
  for (int line = 1; line <= 500; ++line) {
    counters += ' ';
    counters += std::to_string(line);
    counters += " \r\n";
  }
  std::string start(23, ' ');
  start += "\r\nProcessing Log File  1  ...\r\n\r\n";
  std::string end = "# of FREQ's not in your net:  1\r\n";
  std::string failure = "\r\nFile not found in module KESTRO   at address 1234:0016\r\n";
  EXPECT_EQ(plain.terminal.Output(),
            start + counters + "the credit line\r\n" + end + " 123456789 \r\n" + failure);
  EXPECT_EQ(quiet.terminal.Output(), start + end + failure);
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      ASSERT_EQ(quiet.screen.At(row, column), plain.screen.At(row, column)) << row << "," << column;
    }
  }
}

TEST(ScreenEndTest, QuietChangesNothingOnATerminal) {
  Console plain(true);
  Console quiet(true, {25, 80}, ScreenOptions{.quietTranscript = true});
  PrintRunOf(plain.screen);
  PrintRunOf(quiet.screen);
  EXPECT_EQ(quiet.terminal.Output(), plain.terminal.Output());
}

}  // namespace
}  // namespace kestro
