// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/convert/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestro::convert {
namespace {

// Gives lists of words to the converter's ParseCommandLine and compares the command, the options
// or the problem text with a table. Parse turns a list into a C-style argv: the program name in
// front, pointers into the strings, and a closing null that argc does not count. The name has to
// go in before the pointers are taken, because inserting moves the strings.
ParsedCommandLine Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "kestro-convert");
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(words.size()), argv.data());
}

TEST(OptionsTest, ReadsTheCommandLine) {
  // Without an input word the inputs are {"-"}, even for help and version. Options may follow the
  // inputs, and after "--" a word such as "-o" is an input. Of "--help" and "-V" the first one
  // decides.
  const struct {
    std::vector<std::string> words;
    Command command;
    std::string output;
    bool protectedOnly;
    std::vector<std::string> inputs;
  } rows[] = {
      {{}, Command::Convert, "", false, {"-"}},
      {{"binkd.1", "binkd"}, Command::Convert, "", false, {"binkd.1", "binkd"}},
      {{"-o", "BINKD.LOG", "binkd"}, Command::Convert, "BINKD.LOG", false, {"binkd"}},
      {{"binkd.1", "binkd", "-oBINKD.LOG"}, Command::Convert, "BINKD.LOG", false, {"binkd.1", "binkd"}},
      {{"--output=x", "--protected-only", "-"}, Command::Convert, "x", true, {"-"}},
      {{"--", "-o"}, Command::Convert, "", false, {"-o"}},
      {{"-h"}, Command::ShowHelp, "", false, {"-"}},
      {{"--help", "-V"}, Command::ShowHelp, "", false, {"-"}},
      {{"--version"}, Command::ShowVersion, "", false, {"-"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.words));
    ParsedCommandLine parsed = Parse(row.words);
    EXPECT_EQ(parsed.command, row.command) << parsed.problem;
    EXPECT_EQ(parsed.options.outputPath, row.output);
    EXPECT_EQ(parsed.options.protectedOnly, row.protectedOnly);
    EXPECT_EQ(parsed.options.inputs, row.inputs);
  }
}

TEST(OptionsTest, RefusesWhatItDoesNotKnow) {
  // An empty file name counts as a missing one. In the last row only the option's first character
  // is named, and byte 27 appears as the four characters \x1b, so the message carries no raw
  // control byte to a terminal.
  const struct {
    std::vector<std::string> words;
    std::string problem;
  } rows[] = {
      {{"-x"}, "unknown option -x"},
      {{"--quiet"}, "unknown option --quiet"},
      {{"--help=yes"}, "unknown option --help=yes"},
      {{"-o"}, "option -o needs a file name"},
      {{"--output"}, "option --output needs a file name"},
      {{"-o", ""}, "option -o needs a file name"},
      {{"binkd", "-\x1b[2J"}, "unknown option -\\x1b"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.words));
    ParsedCommandLine parsed = Parse(row.words);
    EXPECT_EQ(parsed.command, Command::UsageError);
    EXPECT_EQ(parsed.problem, row.problem);
  }
}

}  // namespace
}  // namespace kestro::convert
