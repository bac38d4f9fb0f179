#include "check/node_check.h"

#include "check/check_context.h"

namespace kestro {

std::vector<Finding> CheckNodeDirectory(platform::FileSystem& fs) {
  CheckRun run(fs);
  ConfigurationSeen configuration = CheckConfiguration(run);
  CheckWorkFiles(run);
  CheckLogs(run, configuration);
  CheckAnswerText(run);
  CheckHistory(run);
  CheckNetmailDirectory(run, configuration);
  return std::move(run.findings);
}

Text FindingLine(const Finding& finding) {
  return CaretNotation(finding.place) + ": " + CaretNotation(finding.sentence) + "\n";
}

}  // namespace kestro
