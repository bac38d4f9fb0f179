// SPDX-License-Identifier: GPL-2.0-or-later
// logfile.cfg and the logs it lists, read as the scan reads them: the names
// a run refuses or cannot find, and the log lines that stop every run.
#pragma once

#include "check/check_context.h"
#include "check/configuration_check.h"

namespace kestro {

void CheckLogs(CheckRun& run, const ConfigurationSeen& configuration, const Settings& settings);

}  // namespace kestro
