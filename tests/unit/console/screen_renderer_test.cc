// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen_renderer.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/screen.h"
#include "console/tone_player.h"
#include "helpers/fake_devices.h"

namespace kestro {
namespace {

using std::chrono::milliseconds;
using testing::FakeMonotonicClock;
using testing::FakeTerminal;
using testing::ManualStepClock;
using testing::RecordingSpeaker;

// Replays renderer output the way a terminal would, knowing only what the
// renderer may send: CUP, SGR, cursor show/hide, BEL and UTF-8 text. Anything
// else, a raw control byte above all, is recorded as a fault.
class VirtualTerminal {
 public:
  // A cell never written keeps an empty sgr, so it can be told from a space the renderer sent in
  // some colour.
  struct Cell {
    char32_t codePoint = ' ';
    std::string sgr;  // parameters of the SGR in force when it was written
  };

  // Cells lie row after row in one vector. The cursor starts at 1,1 and stays there until the
  // bytes fed move it.
  VirtualTerminal(int rows, int columns)
      : rows_(rows), columns_(columns),
        cells_(static_cast<size_t>(rows * columns)) {}

  // Step returns the index after what it consumed, which is beyond i, so the loop ends. Cursor,
  // colour and cells carry over to a later Feed, but a sequence must be whole within one call: a
  // cut one counts as a fault.
  void Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }

  // Rows and columns count from 1 as in the cursor sequences, so on 80 columns At(2, 1) is index
  // 80. The place is not checked against the size.
  const Cell& At(int row, int column) const {
    return cells_[static_cast<size_t>((row - 1) * columns_ + column - 1)];
  }
  // Gives code points rather than UTF-8 bytes, so an index into the result is a column less one
  // even after glyphs of several bytes.
  std::u32string Row(int row) const {
    std::u32string text;
    for (int column = 1; column <= columns_; ++column) text += At(row, column).codePoint;
    return text;
  }
  const std::vector<std::string>& faults() const { return faults_; }
  bool cursorVisible() const { return cursorVisible_; }
  int row() const { return row_; }
  int column() const { return column_; }
  const std::string& sgr() const { return sgr_; }
  int bells() const { return bells_; }

 private:
  // ESC and BEL are taken out before the check for control bytes, since both lie below 0x20. CR
  // and LF do fall into that check: a renderer that moved by line ends instead of placing the
  // cursor would be reported.
  size_t Step(std::string_view bytes, size_t i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B) return Sequence(bytes, i);
    if (byte == 0x07) {
      ++bells_;
      return i + 1;
    }
    if (byte < 0x20 || byte == 0x7F) {
      faults_.push_back("raw control byte " + std::to_string(byte));
      return i + 1;
    }
    return Character(bytes, i);
  }

  // Splits a sequence into parameters and final byte: "\x1b[5;3H" gives "5;3" and 'H'. The erasing
  // sequences K and J count as unexpected, so this model suits terminals no larger than 80 by 25,
  // where the first draw has nothing beyond the screen to clear.
  size_t Sequence(std::string_view bytes, size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      faults_.push_back("ESC without CSI");
      return i + 1;
    }
    size_t end = bytes.find_first_not_of("0123456789;?", i + 2);
    if (end == bytes.npos) {
      faults_.push_back("unfinished sequence");
      return bytes.size();
    }
    std::string parameters(bytes.substr(i + 2, end - i - 2));
    char final = bytes[end];
    // Both numbers must be present, as std::stoi throws on an empty string. The place is taken
    // over even when it is a fault, so text that follows below or right of the terminal is
    // reported too.
    if (final == 'H') {
      size_t semicolon = parameters.find(';');
      row_ = std::stoi(parameters.substr(0, semicolon));
      column_ = std::stoi(parameters.substr(semicolon + 1));
      if (row_ < 1 || row_ > rows_ || column_ < 1 || column_ > columns_) {
        faults_.push_back("cursor placed off the terminal");
      }
    } else if (final == 'm') {
      // The new parameters replace the old ones instead of adding to them. That is right as long
      // as each SGR sent begins with the reset 0, as in "0;91;40".
      sgr_ = parameters;
    } else if (parameters == "?25" && (final == 'l' || final == 'h')) {
      cursorVisible_ = final == 'h';
    } else {
      faults_.push_back("unexpected sequence " + parameters + final);
    }
    return end + 1;
  }

  // Decodes one UTF-8 character and puts it in the cell at the cursor. For E2 98 BA the length is
  // 3, the lead keeps its low four bits, 2, and the two next bytes add six bits each: 0x263A, the
  // smiling face.
  size_t Character(std::string_view bytes, size_t i) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t codePoint = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) faults_.push_back("bad UTF-8");
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // U+0080 to U+009F are controls even when encoded properly in UTF-8; 0x9B is a one-character
    // CSI, for example.
    if (codePoint >= 0x80 && codePoint < 0xA0) faults_.push_back("C1 control");
    // After the last column the cursor stands one beyond the edge, which is allowed, but a further
    // character there is a fault. The model doesn't wrap, so the renderer has to place the cursor
    // anew for each row.
    if (row_ <= rows_ && column_ <= columns_) {
      cells_[static_cast<size_t>((row_ - 1) * columns_ + column_ - 1)] = {codePoint, sgr_};
    } else {
      faults_.push_back("text off the terminal");
    }
    ++column_;
    return i + length;
  }

  int rows_, columns_;
  std::vector<Cell> cells_;
  int row_ = 1, column_ = 1;
  std::string sgr_;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::vector<std::string> faults_;
};

// The members are declared in the order they depend on each other: the speaker refers to the
// steps, the tones to both, and the screen to terminal, tones and time. Reordering them would hand
// out references to objects not yet built. The clock moves only when a test advances it.
class RenderTest : public ::testing::Test {
 protected:
  // Replays everything the screen sent so far.
  VirtualTerminal Shown(int rows = 25, int columns = 80) {
    // A fresh terminal each time, so calling this twice does not count a bell twice. After
    // TakeOutput it replays just what was sent since.
    VirtualTerminal shown(rows, columns);
    shown.Feed(terminal_.Output());
    return shown;
  }

  FakeTerminal terminal_{true};
  ManualStepClock steps_;
  RecordingSpeaker speaker_{steps_};
  TonePlayer tones_{speaker_, steps_};
  FakeMonotonicClock time_;
  Screen screen_{terminal_, tones_, time_};
};

// iconv's own code page 850 table: an independent witness for 128..255.
char32_t Cp850ByIconv(unsigned char byte) {
  // The byte order is named in the encoding, so no byte order mark is written and the four bytes
  // can be put together the same way on any machine.
  iconv_t convert = iconv_open("UTF-32LE", "CP850");
  if (convert == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  // iconv moves the pointers and counts it is given, hence the separate variables. If it converts
  // nothing, out stays zero and the result is 0.
  char* inPointer = in;
  char* outPointer = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = 4;
  iconv(convert, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(convert);
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}

TEST(GlyphTest, EveryByteIsAPrintableGlyph) {
  // The control bytes as the PC shows them, a few of them named here.
  struct Case {
    unsigned char byte;
    const char* glyph;
  } named[] = {{0, " "},      {1, "☺"},      {7, "•"},      {9, "○"},
               {10, "◙"},     {13, "♪"},     {27, "←"},     {31, "▼"},
               {127, "⌂"},    {0x9B, "ø"},   {0xB3, "│"},   {0xF0, "-"},
               {0xFF, "\u00A0"}};
  for (const Case& c : named) {
    EXPECT_EQ(Cp850Glyph(c.byte), c.glyph) << "byte " << int(c.byte);
  }
  // Printable ASCII stands for itself; 127 is not in this range, having a glyph of its own above.
  for (int byte = 32; byte < 127; ++byte) {
    EXPECT_EQ(Cp850Glyph(static_cast<unsigned char>(byte)),
              std::string(1, static_cast<char>(byte)));
  }
  // Converting 0x80 is a probe for whether iconv knows the code page. Without it the rest is
  // skipped, after the checks above have already run.
  if (Cp850ByIconv(0x80) != U'Ç') GTEST_SKIP() << "no CP850 in iconv";
  for (int byte = 128; byte < 256; ++byte) {
    if (byte == 0xF0) continue;  // the soft hyphen, shown as "-"
    // A terminal of one cell serves as the UTF-8 decoder: the glyph lands at 1,1 as a code point
    // that compares with iconv's.
    VirtualTerminal decoded(1, 1);
    decoded.Feed(Cp850Glyph(static_cast<unsigned char>(byte)));
    EXPECT_EQ(decoded.At(1, 1).codePoint, Cp850ByIconv(static_cast<unsigned char>(byte)))
        << "byte " << byte;
  }
}

// Goes to the renderer directly, because Screen acts on some control bytes and would not store
// them as cells.
TEST(RendererTest, CellsOfEveryByteValueNeverReachTheTerminalRaw) {
  FakeTerminal terminal(true);
  ScreenRenderer renderer(terminal);
  ScreenCells cells;
  for (size_t i = 0; i < cells.size(); ++i) {
    // The 2000 cells run through the 256 byte values seven times and a part of the eighth, with
    // attribute 0 for the first round up to 7 for the last.
    cells[i] = {static_cast<unsigned char>(i % 256), static_cast<unsigned char>(i / 256)};
  }
  renderer.Draw(cells, milliseconds(0));
  VirtualTerminal shown(25, 80);
  shown.Feed(terminal.Output());
  EXPECT_EQ(shown.faults(), std::vector<std::string>{});
  // Byte 7 in a cell is a glyph to draw; ringing is a separate matter that Screen asks for.
  EXPECT_EQ(shown.bells(), 0);
  for (size_t i = 0; i < cells.size(); ++i) {
    int row = static_cast<int>(i / 80) + 1, column = static_cast<int>(i % 80) + 1;
    VirtualTerminal glyph(1, 1);
    glyph.Feed(Cp850Glyph(cells[i].character));
    ASSERT_EQ(shown.At(row, column).codePoint, glyph.At(1, 1).codePoint) << row << "," << column;
  }
}

// The printed bytes would clear the terminal, set a colour and change the title if they got
// through. The literal is split after \x9b because the hex escape would otherwise take in the
// digits 31.
TEST_F(RenderTest, EscapeAndCsiInPrintedTextShowAsGlyphs) {
  screen_.ClearScreen();
  screen_.PrintLine("\x1b[2J\x9b" "31m\x1b]0;title\x07\x05\x7f");
  screen_.Finish();
  VirtualTerminal shown = Shown();
  EXPECT_EQ(shown.faults(), std::vector<std::string>{});
  EXPECT_EQ(shown.Row(1).substr(0, 12), U"←[2Jø31m←]0;");
  // The renderer sends ESC sequences of its own, so the search is for the two that could come from
  // the text alone.
  EXPECT_EQ(terminal_.Output().find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(terminal_.Output().find("\x1b]"), std::string::npos);
}

// The PC and ANSI swap red and blue: PC colour 1 is ANSI 34 and 4 is 31. Colours 8 to 15 take the
// bright codes from 90 on, and 16 to 31 are the first sixteen again with blink, so 20 is 16 + 4
// and gives 5 and 31.
TEST_F(RenderTest, PcColoursMapOntoAnsiColours) {
  struct Case {
    int16_t colour;
    const char* sgr;
  } cases[] = {
      {0, "0;30;40"},  {1, "0;34;40"},  {2, "0;32;40"},  {3, "0;36;40"},
      {4, "0;31;40"},  {5, "0;35;40"},  {6, "0;33;40"},  {7, "0;37;40"},
      {8, "0;90;40"},  {9, "0;94;40"},  {10, "0;92;40"}, {11, "0;96;40"},
      {12, "0;91;40"}, {13, "0;95;40"}, {14, "0;93;40"}, {15, "0;97;40"},
      {16, "0;5;30;40"}, {20, "0;5;31;40"}, {31, "0;5;97;40"},
  };
  screen_.ClearScreen();
  for (const Case& c : cases) {
    screen_.SetColour(c.colour);
    screen_.PrintLine("#");
  }
  screen_.Finish();
  VirtualTerminal shown = Shown();
  // Each "#" ended its row, so case n stands on row n. The 19 cases stay above row 24, where a
  // line end would scroll them.
  int row = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(shown.At(row++, 1).sgr, c.sgr) << "colour " << c.colour;
  }
  EXPECT_EQ(shown.At(1, 2).sgr, "0;37;40") << "cleared in light grey";
}

TEST_F(RenderTest, CursorIsHiddenFromTheFirstOperationAndShownAtTheEnd) {
  EXPECT_EQ(terminal_.Output(), "") << "nothing before the first operation";
  // Setting a colour changes no cell, yet it counts as an operation and takes the cursor over.
  screen_.SetColour(14);
  EXPECT_EQ(terminal_.TakeOutput(), FakeTerminal::HideCursorSequence);
  screen_.ClearScreen();
  screen_.PlaceCursor(9, 1);
  screen_.PrintLine("# of FREQ's not in your net:  1");
  screen_.Finish();
  VirtualTerminal shown(25, 80);
  shown.Feed(terminal_.Output());
  EXPECT_TRUE(shown.cursorVisible());
  // The shell goes on at the cursor place in the colour last set.
  EXPECT_EQ(shown.row(), 10);
  EXPECT_EQ(shown.column(), 1);
  EXPECT_EQ(shown.sgr(), "0;93;40");
  EXPECT_TRUE(terminal_.Output().ends_with(FakeTerminal::ShowCursorSequence));

  // A second end must not send the show sequence again: its first and last place in the output are
  // the same.
  screen_.Finish();
  EXPECT_EQ(terminal_.Output().find(FakeTerminal::ShowCursorSequence),
            terminal_.Output().rfind(FakeTerminal::ShowCursorSequence))
      << "shown once";
}

// The clock moves by the minimum interval before each print, so each is drawn at once and its
// output can be compared whole.
TEST_F(RenderTest, OnlyChangedCellsAreSentAndColourOnlyWhereItChanges) {
  screen_.ClearScreen();
  time_.Advance(ScreenRenderer::MinDrawInterval);
  screen_.PlaceCursor(2, 2);
  screen_.ShowCounter(1233);
  time_.Advance(ScreenRenderer::MinDrawInterval);
  terminal_.TakeOutput();

  screen_.PlaceCursor(2, 2);
  screen_.ShowCounter(1234);
  // The counter starts with a space at column 2, so its digits are at 3 to 6 and just the last
  // differs. Light grey is still in force, hence no SGR.
  EXPECT_EQ(terminal_.TakeOutput(), "\x1b[2;6H4");

  time_.Advance(ScreenRenderer::MinDrawInterval);
  screen_.SetColour(12);
  screen_.PlaceCursor(5, 3);
  screen_.PrintLine("abcdef");
  EXPECT_EQ(terminal_.TakeOutput(), "\x1b[5;3H\x1b[0;91;40mabcdef");

  time_.Advance(ScreenRenderer::MinDrawInterval);
  screen_.PlaceCursor(5, 3);
  screen_.PrintLine("abXdeY");
  // Columns 5 and 8 differ. The unchanged "de" between them is jumped over with a second cursor
  // placement.
  EXPECT_EQ(terminal_.TakeOutput(), "\x1b[5;5HX\x1b[5;8HY");

  time_.Advance(ScreenRenderer::MinDrawInterval);
  screen_.SetColour(7);
  screen_.PlaceCursor(5, 4);
  screen_.PrintLine("bX");
  // The characters are the same as before; the new attribute alone makes both cells count as
  // changed.
  EXPECT_EQ(terminal_.TakeOutput(), "\x1b[5;4H\x1b[0;37;40mbX");
}

TEST_F(RenderTest, RedrawsAreThrottledAndFinishDrawsTheRest) {
  screen_.ClearScreen();
  EXPECT_NE(Shown().Row(1), U"") << "the first operation draws at once";
  // Each draw goes out in one write, so counting writes counts draws.
  int writes = terminal_.Writes();
  for (int line = 1; line <= 1000; ++line) {
    screen_.PlaceCursor(2, 2);
    screen_.ShowCounter(line);
    time_.Advance(milliseconds(1));
  }
  // Counters from 0 to 999 ms after the draw at 0: drawn at 25, 50, ... 975.
  EXPECT_EQ(terminal_.Writes() - writes, 39);
  // Counter n is shown at n - 1 ms, so the last draw, at 975 ms, shows 976. The 24 counters after
  // it wait for Finish.
  EXPECT_EQ(Shown().Row(2).substr(0, 6), U"  976 ");
  screen_.Finish();
  EXPECT_EQ(Shown().Row(2).substr(0, 6), U"  1000");
}

// The clock stands still, so the print on row 3 falls within the interval and waits. WriteText
// draws the pending cells along with its own text.
TEST_F(RenderTest, FailureLineIsDrawnAtOnce) {
  screen_.ClearScreen();
  screen_.PlaceCursor(3, 1);
  screen_.PrintLine("not drawn yet");
  screen_.WriteText("\r\nFile not found\r\n");
  VirtualTerminal shown = Shown();
  EXPECT_EQ(shown.Row(3).substr(0, 13), U"not drawn yet");
  EXPECT_EQ(shown.Row(5).substr(0, 14), U"File not found");
}

// The failure stop on a console: the line and the prompt, the cursor shown
// for the key wait, then the line end after the key, where the shell goes on.
TEST_F(RenderTest, KeyPromptLeavesTheShellOnTheNextRow) {
  screen_.ClearScreen();
  screen_.PlaceCursor(9, 1);
  screen_.PrintLine("# of FREQ's not in your net:  1");
  screen_.WriteText("\r\nFile not found\r\n");
  screen_.WriteText("\r\nPress any key to return to system");
  screen_.Finish();
  VirtualTerminal waiting = Shown();
  EXPECT_TRUE(waiting.cursorVisible());
  // Row 9 ends on 10, the failure line stands on 11 and ends on 12, and the prompt's own line
  // break leads to 13. Its 33 characters leave the cursor at column 34.
  EXPECT_EQ(waiting.row(), 13);
  EXPECT_EQ(waiting.column(), 34);
  screen_.WriteText("\r\n");
  screen_.Finish();
  VirtualTerminal after = Shown();
  EXPECT_EQ(after.Row(13).substr(0, 33), U"Press any key to return to system");
  EXPECT_EQ(after.row(), 14);
  EXPECT_EQ(after.column(), 1);
  EXPECT_TRUE(after.cursorVisible());
}

// Until an operation takes the screen, text passes straight through with its line ends kept and no
// cursor sequence around it. The ESC still becomes a glyph.
TEST_F(RenderTest, FailureBeforeTheFirstOperationLeavesTheTerminalAlone) {
  screen_.WriteText("\r\nFile not found\x1b\r\n");
  screen_.Finish();
  EXPECT_EQ(terminal_.Output(), "\r\nFile not found←\r\n");
}

// What a signal that ends the run writes: the colour reset and the cursor
// below the screen, given to the terminal once the screen is the run's (the
// terminal adds the cursor shown); before that, nothing.
TEST_F(RenderTest, ASignalEndingLeavesTheScreenOnceTheRunHasTakenIt) {
  screen_.WriteText("\r\nFile not found\r\n");
  EXPECT_EQ(terminal_.SignalEnding(), "");
  screen_.SetColour(14);
  EXPECT_EQ(terminal_.SignalEnding(), "\x1b[0m\x1b[25;1H");

  FakeTerminal small(true);
  // The size is set before the Screen is built on the terminal.
  small.SetSize({10, 40});
  Screen onSmall(small, tones_, time_);
  onSmall.ClearScreen();
  EXPECT_EQ(small.SignalEnding(), "\x1b[0m\x1b[10;1H\r\n");

  FakeTerminal redirected(false);
  Screen plain(redirected, tones_, time_);
  plain.ClearScreen();
  plain.PrintLine("text");
  EXPECT_EQ(redirected.SignalEnding(), "");
}

// The bell takes up no cell: row 1 stays blank.
TEST_F(RenderTest, BellRingsOnTheTerminal) {
  screen_.ClearScreen();
  screen_.PrintLine("\a");
  EXPECT_EQ(Shown().bells(), 1);
  EXPECT_EQ(Shown().Row(1), std::u32string(80, U' '));
}

// The line on row 20 lies wholly below the terminal and must send nothing. The digits at columns
// 30 to 39 still fit in 40. Placing the cursor or writing outside would show up in faults().
TEST(SmallTerminalTest, DrawingIsClippedToTheTerminal) {
  FakeTerminal terminal(true);
  terminal.SetSize({10, 40});
  ManualStepClock steps;
  RecordingSpeaker speaker(steps);
  TonePlayer tones(speaker, steps);
  FakeMonotonicClock time;
  Screen screen(terminal, tones, time);
  screen.ClearScreen();
  screen.PlaceCursor(20, 1);
  screen.PrintLine(std::string(80, 'x'));
  screen.PlaceCursor(5, 30);
  screen.PrintLine("0123456789");
  screen.Finish();
  VirtualTerminal shown(10, 40);
  shown.Feed(terminal.Output());
  EXPECT_EQ(shown.faults(), std::vector<std::string>{});
  EXPECT_EQ(shown.Row(5).substr(29, 10), U"0123456789");
  EXPECT_EQ(shown.row(), 6);
}

}  // namespace
}  // namespace kestro
