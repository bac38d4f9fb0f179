#include "check/settings_check.h"


namespace kestro {

void CheckSettings(CheckRun& run, const SettingsRead& settings) {
  if (!settings.problem) return;
  const SettingsProblem& problem = *settings.problem;
  Text place = ShownHostPath(run, problem.file);
  if (problem.line > 0) place += ", line " + std::to_string(problem.line);
  run.Problem(place, problem.what +
                         ", so every run stops at once with exit status 2, before it touches anything; correct "
                         "it as kestro.conf(5) describes");
}

}  // namespace kestro
