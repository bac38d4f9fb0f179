// SPDX-License-Identifier: GPL-2.0-or-later
// The netmail directory of line 1 of KESTRO.CFG: there, writable, with room
// for the next number, and not empty (crashmail never exports 1.msg); and
// what killed runs left in it.
#pragma once

#include "check/check_context.h"
#include "check/configuration_check.h"

namespace kestro {

void CheckNetmailDirectory(CheckRun& run, const ConfigurationSeen& configuration);

}  // namespace kestro
