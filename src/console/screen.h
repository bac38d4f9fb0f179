// SPDX-License-Identifier: GPL-2.0-or-later
// The 80-by-25 text screen: a model of character and attribute cells with a
// cursor, the console operations that the run uses, and the output of that
// model: drawn on a terminal, or written as plain CR LF lines when standard
// output is not one.
//
// Cells hold a code page 850 byte and a PC attribute (bits 0-3 foreground,
// 4-6 background, 7 blink). Rows 1 to 24 scroll; row 25 never does. Whether
// standard output is a terminal is asked of the Terminal once, when the
// screen is built.
//
// On a terminal the model is drawn by a ScreenRenderer, at most every
// ScreenRenderer::MinDrawInterval, so a change may stay undrawn until the
// next operation or Finish. The terminal is left alone until the first
// screen operation (ClearScreen, SetColour, PlaceCursor, PrintLine,
// ShowCounter), which hides the text cursor; a failure line written before
// then goes out where the terminal's own cursor stands.
//
// Redirected, only PrintLine, PrintNotice, ShowCounter(s) and WriteText
// produce output, collected in large blocks: Finish (or the destructor)
// writes what is left. A quiet transcript (ScreenOptions) leaves out the
// counters and the notices, and nothing else; the screen model, and so the
// terminal, never changes with it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/monotonic_clock.h"
#include "runtime/count_text.h"
#include "runtime/failure.h"
#include "runtime/text.h"

namespace kestro {

namespace platform {
class Terminal;
}  // namespace platform
class RedirectedOutput;
class ScreenRenderer;
class TonePlayer;

inline constexpr int ScreenRows = 25;
inline constexpr int ScreenColumns = 80;

// The bit of a cell's attribute that makes it blink (colours 16 to 31).
inline constexpr unsigned char BlinkBit = 0x80;

struct Cell {
  unsigned char character = ' ';
  unsigned char attribute = 7;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// Row-major: row r, column c (each from 1) is at CellIndex(r, c).
using ScreenCells = std::array<Cell, ScreenRows * ScreenColumns>;
inline constexpr int CellIndex(int row, int column) { return (row - 1) * ScreenColumns + (column - 1); }

// What a run asks of its console beyond the screen plan.
struct ScreenOptions {
  // Redirected output without the line counters and the notices: for a
  // scheduler, whose transcript of a large log is otherwise one line per
  // log line.
  bool quietTranscript = false;
};

class Screen {
 public:
  // Redraws on a terminal are paced by the host's monotonic clock, or by
  // `clock` (tests).
  Screen(platform::Terminal& terminal, TonePlayer& tones, ScreenOptions options = {});
  Screen(platform::Terminal& terminal, TonePlayer& tones,
         const platform::MonotonicClock& clock, ScreenOptions options = {});
  ~Screen();  // Finish()
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Blanks all 25 rows in the current attribute; cursor to row 1, column 1.
  void ClearScreen();
  // 0..31, blinking from 16; "Illegal function call" otherwise. Applies to
  // what is written, cleared or scrolled in from now on.
  void SetColour(int16_t foreground, Step where = {});
  // Row 1..25, column 1..80; "Illegal function call" otherwise.
  void PlaceCursor(int16_t row, int16_t column, Step where = {});
  // Prints the text and ends the row. A text that does not fit in the rest
  // of a row already begun starts on the next one; bytes 7 (bell, after the
  // tone player falls idle), 9 (tab), 10 and 13 (end of row), 11 (home), 12
  // (clear), 28 to 31 (cursor moves that never scroll) act; every other byte
  // is a character. Redirected: the bytes, each CR or LF as CR LF and every
  // other control byte in caret notation ("^["), then CR LF.
  void PrintLine(std::string_view text);
  // PrintLine of a notice that says nothing about the run (the credit and
  // the advertisement): a quiet transcript leaves it out.
  void PrintNotice(std::string_view text);
  // PrintLine(NumberText(value) + " ").
  void ShowCounter(double value);
  // The line counter of a run of lines, as one call: PlaceCursor(row,
  // column), SetColour(colour) and ShowCounter(first + i) for each i from 0
  // to count - 1, with the output and the screen that those give. Nothing is
  // drawn in between.
  void ShowCounters(int16_t row, int16_t column, int16_t colour, double first, size_t count);

  // Writes bytes as they come, at the cursor place (the failure line and the
  // key prompt): CR returns to column 1, LF moves down a row; every other
  // byte is a character. The bytes are on the terminal, or in standard
  // output, when it returns. Redirected, they go out exactly as given.
  void WriteText(std::string_view bytes);

  // Draws what is still undrawn, leaves the terminal cursor at the cursor
  // place in the current colours and shows it again; redirected, writes the
  // output still held back. Called at the failure stop before the key wait,
  // where the cursor stands after the prompt.
  void Finish();

  // The end of the run, ordinary or by a failure stop: draws what is still
  // undrawn, puts the cursor on the line below the screen with the
  // terminal's colours reset for whatever runs next, and shows it; the
  // screen keeps its content and colours. Redirected, as Finish. A later
  // screen operation takes the terminal again.
  void LeaveTerminal();

  // REQUIRES: row 1..25, column 1..80.
  Cell At(int row, int column) const;
  int cursorRow() const { return cursorRow_; }
  // 1..81; 81 means the row is full and the next character starts the next.
  int cursorColumn() const { return cursorColumn_; }

 private:
  // Every screen operation begins so; redirected, it does nothing.
  void BeginScreenOperation() {
    if (outputIsConsole_) TakeTerminal();
  }
  void TakeTerminal();
  // ShowCounters for a run that cannot be shown as one.
  [[gnu::noinline]] void ShowCountersOneByOne(int16_t row, int16_t column, int16_t colour, double first,
                                              size_t count);
  // What a text printed is on redirected output.
  enum class Transcribed { Line, Notice, Not };
  // PrintLine, written to redirected output as `as`.
  void PrintText(std::string_view text, Transcribed as);
  void PutByte(unsigned char byte);
  void PutCharacter(unsigned char byte);
  void EndRow();
  void LineFeed();
  void ScrollUp();
  void FillRows(int first, int last);
  void Clear();
  void Bell();
  void TabToNextStop();
  void MoveRight();
  void MoveLeft();
  void MoveUp();
  void MoveDown();
  void WriteCounterCells(std::string_view number);
  void HoldCounterCells(double value);
  void WriteHeldCounter();
  void WritePassingThrough(std::string_view bytes);
  void Changed();
  void CounterChanged();
  Cell& CellAt(int row, int column);

  platform::Terminal& terminal_;
  TonePlayer& tones_;
  platform::RealMonotonicClock hostClock_;
  const platform::MonotonicClock& clock_;
  const bool outputIsConsole_;

  ScreenCells cells_{};
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  unsigned char textAttribute_ = 7;

  // On a terminal only.
  std::unique_ptr<ScreenRenderer> renderer_;
  bool modelOnTerminal_ = false;
  bool cursorHidden_ = false;
  // Counters between two reads of the clock; see CounterChanged.
  int countersPerClockRead_ = 1;
  int countersUntilClockRead_ = 1;
  std::chrono::milliseconds lastCounterClockRead_ = std::chrono::milliseconds::min();

  // Redirected only.
  std::unique_ptr<RedirectedOutput> redirected_;

  // The text of the counter last shown, stepped for the next line's.
  CountText counter_;

  // Redirected, the cells of a run of counters wait here until anything
  // else touches the cells: a scan shows a run at every line it stops at,
  // and the next run covers the same cells (its numbers are no shorter),
  // so a run's text is only made for the cells that stay.
  struct HeldCounter {
    int row;
    int column;
    unsigned char attribute;
    double value;
  };
  std::optional<HeldCounter> heldCounter_;
};

}  // namespace kestro
