// SPDX-License-Identifier: GPL-2.0-or-later
// End-to-end test support: the built kestro run in a temporary node directory
// with standard input, output and error redirected, and what it printed and
// wrote, byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "helpers/temporary_directory.h"
#include "platform/exit_status.h"

namespace kestro::e2e {

// A node directory is a temporary directory of its own.
using NodeDir = testing::TemporaryDirectory;

struct RunResult {
  int status = -1;     // exit status, or 128 + signal
  std::string output;  // everything written to standard output
  std::string errors = {};  // everything written to standard error
};

// Runs `argv` (argv[0] a path to the program) in `directory`, standard input
// from /dev/null and standard output and standard error each into a pipe,
// and waits for it.
RunResult RunProgram(const std::string& directory, const std::vector<std::string>& argv);

// Runs the built kestro in `node` as RunProgram does, with `arguments`.
RunResult RunBuiltKestro(const NodeDir& node, const std::vector<std::string>& arguments = {});

// Every entry under `directory`, the directory itself included: its path,
// kind, permission bits and contents (a link's target), one line each, so
// that two snapshots are equal exactly when nothing was created, changed or
// deleted.
std::string Snapshot(const std::string& directory);

using testing::CrLf;

// The expected text with "{DATE}" standing for MM-DD-YYYY and "{TIME}" for
// HH:MM:SS: true when `actual` is the expected text with real values there.
bool MatchesWithClock(std::string_view expected, std::string_view actual);

}  // namespace kestro::e2e
