// SPDX-License-Identifier: GPL-2.0-or-later
// The files a run writes or keeps in the node directory (the pending list,
// the report and the history), the node directory itself, and the answer
// text.
#pragma once

#include "check/check_context.h"

namespace kestro {

void CheckWorkFiles(CheckRun& run);
void CheckAnswerText(CheckRun& run);
void CheckHistory(CheckRun& run);

}  // namespace kestro
