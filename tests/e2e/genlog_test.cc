// SPDX-License-Identifier: GPL-2.0-or-later
// The log generator (tools/genlog.cc) and the awk peer of the benchmark
// (bench/awk_scan.awk), which the fault tests and bench/run build on: the
// generator's logs have the shape they rely on, and the built kestro queues
// from a generated log exactly what the awk peer finds in it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

// Runs the generator with `options` in `node`; its output is the log.
std::string Generate(const NodeDir& node, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {KESTRO_LOG_GENERATOR};
  argv.insert(argv.end(), options.begin(), options.end());
  RunResult run = RunProgram(node.path(), argv);
  EXPECT_EQ(run.status, 0);
  return run.output;
}

std::vector<std::string> LinesOf(const std::string& log) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(log.substr(start, end - start));
  }
  return lines;
}

// The From lines that end the scan's search: "From 1" to "From 6".
std::vector<std::string> FromLines(const std::string& log) {
  std::vector<std::string> from;
  for (const std::string& line : LinesOf(log)) {
    for (char zone = '1'; zone <= '6'; ++zone) {
      if (line.find(std::string("From ") + zone) != std::string::npos) {
        from.push_back(line);
        break;
      }
    }
  }
  return from;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(GenlogTest, WritesTheLinesAskedForInTheShapeTheScanReads) {
  NodeDir node;
  std::string log = Generate(node, {"--lines", "20000", "--freq-every", "500", "--seed", "3"});
  std::vector<std::string> lines = LinesOf(log);
  ASSERT_EQ(lines.size(), 20000u);
  EXPECT_TRUE(log.ends_with("\r\n"));
  EXPECT_EQ(Count(log, "\n"), 20000u) << "a line end other than CR LF";
  EXPECT_EQ(Count(log, "\r"), 20000u) << "a line end other than CR LF";
  // bench/run makes logs of a size by asking for size / 53 lines.
  EXPECT_NEAR(static_cast<double>(log.size()) / 20000, 53, 1.5);
  std::vector<std::string> from = FromLines(log);
  EXPECT_EQ(Count(log, "IMFILREQ"), from.size()) << "a request without its From line, or a From line without one";
  EXPECT_NEAR(static_cast<double>(from.size()), 40, 8);
  for (const std::string& line : from) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.substr(12, 5), "From ");
    EXPECT_NE(line.find(',', 17), std::string::npos);
  }
  for (const std::string& line : lines) {
    size_t sysop = line.find("SysOp:");
    if (sysop != std::string::npos) {
      EXPECT_EQ(sysop, 12u) << line;
    }
  }
}

TEST(GenlogTest, TheSeedAloneChoosesTheLog) {
  NodeDir node;
  std::vector<std::string> options = {"--lines", "3000", "--seed", "9"};
  std::string first = Generate(node, options);
  EXPECT_EQ(Generate(node, options), first);
  EXPECT_NE(Generate(node, {"--lines", "3000", "--seed", "10"}), first);
}

TEST(GenlogTest, OwnNetShareChoosesWhoRequests) {
  struct Case {
    std::string share;
    double fewest, most;  // own-net requests, as a share of all
  } cases[] = {{"0", 0, 0}, {"1", 1, 1}, {"0.5", 0.25, 0.75}};
  NodeDir node;
  for (const Case& c : cases) {
    SCOPED_TRACE("--own-net-share " + c.share);
    std::string log = Generate(node, {"--lines", "10000", "--freq-every", "200", "--own-net-share", c.share});
    std::vector<std::string> from = FromLines(log);
    ASSERT_GT(from.size(), 30u);
    double ownNet = 0;
    for (const std::string& line : from) ownNet += line.find("2:250/") != std::string::npos;
    EXPECT_GE(ownNet / static_cast<double>(from.size()), c.fewest);
    EXPECT_LE(ownNet / static_cast<double>(from.size()), c.most);
  }
}

// The busy node of bench/run: every request from outside the own net comes
// from a system that asked nothing before; the own net's still repeat.
TEST(GenlogTest, NewSystemsNeverAskTwice) {
  NodeDir node;
  std::string log = Generate(node, {"--lines", "100000", "--freq-every", "40", "--new-systems"});
  std::set<std::string> others, own;
  size_t otherRequests = 0, ownRequests = 0;
  for (const std::string& line : FromLines(log)) {
    std::string address = line.substr(17, line.find(',', 17) - 17);
    bool ownNet = address.starts_with("2:250/");
    (ownNet ? own : others).insert(address);
    ++(ownNet ? ownRequests : otherRequests);
  }
  ASSERT_GT(otherRequests, 1500u);
  EXPECT_EQ(others.size(), otherRequests);
  EXPECT_LT(own.size(), ownRequests);
}

TEST(GenlogTest, RefusesWhatItCannotDo) {
  NodeDir node;
  for (std::vector<std::string> options : std::vector<std::vector<std::string>>{
           {"--lines"}, {"--lines", "-1"}, {"--lines", "12x"}, {"--own-net-share", "1.5"}, {"--colour", "red"}}) {
    std::vector<std::string> argv = {KESTRO_LOG_GENERATOR};
    argv.insert(argv.end(), options.begin(), options.end());
    RunResult run = RunProgram(node.path(), argv);
    EXPECT_EQ(run.status, 2) << options[0];
    EXPECT_EQ(run.output, "") << options[0];
  }
  RunResult help = RunProgram(node.path(), {KESTRO_LOG_GENERATOR, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: kestro-genlog")) << help.output;
}

class AwkPeerTest : public NodeTest {};

// The benchmark sets kestro against the awk peer: they must do the same work.
TEST_F(AwkPeerTest, FindsTheRequestsKestroQueues) {
  Configure();
  AnswerText({"Hello."});
  constexpr int Lines = 20000;
  node.Write("MAILER.LOG", Generate(node, {"--lines", std::to_string(Lines), "--freq-every", "1000",
                                           "--own-net-share", "0.3", "--seed", "5"}));
  node.Write("logfile.cfg", CrLf({"MAILER.LOG"}));

  RunResult awk = RunProgram(node.path(), {"/usr/bin/awk", "-v", "own=2:250/", "-f", KESTRO_AWK_SCAN, "MAILER.LOG"});
  ASSERT_EQ(awk.status, 0) << awk.output;
  size_t summary = awk.output.rfind("# ");
  ASSERT_NE(summary, std::string::npos) << awk.output;
  std::string entries = awk.output.substr(0, summary);
  ASSERT_GT(Count(entries, "\r\n"), 5u) << "too few requests from outside the own net to compare";
  EXPECT_LT(Count(entries, "\r\n"), Count(node.Read("MAILER.LOG"), "IMFILREQ")) << "no own-net request left out";

  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(node.Read("kestro.log"), entries);
  // The lines it counted: the last counter kestro shows is the awk peer's count.
  std::string lines = awk.output.substr(summary + 2, awk.output.find(' ', summary + 2) - summary - 2);
  EXPECT_NE(run.output.find(Counters(std::stoi(lines), std::stoi(lines))), std::string::npos) << lines;
  EXPECT_EQ(run.output.find(Counters(std::stoi(lines) + 1, std::stoi(lines) + 1)), std::string::npos) << lines;
}

}  // namespace
}  // namespace kestro::e2e
