// SPDX-License-Identifier: GPL-2.0-or-later
// The history lookup of dispatch reads the history once for many entries;
// a line is still found exactly as reading it line by line, trimmed and
// upper-cased, finds it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dosfs/text_reader.h"
#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

constexpr char Answered[] = "Writting Auto Message to: 2:251/101\r\n";
constexpr char Skipped[] = "Skipping dupe send to: 2:251/101\r\n";

// History lines of other systems, about 32 bytes each.
std::string OtherSystems(size_t lines) {
  std::string history;
  for (size_t i = 0; i < lines; ++i) {
    history += "1:" + std::to_string(100 + i % 900) + "/" + std::to_string(i) + "  |SOMEONE ELSE   |\r\n";
  }
  return history;
}

class HistoryLookupTest : public NodeTest {
 protected:
  void SetUp() override {
    Configure();
    AnswerText({"Thank you."});
    Logs({{"MAILER.LOG", Session("First J\x81rgen", "2:251/101")}});
  }
};

TEST_F(HistoryLookupTest, FindsTheEntryAsLineByLineReadingWould) {
  const std::string entry = "2:251/101  |FIRST J\x9aRGEN   |";
  const std::string nul(1, '\0');
  const std::string far = OtherSystems(200'000);  // several read windows
  // Up to just before the end of the first read window, then the entry.
  std::string toWindowEnd = OtherSystems(ReadBufferSize / 32);
  toWindowEnd.resize(toWindowEnd.rfind("\r\n", ReadBufferSize - 10) + 2);
  struct Case {
    const char* name;
    std::string history;
    const char* shown;
  } cases[] = {
      {"as dispatch wrote it", entry + "\r\n", Skipped},
      {"lower case and spaces around it", "   2:251/101  |first j\x81rgen   |  \r\n", Skipped},
      {"another name", "2:251/101  |FIRST SYSOP   |\r\n", Answered},
      {"another system of the same start", "2:251/1011  |FIRST J\x9aRGEN   |\r\n", Answered},
      {"a NUL inside, dropped on reading", "2:251/1" + nul + "01  |FIRST J\x9aRGEN   |\r\n", Skipped},
      {"a tab before it is no space", "\t" + entry + "\r\n", Answered},
      {"an LF after it stays in the line", entry + "\n\r\n", Answered},
      {"after many other systems", far + entry + "\r\n", Skipped},
      {"across the end of a read window", toWindowEnd + entry + "\r\n" + far, Skipped},
      {"only in the last line, no line end", far + entry, Skipped},
      {"after the end-of-text marker", far + "\x1a" + entry + "\r\n", Answered},
      {"not there at all", far, Answered},
  };
  for (const Case& c : cases) {
    node.Write("log.spm", c.history);
    RunResult run = RunBuiltKestro(node);
    ASSERT_EQ(run.status, ExitOrdinary) << c.name << "\n" << run.output.substr(0, 400);
    EXPECT_NE(run.output.find(c.shown), std::string::npos) << c.name;
  }
}

// The lines that say what dispatch did with each entry, in order.
std::vector<std::string> DispatchedLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Writting") || line.starts_with("Skipping")) lines.push_back(line.substr(0, line.find('\r')));
  }
  return lines;
}

// Answers join the history a batch at a time, after one sync of them all;
// every entry is still looked up as if the line of each entry before it had
// been appended before it was looked up.
TEST_F(HistoryLookupTest, LooksUpAsIfEachLineWereAppendedBeforeTheNextEntry) {
  struct Case {
    const char* name;
    std::string history;
    std::vector<std::string> dispatched;
  } cases[] = {
      {"a system again after others", "",
       {"Writting Auto Message to: 2:251/101", "Writting Auto Message to: 2:252/2",
        "Skipping dupe send to: 2:251/101", "Writting Auto Message to: 2:253/3"}},
      // The first append continues the last line: neither that system's
      // entry nor the first one's stands as a line of its own, and both are
      // answered again.
      {"a last line without line end", "2:253/3  |THIRD   |",
       {"Writting Auto Message to: 2:251/101", "Writting Auto Message to: 2:252/2",
        "Writting Auto Message to: 2:251/101", "Writting Auto Message to: 2:253/3"}},
      {"the same last line with its line end", "2:253/3  |THIRD   |\r\n",
       {"Writting Auto Message to: 2:251/101", "Writting Auto Message to: 2:252/2",
        "Skipping dupe send to: 2:251/101", "Skipping dupe send to: 2:253/3"}},
  };
  Logs({{"MAILER.LOG", Join({Session("First J\x81rgen", "2:251/101"), Session("Second", "2:252/2"),
                             Session("First J\x81rgen", "2:251/101"), Session("Third", "2:253/3")})}});
  for (const Case& c : cases) {
    node.Write("log.spm", c.history);
    RunResult run = RunBuiltKestro(node);
    ASSERT_EQ(run.status, ExitOrdinary) << c.name << "\n" << run.output.substr(0, 400);
    EXPECT_EQ(DispatchedLines(run.output), c.dispatched) << c.name;
  }
}

}  // namespace
}  // namespace kestro::e2e
