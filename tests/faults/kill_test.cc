// SPDX-License-Identifier: GPL-2.0-or-later
// The built program killed (SIGKILL) at random moments of runs over large
// generated logs with many requests, a few dozen times, each killed run
// followed by one that runs to its end: a third of the kills anywhere, a
// third while the scan appends to the pending list and the report, a third
// in dispatch. After a kill every work file consists of whole CR LF lines
// apart from at most the one being written, every stored message is
// complete, and the history holds no system whose answer is missing or half
// written; the next run then ends normally, every system of its pending list
// has its answer, and no temporary file that a killed run left remains.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "faults/fault_run.h"
#include "faults/node_checks.h"

namespace kestro::faults {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int Kills = 30;
// About 2 MB of log with ten requests: the chirps, not the reading, take
// most of a run's time.
constexpr int LogLines = 40000;
constexpr int RequestEvery = 4000;
constexpr auto PollInterval = std::chrono::microseconds(200);
// A node that has run for years: a long history, which every entry
// dispatched reads through, makes dispatch last long enough to be killed in.
constexpr int EarlierHistoryLines = 100000;

// Returns the bytes it wrote.
size_t WriteEarlierHistory(const std::string& node) {
  std::vector<std::string> lines;
  for (int i = 0; i < EarlierHistoryLines; ++i) {
    lines.push_back("9:" + std::to_string(i / 1000) + "/" + std::to_string(i % 1000) + "  |EARLIER SYSOP   |");
  }
  std::string history = e2e::CrLf(lines);
  std::ofstream(node + "/log.spm", std::ios::binary) << history;
  return history.size();
}

// A node with its earlier history; returns the history's size.
size_t WriteNode(const std::string& node) {
  WriteNodeFiles(node, {.netmailDir = "NETMAIL", .logs = {"BIG.LOG"}});
  return WriteEarlierHistory(node);
}

size_t HistorySize(const std::string& node) { return ReadHostFile(node + "/log.spm").size(); }
size_t PendingEntries(const std::string& node) {
  return LinesOf(ReadHostFile(node + "/kestro.log")).lines.size();
}
size_t Answers(const std::string& node) { return ReadNetmail(node + "/NETMAIL", "", Origin).messages.size(); }

// Whether the run has begun to dispatch since the history and the netmail
// directory were as `historyBefore` and `answersBefore` say: the first
// entry's answer or history line is there.
bool Dispatching(const std::string& node, size_t historyBefore, size_t answersBefore) {
  return HistorySize(node) > historyBefore || Answers(node) > answersBefore;
}

// How long a whole run over a fresh node takes, and how long its dispatch.
struct Timeline {
  Milliseconds run{0};
  Milliseconds dispatch{0};
};

Timeline MeasureARun() {
  e2e::NodeDir node;
  size_t history = WriteNode(node.path());
  GenerateLog(node.PathOf("BIG.LOG"), LogLines, RequestEvery, 0);
  Clock::time_point start = Clock::now(), dispatching;
  KestroProcess run(node.path());
  bool seen = false;
  while (!run.Ended()) {
    if (!seen && Dispatching(node.path(), history, 0)) {
      seen = true;
      dispatching = Clock::now();
    }
    std::this_thread::sleep_for(PollInterval);
  }
  Clock::time_point end = Clock::now();
  EXPECT_EQ(run.Wait().status, ExitOrdinary);
  EXPECT_TRUE(seen) << "the measured run dispatched nothing";
  return {end - start, seen ? end - dispatching : Milliseconds(0)};
}

// Where a kill is aimed.
enum class Aim { Anywhere, ScanAppend, Dispatch };
constexpr int Aims = 3;

// What a killed run had done when it died.
enum class KilledIn { Scan, Dispatch, NothingAfterTheEnd };

TEST(KillTest, ARunKilledAtAnyMomentLosesNothingAndTheNextRunEndsNormally) {
  Timeline timeline = MeasureARun();

  // The log of another day for every run, so that each meets new systems;
  // made all at once beforehand.
  e2e::NodeDir days;
  std::vector<std::future<void>> made;
  for (int kill = 0; kill < Kills; ++kill) {
    made.push_back(std::async(std::launch::async, GenerateLog, days.PathOf(std::to_string(kill)), LogLines,
                              RequestEvery, kill + 1));
  }
  for (auto& log : made) log.get();

  e2e::NodeDir node;
  size_t earlierHistory = WriteNode(node.path());
  unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  // A third of the kills anywhere in a run. A third while the scan appends
  // to the work files: just after the pending list has grown to its first
  // to fourth entry, when the report's line follows it. A third in
  // dispatch, where answers and the history are written: once it is seen to
  // have begun, within about as long as a dispatch lasts.
  std::uniform_real_distribution<double> anywhere(0, timeline.run.count());
  std::uniform_real_distribution<double> afterAnAppend(0, 2);
  std::uniform_int_distribution<size_t> appendsBefore(1, 4);
  std::uniform_real_distribution<double> intoDispatch(0, timeline.dispatch.count() * 0.8);
  constexpr const char* AimNames[Aims] = {"the start", "an append of the scan", "dispatch began"};
  int killedIn[3] = {}, killedAfterScanAppends = 0;
  size_t temporariesLeft = 0, answeredTwice = 0;

  for (int kill = 0; kill < Kills; ++kill) {
    Aim aim = static_cast<Aim>(kill % Aims);
    size_t entries = appendsBefore(random);
    Milliseconds delay(aim == Aim::Anywhere ? anywhere(random)
                       : aim == Aim::ScanAppend ? afterAnAppend(random)
                                                : intoDispatch(random));
    SCOPED_TRACE("kill " + std::to_string(kill) + " " + std::to_string(delay.count()) + " ms after " +
                 AimNames[static_cast<int>(aim)] + " (seed " + std::to_string(seed) + ")");
    fs::rename(days.PathOf(std::to_string(kill)), node.PathOf("BIG.LOG"));
    size_t historyBefore = HistorySize(node.path());
    size_t answersBefore = Answers(node.path());

    // The run would drop the previous pending list first thing; dropped
    // here, the list seen growing is this run's.
    if (aim == Aim::ScanAppend) fs::remove(node.PathOf("kestro.log"));
    KestroProcess run(node.path());
    while (aim == Aim::ScanAppend && !run.Ended() && PendingEntries(node.path()) < entries) {
      std::this_thread::sleep_for(PollInterval);
    }
    while (aim == Aim::Dispatch && !run.Ended() && !Dispatching(node.path(), historyBefore, answersBefore)) {
      std::this_thread::sleep_for(PollInterval);
    }
    std::this_thread::sleep_for(delay);
    run.Kill();
    int status = run.Wait().status;
    EXPECT_TRUE(status == ExitOnSignal(SIGKILL) || status == ExitOrdinary) << "status " << status;
    bool dispatched = Dispatching(node.path(), historyBefore, answersBefore);
    KilledIn killed = status == ExitOrdinary ? KilledIn::NothingAfterTheEnd
                      : dispatched           ? KilledIn::Dispatch
                                             : KilledIn::Scan;
    ++killedIn[static_cast<int>(killed)];
    if (killed == KilledIn::Scan && PendingEntries(node.path()) > 0) ++killedAfterScanAppends;
    temporariesLeft +=
        ExpectNothingLost(node.path(), {.unfinishedLine = true, .temporaries = true}, earlierHistory).others.size();

    e2e::RunResult next = RunKestroIn(node.path());
    EXPECT_EQ(next.status, ExitOrdinary);
    Netmail netmail = ExpectNothingLost(node.path(), {}, earlierHistory);
    for (const System& system : SystemsIn(ReadHostFile(node.PathOf("kestro.log")))) {
      EXPECT_GE(netmail.answered.count(system), 1u) << system << " was never answered";
    }
    if (::testing::Test::HasFailure()) break;
    answeredTwice = netmail.answered.size() - std::set<System>(netmail.answered.begin(), netmail.answered.end()).size();
  }
  std::cout << "[ info     ] a whole run: " << timeline.run.count() << " ms, its dispatch "
            << timeline.dispatch.count() << " ms; seed " << seed << "\n"
            << "[ info     ] killed in the scan " << killedIn[0] << " times (" << killedAfterScanAppends
            << " of them once it had queued requests), in dispatch " << killedIn[1]
            << " times, ended before the kill " << killedIn[2] << " times\n"
            << "[ info     ] temporaries left by kills (removed by the next run): " << temporariesLeft
            << "; answers sent twice (killed between answer and history): " << answeredTwice << "\n";
}

}  // namespace
}  // namespace kestro::faults
