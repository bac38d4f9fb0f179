// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen.h"

#include <algorithm>
#include <cstring>

#include "console/redirected_output.h"
#include "console/screen_renderer.h"
#include "console/tone_player.h"
#include "platform/monotonic_clock.h"
#include "platform/terminal.h"
#include "runtime/failure.h"
#include "runtime/number.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step ShowCounterConcatText{0x6A03, 0x0075, "showing the line counter"};
constexpr Step ShowCountersPlaceCursor{0x6A03, 0x0085, "showing the line counter"};
constexpr Step ShowCountersSetColour{0x6A03, 0x0086, "showing the line counter"};
constexpr Step ShowCountersOneByOnePlaceCursor{0x6A03, 0x008B, "showing the line counter"};
constexpr Step ShowCountersOneByOneSetColour{0x6A03, 0x008C, "showing the line counter"};
}  // namespace steps

constexpr int ScrollingRows = 24;  // rows 1 to 24; row 25 stays put
constexpr int FullRowColumn = ScreenColumns + 1;
constexpr int TabWidth = 8;
constexpr int16_t HighestColour = 31;
constexpr int16_t FirstBlinkingColour = 16;

constexpr unsigned char BellByte = 7;
constexpr unsigned char TabByte = 9;
constexpr unsigned char LineFeedByte = 10;
constexpr unsigned char HomeByte = 11;
constexpr unsigned char ClearByte = 12;
constexpr unsigned char ReturnByte = 13;
constexpr unsigned char RightByte = 28;
constexpr unsigned char LeftByte = 29;
constexpr unsigned char UpByte = 30;
constexpr unsigned char DownByte = 31;

constexpr std::string_view BellSequence = "\a";

// The length of the NumberText of a whole number from 0 up that shows as its
// digits: the sign and the digits.
constexpr size_t WholeNumberTextLength(double whole) {
  size_t length = 2;
  for (double next = 10; next <= whole; next *= 10) ++length;
  return length;
}
constexpr size_t LongestWholeNumberText = WholeNumberTextLength(ShownAsDigitsBelow - 1);

// A counter's cells from `cell` on: its digits and the space after them,
// which a shorter number shown later leaves blank.
void PutCounterCells(Cell* cell, std::string_view number, unsigned char attribute) {
  for (unsigned char byte : number) *cell++ = {byte, attribute};
  *cell = {' ', attribute};
}

// At a few dozen nanoseconds a line, about 30 microseconds of counters.
constexpr int MaxCountersPerClockRead = 1024;

}  // namespace

Screen::Screen(platform::Terminal& terminal, TonePlayer& tones, ScreenOptions options)
    : Screen(terminal, tones, hostClock_, options) {}

Screen::Screen(platform::Terminal& terminal, TonePlayer& tones,
               const platform::MonotonicClock& clock, ScreenOptions options)
    : terminal_(terminal),
      tones_(tones),
      clock_(clock),
      outputIsConsole_(terminal.StandardOutputIsTerminal()) {
  if (outputIsConsole_) {
    renderer_ = std::make_unique<ScreenRenderer>(terminal);
  } else {
    redirected_ = std::make_unique<RedirectedOutput>(terminal, options.quietTranscript);
  }
}

Screen::~Screen() { Finish(); }

void Screen::ClearScreen() {
  BeginScreenOperation();
  Clear();
  Changed();
}

void Screen::SetColour(int16_t foreground, Step where) {
  if (foreground < 0 || foreground > HighestColour) {
    StopWithFailure(msg::IllegalFunctionCall, where);
  }
  BeginScreenOperation();
  // No run sets a background: it stays black (attribute bits 4 to 6 clear).
  textAttribute_ = static_cast<unsigned char>(foreground % 16);
  if (foreground >= FirstBlinkingColour) textAttribute_ |= BlinkBit;
}

void Screen::PlaceCursor(int16_t row, int16_t column, Step where) {
  if (row < 1 || row > ScreenRows || column < 1 || column > ScreenColumns) {
    StopWithFailure(msg::IllegalFunctionCall, where);
  }
  BeginScreenOperation();
  cursorRow_ = row;
  cursorColumn_ = column;
}

void Screen::PrintLine(std::string_view text) { PrintText(text, Transcribed::Line); }

void Screen::PrintNotice(std::string_view text) { PrintText(text, Transcribed::Notice); }

void Screen::PrintText(std::string_view text, Transcribed as) {
  BeginScreenOperation();
  if (!outputIsConsole_) {
    if (as == Transcribed::Line) redirected_->WriteLine(text);
    if (as == Transcribed::Notice) redirected_->WriteNotice(text);
  }
  int cellsLeft = FullRowColumn - cursorColumn_;
  if (cursorColumn_ != 1 && text.size() > static_cast<size_t>(cellsLeft)) {
    EndRow();
  }
  for (unsigned char byte : text) PutByte(byte);
  EndRow();
  Changed();
}

// A counter text holds no control byte: when it fits in the rest of the row
// its cells are written straight, as PrintLine would write them.
void Screen::ShowCounter(double value) {
  WriteHeldCounter();
  counter_.Take(value);
  std::string_view number = counter_.text();
  if (static_cast<size_t>(cursorColumn_) + number.size() > ScreenColumns) {
    if (!outputIsConsole_) redirected_->WriteCounter(number);
    PrintText(ConcatText(number, " ", steps::ShowCounterConcatText), Transcribed::Not);
    return;
  }
  BeginScreenOperation();
  if (!outputIsConsole_) redirected_->WriteCounter(number);
  WriteCounterCells(number);
  CounterChanged();
}

// Each counter of the run overwrites the last one's cells with as many or
// more, and leaves the cursor where the last one left it: the cells need the
// last counter only. Redirected output needs every one. A counter that would
// not fit its row, or whose row end would scroll, is shown one by one.
void Screen::ShowCounters(int16_t row, int16_t column, int16_t colour, double first, size_t count) {
  if (count == 0) return;
  double last = first + static_cast<double>(count - 1);
  PlaceCursor(row, column, steps::ShowCountersPlaceCursor);
  SetColour(colour, steps::ShowCountersSetColour);
  bool wholeRun = IsWholeShownAsDigits(first) && last < ShownAsDigitsBelow;
  // A counter row's column leaves room for the longest as a rule: its
  // length is only worked out near the row's end.
  bool fits = static_cast<size_t>(column) + LongestWholeNumberText <= ScreenColumns ||
              static_cast<size_t>(column) + WholeNumberTextLength(last) <= ScreenColumns;
  if (!wholeRun || row >= ScrollingRows || !fits) {
    ShowCountersOneByOne(row, column, colour, first, count);
    return;
  }
  if (!outputIsConsole_) {
    HoldCounterCells(last);
    redirected_->WriteCounterRun(counter_, static_cast<uint64_t>(first), count);
    EndRow();
    return;
  }
  counter_.Take(last);
  WriteCounterCells(counter_.text());
  CounterChanged();
}

void Screen::ShowCountersOneByOne(int16_t row, int16_t column, int16_t colour, double first, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    PlaceCursor(row, column, steps::ShowCountersOneByOnePlaceCursor);
    SetColour(colour, steps::ShowCountersOneByOneSetColour);
    ShowCounter(first + static_cast<double>(i));
  }
}

// The cells of the counter `value` at the cursor, held: a held counter that
// the new one covers (same place, a whole number as large or larger, so
// as many digits or more) is dropped unwritten; any other is written first.
void Screen::HoldCounterCells(double value) {
  bool covered = heldCounter_ && heldCounter_->row == cursorRow_ && heldCounter_->column == cursorColumn_ &&
                 heldCounter_->value <= value;
  if (!covered) WriteHeldCounter();
  heldCounter_ = HeldCounter{cursorRow_, cursorColumn_, textAttribute_, value};
}

// The held counter's cells written where it was shown, as WriteCounterCells
// would have written them then.
void Screen::WriteHeldCounter() {
  if (!heldCounter_) return;
  HeldCounter held = *heldCounter_;
  heldCounter_.reset();
  counter_.Take(held.value);
  PutCounterCells(&cells_[CellIndex(held.row, held.column)], counter_.text(), held.attribute);
}

// REQUIRES: the number and a space fit in the row from the cursor on.
void Screen::WriteCounterCells(std::string_view number) {
  PutCounterCells(&CellAt(cursorRow_, cursorColumn_), number, textAttribute_);
  EndRow();
}

void Screen::WriteText(std::string_view bytes) {
  if (!outputIsConsole_) {
    redirected_->Write(bytes);
    redirected_->Flush();
    return;
  }
  if (!modelOnTerminal_) {
    WritePassingThrough(bytes);
    return;
  }
  for (unsigned char byte : bytes) {
    if (byte == ReturnByte) {
      cursorColumn_ = 1;
    } else if (byte == LineFeedByte) {
      LineFeed();
    } else {
      PutCharacter(byte);
    }
  }
  renderer_->Draw(cells_, clock_.Now());
}

void Screen::Finish() {
  if (redirected_) redirected_->Flush();
  if (!modelOnTerminal_) return;
  renderer_->Draw(cells_, clock_.Now());
  renderer_->Park(cursorRow_, std::min(cursorColumn_, ScreenColumns),
                  textAttribute_);
  if (cursorHidden_) {
    terminal_.ShowCursor();
    cursorHidden_ = false;
  }
}

void Screen::LeaveTerminal() {
  if (redirected_) redirected_->Flush();
  if (!modelOnTerminal_) return;
  renderer_->Draw(cells_, clock_.Now());
  renderer_->LeaveBelowScreen();
  if (cursorHidden_) {
    terminal_.ShowCursor();
    cursorHidden_ = false;
  }
  modelOnTerminal_ = false;
}

// A held counter's cells as they will be written: its row with the counter
// put into a copy of it.
Cell Screen::At(int row, int column) const {
  if (!heldCounter_ || row != heldCounter_->row) return cells_[CellIndex(row, column)];
  std::array<Cell, ScreenColumns> cells;
  std::copy_n(&cells_[CellIndex(row, 1)], ScreenColumns, cells.begin());
  CountText held = counter_;
  held.Take(heldCounter_->value);
  PutCounterCells(&cells[static_cast<size_t>(heldCounter_->column - 1)], held.text(),
                  heldCounter_->attribute);
  return cells[static_cast<size_t>(column - 1)];
}

Cell& Screen::CellAt(int row, int column) {
  WriteHeldCounter();
  return cells_[CellIndex(row, column)];
}

// From the first screen operation on the terminal is the run's: a signal
// that ends the run leaves it as the end of a run does. REQUIRES: the
// output is the console.
void Screen::TakeTerminal() {
  if (!modelOnTerminal_) terminal_.EndOnSignalWith(renderer_->LeavingBytes());
  modelOnTerminal_ = true;
  if (!cursorHidden_) {
    terminal_.HideCursor();
    cursorHidden_ = true;
  }
}

void Screen::PutByte(unsigned char byte) {
  switch (byte) {
    case BellByte: Bell(); break;
    case TabByte: TabToNextStop(); break;
    case LineFeedByte:
    case ReturnByte: EndRow(); break;
    case HomeByte: cursorRow_ = 1; cursorColumn_ = 1; break;
    case ClearByte: Clear(); break;
    case RightByte: MoveRight(); break;
    case LeftByte: MoveLeft(); break;
    case UpByte: MoveUp(); break;
    case DownByte: MoveDown(); break;
    default: PutCharacter(byte); break;
  }
}

void Screen::PutCharacter(unsigned char byte) {
  if (cursorColumn_ == FullRowColumn) EndRow();
  CellAt(cursorRow_, cursorColumn_) = {byte, textAttribute_};
  ++cursorColumn_;
}

void Screen::EndRow() {
  cursorColumn_ = 1;
  LineFeed();
}

void Screen::LineFeed() {
  if (cursorRow_ >= ScrollingRows) {
    ScrollUp();
    cursorRow_ = ScrollingRows;
  } else {
    ++cursorRow_;
  }
}

void Screen::ScrollUp() {
  WriteHeldCounter();
  auto first = cells_.begin();
  std::copy(first + ScreenColumns, first + ScrollingRows * ScreenColumns,
            first);
  FillRows(ScrollingRows, ScrollingRows);
}

void Screen::FillRows(int first, int last) {
  WriteHeldCounter();
  std::fill(cells_.begin() + (first - 1) * ScreenColumns,
            cells_.begin() + last * ScreenColumns,
            Cell{' ', textAttribute_});
}

void Screen::Clear() {
  FillRows(1, ScreenRows);
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

// Redirected, the bell is only a byte of the line.
void Screen::Bell() {
  if (!outputIsConsole_) return;
  tones_.WaitUntilIdle();
  terminal_.Write(BellSequence);
}

void Screen::TabToNextStop() {
  do {
    PutCharacter(' ');
  } while ((cursorColumn_ - 1) % TabWidth != 0);
}

void Screen::MoveRight() {
  if (cursorColumn_ < ScreenColumns) {
    ++cursorColumn_;
  } else if (cursorRow_ < ScrollingRows) {
    ++cursorRow_;
    cursorColumn_ = 1;
  }
}

void Screen::MoveLeft() {
  if (cursorColumn_ > 1) {
    cursorColumn_ = std::min(cursorColumn_ - 1, ScreenColumns);
  } else if (cursorRow_ > 1 && cursorRow_ < ScreenRows) {
    --cursorRow_;
    cursorColumn_ = ScreenColumns;
  }
}

void Screen::MoveUp() {
  if (cursorRow_ > 1 && cursorRow_ < ScreenRows) --cursorRow_;
}

void Screen::MoveDown() {
  if (cursorRow_ < ScrollingRows) ++cursorRow_;
}

// Before the first screen operation the screen is not ours yet: the bytes
// go out where the terminal's cursor stands, control bytes as glyphs.
void Screen::WritePassingThrough(std::string_view bytes) {
  Text out;
  for (unsigned char byte : bytes) {
    if (byte == ReturnByte || byte == LineFeedByte) {
      out += static_cast<char>(byte);
    } else {
      out += Cp850Glyph(byte);
    }
  }
  terminal_.Write(out);
}

void Screen::Changed() {
  if (outputIsConsole_) renderer_->DrawIfDue(cells_, clock_.Now());
}

// A counter shown for every log line would ask the clock thousands of times
// in a millisecond. While the clock reads the same millisecond, each read
// doubles the number of counters to the next one (up to
// MaxCountersPerClockRead); a new millisecond brings it back to 1, so a slow
// run still reads the clock at every counter.
void Screen::CounterChanged() {
  if (!outputIsConsole_ || --countersUntilClockRead_ > 0) return;
  std::chrono::milliseconds now = clock_.Now();
  countersPerClockRead_ = now == lastCounterClockRead_
                              ? std::min(2 * countersPerClockRead_, MaxCountersPerClockRead)
                              : 1;
  countersUntilClockRead_ = countersPerClockRead_;
  lastCounterClockRead_ = now;
  renderer_->DrawIfDue(cells_, now);
}

}  // namespace kestro
