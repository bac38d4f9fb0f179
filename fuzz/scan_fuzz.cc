// SPDX-License-Identifier: GPL-2.0-or-later
// The whole request scan, in process, over an arbitrary log list and up to
// three arbitrary logs (log1.txt .. log3.txt) in a node directory, with the
// fake console devices and a step clock that never holds a chirp back.
//
// Input: the log list, then each log, then the own-net match, separated by
// fuzz::Separator. Without the fifth part the own-net match is "2:250/".
//
// Besides the failure property and the fence around the node directory: the
// pending list consists of whole lines, each entry ending in its bar; the
// report holds the same entries, or one fewer when the run stopped between
// the two appends; the request count agrees with the entries; no file is
// left open after an ordinary end.
#include <cstdint>
#include <string>
#include <string_view>

#include "dosfs/directory_lookup.h"
#include "console/screen.h"
#include "console/tone_player.h"
#include "dosfs/file_table.h"
#include "fuzz/fuzz_support.h"
#include "helpers/fake_devices.h"
#include "scan/scan.h"
#include "workfiles/work_files.h"

namespace {

using namespace kestro;

constexpr std::string_view LogNames[] = {"log1.txt", "log2.txt", "log3.txt"};
constexpr std::string_view UsualOwnNetMatch = "2:250/";
constexpr size_t OwnNetMatchPart = 4;
// An entry ends with its bar; a CR inside a line read always follows an LF,
// so this ending marks the end of each entry and nothing else.
constexpr std::string_view EntryEnd = "|\r\n";

size_t EntriesIn(std::string_view file) {
  size_t count = 0;
  for (size_t at = file.find(EntryEnd); at != std::string_view::npos; at = file.find(EntryEnd, at + 1)) ++count;
  return count;
}

void WriteNode(const fuzz::Sandbox& sandbox, const std::vector<std::string_view>& parts) {
  fuzz::Sandbox::WriteHostFile(sandbox.PathOf("logfile.cfg"), parts[0]);
  for (size_t i = 1; i < parts.size() && i <= std::size(LogNames); ++i) {
    fuzz::Sandbox::WriteHostFile(sandbox.PathOf(LogNames[i - 1]), parts[i]);
  }
}

std::string WorkFile(const fuzz::Sandbox& sandbox, std::string_view lowerCaseName) {
  return fuzz::Sandbox::ReadHostFile(sandbox.PathOf(lowerCaseName));
}

void CheckWorkFiles(const fuzz::Sandbox& sandbox, const ScanState& state, bool stopped) {
  std::string pending = WorkFile(sandbox, "kestro.log");
  std::string report = WorkFile(sandbox, "kestro.msg");
  (void)fuzz::WholeLines(pending, "the pending list");
  (void)fuzz::WholeLines(report, "the report");
  fuzz::Require(pending.empty() || pending.ends_with(EntryEnd), "the pending list does not end with an entry");
  fuzz::Require(pending.starts_with(report), "the report is not the pending list");
  size_t queued = EntriesIn(pending);
  size_t reported = EntriesIn(report);
  size_t counted = static_cast<size_t>(state.freqCount);
  if (!stopped) {
    fuzz::Require(reported == queued && counted == queued, "the report or the count misses an entry");
  } else {
    fuzz::Require(queued - reported <= 1 && queued - counted <= 1, "a stop lost more than the entry under way");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Sandbox sandbox;
  std::vector<std::string_view> parts = fuzz::Parts(data, size);
  WriteNode(sandbox, parts);
  std::string_view ownNetMatch = parts.size() > OwnNetMatchPart ? parts[OwnNetMatchPart] : UsualOwnNetMatch;
  {
    fuzz::RunRig rig(sandbox);
    auto& [host, files, lookup, speaker, steps, tones, terminal, screen] = rig;
    ScanServices services{files, lookup, screen, tones};
    ScanState state;
    std::string_view stop = fuzz::StopMessageOf([&] { ScanLogs(services, ownNetMatch, state); });
    if (stop.empty()) fuzz::Require(files.FreeFileNumber() == 1, "the scan left a file open");
    files.CloseAllFiles();
    tones.Stop();
    CheckWorkFiles(sandbox, state, !stop.empty());
  }
  sandbox.CheckTree();
  sandbox.Clear();
  return 0;
}
