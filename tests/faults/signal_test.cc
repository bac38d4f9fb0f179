// SPDX-License-Identifier: GPL-2.0-or-later
// The built program ended from outside by SIGINT, SIGTERM or SIGHUP, on a
// pseudo-terminal as at an operator's console: while it waits for a key
// after a failure, in its scan and in its dispatch while it writes a stored
// message (the run is stopped at that moment, signalled, and let go on). It
// must end by the signal (status 128 + n), leave the terminal settings as
// they were, the cursor shown, the colour reset and the cursor below the
// screen, and leave no temporary file; the next run answers everyone. And
// signals at a seeded spread of moments over many short runs: after each the
// next run answers every system exactly once.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "faults/fault_run.h"
#include "faults/node_checks.h"

namespace kestro::faults {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view HideCursor = "\x1b[?25l";
constexpr std::string_view ShowCursor = "\x1b[?25h";
// What the end of a run leaves on a terminal of 25 rows: the colour reset
// and the cursor at the start of its last row, the line below the screen
// (the run never writes row 25).
constexpr std::string_view LeavingTheScreen = "\x1b[0m\x1b[25;1H";

// Whether the terminal was left as at the end of a run: the screen left,
// then the cursor shown, unless it was shown already.
::testing::AssertionResult LeftAsAtTheEnd(const std::string& output) {
  std::string_view last = output;
  bool shownLast = last.ends_with(ShowCursor);
  if (shownLast) last.remove_suffix(ShowCursor.size());
  size_t shown = output.rfind(ShowCursor), hidden = output.rfind(HideCursor);
  bool visible = hidden == std::string::npos || (shown != std::string::npos && shown > hidden);
  if (last.ends_with(LeavingTheScreen) && visible) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the terminal's last bytes: "
                                       << ::testing::PrintToString(output.substr(output.size() - std::min<size_t>(output.size(), 60)));
}

struct Signal {
  int number;
  const char* name;
};
constexpr Signal Signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// Lines enough for a scan that lasts a while, with a few requests; the log
// is listed ScanPasses times over, for a scan that no chirp holds up (none
// waits where no speaker device is open) and that reads near the disk's
// pace.
constexpr int ScanLines = 1'000'000;
constexpr int ScanPasses = 40;
// Few lines, so that dispatch comes soon; a request every few hundred lines.
constexpr int DispatchLines = 4'000;
constexpr int RequestEvery = 400;

void ExpectSameSettings(const termios& before, const termios& after) {
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "local modes (canonical, echo, signals)";
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

std::vector<std::string> HiddenFilesIn(const std::string& directory) {
  std::vector<std::string> hidden;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".")) hidden.push_back(name);
  }
  return hidden;
}

// The terminal as the signalled run left it, and the node after it; then the
// next run, which must answer every system the pending list names.
void ExpectLeftAsAtTheEnd(TerminalRun& run, const Signal& signal, const termios& before, const std::string& node) {
  EXPECT_EQ(run.Wait(), ExitOnSignal(signal.number));
  ExpectSameSettings(before, run.Settings());
  EXPECT_TRUE(LeftAsAtTheEnd(run.Output()));
  EXPECT_EQ(HiddenFilesIn(node + "/NETMAIL"), std::vector<std::string>{}) << "temporary files left";
  ExpectNothingLost(node, {.unfinishedLine = false, .temporaries = false});
  ASSERT_EQ(RunKestroIn(node).status, ExitOrdinary);
  Netmail netmail = ExpectNothingLost(node);
  for (const System& system : SystemsIn(ReadHostFile(node + "/kestro.log"))) {
    EXPECT_GE(netmail.answered.count(system), 1u) << system << " was never answered";
  }
}

// A run in a node of its own, stopped right after a temporary file appeared
// in its netmail directory: it is writing an answer, or its batch of answers
// waits for the sync and the history lines (the file itself may be gone by
// then). `started` sees the run as soon as it is started. On a busy machine
// the run may write all its answers and end before the test is given the
// processor to stop it; such a run shows nothing, and another is started in
// a new node.
template <typename Run>
struct StoppedRun {
  std::unique_ptr<e2e::NodeDir> node;  // outlives the run
  std::unique_ptr<Run> run;
};

template <typename Run>
StoppedRun<Run> StopWhileAnAnswerIsWritten(int seed, const std::function<void(Run&)>& started) {
  constexpr int Attempts = 20;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    StoppedRun<Run> stopped{std::make_unique<e2e::NodeDir>(), nullptr};
    WriteNodeFiles(stopped.node->path(), {.netmailDir = "NETMAIL", .logs = {"BIG.LOG"}});
    GenerateLog(stopped.node->PathOf("BIG.LOG"), DispatchLines, RequestEvery, seed);
    HiddenFileWatch watch(stopped.node->PathOf("NETMAIL"));
    stopped.run = std::make_unique<Run>(stopped.node->path());
    started(*stopped.run);
    if (!watch.Next(30s)) {
      ADD_FAILURE() << "no answer was written";
      return {};
    }
    stopped.run->Stop();
    if (!stopped.run->Ended()) return stopped;
  }
  ADD_FAILURE() << "each of the runs ended before it could be stopped at an answer";
  return {};
}

TEST(SignalTest, ASignalDuringTheKeyWaitGivesTheTerminalBack) {
  for (const Signal& signal : Signals) {
    SCOPED_TRACE(signal.name);
    e2e::NodeDir node;
    WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {}});
    // The scan stops with "File not found" once the screen is drawn.
    node.Remove("logfile.cfg");
    TerminalRun run(node.path());
    termios before = run.Settings();
    ASSERT_TRUE(run.WaitForKeyWait(10s)) << run.Output();
    run.Send(signal.number);
    EXPECT_EQ(run.Wait(), ExitOnSignal(signal.number));
    ExpectSameSettings(before, run.Settings());
    EXPECT_TRUE(LeftAsAtTheEnd(run.Output()));
  }
}

TEST(SignalTest, ASignalInTheScanLeavesTheTerminalAsTheEndOfARunDoes) {
  e2e::NodeDir logs;
  GenerateLog(logs.PathOf("BIG.LOG"), ScanLines, ScanLines / 4, 21);
  for (const Signal& signal : Signals) {
    SCOPED_TRACE(signal.name);
    e2e::NodeDir node;
    WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = std::vector<std::string>(ScanPasses, "BIG.LOG")});
    fs::copy_file(logs.PathOf("BIG.LOG"), node.PathOf("BIG.LOG"));
    TerminalRun run(node.path());
    termios before = run.Settings();
    ASSERT_TRUE(run.WaitForOutput("Processing Log File", 10s)) << run.Output();
    run.Stop();
    ASSERT_FALSE(run.Ended()) << "the run ended before it could be stopped in its scan";
    ASSERT_TRUE(fs::is_empty(node.PathOf("NETMAIL"))) << "stopped too late: dispatch had begun";
    ASSERT_NE(run.Output().find(HideCursor), std::string::npos);
    run.Send(signal.number);
    run.Continue();
    ExpectLeftAsAtTheEnd(run, signal, before, node.path());
  }
}

// Ctrl-Z in the scan: before the run stops, the terminal is left as the end
// of a run leaves it (colour reset, cursor below the screen and shown); when
// it goes on, the cursor is hidden again and the whole screen drawn anew,
// the heading included, which no draw of the counters repeats. (The run is
// the leader of a session of its own here, where the kernel lets the stop
// pass: what is seen is everything around it.)
TEST(SignalTest, CtrlZLeavesTheTerminalAsTheEndOfARunAndTheRunGoesOnRedrawn) {
  e2e::NodeDir node;
  WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = std::vector<std::string>(ScanPasses, "BIG.LOG")});
  GenerateLog(node.PathOf("BIG.LOG"), ScanLines, ScanLines / 4, 25);
  TerminalRun run(node.path());
  ASSERT_TRUE(run.WaitForOutput("Processing Log File", 10s)) << run.Output();
  size_t before = run.Output().size();
  // Not stopped first: a SIGCONT discards the stop signals pending.
  run.Send(SIGTSTP);
  auto redrawn = [&] {
    std::string since = run.Output().substr(before);
    size_t stopped = since.find(std::string(LeavingTheScreen) + std::string(ShowCursor));
    return stopped != std::string::npos && since.find("Processing Log File", stopped) != std::string::npos;
  };
  for (auto waited = 0ms; !redrawn() && waited < 10s; waited += 10ms) std::this_thread::sleep_for(10ms);
  std::string since = run.Output().substr(before);
  size_t stopped = since.find(std::string(LeavingTheScreen) + std::string(ShowCursor));
  ASSERT_NE(stopped, std::string::npos) << "the terminal was not left before the stop";
  size_t hidden = since.find(HideCursor, stopped);
  EXPECT_NE(hidden, std::string::npos) << "the cursor was not hidden again";
  EXPECT_NE(since.find("Processing Log File", stopped), std::string::npos) << "the screen was not drawn anew";
  EXPECT_LT(hidden, since.find("Processing Log File", stopped));
  ASSERT_FALSE(run.Ended()) << "the scan ended before the test could look";
  run.Send(SIGTERM);
  EXPECT_EQ(run.Wait(), ExitOnSignal(SIGTERM));
  EXPECT_TRUE(LeftAsAtTheEnd(run.Output()));
}

TEST(SignalTest, ASignalWhileAnAnswerIsWrittenLeavesNoTemporaryFile) {
  for (const Signal& signal : Signals) {
    SCOPED_TRACE(signal.name);
    termios before{};
    StoppedRun<TerminalRun> stopped =
        StopWhileAnAnswerIsWritten<TerminalRun>(22, [&](TerminalRun& run) { before = run.Settings(); });
    if (!stopped.run) return;
    stopped.run->Send(signal.number);
    stopped.run->Continue();
    ExpectLeftAsAtTheEnd(*stopped.run, signal, before, stopped.node->path());
  }
}

// A run a scheduler stops, its output redirected: no temporary file either.
TEST(SignalTest, ARedirectedRunStoppedWhileAnAnswerIsWrittenLeavesNoTemporaryFile) {
  StoppedRun<KestroProcess> stopped = StopWhileAnAnswerIsWritten<KestroProcess>(23, [](KestroProcess&) {});
  if (!stopped.run) return;
  stopped.run->Send(SIGTERM);
  stopped.run->Continue();
  EXPECT_EQ(stopped.run->Wait().status, ExitOnSignal(SIGTERM));
  EXPECT_EQ(HiddenFilesIn(stopped.node->PathOf("NETMAIL")), std::vector<std::string>{}) << "temporary files left";
  ExpectNothingLost(stopped.node->path());
}

}  // namespace
}  // namespace kestro::faults

namespace kestro::faults {
namespace {

// The many short runs: a small log with a request every few lines, so that
// dispatch, where answers and their history lines are written, is much of
// each run. On a file system in memory when the host has one, where no
// stored message waits for a disk: what is left is the program's own pace.
constexpr int SignalledRuns = 120;
constexpr int ShortRunLines = 400;
constexpr int ShortRunRequestEvery = 10;
constexpr unsigned SpreadSeed = 20;

std::string FastestBase() { return fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string(); }

// How long a whole short run lasts, from its start to its end.
std::chrono::microseconds ShortRunLasts(const std::string& log) {
  e2e::NodeDir node(FastestBase());
  WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {"BIG.LOG"}});
  fs::copy_file(log, node.PathOf("BIG.LOG"));
  auto start = std::chrono::steady_clock::now();
  TerminalRun run(node.path());
  EXPECT_EQ(run.Wait(), 0);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// One run signalled `after` its start, then the next run to its end. The
// signalled run may have ended first (status 0), or not yet have drawn
// anything (the terminal untouched).
void SignalledThenRunAgain(const std::string& log, const Signal& signal, std::chrono::microseconds after) {
  e2e::NodeDir node(FastestBase());
  WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {"BIG.LOG"}});
  fs::copy_file(log, node.PathOf("BIG.LOG"));
  TerminalRun run(node.path());
  termios before = run.Settings();
  std::this_thread::sleep_for(after);
  run.Send(signal.number);
  int status = run.Wait();
  EXPECT_TRUE(status == ExitOnSignal(signal.number) || status == ExitOrdinary) << "status " << status;
  ExpectSameSettings(before, run.Settings());
  if (run.Output().find(HideCursor) != std::string::npos) {
    EXPECT_TRUE(LeftAsAtTheEnd(run.Output()));
  }
  ExpectNothingLost(node.path(), {.unfinishedLine = false, .temporaries = false});
  ASSERT_EQ(RunKestroIn(node.path()).status, 0);
  Netmail netmail = ExpectNothingLost(node.path());
  for (const System& system : SystemsIn(ReadHostFile(node.PathOf("kestro.log")))) {
    EXPECT_EQ(netmail.answered.count(system), 1u) << system << " answered that many times";
  }
}

TEST(SignalTest, ASignalAtAnyMomentNeverMakesTheNextRunAnswerASystemAgain) {
  e2e::NodeDir logs;
  GenerateLog(logs.PathOf("SHORT.LOG"), ShortRunLines, ShortRunRequestEvery, 24);
  std::chrono::microseconds lasts = ShortRunLasts(logs.PathOf("SHORT.LOG"));
  // One moment in each of SignalledRuns equal slices of the run, a little
  // past its end too, in a seeded order of slices.
  std::mt19937 random(SpreadSeed);
  std::uniform_real_distribution<double> within(0, 1);
  std::vector<std::chrono::microseconds> moments;
  for (int slice = 0; slice < SignalledRuns; ++slice) {
    double part = (slice + within(random)) / SignalledRuns * 1.1;
    moments.push_back(std::chrono::microseconds(static_cast<long long>(part * static_cast<double>(lasts.count()))));
  }
  std::shuffle(moments.begin(), moments.end(), random);
  unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned worker = 0; worker < workers; ++worker) {
    threads.emplace_back([&, worker] {
      for (size_t run = worker; run < moments.size(); run += workers) {
        const Signal& signal = Signals[run % std::size(Signals)];
        SCOPED_TRACE(std::string(signal.name) + " " + std::to_string(moments[run].count()) + " us after the start of a " +
                     std::to_string(lasts.count()) + " us run");
        SignalledThenRunAgain(logs.PathOf("SHORT.LOG"), signal, moments[run]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace kestro::faults
