// SPDX-License-Identifier: GPL-2.0-or-later
// The screen plan on a real terminal: kestro run in tmux at 80 by 25, the
// final screen read back row by row with its colours.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/node_fixture.h"
#include "e2e/tmux_screen.h"

namespace kestro::e2e {
namespace {

using Lines = std::vector<std::string>;

// Row and column count from 1. The text's size in bytes is taken as its width in cells, so it must
// be plain ASCII; a string with UTF-8 glyphs needs TextAt instead. Cells outside the text are not
// looked at, so a passing row may still hold more to its right.
void ExpectRow(const ScreenRows& screen, int row, int column, const std::string& text, int colour) {
  SCOPED_TRACE("row " + std::to_string(row) + ": " + text);
  EXPECT_EQ(TextAt(screen, row, column, column + static_cast<int>(text.size()) - 1), text);
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    if (text[static_cast<size_t>(i)] == ' ') continue;  // a blank shows no colour
    EXPECT_EQ(screen[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1 + i)].colour, colour)
        << "column " << column + i;
  }
}

// The base fixture: a configured node and a terminal of the default 80 by 25. Each test then
// writes its logs, runs kestro once in the terminal and captures the screen.
class TerminalScreenTest : public NodeTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from this SetUp, so nothing is configured without tmux; a derived SetUp
    // has to ask IsSkipped() before it goes on.
    if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
    Configure();
    AnswerText({"Hello."});
  }
  TmuxScreen tmux;
};

TEST_F(TerminalScreenTest, FinalScreenOfTwoLogsAndThreeRequests) {
  // The line counts matter: a session adds three lines, so the first log has 1000 + 2 * 3 = 1006
  // lines and the second 2 * 3 = 6. Changing either changes the count expected in row 2.
  Lines first(1000, LogLine("noise"));
  for (const auto& line : Session("First Sysop", "1:105/42")) first.push_back(line);
  for (const auto& line : Session("Own Sysop", "2:250/7")) first.push_back(line);
  Lines second = Session("Second Sysop", "2:5020/7.1");
  for (const auto& line : Session("Third Sysop", "3:640/12")) second.push_back(line);
  Logs({{"FIRST.LOG", first}, {"SECOND.LOG", second}});

  ASSERT_EQ(tmux.Run(node.path()), ExitOrdinary);
  ScreenRows screen = tmux.Capture();
  ExpectRow(screen, 1, 1, "Processing Log File  2  ...", 12);
  // The second log's count " 6 " leaves the tail of the first log's " 1006 ".
  ExpectRow(screen, 2, 1, "  6 06 ", 5);
  ExpectRow(screen, 4, 1, "KESTRO answers file requests", 14);
  ExpectRow(screen, 7, 1, "Need a custom FidoNet program", 2);
  // Four sessions are logged but three are counted: 2:250/7 is left out here and has no message
  // row below.
  ExpectRow(screen, 9, 1, "# of FREQ's not in your net:  3", 11);
  ExpectRow(screen, 10, 1, "Processing Completed!", 6);
  ExpectRow(screen, 11, 1, "  KESTRO.LOG Updated!", 6);
  ExpectRow(screen, 13, 1, "Writting Auto Message to: 1:105/42", 6);
  ExpectRow(screen, 14, 1, "Writting Auto Message to: 2:5020/7.1", 6);
  ExpectRow(screen, 15, 1, "Writting Auto Message to: 3:640/12", 6);
  // A blank row after the third message shows that no fourth one was announced.
  EXPECT_EQ(TextAt(screen, 16, 1, 80), std::string(80, ' '));
}

// Control bytes from a remote system show as the PC's glyphs and never act
// on the terminal: ESC as an arrow, backspace and DEL as their symbols; the
// bell rings (it leaves no cell), and the title stays the terminal's own.
TEST_F(TerminalScreenTest, ControlBytesOfAnAddressShowAsGlyphs) {
  Logs({{"MAILER.LOG", Session("Remote Sysop", HostileAddress)}});
  ASSERT_EQ(tmux.Run(node.path()), ExitOrdinary);
  ScreenRows screen = tmux.Capture();
  // The glyphs take several bytes each, so ExpectRow cannot measure them. The 44 columns are 26
  // for the label, 5 for "1:1/1", 1 for the arrow, 8 for "]0;OWNED", 3 for the last glyphs and 1
  // blank that shows the line ends there.
  EXPECT_EQ(TextAt(screen, 13, 1, 44), "Writting Auto Message to: 1:1/1\u2190]0;OWNED\u25d8\u2302\u00dc ");
  EXPECT_NE(tmux.Title(), "OWNED");
}

TEST_F(TerminalScreenTest, NothingToSendAndTheStartColourAfterIt) {
  // Two lines without a session: the count in row 2 is 2, and no system is left to answer.
  Logs({{"MAILER.LOG", {LogLine("noise"), LogLine("noise")}}});
  ASSERT_EQ(tmux.Run(node.path()), ExitOrdinary);
  ScreenRows screen = tmux.Capture();
  ExpectRow(screen, 1, 1, "Processing Log File  1  ...", 12);
  ExpectRow(screen, 2, 1, "  2 ", 5);
  ExpectRow(screen, 8, 1, " Nothing to send!", 5);
}

TEST_F(TerminalScreenTest, FailureLineAndKeyPromptOnTheConsole) {
  node.Remove("KESTRO.CFG");
  // The key "x" answers the prompt. Run returns only once the exit status has been written, so a
  // program still waiting for a key would make it throw.
  ASSERT_EQ(tmux.Run(node.path(), "x"), ExitFailure);
  ScreenRows screen = tmux.Capture();
  bool failureShown = false, promptShown = false;
  // The rows of the two lines are not fixed here, so the whole screen is searched. rfind with
  // position 0 matches only at the start of a row, and what follows "at address " is not compared.
  for (int row = 1; row <= 25; ++row) {
    std::string text = TextAt(screen, row, 1, 80);
    failureShown |= text.rfind("File not found in module KESTRO   at address ", 0) == 0;
    promptShown |= text.rfind("Press any key to return to system", 0) == 0;
  }
  EXPECT_TRUE(failureShown);
  EXPECT_TRUE(promptShown);
}

// A terminal larger than the screen, full of what ran before: the run clears
// all of it, and whatever runs next goes on below the screen in the
// terminal's own colours, the screen keeping its content and colours.
class LargeTerminalTest : public TerminalScreenTest {
 protected:
  static constexpr int Columns = 100;
  static constexpr int Rows = 40;

  // The tests derived from this make their own terminal of 100 by 40; the inherited 80 by 25 one
  // is never started.
  void SetUp() override {
    TerminalScreenTest::SetUp();
    // A skip in the base SetUp ends only that function, so without this check the node would be
    // filled all the same.
    if (IsSkipped()) return;
    // An existing message 1 makes the two answers of a run 2.msg and 3.msg, the names the quiet
    // test removes between its runs.
    node.Write("NETMAIL/1.msg", "");
    Logs({{"MAILER.LOG", Join({Session("First Sysop", "1:105/42"), Session("Second Sysop", "2:5020/7.1")})}});
  }

  // Fills the terminal, runs kestro with `arguments`, then prints AFTER.
  ScreenRows RunBetween(TmuxScreen& terminal, const std::string& arguments, int status, const std::string& keys = "") {
    // Each line is exactly as wide as the terminal: two digits from seq -w, a space and 97 times x
    // make 100. Sixty lines are more than the 40 rows, so every row has been written to before
    // kestro starts.
    TmuxScreen::Shell shell{"seq -w 1 60 | sed 's/$/ " + std::string(Columns - 3, 'x') + "/'", arguments,
                            "printf AFTER"};
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The screen is captured even when the status is wrong.
    EXPECT_EQ(terminal.Run(node.path(), keys, shell), status);
    return terminal.Capture();
  }

  // Checks the strip to the right of the screen, columns 81 to 100 of rows 1 to 25, and all of
  // rows 27 to 40. Row 26 is left out because AFTER is printed there.
  static void ExpectNothingBeyondTheScreen(const ScreenRows& screen) {
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(TextAt(screen, row, 81, Columns), std::string(Columns - 80, ' ')) << "row " << row;
    }
    for (int row = 27; row <= Rows; ++row) {
      EXPECT_EQ(TextAt(screen, row, 1, Columns), std::string(Columns, ' ')) << "row " << row;
    }
  }

  // AFTER at column 1 of row 26 shows where the cursor was left. Its cells must have neither a
  // foreground nor a background set, which a colour number alone cannot tell: the default also
  // reads as 7.
  static void ExpectNextProgramBelowTheScreen(const ScreenRows& screen) {
    EXPECT_EQ(TextAt(screen, 26, 1, 5), "AFTER");
    for (int column = 1; column <= 5; ++column) {
      EXPECT_TRUE(screen[25][static_cast<size_t>(column - 1)].terminalColours) << "column " << column;
    }
  }
};

TEST_F(LargeTerminalTest, RunClearsTheWholeTerminalAndTheShellGoesOnBelowTheScreen) {
  TmuxScreen terminal(Columns, Rows);
  ScreenRows screen = RunBetween(terminal, "", ExitOrdinary);
  ExpectRow(screen, 1, 1, "Processing Log File  1  ...", 12);
  ExpectRow(screen, 9, 1, "# of FREQ's not in your net:  2", 11);
  ExpectRow(screen, 13, 1, "Writting Auto Message to: 1:105/42", 6);
  ExpectRow(screen, 14, 1, "Writting Auto Message to: 2:5020/7.1", 6);
  EXPECT_EQ(TextAt(screen, 15, 1, 80), std::string(80, ' '));
  ExpectNothingBeyondTheScreen(screen);
  ExpectNextProgramBelowTheScreen(screen);
}

// Standard error goes to the same terminal here, so an explanation starting with "kestro:" would
// show up among the rows; none may contain it.
TEST_F(LargeTerminalTest, FailureStopEndsBelowTheScreenWithoutAnExplanationOnTheConsole) {
  node.Remove("MESSAGE.TXT");
  TmuxScreen terminal(Columns, Rows);
  ScreenRows screen = RunBetween(terminal, "", ExitFailure, "x");
  bool failureShown = false;
  for (int row = 1; row <= Rows; ++row) {
    std::string text = TextAt(screen, row, 1, Columns);
    failureShown |= text.rfind("File not found in module KESTRO   at address ", 0) == 0;
    // Checked on all 40 rows, since such a line could also land below the screen.
    EXPECT_EQ(text.find("kestro:"), std::string::npos) << "standard error is the console: " << text;
  }
  EXPECT_TRUE(failureShown);
  ExpectNothingBeyondTheScreen(screen);
  ExpectNextProgramBelowTheScreen(screen);
}

TEST_F(LargeTerminalTest, QuietAndSilentRunShowsTheSameScreen) {
  TmuxScreen plainTerminal(Columns, Rows);
  ScreenRows plain = RunBetween(plainTerminal, "", ExitOrdinary);
  // Puts the node back as it was before the first run. With the history and the two answers still
  // there, the second run would not start from the same state and the screens could differ for
  // that reason alone.
  node.Remove("log.spm");
  node.Remove("NETMAIL/2.msg");
  node.Remove("NETMAIL/3.msg");
  // A second terminal, because the first one's status file already holds a status and its pane
  // still shows the plain run.
  TmuxScreen quietTerminal(Columns, Rows);
  ScreenRows quiet = RunBetween(quietTerminal, "--quiet --silent", ExitOrdinary);
  for (int row = 1; row <= Rows; ++row) {
    for (int column = 1; column <= Columns; ++column) {
      const ScreenCell& a = plain[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
      const ScreenCell& b = quiet[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
      // ASSERT stops at the first cell that differs, instead of reporting up to 4000 of them.
      ASSERT_EQ(a.glyph, b.glyph) << row << "," << column;
      ASSERT_EQ(a.colour, b.colour) << row << "," << column;
    }
  }
}

// Uses no fixture, so it checks for tmux itself. The inner block ends the terminal's life before
// the last two checks.
TEST(TmuxScreenTest, LeavesNoSocketBehind) {
  if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
  NodeDir node;
  std::string socket;
  {
    TmuxScreen terminal;
    EXPECT_EQ(terminal.Run(node.path(), "", TmuxScreen::Shell{"", "--version", ""}), ExitOrdinary);
    // Copied into a string of the test's own: socket() returns a reference into the terminal,
    // which is gone after the block.
    socket = terminal.socket();
    EXPECT_TRUE(std::filesystem::exists(socket));
  }
  EXPECT_FALSE(std::filesystem::exists(socket));
  // The socket's parent is the temporary directory made by the constructor, so this also covers
  // the status file.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(socket).parent_path()));
}

}  // namespace
}  // namespace kestro::e2e
