// SPDX-License-Identifier: GPL-2.0-or-later
// The run: KESTRO's one control flow. It reads the configuration, prepares the
// work files, scans the logs and, when the scan queued anything, dispatches
// the answers; it ends with exit status 0, or at any failure with the failure
// line and exit status 255 (and, when standard error is not the console, the
// failure explained in words there). And the check of a node directory
// (--check), which changes nothing.
#pragma once

#include "platform/exit_status.h"
#include "programs/kestro/options.h"
#include "settings/settings.h"

namespace kestro {

namespace nodelist {
class Nodelists;
}
namespace platform {
class ErrorOutput;
class FileSystem;
class PacketSpool;
class SerialCounter;
class Terminal;
class Speaker;
class StepClock;
class WallClock;
}  // namespace platform

// The host services a run works with; main supplies the real ones.
struct Host {
  platform::FileSystem& fileSystem;
  platform::Terminal& terminal;
  platform::Speaker& speaker;
  platform::StepClock& stepClock;
  const platform::WallClock& wallClock;
  platform::ErrorOutput& errors;
  // The file-request hook's spool, whose leftovers the run delivers.
  platform::PacketSpool& spool;
  // Where MSGID serials come from; needed only with the settings' kludges.
  platform::SerialCounter* serialCounter = nullptr;
};

// Runs the whole sequence and returns the exit status. `options.quiet`
// leaves the line counters and the notices out of redirected output;
// silence is the speaker main hands in; `settings` are those of the
// settings file, and `nodelists` the lists they name, read before (none
// when null).
int RunKestro(Host& host, const RunOptions& options = {}, const Settings& settings = {},
              const nodelist::Nodelists* nodelists = nullptr);

// kestro --check in the node directory of `fileSystem`: each finding on
// standard output as one line, then a summary line. Returns ExitOrdinary
// when nothing would stop or mislead a run (notes do neither), otherwise
// ExitWithProblems; ExitFailure, with the failure line, when the
// device fails under the check itself.
// `settings` is the settings file as read (a problem in it is a finding),
// `nodelists` the lists it names (each named with what became of it),
// `spool` the file-request hook's spool (read only).
int CheckKestro(platform::FileSystem& fileSystem, platform::Terminal& terminal, const SettingsRead& settings = {},
                const nodelist::Nodelists* nodelists = nullptr, platform::PacketSpool* spool = nullptr);

}  // namespace kestro
