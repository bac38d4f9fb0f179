// The 80-by-25 text screen: a model of character and attribute cells with a
// cursor, the console operations that the run uses, and the output of that
// model: drawn on a terminal, or written as plain CR LF lines when standard
// output is not one.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/text.h"

namespace kestro {

namespace platform {
class Terminal;
}
class TonePlayer;

inline constexpr int ScreenRows = 25;
inline constexpr int ScreenColumns = 80;

struct Cell {
  unsigned char character = ' ';
  unsigned char attribute = 7;
};

class Screen {
 public:
  Screen(platform::Terminal& terminal, TonePlayer& tones);

  void ClearScreen();
  // 0..31, blinking from 16; "Illegal function call" otherwise.
  void SetColour(int16_t foreground);
  // Row 1..25, column 1..80; "Illegal function call" otherwise.
  void PlaceCursor(int16_t row, int16_t column);
  // Prints the text and ends the row.
  void PrintLine(std::string_view text);
  // PrintLine(NumberText(value) + " ").
  void ShowCounter(double value);

  // Writes bytes as they come, at the cursor place (the failure line and the
  // key prompt): CR returns to column 1, LF moves down a row.
  void WriteText(std::string_view bytes);

  // Draws what is still undrawn and restores the text cursor. Called once at
  // the end of the run and at the failure stop.
  void Finish();

  Cell At(int row, int column) const;
  int cursorRow() const;
  int cursorColumn() const;
};

}  // namespace kestro
