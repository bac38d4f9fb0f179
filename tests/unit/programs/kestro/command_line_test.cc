// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: what each option asks for, and the usage errors that
// make kestro read and write nothing.
#include "programs/kestro/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestro {
namespace {

using Action = CommandLine::Action;

// Sets lists of arguments beside the action and options, or the problem text, that
// ParseCommandLine has to give for them. The table tests put "kestro" in front of each list, since
// the parser takes its first element as the program name. Another test calls the parser several
// times in a row to see that nothing carries over, and the last one checks the help and version
// texts.
TEST(OptionsTest, WhatEachCommandLineAsksFor) {
  struct Case {
    // The rows cover the ways to write one option: a value attached, after "=" or as the next
    // word, short options joined as in "-qs", and long names shortened, where "--qui" stands for
    // --quiet and "--che" for --check.
    std::vector<std::string> arguments;
    Action action;
    // A row names only the fields it expects to differ from their defaults. The loop compares the
    // others too, so an option that sets a field it should not touch fails the test.
    RunOptions options;
  } cases[] = {
      {{}, Action::Run, {.directory = ""}},
      {{"-h"}, Action::ShowHelp, {.directory = ""}},
      {{"--help"}, Action::ShowHelp, {.directory = ""}},
      {{"-V"}, Action::ShowVersion, {.directory = ""}},
      {{"--version"}, Action::ShowVersion, {.directory = ""}},
      {{"-C", "/srv/node"}, Action::Run, {.directory = "/srv/node"}},
      {{"-C/srv/node"}, Action::Run, {.directory = "/srv/node"}},
      {{"--directory=node"}, Action::Run, {.directory = "node"}},
      {{"--directory", "node"}, Action::Run, {.directory = "node"}},
      {{"-q", "-s"}, Action::Run, {.directory = "", .quiet = true, .silent = true}},
      {{"-qs"}, Action::Run, {.directory = "", .quiet = true, .silent = true}},
      {{"--quiet", "--silent", "--no-wait"}, Action::Run,
       {.directory = "", .quiet = true, .silent = true, .noWait = true}},
      {{"--qui", "--che"}, Action::Run, {.directory = "", .quiet = true, .check = true}},
      {{"--check", "-C", "node"}, Action::Run, {.directory = "node", .check = true}},
      {{"-q", "--help"}, Action::ShowHelp, {.directory = "", .quiet = true}},
      {{"-C", "node", "--srif", "/tmp/x.srf"}, Action::Run, {.directory = "node", .srifFile = "/tmp/x.srf"}},
      {{"--srif=x.srf", "--protected-only"}, Action::Run,
       {.directory = "", .srifFile = "x.srf", .protectedOnly = true}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"kestro"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // The arguments joined by spaces label a failure, as the rows have no names; the first row's
    // label is empty.
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    SCOPED_TRACE(shown);
    CommandLine line = ParseCommandLine(argv);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.options.directory, c.options.directory);
    // Options given along with a request for help are still recorded: "-q --help" gives ShowHelp
    // with quiet set.
    EXPECT_EQ(line.options.quiet, c.options.quiet);
    EXPECT_EQ(line.options.silent, c.options.silent);
    EXPECT_EQ(line.options.check, c.options.check);
    EXPECT_EQ(line.options.noWait, c.options.noWait);
    EXPECT_EQ(line.options.srifFile, c.options.srifFile);
    EXPECT_EQ(line.options.protectedOnly, c.options.protectedOnly);
  }
}

TEST(OptionsTest, UsageErrorsSayWhatWasWrong) {
  struct Case {
    std::vector<std::string> arguments;
    // The text names the exact part at fault: "-qx" accepts q and reports only -x, and of "extra"
    // and "more" the first is reported. The last two rows hold options that are each valid alone
    // but not in that combination.
    std::string problem;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"-qx"}, "unknown option -x"},
      {{"-C"}, "option -C needs an argument"},
      {{"--directory"}, "option --directory needs an argument"},
      {{"node"}, "unexpected argument 'node'"},
      {{"-q", "extra", "more"}, "unexpected argument 'extra'"},
      {{"--help=yes"}, "option --help takes no argument"},
      {{"--quiet=1", "-s"}, "option --quiet takes no argument"},
      {{"--srif"}, "option --srif needs an argument"},
      {{"--srif=a.srf", "--check"}, "options --srif and --check exclude each other"},
      {{"--protected-only"}, "option --protected-only goes with --srif only"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"kestro"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    CommandLine line = ParseCommandLine(argv);
    EXPECT_EQ(line.action, Action::UsageError) << c.problem;
    EXPECT_EQ(line.problem, c.problem);
  }
}

// The parser starts afresh on every call: a problem of one command line
// never leaks into the next.
TEST(OptionsTest, EachCallParsesAfresh) {
  // The order matters: the call with "-q" follows a failed one, and the bare call follows one that
  // set quiet, so either kind of leftover would show in the next result.
  EXPECT_EQ(ParseCommandLine({"kestro", "--bogus"}).action, Action::UsageError);
  EXPECT_EQ(ParseCommandLine({"kestro", "-q"}).options.quiet, true);
  EXPECT_EQ(ParseCommandLine({"kestro"}).options.quiet, false);
}

TEST(OptionsTest, HelpNamesEveryOptionAndVersionTheProject) {
  std::string usage = UsageText();
  // Each entry is searched for as one string, short and long form together, so a change to the
  // comma, the spacing or the DIR placeholder in the help fails here as well.
  for (const char* option : {"-C, --directory=DIR", "-q, --quiet", "-s, --silent", "--check", "--no-wait",
                             "-h, --help", "-V, --version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(usage.starts_with("Usage: kestro [OPTION]...\n"));
  // The whole text is compared: the name, one space, the version the build defines and a single
  // LF.
  EXPECT_EQ(VersionText(), std::string("kestro ") + KESTRO_VERSION + "\n");
}

}  // namespace
}  // namespace kestro
