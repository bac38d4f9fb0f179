// SPDX-License-Identifier: GPL-2.0-or-later
// KESTRO.CFG as a run reads it: the nine lines, the own address, the
// own-net text and the direct-delivery line.
#pragma once

#include "check/check_context.h"

namespace kestro {

// What the other parts take from the configuration.
struct ConfigurationSeen {
  bool read = false;  // all nine lines could be read
  // Lines 1 and 7 as read, when the file has them.
  std::optional<Text> netmailDir;
  std::optional<Text> ownNetMatch;
};
ConfigurationSeen CheckConfiguration(CheckRun& run);

}  // namespace kestro
