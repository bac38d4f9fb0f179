// SPDX-License-Identifier: GPL-2.0-or-later
// The console when standard output is not a terminal: what the screen prints
// goes out as plain CR LF lines, held back in large blocks (a scan prints a
// counter line for every log line, and logs run to hundreds of megabytes).
// Nothing is written until a block is full or Flush is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/count_text.h"

namespace kestro {

namespace platform {
class Terminal;
}

class RedirectedOutput {
 public:
  // Output is written in blocks of this size: a write for some 30,000
  // counter lines, so that a scan's transcript costs next to nothing in
  // system calls (blocks of 1 MiB were no faster), and small enough to
  // keep a run's memory low.
  static constexpr size_t BlockBytes = 256 << 10;

  // A `quiet` transcript leaves out the counters and the notices: for a
  // scheduler, whose transcript of a large log is otherwise one line per log
  // line. Decided once, here.
  explicit RedirectedOutput(platform::Terminal& terminal, bool quiet = false);
  RedirectedOutput(const RedirectedOutput&) = delete;
  RedirectedOutput& operator=(const RedirectedOutput&) = delete;

  // The bytes exactly as given.
  void Write(std::string_view bytes);
  // The text with each CR or LF in it as CR LF and every other control
  // byte in caret notation (CaretNotation), then CR LF.
  void WriteLine(std::string_view text);
  // A notice (the credit, the advertisement) as WriteLine writes it;
  // nothing when quiet.
  void WriteNotice(std::string_view text);
  // The line of one counter: its text, a space, CR LF; nothing when quiet.
  void WriteCounter(std::string_view number);
  // The counter lines of the whole numbers `first` to first + count - 1,
  // their texts made by stepping `counter`, which ends at the last one;
  // nothing when quiet.
  void WriteCounterRun(CountText& counter, uint64_t first, size_t count);
  // Writes what is held back.
  void Flush();

 private:
  void WriteCountersDifferingInLastDigits(std::string_view number, int count, int changing);

  platform::Terminal& terminal_;
  const bool quiet_;
  // BlockBytes and room after them for a counter line copied whole.
  std::unique_ptr<char[]> block_;
  size_t heldBytes_ = 0;
};

}  // namespace kestro
