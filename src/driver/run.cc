#include "driver/run.h"

#include "console/screen.h"
#include "console/screen_layout.h"
#include "console/tone_player.h"
#include "dispatch/dispatch.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "driver/configuration.h"
#include "platform/terminal.h"
#include "runtime/failure.h"
#include "scan/scan.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

// The services of one run, built once and handed to every step.
struct Run {
  Host& host;
  FileTable files;
  DirectoryLookup lookup;
  TonePlayer tones;
  Screen screen;

  explicit Run(Host& h)
      : host(h),
        files(h.fileSystem),
        lookup(h.fileSystem),
        tones(h.speaker, h.stepClock),
        screen(h.terminal, tones) {}
};

DispatchSettings DispatchSettingsOf(const Configuration& config) {
  return {config.netmailDir, config.answerSubject, config.answerFrom, config.sendDirect,
          config.ownZone,    config.ownNet,        config.ownNode};
}

void ScanPhase(Run& run, const Configuration& config) {
  ScanServices services{run.files, run.lookup, run.screen, run.tones};
  ScanState state;
  ScanLogs(services, config.ownNetMatch, state);
}

void ShowNothingToSend(Screen& screen) {
  screen.PlaceCursor(layout::row::NothingToSend, 1);
  screen.PrintLine(" Nothing to send!");
  screen.SetColour(layout::colour::Start);
}

void ShowScanCompleted(Screen& screen) {
  screen.SetColour(layout::colour::Completed);
  screen.PlaceCursor(layout::row::Completed, 1);
  screen.PrintLine("Processing Completed!");
  screen.PrintLine("  KESTRO.LOG Updated!");
  screen.PrintLine("");
}

void RunSequence(Run& run) {
  Configuration config = LoadConfiguration(run.files);
  run.files.RemoveAbandonedTemporaryFiles(config.netmailDir);
  run.screen.ClearScreen();
  StartHistory(run.files, run.lookup, run.host.wallClock);
  DropPreviousWorkFiles(run.files, run.lookup);
  StartReport(run.files, run.host.wallClock, config.answerSubject);
  run.screen.PlaceCursor(layout::row::Counter, 1);
  run.screen.PrintLine(Text(layout::CounterPlaceWidth, ' '));

  ScanPhase(run, config);
  if (!run.lookup.FileExists(PendingListName)) {
    ShowNothingToSend(run.screen);
    return;
  }
  ShowScanCompleted(run.screen);
  DispatchServices services{run.files, run.lookup, run.screen, run.host.wallClock};
  DispatchPending(services, DispatchSettingsOf(config));
}

// Everything stops: the failure line at the cursor place, every file closed,
// the tone cut off, and on a console the key prompt.
void StopRun(Run& run, const Failure& failure) {
  run.screen.WriteText("\r\n" + failure.Line() + "\r\n");
  run.files.CloseAllFiles();
  run.tones.Stop();
  platform::Terminal& terminal = run.host.terminal;
  if (terminal.StandardInputIsTerminal() && terminal.StandardOutputIsTerminal()) {
    run.screen.WriteText("\r\nPress any key to return to system");
    run.screen.Finish();
    terminal.WaitForKey();
    run.screen.WriteText("\r\n");
  }
  run.screen.Finish();
}

void EndRun(Run& run) {
  run.files.CloseAllFiles();
  run.tones.Stop();
  run.screen.Finish();
}

}  // namespace

int RunKestro(Host& host, const RunOptions& /*options*/) {
  Run run(host);
  try {
    RunSequence(run);
  } catch (const Failure& failure) {
    StopRun(run, failure);
    return ExitFailure;
  }
  EndRun(run);
  return ExitOrdinary;
}

}  // namespace kestro
