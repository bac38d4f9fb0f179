#include "check/node_check.h"

#include "check/check_context.h"

namespace kestro {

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
  return CaretNotation(finding.place) + ": " + CaretNotation(finding.sentence) + "\n";
}

}  // namespace kestro
