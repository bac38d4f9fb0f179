// SPDX-License-Identifier: GPL-2.0-or-later
#include "check/settings_check.h"

#include "platform/host_inspection.h"

namespace kestro {
namespace {

// One finding covers a missing directory and an unwritable one, since a single question to the
// host decides both. That question is asked only when kludges are on and a directory is set.
void CheckMsgidSequence(CheckRun& run, const Settings& settings) {
  const std::string& sequence = settings.msgidSequence.path;
  if (!settings.kludges || sequence.empty() || platform::MayCreateEntriesIn(sequence)) return;
  run.Problem(ShownHostPath(run, sequence),
              "the msgid-sequence directory of kestro.conf is missing or not writable by this user, so every run "
              "stops at its first answer; create it (mkdir -p " + ShellWord(sequence) +
                  ") or give it to the user who runs kestro");
}

}  // namespace

void CheckSettings(CheckRun& run, const SettingsRead& settings) {
  CheckMsgidSequence(run, settings.settings);
  // The sequence directory has been checked by now, so its finding appears even beside a settings
  // problem.
  if (!settings.problem) return;
  const SettingsProblem& problem = *settings.problem;
  Text place = ShownHostPath(run, problem.file);
  if (problem.line > 0) place += ", line " + std::to_string(problem.line);
  run.Problem(place, problem.what +
                         ", so every run stops at once with exit status 2, before it touches anything; correct "
                         "it as kestro.conf(5) describes");
}

}  // namespace kestro
