// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of kestro-convert:
//   kestro-convert [-o FILE [--once]] [--protected-only] [LOG...]
// with -h/--help and -V/--version.
#pragma once

#include <string>
#include <vector>

namespace kestro::convert {

struct Options {
  std::string outputPath;           // empty: standard output
  bool protectedOnly = false;       // only password-protected sessions
  // Each session handed over until a run has finished with it, kept in
  // FILE.handed (handed_record.h). REQUIRES: outputPath is not empty.
  bool once = false;
  std::vector<std::string> inputs;  // in order; "-" is standard input
};

enum class Command { Convert, ShowHelp, ShowVersion, UsageError };

struct ParsedCommandLine {
  Command command = Command::Convert;
  Options options;       // for Convert
  std::string problem;   // for UsageError: what was wrong, one line
};

// Reads argv[1..argc-1]. No input named means standard input.
ParsedCommandLine ParseCommandLine(int argc, char* argv[]);

// What --help prints.
std::string HelpText();

// What --version prints: "kestro-convert VERSION" and a line end.
std::string VersionText();

// The line that follows a usage error's message.
inline constexpr char UsageHint[] = "Try 'kestro-convert --help' for more information.";

}  // namespace kestro::convert
