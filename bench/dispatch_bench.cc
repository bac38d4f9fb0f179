// SPDX-License-Identifier: GPL-2.0-or-later
// Dispatch in process: 1,000 pending entries against a history of up to
// 100,000 lines, with a netmail directory of 5,000 stored messages; and the
// message numbering over such a directory. The history is read once for
// all the entries and the directory listed once for all the answers, as in
// a run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_support.h"
#include "console/screen.h"
#include "console/tone_player.h"
#include "dispatch/dispatch.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "fido/message_numbering.h"
#include "helpers/fake_devices.h"
#include "platform/posix_file_system.h"
#include "workfiles/work_files.h"

namespace kestro::bench {
namespace {

using kestro::testing::FakeTerminal;
using kestro::testing::FixedWallClock;
using kestro::testing::ManualStepClock;
using kestro::testing::RecordingSpeaker;

constexpr int PendingEntries = 1000;
constexpr int HistoryLines = 100'000;
constexpr int StoredMessages = 5000;
constexpr std::string_view NetmailDir = "NETMAIL";

void WriteStoredMessages(const TempDir& dir, int count) {
  dir.MakeDirectory(NetmailDir);
  const std::string body(200, 'x');
  for (int number = 1; number <= count; ++number) {
    dir.Write(std::string(NetmailDir) + "/" + std::to_string(number) + ".msg", body);
  }
}

// Removes the stored messages numbered above `count`.
void RemoveNewMessages(const TempDir& dir, int count) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(dir.PathOf(NetmailDir))) {
    if (std::stoi(entry.path().filename().string()) > count) fs::remove(entry.path());
  }
}

std::string EntryLines(int first, int count) {
  std::string lines;
  for (int number = first; number < first + count; ++number) {
    lines.append(PendingEntry(number)).append("\r\n");
  }
  return lines;
}

// A node directory ready for dispatch: the history, the pending list, the
// answer text and the netmail directory.
struct DispatchNode {
  TempDir dir;
  std::string history;

  DispatchNode(int historyLines, const std::string& pending)
      : history(EntryLines(0, historyLines)) {
    dir.Write(PendingListName, pending);
    dir.Write(AnswerTextName, "Hello,\r\n\r\nyour request was answered.\r\n");
    WriteStoredMessages(dir, StoredMessages);
    Reset();
  }

  // Back to the state before the dispatch.
  void Reset() {
    dir.Write(HistoryLookupName, history);
    RemoveNewMessages(dir, StoredMessages);
  }
};

void Dispatch(benchmark::State& state, DispatchNode& node) {
  platform::PosixFileSystem fs(node.dir.path());
  FileTable files(fs);
  DirectoryLookup lookup(fs);
  FakeTerminal terminal(false);
  ManualStepClock steps;
  RecordingSpeaker speaker;
  TonePlayer tones(speaker, steps);
  Screen screen(terminal, tones);
  FixedWallClock clock({1996, 3, 7, 10, 4, 59, 50});
  DispatchServices services{files, lookup, screen, clock};
  DispatchSettings settings{Text(NetmailDir), "FILES", "Sysop", "NO", 2, 250, 1};
  for (auto _ : state) {
    DispatchPending(services, settings);
    state.PauseTiming();
    node.Reset();
    terminal.TakeOutput();
    state.ResumeTiming();
  }
  // The history is read once a dispatch.
  state.SetBytesProcessed(static_cast<int64_t>(node.history.size()) * state.iterations());
  state.counters["per_entry"] = benchmark::Counter(
      PendingEntries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 1,000 systems not in a history of 100,000 lines: one pass over the
// history finds none of them, and every entry gets a stored message
// numbered above the 5,000 in the directory, which is listed for the first.
void BM_DispatchNewSystems(benchmark::State& state) {
  DispatchNode node(HistoryLines, EntryLines(HistoryLines, PendingEntries));
  Dispatch(state, node);
}
BENCHMARK(BM_DispatchNewSystems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// 1,000 entries of a system answered before, the history's last line: the
// one pass finds it, and every entry is skipped. The pass is all that grows
// with the history; the cost per entry stays what it is.
void BM_HistoryLookup(benchmark::State& state) {
  int historyLines = static_cast<int>(state.range(0));
  std::string last = EntryLines(historyLines - 1, 1);
  std::string pending;
  for (int entry = 0; entry < PendingEntries; ++entry) pending += last;
  DispatchNode node(historyLines, pending);
  Dispatch(state, node);
}
BENCHMARK(BM_HistoryLookup)
    ->Arg(1000)
    ->Arg(10'000)
    ->Arg(HistoryLines)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);

void BM_HighestMessageNumber(benchmark::State& state) {
  TempDir dir;
  WriteStoredMessages(dir, static_cast<int>(state.range(0)));
  platform::PosixFileSystem fs(dir.path());
  DirectoryLookup lookup(fs);
  for (auto _ : state) benchmark::DoNotOptimize(HighestMessageNumber(lookup, NetmailDir));
  state.SetItemsProcessed(state.range(0) * state.iterations());
}
BENCHMARK(BM_HighestMessageNumber)->Arg(500)->Arg(StoredMessages)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestro::bench
