// SPDX-License-Identifier: GPL-2.0-or-later
// KESTRO's command line. Everything is parsed before anything in the node
// directory is touched: a usage error reads and writes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestro {

// The operator's values for a new node directory (kestro --init), each as
// given on the command line; one not given is asked on a terminal, or taken
// from the example node.
struct NodeValues {
  std::optional<std::string> address;  // zone:net/node
  std::optional<std::string> ownNet;   // the own-net text, such as 2:250/
  std::optional<std::string> subject;
  std::optional<std::string> fromName;
};

// What kestro --report is asked for.
struct ReportOptions {
  bool asked = false;
  // The span's first and last day, as given (YYYY-MM-DD, today, today-N);
  // empty when not given.
  std::string since{};
  std::string until{};
  // --svg FILE: the chart written to FILE instead of the report shown.
  std::string svg{};
  // --post: the report written as a stored message into report-area.
  bool post = false;
  // --charset cp437: the box and shade characters of the IBM PC.
  bool cp437 = false;
};

struct RunOptions {
  // The node directory, as given with -C; empty for the working directory.
  std::string directory;
  // Redirected output without the line counters, the credit and the
  // advertisement.
  bool quiet = false;
  // No chirps, and no waiting for them.
  bool silent = false;
  // Read the node directory as a run would, report what is wrong, change
  // nothing.
  bool check = false;
  // When another run holds the node directory, end at once instead of
  // waiting for it.
  bool noWait = false;
  // The settings file, as given with --config; empty for kestro.conf in
  // the node directory, if there is one.
  std::string config{};
  // Be the mailer's file-request hook for the SRIF file at this host path,
  // instead of a run; empty for a run.
  std::string srifFile = {};
  // With srifFile: answer only requests of password-protected sessions.
  bool protectedOnly = false;
  // Create a node directory here instead of a run; empty for a run.
  std::string initDirectory = {};
  NodeValues nodeValues = {};
  // kestro --report: the request journal's report of a span of days
  // instead of a run.
  ReportOptions report{};
};

// What the command line asks for.
struct CommandLine {
  enum class Action { Run, ShowHelp, ShowVersion, UsageError };
  Action action = Action::Run;
  RunOptions options;
  // For UsageError: what was wrong, as one line without the program name.
  std::string problem;
};

// Parses argv (argv[0] is the program's name) with getopt_long.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text, ending in a line end.
std::string UsageText();

// "kestro VERSION", ending in a line end.
std::string VersionText();

}  // namespace kestro
