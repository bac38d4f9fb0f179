// The screen plan on a real terminal: kestro run in tmux at 80 by 25, the
// final screen read back row by row with its colours.
#include <gtest/gtest.h>

#include "e2e/node_fixture.h"
#include "e2e/tmux_screen.h"

namespace kestro::e2e {
namespace {

using Lines = std::vector<std::string>;

void ExpectRow(const ScreenRows& screen, int row, int column, const std::string& text, int colour) {
  SCOPED_TRACE("row " + std::to_string(row) + ": " + text);
  EXPECT_EQ(TextAt(screen, row, column, column + static_cast<int>(text.size()) - 1), text);
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    if (text[static_cast<size_t>(i)] == ' ') continue;  // a blank shows no colour
    EXPECT_EQ(screen[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1 + i)].colour, colour)
        << "column " << column + i;
  }
}

class TerminalScreenTest : public NodeTest {
 protected:
  void SetUp() override {
    if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
    Configure();
    AnswerText({"Hello."});
  }
  TmuxScreen tmux;
};

TEST_F(TerminalScreenTest, FinalScreenOfTwoLogsAndThreeRequests) {
  Lines first(1000, LogLine("noise"));
  for (const auto& line : Session("First Sysop", "1:105/42")) first.push_back(line);
  for (const auto& line : Session("Own Sysop", "2:250/7")) first.push_back(line);
  Lines second = Session("Second Sysop", "2:5020/7.1");
  for (const auto& line : Session("Third Sysop", "3:640/12")) second.push_back(line);
  Logs({{"FIRST.LOG", first}, {"SECOND.LOG", second}});

  ASSERT_EQ(tmux.Run(node.path()), 0);
  ScreenRows screen = tmux.Capture();
  ExpectRow(screen, 1, 1, "Processing Log File  2  ...", 12);
  // The second log's count " 6 " leaves the tail of the first log's " 1006 ".
  ExpectRow(screen, 2, 1, "  6 06 ", 5);
  ExpectRow(screen, 4, 1, "KESTRO answers file requests", 14);
  ExpectRow(screen, 7, 1, "Need a custom FidoNet program", 2);
  ExpectRow(screen, 9, 1, "# of FREQ's not in your net:  3", 11);
  ExpectRow(screen, 10, 1, "Processing Completed!", 6);
  ExpectRow(screen, 11, 1, "  KESTRO.LOG Updated!", 6);
  ExpectRow(screen, 13, 1, "Writting Auto Message to: 1:105/42", 6);
  ExpectRow(screen, 14, 1, "Writting Auto Message to: 2:5020/7.1", 6);
  ExpectRow(screen, 15, 1, "Writting Auto Message to: 3:640/12", 6);
  EXPECT_EQ(TextAt(screen, 16, 1, 80), std::string(80, ' '));
}

// Control bytes from a remote system show as the PC's glyphs and never act
// on the terminal: ESC as an arrow, backspace and DEL as their symbols; the
// bell rings (it leaves no cell), and the title stays the terminal's own.
TEST_F(TerminalScreenTest, ControlBytesOfAnAddressShowAsGlyphs) {
  Logs({{"MAILER.LOG", Session("Remote Sysop", HostileAddress)}});
  ASSERT_EQ(tmux.Run(node.path()), 0);
  ScreenRows screen = tmux.Capture();
  EXPECT_EQ(TextAt(screen, 13, 1, 44), "Writting Auto Message to: 1:1/1\u2190]0;OWNED\u25d8\u2302\u00dc ");
  EXPECT_NE(tmux.Title(), "OWNED");
}

TEST_F(TerminalScreenTest, NothingToSendAndTheStartColourAfterIt) {
  Logs({{"MAILER.LOG", {LogLine("noise"), LogLine("noise")}}});
  ASSERT_EQ(tmux.Run(node.path()), 0);
  ScreenRows screen = tmux.Capture();
  ExpectRow(screen, 1, 1, "Processing Log File  1  ...", 12);
  ExpectRow(screen, 2, 1, "  2 ", 5);
  ExpectRow(screen, 8, 1, " Nothing to send!", 5);
}

TEST_F(TerminalScreenTest, FailureLineAndKeyPromptOnTheConsole) {
  node.Remove("KESTRO.CFG");
  ASSERT_EQ(tmux.Run(node.path(), "x"), 255);
  ScreenRows screen = tmux.Capture();
  bool failureShown = false, promptShown = false;
  for (int row = 1; row <= 25; ++row) {
    std::string text = TextAt(screen, row, 1, 80);
    failureShown |= text.rfind("File not found in module KESTRO   at address ", 0) == 0;
    promptShown |= text.rfind("Press any key to return to system", 0) == 0;
  }
  EXPECT_TRUE(failureShown);
  EXPECT_TRUE(promptShown);
}

}  // namespace
}  // namespace kestro::e2e
