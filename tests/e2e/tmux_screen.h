// SPDX-License-Identifier: GPL-2.0-or-later
// kestro on a real terminal: runs the built program in a detached tmux
// session (80 by 25, or any size) and reads the screen back, glyph and
// colour per cell. The tmux server and its socket live in a directory of
// the test's own, removed again with it.
#pragma once

#include <string>
#include <vector>

namespace kestro::e2e {

struct ScreenCell {
  std::string glyph = " ";  // UTF-8
  int colour = 7;           // PC colour number 0..15
  // No colour was set for it: the terminal shows it in its own colours.
  bool terminalColours = true;
};

using ScreenRows = std::vector<std::vector<ScreenCell>>;  // [row - 1][column - 1]

class TmuxScreen {
 public:
  TmuxScreen(int columns = 80, int rows = 25);
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  static bool Available();

  // Starts kestro in `directory` and waits until it has exited; returns its
  // exit status. `keys` are typed once the program waits for a key.
  int Run(const std::string& directory, const std::string& keys = "");

  // The shell commands around kestro in one Run: `before` runs first (to
  // leave something on the terminal), then kestro with `arguments`, then
  // `after` (to show where the next program goes on).
  struct Shell {
    std::string before;
    std::string arguments;
    std::string after;
  };
  int Run(const std::string& directory, const std::string& keys, const Shell& shell);

  // The screen as the terminal shows it now.
  ScreenRows Capture() const;
  // The title the terminal's programs gave it (OSC 0 or 2), as tmux keeps it.
  std::string Title() const;

  // The tmux server's socket (gone once this is destroyed).
  const std::string& socket() const { return socket_; }

 private:
  int columns_;
  int rows_;
  std::string directory_;
  std::string socket_;
  std::string statusFile_;
};

// The glyphs of columns first..last of a row, joined.
std::string TextAt(const ScreenRows& rows, int row, int first, int last);

}  // namespace kestro::e2e
