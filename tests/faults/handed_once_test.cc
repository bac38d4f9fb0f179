// SPDX-License-Identifier: GPL-2.0-or-later
// The hourly cycle with kestro-convert --once: each request of the binkd logs
// is handed to KESTRO until a run has finished with it, and then no more. Run
// again over the same logs, the cycle adds nothing to the history and lists
// nothing again in the report; a cycle whose kestro run is killed is repeated
// by the next, and every requester is answered exactly once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "faults/fault_run.h"
#include "faults/node_checks.h"

namespace kestro::faults {
namespace {

using ::testing::HasSubstr;

// One binkd session of process `pid` in which `address` requested a file.
std::string BinkdSession(int pid, const std::string& address, const std::string& sysop) {
  std::string mark = "+ 23 Dec 23:29:07 [" + std::to_string(pid) + "] ";
  return mark + "incoming session with 127.0.0.1\n" + mark + "ZYZ " + sysop + "\n" + mark + "addr: " + address +
         "@fidonet\n" + mark + "rcvd: c271a4a2.req (11, 11.00 CPS, " + address + "@fidonet)\n" + mark +
         "done (from " + address + "@fidonet, OK, S/R: 0/1 (0/11 bytes))\n";
}

const System Walker = {"1:106/5", "RICHARD WALKER"};
const System Sidorov = {"2:5020/7", "OLEG SIDOROV"};

class HandedOnceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {"BINKD.LOG"}});
    // The previous week's log and the current one, the current one with a
    // request from the own net too.
    Write("binkd.1", BinkdSession(100, Walker.address, "Richard Walker"));
    Write("binkd", BinkdSession(200, Sidorov.address, "Oleg Sidorov") + BinkdSession(201, "2:250/7", "Own Sysop"));
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(node.PathOf(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  void Append(const std::string& name, const std::string& bytes) const {
    std::ofstream(node.PathOf(name), std::ios::binary | std::ios::app) << bytes;
  }

  // The cycle's first step, as kestro.service runs it.
  void Convert() const {
    e2e::RunResult convert = e2e::RunProgram(
        node.path(), {KESTRO_CONVERT_BINARY, "--once", "-o", node.PathOf("BINKD.LOG"), "binkd.1", "binkd"});
    ASSERT_EQ(convert.status, ExitOrdinary) << convert.output;
  }
  void Cycle() const {
    ASSERT_NO_FATAL_FAILURE(Convert());
    RunLimits quiet;
    quiet.arguments = {"--quiet"};
    e2e::RunResult run = RunKestroIn(node.path(), quiet);
    ASSERT_EQ(run.status, ExitOrdinary) << run.output;
  }

  std::string History() const { return ReadHostFile(node.PathOf("log.spm")); }
  std::set<System> Reported() const { return SystemsIn(ReadHostFile(node.PathOf("kestro.msg"))); }
  std::multiset<System> Answered() const {
    return ReadNetmail(node.PathOf("NETMAIL"), e2e::CrLf(AnswerLines), Origin).answered;
  }

  e2e::NodeDir node;
};

TEST_F(HandedOnceTest, TwoCyclesOverTheSameLogsAddHistoryLinesOnce) {
  ASSERT_NO_FATAL_FAILURE(Cycle());
  std::string history = History();
  EXPECT_EQ(SystemsIn(history), (std::set<System>{Walker, Sidorov}));
  EXPECT_EQ(Reported(), (std::set<System>{Walker, Sidorov}));

  ASSERT_NO_FATAL_FAILURE(Cycle());
  EXPECT_EQ(History(), history) << "the history grew by requests it holds";
  EXPECT_EQ(Reported(), std::set<System>{}) << "the report lists requests again";
  EXPECT_EQ(Answered(), (std::multiset<System>{Walker, Sidorov}));

  // A new session of a system answered before is a request of its own: it
  // is handed over, once, and skipped as a dupe; so is a new system's.
  const System Fairweather = {"3:640/12", "ALEXANDER FAIRWEATHER"};
  Append("binkd", BinkdSession(300, Walker.address, "Richard Walker") +
                      BinkdSession(301, Fairweather.address, "Alexander Fairweather"));
  ASSERT_NO_FATAL_FAILURE(Cycle());
  ASSERT_NO_FATAL_FAILURE(Cycle());
  EXPECT_EQ(History().substr(0, history.size()), history);
  EXPECT_EQ(LinesOf(History()).lines.size(), LinesOf(history).lines.size() + 2);
  EXPECT_EQ(Answered(), (std::multiset<System>{Walker, Sidorov, Fairweather}));
}

TEST_F(HandedOnceTest, ACycleWhoseRunIsKilledIsRepeatedByTheNextAndEachIsAnsweredOnce) {
  // A long log of the own net after the converted one: the run is still
  // scanning it, with the converted requests queued, when it is killed.
  GenerateLog(node.PathOf("BIG.LOG"), 400000, 1000000, 1);
  Write("logfile.cfg", e2e::CrLf({"BINKD.LOG", "BIG.LOG"}));
  ASSERT_NO_FATAL_FAILURE(Convert());
  {
    KestroProcess run(node.path());
    while (!run.Ended() && SystemsIn(ReadHostFile(node.PathOf("kestro.log"))).size() < 2) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    run.Kill();
    run.Wait();
  }
  ASSERT_EQ(SystemsIn(History()), std::set<System>{}) << "the kill came after dispatch";
  ASSERT_EQ(Answered(), std::multiset<System>{});

  Write("logfile.cfg", e2e::CrLf({"BINKD.LOG"}));
  ASSERT_NO_FATAL_FAILURE(Cycle());
  EXPECT_EQ(Answered(), (std::multiset<System>{Walker, Sidorov}));
  ASSERT_NO_FATAL_FAILURE(Cycle());
  EXPECT_EQ(Answered(), (std::multiset<System>{Walker, Sidorov}));
  EXPECT_EQ(Reported(), std::set<System>{});
  EXPECT_EQ(LinesOf(History()).lines.size(), 3u) << History();  // the start line and one line each
}

}  // namespace
}  // namespace kestro::faults
