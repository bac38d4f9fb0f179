// SPDX-License-Identifier: GPL-2.0-or-later
// A screen on an in-memory terminal of any size, with a tone player on a
// manual step clock and a monotonic clock that stands still unless told: the
// one rig of the console's screen tests.
#pragma once

#include <string>

#include "console/screen.h"
#include "console/tone_player.h"
#include "helpers/fake_devices.h"

namespace kestro::testing {

struct ScreenRig {
  explicit ScreenRig(bool isTerminal, platform::TerminalSize size = {25, 80}, ScreenOptions options = {})
      : terminal(isTerminal), screen((terminal.SetSize(size), terminal), tones, time, options) {}

  // The characters of screen row `row`.
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= ScreenColumns; ++column) {
      text += static_cast<char>(screen.At(row, column).character);
    }
    return text;
  }
  // The row from `column` on, `count` characters.
  std::string Cells(int row, int column, size_t count) const {
    return Row(row).substr(static_cast<size_t>(column - 1), count);
  }

  FakeTerminal terminal;
  ManualStepClock steps;
  RecordingSpeaker speaker{steps};
  TonePlayer tones{speaker, steps};
  FakeMonotonicClock time;
  Screen screen;
};

}  // namespace kestro::testing
