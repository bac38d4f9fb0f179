// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/kestro/run.h"

#include <algorithm>
#include <optional>

#include "check/node_check.h"
#include "config/configuration.h"
#include "console/screen.h"
#include "console/screen_layout.h"
#include "console/tone_player.h"
#include "dispatch/dispatch.h"
#include "fido/message_id_serials.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "hook/leftover_packets.h"
#include "journal/request_journal.h"
#include "platform/error_output.h"
#include "platform/file_system.h"
#include "platform/serial_counter.h"
#include "platform/terminal.h"
#include "programs/kestro/failure_explanation.h"
#include "runtime/failure.h"
#include "scan/scan.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step ShowNothingToSendPlaceCursor{0x6A1B, 0x0034, "showing that nothing is to be sent"};
constexpr Step ShowNothingToSendSetColour{0x6A1B, 0x0036, "showing that nothing is to be sent"};
constexpr Step ShowScanCompletedSetColour{0x6A1B, 0x003A, "showing the end of the scan"};
constexpr Step ShowScanCompletedPlaceCursor{0x6A1B, 0x003B, "showing the end of the scan"};
constexpr Step RunSequencePlaceCursor{0x6A1B, 0x0048, "starting the run"};
constexpr Step RunSequenceFileExists{0x6A1B, 0x004C, "starting the run"};
}  // namespace steps

// The services of one run, built once and handed to every step.
struct Run {
  Host& host;
  FileTable files;
  DirectoryLookup lookup;
  TonePlayer tones;
  Screen screen;

  const Settings& settings;
  const nodelist::Nodelists* nodelists;
  // With `journal yes`, where the run notes what became of each request.
  std::optional<RequestJournal> journal;

  Run(Host& h, const RunOptions& options, const Settings& s, const nodelist::Nodelists* lists)
      : host(h),
        files(h.fileSystem),
        lookup(h.fileSystem),
        tones(h.speaker, h.stepClock),
        screen(h.terminal, tones, ScreenOptions{.quietTranscript = options.quiet}),
        settings(s),
        nodelists(lists) {
    if (settings.journal) journal.emplace(h.fileSystem, h.wallClock);
  }

  RequestJournal* Journal() { return journal ? &*journal : nullptr; }
};

void ScanPhase(Run& run, const Configuration& config) {
  ScanServices services{run.files, run.lookup, run.screen, run.tones, run.Journal()};
  ScanState state;
  ScanLogs(services, config.ownNetMatch, state, run.settings.ownNets);
}

void ShowNothingToSend(Screen& screen) {
  screen.PlaceCursor(layout::row::NothingToSend, 1, steps::ShowNothingToSendPlaceCursor);
  screen.PrintLine(" Nothing to send!");
  screen.SetColour(layout::colour::Start, steps::ShowNothingToSendSetColour);
}

void ShowScanCompleted(Screen& screen) {
  screen.SetColour(layout::colour::Completed, steps::ShowScanCompletedSetColour);
  screen.PlaceCursor(layout::row::Completed, 1, steps::ShowScanCompletedPlaceCursor);
  screen.PrintLine("Processing Completed!");
  screen.PrintLine("  KESTRO.LOG Updated!");
  screen.PrintLine("");
}

void RunSequence(Run& run) {
  Configuration config = LoadConfiguration(run.files);
  run.files.RemoveAbandonedTemporaryFiles(config.netmailDir);
  LeftoverServices leftovers{run.files, run.lookup, run.host.wallClock, run.host.spool};
  DeliverLeftoverPackets(leftovers, config.netmailDir);
  run.screen.ClearScreen();
  StartHistory(run.files, run.lookup, run.host.wallClock);
  DropPreviousWorkFiles(run.files, run.lookup);
  StartReport(run.files, run.host.wallClock, config.answerSubject);
  run.screen.PlaceCursor(layout::row::Counter, 1, steps::RunSequencePlaceCursor);
  run.screen.PrintLine(Text(layout::CounterPlaceWidth, ' '));

  ScanPhase(run, config);
  if (!run.lookup.FileExists(PendingListName, steps::RunSequenceFileExists)) {
    ShowNothingToSend(run.screen);
    return;
  }
  ShowScanCompleted(run.screen);
  std::optional<MessageIdSerials> serials;
  if (run.host.serialCounter) serials.emplace(*run.host.serialCounter, run.host.wallClock);
  DispatchServices services{run.files, run.lookup, run.screen, run.host.wallClock, serials ? &*serials : nullptr,
                            run.nodelists, run.Journal()};
  DispatchPending(services, DispatchSettingsOf(config, run.settings));
}

// Everything stops: the failure line at the cursor place (and its
// explanation on standard error, unless that is the console), every file
// closed, the tone cut off, and on a console the key prompt.
void StopRun(Run& run, const Failure& failure) {
  run.screen.WriteText("\r\n" + failure.Line() + "\r\n");
  if (!run.host.errors.IsTerminal()) run.host.errors.Write(FailureExplanation(failure));
  run.files.CloseAllFiles();
  run.tones.Stop();
  platform::Terminal& terminal = run.host.terminal;
  if (terminal.StandardInputIsTerminal() && terminal.StandardOutputIsTerminal()) {
    run.screen.WriteText("\r\nPress any key to return to system");
    run.screen.Finish();
    terminal.WaitForKey();
    run.screen.WriteText("\r\n");
  }
  run.screen.LeaveTerminal();
}

// A journal the run could not keep is said on standard error; the answers
// and the history are not affected by it.
void SayJournalProblem(Run& run) {
  if (!run.journal || run.journal->problem().empty()) return;
  run.host.errors.Write(Text("kestro: the request journal ") + Text(JournalFileName) + " could not be written (" +
                        run.journal->problem() + "); this run's decisions from then on are not in it\n");
}

void EndRun(Run& run) {
  run.files.CloseAllFiles();
  run.tones.Stop();
  run.screen.LeaveTerminal();
}

// The line after the findings: how many `problems` stop or mislead a run,
// and how many `notes` do neither.
Text CheckSummary(size_t problems, size_t notes, const std::string& directory) {
  Text summary = problems == 0 ? "kestro --check: nothing found that would stop or mislead a run"
                               : "kestro --check: " + std::to_string(problems) +
                                     (problems == 1 ? " problem" : " problems") + " found";
  if (notes > 0) summary += " (" + std::to_string(notes) + (notes == 1 ? " note" : " notes") + ")";
  return summary + " in " + CaretNotation(directory) + "\n";
}

}  // namespace

int RunKestro(Host& host, const RunOptions& options, const Settings& settings,
              const nodelist::Nodelists* nodelists) {
  Run run(host, options, settings, nodelists);
  try {
    RunSequence(run);
  } catch (const Failure& failure) {
    StopRun(run, failure);
    SayJournalProblem(run);
    return ExitFailure;
  }
  EndRun(run);
  SayJournalProblem(run);
  return ExitOrdinary;
}

int CheckKestro(platform::FileSystem& fileSystem, platform::Terminal& terminal, const SettingsRead& settings,
                const nodelist::Nodelists* nodelists, platform::PacketSpool* spool) {
  std::vector<Finding> findings;
  // The check takes what a run would stop at as findings; a failure that
  // still comes through is the device's own, and stops the check as it
  // would stop a run.
  try {
    findings = CheckNodeDirectory(fileSystem, settings, nodelists, spool);
  } catch (const Failure& failure) {
    terminal.Write("kestro --check: stopped: " + failure.Line() + "\n");
    return ExitFailure;
  }
  Text report;
  for (const Finding& finding : findings) report += FindingLine(finding);
  auto problems = static_cast<size_t>(
      std::count_if(findings.begin(), findings.end(), [](const Finding& finding) { return finding.stopsOrMisleads; }));
  report += CheckSummary(problems, findings.size() - problems, fileSystem.CurrentDirectory());
  terminal.Write(report);
  return problems > 0 ? ExitWithProblems : ExitOrdinary;
}

}  // namespace kestro
