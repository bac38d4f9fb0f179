// Two runs of the built program started at once in the same node directory,
// a few rounds on a fresh node and on one that ran before. KESTRO takes no
// locks, so the two may answer the same system twice, may overwrite each
// other's work-file lines, and one may stop when the other deleted the
// previous pending list first. What must hold: no stored message is ever overwritten --
// every answer either run reports is a file of its own -- every stored
// message is complete, every system asking is answered, and a stop is the
// failure stop with one of the system's own messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "faults/fault_run.h"
#include "faults/node_checks.h"

namespace kestro::faults {
namespace {

namespace fs = std::filesystem;

constexpr int Rounds = 8;
constexpr std::string_view AnswerLine = "Writting Auto Message to: ";

size_t Occurrences(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// History lines that are neither the start line nor an entry: what is left
// of lines the two runs wrote over one another.
size_t BrokenLines(const std::string& workFile) {
  size_t broken = 0;
  for (const std::string& line : LinesOf(workFile).lines) {
    if (!line.starts_with("Log file Started ") && !SystemOfEntry(line)) ++broken;
  }
  return broken;
}

TEST(ConcurrentRunsTest, TwoRunsAtOnceNeverOverwriteAStoredMessage) {
  e2e::NodeDir logs;
  GenerateLog(logs.PathOf("BIG.LOG"), 20000, 1500, 11);
  int stops = 0, answeredTwice = 0, brokenHistoryLines = 0, brokenPendingLines = 0;
  std::set<std::string> stopLines;
  for (int round = 0; round < Rounds; ++round) {
    bool ranBefore = round % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(round) + (ranBefore ? ", on a node that ran before" : ", on a fresh node"));
    e2e::NodeDir node;
    WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {"BIG.LOG"}});
    fs::copy_file(logs.PathOf("BIG.LOG"), node.PathOf("BIG.LOG"));
    if (ranBefore) {
      ASSERT_EQ(RunKestroIn(node.path()).status, 0);
      for (const auto& message : fs::directory_iterator(node.PathOf("NETMAIL"))) fs::remove(message);
      fs::remove(node.PathOf("log.spm"));  // as if the systems asked for the first time
    }

    e2e::RunResult first, second;
    {
      KestroProcess a(node.path()), b(node.path());
      first = a.Wait();
      second = b.Wait();
    }
    for (const e2e::RunResult* run : {&first, &second}) {
      EXPECT_TRUE(run->status == 0 || run->status == 255) << "status " << run->status;
      if (run->status == 255) {
        ++stops;
        size_t line = run->output.rfind(" in module ");
        ASSERT_NE(line, std::string::npos) << run->output;
        size_t start = run->output.rfind("\r\n", line) + 2;
        stopLines.insert(run->output.substr(start, run->output.find("\r\n", line) - start));
      }
    }
    Netmail netmail = ExpectNothingLost(node.path(), {.unfinishedLine = false, .temporaries = false});
    EXPECT_EQ(netmail.messages.size(), Occurrences(first.output, AnswerLine) + Occurrences(second.output, AnswerLine))
        << "answers reported by the runs are missing from the netmail directory";
    std::set<System> asking = SystemsIn(ReadHostFile(node.PathOf("kestro.log")));
    for (const System& system : asking) {
      EXPECT_GE(netmail.answered.count(system), 1u) << system << " was never answered";
    }
    answeredTwice += static_cast<int>(netmail.answered.size() -
                                      std::set<System>(netmail.answered.begin(), netmail.answered.end()).size());
    brokenHistoryLines += static_cast<int>(BrokenLines(ReadHostFile(node.PathOf("log.spm"))));
    brokenPendingLines += static_cast<int>(BrokenLines(ReadHostFile(node.PathOf("kestro.log"))));
  }
  std::cout << "[ info     ] " << Rounds << " rounds of two runs: " << stops << " stops";
  for (const std::string& line : stopLines) std::cout << " (" << line << ")";
  std::cout << "; answers sent twice: " << answeredTwice << "; broken lines in the history: " << brokenHistoryLines
            << ", in the pending list: " << brokenPendingLines << "\n";
}

}  // namespace
}  // namespace kestro::faults
