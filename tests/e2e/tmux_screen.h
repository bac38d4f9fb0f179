// kestro on a real terminal: runs the built program in a detached tmux
// session of 80 by 25 and reads the screen back, glyph and colour per cell.
#pragma once

#include <string>
#include <vector>

namespace kestro::e2e {

struct ScreenCell {
  std::string glyph = " ";  // UTF-8
  int colour = 7;           // PC colour number 0..15
};

using ScreenRows = std::vector<std::vector<ScreenCell>>;  // [row - 1][column - 1]

class TmuxScreen {
 public:
  TmuxScreen();
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  static bool Available();

  // Starts kestro in `directory` and waits until it has exited; returns its
  // exit status. `keys` are typed once the program waits for a key.
  int Run(const std::string& directory, const std::string& keys = "");

  // The screen as the terminal shows it now.
  ScreenRows Capture() const;
  // The title the terminal's programs gave it (OSC 0 or 2), as tmux keeps it.
  std::string Title() const;

 private:
  std::string socket_;
  std::string statusFile_;
};

// The glyphs of columns first..last of a row, joined.
std::string TextAt(const ScreenRows& rows, int row, int first, int last);

}  // namespace kestro::e2e
