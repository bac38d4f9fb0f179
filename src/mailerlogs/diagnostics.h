// SPDX-License-Identifier: GPL-2.0-or-later
// The converter's messages on standard error. Log bytes come from remote
// systems, so every byte of them that a message quotes is shown printable:
// a remote system must not be able to send control sequences to the
// operator's terminal through a warning.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace kestro::convert {

inline constexpr std::string_view ProgramName = "kestro-convert";

// Where a line came from: the log as the operator named it ("standard
// input" for "-") and the line's number in it, from 1.
// REQUIRES: the text `log` views outlives the place (the run keeps the
// names of its inputs).
struct Place {
  std::string_view log;
  int64_t line = 0;
};

// `bytes` with every byte outside 32..126, and the backslash, written as
// "\xNN" (lower-case hex).
std::string Printable(std::string_view bytes);

class Warnings {
 public:
  explicit Warnings(std::ostream& out) : out_(out) {}

  // One line: "kestro-convert: LOG:LINE: warning: TEXT".
  // REQUIRES: `text` is printable (remote bytes passed through Printable).
  void At(const Place& place, std::string_view text);

 private:
  std::ostream& out_;
};

// The line of a failure that ends the run: "kestro-convert: NAME: REASON".
void ReportFailure(std::ostream& out, std::string_view name, std::string_view reason);

}  // namespace kestro::convert
