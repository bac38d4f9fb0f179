// SPDX-License-Identifier: GPL-2.0-or-later
#include "check/node_check.h"

#include "check/check_context.h"
#include "check/configuration_check.h"
#include "check/log_check.h"
#include "check/netmail_check.h"
#include "check/nodelist_check.h"
#include "check/settings_check.h"
#include "check/spool_check.h"
#include "check/work_file_check.h"

namespace kestro {

// Runs the separate checks in turn over one CheckRun, which gathers their findings in the order
// the checks are called. The configuration has to be read before the logs and the netmail
// directory, because both take what was seen in it.
std::vector<Finding> CheckNodeDirectory(platform::FileSystem& fs, const SettingsRead& settings,
                                        const nodelist::Nodelists* nodelists, platform::PacketSpool* spool) {
  CheckRun run(fs);
  CheckSettings(run, settings);
  ConfigurationSeen configuration = CheckConfiguration(run);
  CheckWorkFiles(run);
  CheckLogs(run, configuration, settings.settings);
  CheckAnswerText(run);
  CheckHistory(run);
  CheckNetmailDirectory(run, configuration);
  CheckNodelists(run, nodelists);
  CheckSpool(run, spool);
  return std::move(run.findings);
}

Text FindingLine(const Finding& finding) {
  // Place and sentence can quote bytes from names and files; a raw LF among them would split the
  // finding over two lines.
  return CaretNotation(finding.place) + ": " + CaretNotation(finding.sentence) + "\n";
}

}  // namespace kestro
