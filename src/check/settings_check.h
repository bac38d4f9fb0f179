// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file as a run reads it: a run refuses the whole file for its
// first wrong line, so that line is the one finding; and the sequence
// directory of the MSGID serials, which every answer writes.
#pragma once

#include "check/check_context.h"

namespace kestro {

void CheckSettings(CheckRun& run, const SettingsRead& settings);

}  // namespace kestro
