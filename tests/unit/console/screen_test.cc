// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/redirected_output.h"
#include "console/tone_player.h"
#include "helpers/fake_devices.h"
#include "helpers/screen_rig.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

using testing::FakeMonotonicClock;
using testing::FakeTerminal;
using testing::ManualStepClock;
using testing::RecordingSpeaker;

// Checks what each screen operation leaves in the 80 by 25 cells and the cursor, and what reaches
// a redirected output. Most tests place the cursor, print, then read the cells back, since the
// screen keeps them whether or not they have been drawn. Two rules recur: PrintLine ends its row,
// and a row end on row 24 or 25 scrolls rows 1 to 24 and leaves the cursor on 24. Redirected tests
// build a rig of their own and call Finish before reading the whole output, because lines are held
// back for a block. Light grey is the attribute in force until a colour is set.
constexpr unsigned char LightGrey = 7;

// The rig is built as a terminal, so bells wait for tones here. As a base class it lets tests use
// screen, tones, steps and terminal by name.
class ScreenTest : public ::testing::Test, public testing::ScreenRig {
 protected:
  ScreenTest() : ScreenRig(true) {}

  void ExpectCursor(int row, int column) {
    EXPECT_EQ(screen.cursorRow(), row);
    EXPECT_EQ(screen.cursorColumn(), column);
  }
};

std::string Blank(size_t count) { return std::string(count, ' '); }

// "bottom" stays on row 25, which scrolling leaves alone, so the test shows that a clear reaches
// that row as well.
TEST_F(ScreenTest, ClearScreenBlanksEveryRowInTheCurrentAttribute) {
  screen.PlaceCursor(25, 1);
  screen.PrintLine("bottom");
  screen.PlaceCursor(10, 10);
  screen.ClearScreen();
  for (int row = 1; row <= ScreenRows; ++row) {
    EXPECT_EQ(Row(row), Blank(80)) << "row " << row;
    EXPECT_EQ(screen.At(row, 80).attribute, LightGrey) << "row " << row;
  }
  ExpectCursor(1, 1);

  screen.SetColour(30);
  screen.ClearScreen();
  // Colour 30 is 16 + 14: the blink bit 0x80 with 0x0E in the low bits.
  EXPECT_EQ(screen.At(25, 80), (Cell{' ', 0x8E}));
}

TEST_F(ScreenTest, CounterRewritesOnlyItsOwnCells) {
  screen.ClearScreen();
  screen.PlaceCursor(2, 2);
  screen.ShowCounter(1234);
  screen.PlaceCursor(2, 2);
  screen.ShowCounter(1);
  // " 1234 " covers columns 2 to 7 and " 1 " covers 2 to 4, so the old 3 and 4 at columns 5 and 6
  // remain.
  EXPECT_EQ(Cells(2, 1, 8), "  1 34  ");
  ExpectCursor(3, 1);
}

// Text that doesn't fit in the rest of the row moves down whole, unless it starts at column 1,
// where it wraps. From column 75 six bytes end exactly at 80, while a seventh would need 81. A row
// filled to the last column is ended once, without a blank row after it.
TEST_F(ScreenTest, PrintFitsWrapsAndEndsTheRow) {
  struct Case {
    const char* name;
    int column;  // on row 5
    size_t length;
    // Where the text lands: first row and column, and the cursor after it.
    int firstRow, firstColumn, cursorRow;
  } cases[] = {
      {"empty text", 1, 0, 5, 1, 6},
      {"exactly 80 bytes", 1, 80, 5, 1, 6},
      {"100 bytes", 1, 100, 5, 1, 7},
      {"10 bytes at column 75 move down", 75, 10, 6, 1, 7},
      {"6 bytes at column 75 fit", 75, 6, 5, 75, 6},
      {"7 bytes at column 75 move down", 75, 7, 6, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen.ClearScreen();
    screen.PlaceCursor(5, 1);
    // Dots on row 5 show that text which moves down leaves the row it came from untouched.
    screen.PrintLine(std::string(80, '.'));
    std::string text;
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    screen.PlaceCursor(5, static_cast<int16_t>(c.column));
    screen.PrintLine(text);

    std::string expected = std::string(80, '.') + Blank(160);
    std::string shown = Row(5) + Row(6) + Row(7);
    // Rows 5 to 7 are compared as one string of 240 characters: row 6, column 1 is index 80, and
    // row 5, column 75 is index 74.
    size_t at = static_cast<size_t>((c.firstRow - 5) * 80 + c.firstColumn - 1);
    expected.replace(at, text.size(), text);
    EXPECT_EQ(shown, expected);
    ExpectCursor(c.cursorRow, 1);
  }
}

TEST_F(ScreenTest, EndingRow24Or25ScrollsRows1To24Only) {
  for (int bottom : {24, 25}) {
    SCOPED_TRACE(::testing::Message() << "print on row " << bottom);
    screen.ClearScreen();
    // WriteText does not end the row, so it fills rows 24 and 25 unscrolled.
    for (int16_t row = 1; row <= ScreenRows; ++row) {
      screen.PlaceCursor(row, 1);
      screen.WriteText("row " + std::to_string(row));
    }
    // A colour other than light grey, so that the row scrolled in can be told from those cleared
    // before.
    screen.SetColour(4);
    screen.PlaceCursor(static_cast<int16_t>(bottom), 10);
    screen.PrintLine("X");
    EXPECT_EQ(Cells(1, 1, 6), "row 2 ");
    EXPECT_EQ(Cells(23, 1, 6), "row 24");
    EXPECT_EQ(Row(24), Blank(80));
    EXPECT_EQ(screen.At(24, 1).attribute, 4) << "scrolled in";
    EXPECT_EQ(Cells(25, 1, 6), "row 25");
    // Row 24 moved up with the rest; row 25 stayed where it was.
    EXPECT_EQ(screen.At(bottom == 24 ? 23 : 25, 10).character, 'X');
    ExpectCursor(24, 1);
    // ClearScreen uses the colour in force; without this the second round would start in colour 4
    // and the check of the row scrolled in would prove nothing.
    screen.SetColour(7);
  }
}

// Colours 0 to 15 are the attribute itself. From 16 on the blink bit 0x80 is set and 16 taken off,
// so 31 gives 0x8F.
TEST_F(ScreenTest, ColourSetsTheAttributeOfWhatIsWrittenNext) {
  struct Case {
    int16_t colour;
    unsigned char attribute;
  } cases[] = {{0, 0x00}, {7, 0x07}, {12, 0x0C}, {15, 0x0F},
               {16, 0x80}, {31, 0x8F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "colour " << c.colour);
    screen.PlaceCursor(3, 1);
    screen.SetColour(c.colour);
    EXPECT_EQ(screen.At(3, 1).attribute, LightGrey) << "screen unchanged";
    screen.PrintLine("A");
    EXPECT_EQ(screen.At(3, 1), (Cell{'A', c.attribute}));
    // The same cell is used for each case, so it is put back to light grey for the next check that
    // SetColour alone changes nothing.
    screen.SetColour(7);
    screen.PlaceCursor(3, 1);
    screen.PrintLine(" ");
  }
}

// Colours run from 0 to 31, rows from 1 to 25 and columns from 1 to 80; each refused value is one
// beyond a limit.
TEST_F(ScreenTest, OutOfRangeColourAndPlaceFail) {
  struct Case {
    const char* name;
    void (*call)(Screen&);
  } refused[] = {
      {"colour 32", [](Screen& s) { s.SetColour(32); }},
      {"colour -1", [](Screen& s) { s.SetColour(-1); }},
      {"row 26", [](Screen& s) { s.PlaceCursor(26, 1); }},
      {"row 0", [](Screen& s) { s.PlaceCursor(0, 1); }},
      {"column 81", [](Screen& s) { s.PlaceCursor(1, 81); }},
      {"column 0", [](Screen& s) { s.PlaceCursor(1, 0); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // Caught by hand rather than with EXPECT_THROW, because the message matters as well as the
    // type.
    try {
      c.call(screen);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message, msg::IllegalFunctionCall);
    }
  }
  // The outermost places on both sides are still accepted.
  screen.PlaceCursor(25, 80);
  ExpectCursor(25, 80);
  screen.PlaceCursor(1, 1);
  ExpectCursor(1, 1);
}

// Every case starts on a cleared screen with "mark" printed on row 2, so
// that a scroll shows as the mark moving to row 1.
TEST_F(ScreenTest, ControlBytesActAsThePcDoes) {
  struct Landing {
    int row, column;
    char character;
  };
  // The line end after the text belongs to the result. In "31 on row 24 never scrolls" the cursor
  // goes from 23 to 24 and stays, A is written on row 24, and the line end then scrolls once: A is
  // on row 23 and the mark on row 1. A second scroll would have lost the mark. Tab stops are at
  // columns 1, 9, 17 and so on. Literals such as "A\x0b" "B" are split so that the hex escape
  // doesn't swallow the B.
  struct Case {
    const char* name;
    int row, column;
    std::string text;
    std::vector<Landing> landings;
    int cursorRow, cursorColumn;
    int markRow;  // 0: cleared away
  } cases[] = {
      {"tab to column 9", 5, 1, "A\tB",
       {{5, 1, 'A'}, {5, 2, ' '}, {5, 8, ' '}, {5, 9, 'B'}}, 6, 1, 2},
      {"tab from column 8 writes one space", 5, 1, "1234567\tB",
       {{5, 8, ' '}, {5, 9, 'B'}}, 6, 1, 2},
      {"tab on a stop writes eight", 5, 9, "\tB",
       {{5, 9, ' '}, {5, 16, ' '}, {5, 17, 'B'}}, 6, 1, 2},
      {"tab at column 73 reaches 81", 5, 73, "\tB", {{5, 80, ' '}, {6, 1, 'B'}}, 7, 1, 2},
      {"LF ends the row", 5, 1, "AB\nCD",
       {{5, 1, 'A'}, {5, 2, 'B'}, {6, 1, 'C'}, {6, 2, 'D'}}, 7, 1, 2},
      {"CR ends the row", 5, 1, "AB\rCD", {{5, 2, 'B'}, {6, 1, 'C'}, {6, 2, 'D'}}, 7, 1, 2},
      {"11 goes home", 5, 3, "A\x0b" "B", {{5, 3, 'A'}, {1, 1, 'B'}}, 2, 1, 2},
      {"12 clears", 5, 3, "A\x0c" "B", {{5, 3, ' '}, {1, 1, 'B'}}, 2, 1, 0},
      {"28 moves right", 5, 1, "A\x1c" "B", {{5, 1, 'A'}, {5, 2, ' '}, {5, 3, 'B'}}, 6, 1, 2},
      {"28 at column 80 goes to the next row", 5, 1, std::string(79, '.') + "\x1c" "B",
       {{5, 80, ' '}, {6, 1, 'B'}}, 7, 1, 2},
      {"28 at column 80 of row 24 stays", 24, 1, std::string(79, '.') + "\x1c" "B",
       {{23, 80, 'B'}}, 24, 1, 1},
      {"29 moves left", 5, 1, "AB\x1d" "C", {{5, 1, 'A'}, {5, 2, 'C'}}, 6, 1, 2},
      {"29 at column 1 goes to column 80 above", 5, 1, "\x1d" "C", {{4, 80, 'C'}}, 5, 1, 2},
      {"29 at column 1 of row 1 stays", 1, 1, "\x1d" "C", {{1, 1, 'C'}}, 2, 1, 2},
      {"29 at column 1 of row 25 stays", 25, 1, "\x1d" "C", {{25, 1, 'C'}}, 24, 1, 1},
      {"30 moves up", 5, 1, "\x1e" "A", {{4, 1, 'A'}}, 5, 1, 2},
      {"30 on row 1 stays", 1, 1, "\x1e" "A", {{1, 1, 'A'}}, 2, 1, 2},
      {"30 on row 25 stays", 25, 1, "\x1e" "A", {{25, 1, 'A'}}, 24, 1, 1},
      {"31 moves down", 5, 1, "\x1f" "A", {{6, 1, 'A'}}, 7, 1, 2},
      {"31 on row 24 never scrolls", 23, 1, "\x1f\x1f" "A", {{23, 1, 'A'}}, 24, 1, 1},
      {"31 on row 25 stays", 25, 1, "\x1f" "A", {{25, 1, 'A'}}, 24, 1, 1},
      {"7 leaves the cursor", 5, 1, "A\aB", {{5, 1, 'A'}, {5, 2, 'B'}}, 6, 1, 2},
      {"other control bytes are characters", 5, 1, std::string("\0\b\x1b\x7f\x9b\xff", 6),
       {{5, 1, '\0'}, {5, 2, '\b'}, {5, 3, '\x1b'}, {5, 4, '\x7f'}, {5, 5, '\x9b'},
        {5, 6, '\xff'}},
       6, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen.ClearScreen();
    screen.PlaceCursor(2, 1);
    screen.PrintLine("mark");
    screen.PlaceCursor(static_cast<int16_t>(c.row), static_cast<int16_t>(c.column));
    screen.PrintLine(c.text);
    for (const Landing& landing : c.landings) {
      // The cast matters for bytes from 0x80 up: a signed char would compare as a negative number.
      EXPECT_EQ(screen.At(landing.row, landing.column).character,
                static_cast<unsigned char>(landing.character))
          << "at " << landing.row << "," << landing.column;
    }
    ExpectCursor(c.cursorRow, c.cursorColumn);
    for (int row = 1; row <= 2; ++row) {
      // Tests both ways at once: the mark must be on markRow and not on the other row, and with 0
      // on neither.
      EXPECT_EQ(Cells(row, 1, 4) == "mark", row == c.markRow) << "mark on row " << row;
    }
  }
}

TEST_F(ScreenTest, FailureLineIsWrittenAtTheCursorPlace) {
  screen.ClearScreen();
  screen.PlaceCursor(5, 10);
  screen.PrintLine("abc");
  screen.PlaceCursor(5, 20);
  // Unlike PrintLine, WriteText takes CR and LF apart: CR returns to column 1 and LF moves down.
  // It does not end the row, so the cursor stays just after the X.
  screen.WriteText("\r\nFile not found\r\nX");
  EXPECT_EQ(Cells(5, 10, 3), "abc");
  EXPECT_EQ(Cells(6, 1, 14), "File not found");
  EXPECT_EQ(screen.At(7, 1).character, 'X');
  ExpectCursor(7, 2);

  screen.PlaceCursor(24, 5);
  screen.WriteText("\nY");
  EXPECT_EQ(screen.At(24, 5).character, 'Y') << "LF keeps the column";
  // The failure line was on row 6; the LF on row 24 moved it up by one.
  EXPECT_EQ(Cells(5, 1, 4), "File") << "scrolled once";
}

// PrintLine blocks while a tone sounds, so it runs on a thread of its own and this one drives the
// steps.
TEST_F(ScreenTest, BellWaitsUntilTheTonesHaveEnded) {
  screen.ClearScreen();
  tones.Tone(500, 0.55f);  // 18 steps
  std::atomic<bool> printed = false;
  std::jthread print([&] {
    screen.PrintLine("\a");
    printed = true;
  });
  for (int step = 1; step <= 18; ++step) {
    steps.Advance();
    ASSERT_FALSE(printed) << "step " << step;
  }
  // The tone ends with the step after its eighteenth. The join comes before the output is read,
  // since the other thread writes it.
  steps.Advance();
  print.join();
  EXPECT_EQ(terminal.Output().find('\a'), terminal.Output().rfind('\a'));
  EXPECT_NE(terminal.Output().find('\a'), std::string::npos);
}

TEST(RedirectedScreenTest, PrintsPlainLinesWithEveryLineBreakAsCrLf) {
  testing::ScreenRig redirected(false);
  Screen& screen = redirected.screen;
  screen.ClearScreen();
  screen.SetColour(12);
  screen.PlaceCursor(1, 1);
  screen.PrintLine("Processing Log File  1  ...");
  screen.PrintLine("");
  screen.PlaceCursor(2, 2);
  screen.ShowCounter(1234);
  screen.PrintLine("a\rb\nc\r\nd\x1b[2J\a");
  screen.PrintLine(std::string("\0\t", 2));
  EXPECT_EQ(redirected.terminal.Writes(), 0) << "held back for a block";
  // WriteText sends the held lines first and its own text with them, in a single write; "last"
  // then waits for Finish, which makes the second.
  screen.WriteText("\r\nFile not found in module KESTRO   at address 1234:0042\r\n");
  std::string expected =
      "Processing Log File  1  ...\r\n"
      "\r\n"
      " 1234 \r\n"
      "a\r\nb\r\nc\r\n\r\nd^[[2J^G\r\n"
      "^@^I\r\n"
      "\r\nFile not found in module KESTRO   at address 1234:0042\r\n";
  EXPECT_EQ(redirected.terminal.Output(), expected);
  screen.PrintLine("last");
  screen.Finish();
  EXPECT_EQ(redirected.terminal.Output(), expected + "last\r\n");
  EXPECT_EQ(redirected.terminal.Writes(), 2);
  // The screen itself is kept all the same.
  EXPECT_EQ(redirected.Cells(2, 2, 6), " 1234 ");
}

TEST(RedirectedScreenTest, CountersGoOutInLargeBlocks) {
  testing::ScreenRig redirected(false);
  constexpr int Lines = 300'000;
  size_t bytes = 0;
  for (int line = 1; line <= Lines; ++line) {
    redirected.screen.PlaceCursor(2, 2);
    redirected.screen.ShowCounter(line);
    // Each counter has a space on either side and CR LF after it, four bytes beyond its digits.
    // The 300,000 lines come to 2,888,895 bytes.
    bytes += std::to_string(line).size() + 4;
  }
  redirected.screen.Finish();
  EXPECT_EQ(redirected.terminal.Output().size(), bytes);
  // Full blocks plus one write for the remainder that Finish sends.
  EXPECT_LE(redirected.terminal.Writes(), static_cast<int>(bytes / RedirectedOutput::BlockBytes) + 1);
  EXPECT_EQ(redirected.terminal.Output().substr(0, 12), " 1 \r\n 2 \r\n 3");
}

// No step ever passes here, so the tone is still sounding; a print that waited for it would not
// return.
TEST(RedirectedScreenTest, BellIsOnlyAByteAndDoesNotWait) {
  testing::ScreenRig redirected(false);
  redirected.tones.Tone(500, 1);
  redirected.screen.PrintLine("\a");
  redirected.screen.Finish();
  EXPECT_EQ(redirected.terminal.Output(), "^G\r\n");
  redirected.tones.Stop();
}

}  // namespace
}  // namespace kestro
