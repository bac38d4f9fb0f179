// SPDX-License-Identifier: GPL-2.0-or-later
// Draws the screen's cell model on a terminal with ECMA-48 sequences, at the
// terminal's top left and clipped to its size, without an alternate screen so
// that the result stays visible after the run. The first draw also clears
// what the terminal shows beyond the model, on a terminal larger than 80 by
// 25, so that the whole terminal starts blank.
//
// Colours: the PC palette maps onto the ANSI colours by name (PC 1 blue is
// ANSI 4, PC 4 red is ANSI 1, PC 6 brown is ANSI 3 yellow); the bright PC
// foregrounds 8 to 15 use the bright ANSI foregrounds 90 to 97, not bold, so
// that the font never changes; attribute bit 7 is SGR 5 blink.
//
// Characters: every cell byte is shown as its code page 850 glyph in UTF-8,
// and bytes 0 to 31 and 127 as the symbols the PC shows for them. No byte of
// the model ever reaches the terminal as itself: the cells carry text from
// mailer logs, which come from remote systems, and such text must not be able
// to send control sequences to the operator's terminal.
#pragma once

#include <chrono>
#include <optional>

#include "console/screen.h"
#include "platform/terminal.h"
#include "runtime/text.h"

namespace kestro {

// The UTF-8 glyph of a code page 850 byte as the PC shows it. Never a control
// character; NUL shows as a space, the soft hyphen 0xF0 as "-" (some
// terminals give U+00AD no width).
Text Cp850Glyph(unsigned char byte);

class ScreenRenderer {
 public:
  // Redraws come at most this often: a counter updated for every log line
  // then costs one comparison of the time per line.
  static constexpr std::chrono::milliseconds MinDrawInterval{25};

  // Reads the terminal's size once.
  explicit ScreenRenderer(platform::Terminal& terminal);

  // Draw, unless the last draw was less than MinDrawInterval before `now`.
  // The first call always draws, and so does the first after the process
  // was stopped and went on (Terminal::TakeContinued), the whole screen
  // then, as at the first. Returns whether it drew.
  bool DrawIfDue(const ScreenCells& cells, std::chrono::milliseconds now);

  // Sends the cells that differ from what the terminal shows (all of them at
  // the first draw), positioning only where a run of changed cells starts and
  // setting the colour only where the attribute changes.
  void Draw(const ScreenCells& cells, std::chrono::milliseconds now);

  // Leaves the terminal cursor at a model place (column 81 shows as 80) in
  // the colours of `attribute` (before the key wait of a failure stop).
  void Park(int row, int column, unsigned char attribute);

  // The bytes that leave the terminal for whatever runs after KESTRO, at the
  // end of the run and when a signal ends it: the colour reset (SGR 0) and
  // the cursor at the start of the line below the screen; on a terminal of
  // 25 rows at the start of its last row (which the run never writes), on a
  // smaller one after a line end at its bottom.
  Text LeavingBytes() const;

  // Writes LeavingBytes.
  void LeaveBelowScreen();

 private:
  void AppendCursorPlace(int row, int column);
  void AppendAttribute(unsigned char attribute);
  void AppendResetAttribute();
  void AppendClearBeyondModel();

  platform::Terminal& terminal_;
  // The terminal's size as it reported it (0 when it did not), and the part
  // of the model that fits on it.
  int terminalRows_;
  int terminalColumns_;
  int visibleRows_;
  int visibleColumns_;
  ScreenCells shown_{};
  bool anythingShown_ = false;
  std::optional<unsigned char> terminalAttribute_;
  std::optional<std::chrono::milliseconds> lastDraw_;
  Text out_;
};

}  // namespace kestro
