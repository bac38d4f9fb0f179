#include "check/node_check.h"

#include "check/check_context.h"

namespace kestro {

std::vector<Finding> CheckNodeDirectory(platform::FileSystem& fs, const SettingsRead& settings) {
  CheckRun run(fs);
  CheckSettings(run, settings);
  ConfigurationSeen configuration = CheckConfiguration(run);
  CheckWorkFiles(run);
  CheckLogs(run, configuration, settings.settings);
  CheckAnswerText(run);
  CheckHistory(run);
  CheckNetmailDirectory(run, configuration);
  return std::move(run.findings);
}

Text FindingLine(const Finding& finding) {
  return CaretNotation(finding.place) + ": " + CaretNotation(finding.sentence) + "\n";
}

}  // namespace kestro
