// SPDX-License-Identifier: GPL-2.0-or-later
// The nodelists the settings name, as a run takes them: each list named
// with the file taken, its day number and age, and every line it could not
// read; a list that cannot be used, or one past MaxListAgeDays, misleads a
// run about whom to answer.
#pragma once

#include "check/check_context.h"

namespace kestro {

// A nodelist older than this many days is a finding.
inline constexpr int MaxListAgeDays = 14;
void CheckNodelists(CheckRun& run, const nodelist::Nodelists* lists);

}  // namespace kestro
