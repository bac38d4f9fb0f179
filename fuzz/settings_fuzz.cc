// SPDX-License-Identifier: GPL-2.0-or-later
// ParseSettings over arbitrary bytes. Besides returning: a problem names a
// line the bytes hold (or the file as a whole), its line carries no control
// byte raw, and the bytes read the same once more with a comment line
// before them: the same settings, or a problem one line further down.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "settings/settings.h"

namespace {

using namespace kestro;

int LineCount(std::string_view bytes) {
  int lines = 0;
  for (size_t at = 0; at < bytes.size(); ++lines) {
    size_t end = bytes.find('\n', at);
    at = end == std::string_view::npos ? bytes.size() : end + 1;
  }
  return lines;
}

void CheckProblem(const SettingsProblem& problem, std::string_view bytes) {
  fuzz::Require(problem.line >= 1 && problem.line <= LineCount(bytes), "a problem on a line the file lacks:",
                std::to_string(problem.line));
  std::string line = SettingsProblemLine(problem);
  for (char c : line) {
    auto byte = static_cast<unsigned char>(c);
    fuzz::Require(byte >= 0x20 && byte != 0x7F, "a control byte raw in the problem line:", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SettingsRead read = ParseSettings("kestro.conf", bytes);
  if (read.problem) CheckProblem(*read.problem, bytes);
  SettingsRead again = ParseSettings("kestro.conf", "# a comment\n" + std::string(bytes));
  fuzz::Require(again.problem.has_value() == read.problem.has_value(), "a comment line changes the outcome");
  if (read.problem) {
    fuzz::Require(again.problem->line == read.problem->line + 1, "a comment line moves the problem elsewhere:",
                  again.problem->what);
  } else {
    fuzz::Require(again.settings.ownNets == read.settings.ownNets && again.settings.addresses == read.settings.addresses &&
                      again.settings.kludges == read.settings.kludges,
                  "a comment line changes the settings");
  }
  return 0;
}
