// SPDX-License-Identifier: GPL-2.0-or-later
// The per-line path of the scan, piece by piece, and the scan of a whole log
// in process: reading a line, the two searches made in every line, the line
// counter as text and on the screen (the model of a terminal, and redirected
// output), and the number reading of dispatch and numbering.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "console/screen.h"
#include "console/tone_player.h"
#include "dosfs/byte_scan.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "helpers/fake_devices.h"
#include "platform/posix_file_system.h"
#include "runtime/number.h"
#include "runtime/text.h"
#include "scan/scan.h"

namespace kestro::bench {
namespace {

using kestro::testing::FakeTerminal;
using kestro::testing::ManualStepClock;
using kestro::testing::RecordingSpeaker;

constexpr size_t LogLines = 400'000;  // about 20 MB
constexpr std::string_view LogName = "MAILER.LOG";

const std::vector<std::string>& SharedLogLines() {
  static const std::vector<std::string> lines = MailerLogLines(LogLines);
  return lines;
}

// A node directory holding the shared log and a file table on it.
struct LogOnDisk {
  TempDir dir;
  platform::PosixFileSystem fs{dir.path()};
  FileTable files{fs};
  size_t bytes = 0;

  LogOnDisk() {
    std::string log = CrLfJoined(SharedLogLines());
    bytes = log.size();
    dir.Write(LogName, log);
  }
};

// A screen on a fake terminal, redrawn at the host clock's pace as in a run.
struct ScreenRig {
  FakeTerminal terminal;
  ManualStepClock steps;
  RecordingSpeaker speaker;
  TonePlayer tones{speaker, steps};
  Screen screen{terminal, tones};

  explicit ScreenRig(bool onTerminal) : terminal(onTerminal) {}
};

// What the scan does for every line before it looks at the line.
void ShowLineNumber(Screen& screen, double lineNumber) {
  screen.PlaceCursor(2, 2);
  screen.SetColour(5);
  screen.ShowCounter(lineNumber);
}

void BM_ReadLine(benchmark::State& state) {
  LogOnDisk disk;
  int log = disk.files.FreeFileNumber();
  disk.files.OpenFile(LogName, FileMode::ReadText, log);
  Text line;
  int64_t bytes = 0;
  for (auto _ : state) {
    if (disk.files.AtEndOfFile(log)) disk.files.SetPosition(log, 1);
    disk.files.ReadLine(log, line);
    bytes += static_cast<int64_t>(line.size()) + 2;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadLine);

// "SysOp:" and "IMFILREQ" in one log line, as the scan tests every line.
void BM_FindText(benchmark::State& state) {
  const std::vector<std::string>& lines = SharedLogLines();
  size_t next = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::string& line = lines[next];
    benchmark::DoNotOptimize(FindText(line, "SysOp:"));
    benchmark::DoNotOptimize(FindText(line, "IMFILREQ"));
    bytes += static_cast<int64_t>(line.size());
    if (++next == lines.size()) next = 0;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FindText);

void BM_NumberTextOfGrowingCounter(benchmark::State& state) {
  double counter = 0;
  for (auto _ : state) {
    counter += 1;
    benchmark::DoNotOptimize(NumberText(counter));
  }
}
BENCHMARK(BM_NumberTextOfGrowingCounter);

// The counter into the cell model, with the throttled redraw on the host
// clock that a terminal run has.
void BM_ShowCounterIntoModel(benchmark::State& state) {
  ScreenRig rig(true);
  rig.screen.ClearScreen();
  double lineNumber = 0;
  for (auto _ : state) ShowLineNumber(rig.screen, lineNumber += 1);
  rig.screen.Finish();
  state.counters["drawn_bytes"] = static_cast<double>(rig.terminal.Output().size());
}
BENCHMARK(BM_ShowCounterIntoModel);

// The counter as a line of redirected output.
void BM_ShowCounterRedirected(benchmark::State& state) {
  constexpr int TakeEvery = 1 << 16;  // keeps the fake terminal's output small
  ScreenRig rig(false);
  rig.screen.ClearScreen();
  double lineNumber = 0;
  int untilTake = TakeEvery;
  for (auto _ : state) {
    ShowLineNumber(rig.screen, lineNumber += 1);
    if (--untilTake == 0) {
      benchmark::DoNotOptimize(rig.terminal.TakeOutput());
      untilTake = TakeEvery;
    }
  }
}
BENCHMARK(BM_ShowCounterRedirected);

// The counters of a run of lines that the scan passes over in bulk, as
// redirected output and into the model: per line.
void ShowCounterRuns(benchmark::State& state, bool onTerminal) {
  constexpr size_t RunLength = 16;  // about the lines between two marked ones
  constexpr int TakeEvery = 1 << 12;
  ScreenRig rig(onTerminal);
  rig.screen.ClearScreen();
  double lineNumber = 0;
  int untilTake = TakeEvery;
  for (auto _ : state) {
    rig.screen.ShowCounters(2, 2, 5, lineNumber + 1, RunLength);
    lineNumber += RunLength;
    if (--untilTake == 0) {
      benchmark::DoNotOptimize(rig.terminal.TakeOutput());
      untilTake = TakeEvery;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(RunLength));
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(state.iterations() * RunLength),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ShowCounterRunRedirected(benchmark::State& state) { ShowCounterRuns(state, false); }
BENCHMARK(BM_ShowCounterRunRedirected);

void BM_ShowCounterRunIntoModel(benchmark::State& state) { ShowCounterRuns(state, true); }
BENCHMARK(BM_ShowCounterRunIntoModel);

// Address parts and message file names, as dispatch and numbering read them.
void BM_ParseNumber(benchmark::State& state) {
  static constexpr std::string_view Texts[] = {"2", "5020", "101", "567.8", "0042", "12AB", "30000", "1"};
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseNumber(Texts[next]));
    next = (next + 1) % std::size(Texts);
  }
}
BENCHMARK(BM_ParseNumber);

// One whole scan of the shared log (its requests are all from the own net).
void ScanWholeLog(benchmark::State& state, bool onTerminal) {
  LogOnDisk disk;
  disk.dir.Write(LogListName, std::string(LogName) + "\r\n");
  DirectoryLookup lookup(disk.fs);
  ScreenRig rig(onTerminal);
  rig.screen.ClearScreen();
  ScanServices services{disk.files, lookup, rig.screen, rig.tones};
  for (auto _ : state) {
    ScanState scan;
    ScanLogs(services, "2:250/", scan);
    rig.screen.Finish();
    state.PauseTiming();
    rig.terminal.TakeOutput();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(disk.bytes) * state.iterations());
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(LogLines) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScanRedirected(benchmark::State& state) { ScanWholeLog(state, false); }
BENCHMARK(BM_ScanRedirected)->Unit(benchmark::kMillisecond);

void BM_ScanOnTerminal(benchmark::State& state) { ScanWholeLog(state, true); }
BENCHMARK(BM_ScanOnTerminal)->Unit(benchmark::kMillisecond);

// The bulk pass over the plain lines of the shared log in memory, as the
// scan makes it (a request ends it, "SysOp:" lines are noted), on each path:
// argument 0 the portable one, 1 AVX2.
void BM_ScanPlain(benchmark::State& state) {
  auto path = state.range(0) == 0 ? byte_scan::Path::Portable : byte_scan::Path::Avx2;
  if (!byte_scan::PathAvailable(path)) {
    state.SkipWithError("this processor has no AVX2");
    return;
  }
  std::string log = CrLfJoined(SharedLogLines());
  size_t bytes = log.size();
  log.append(byte_scan::ScanRoom, '\0');
  byte_scan::PlainMarks marks{{"IMFILREQ"}, 1, "SysOp:"};
  for (auto _ : state) {
    // From each place the pass stops at, on after the request's line.
    for (size_t from = 0; from < bytes;) {
      byte_scan::PlainScan scan = byte_scan::ScanPlain(path, log.data(), from, bytes, marks);
      benchmark::DoNotOptimize(scan);
      from = log.find('\n', scan.end);
      from = from == std::string::npos ? bytes : from + 1;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ScanPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro::bench
