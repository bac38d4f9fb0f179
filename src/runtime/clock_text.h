// SPDX-License-Identifier: GPL-2.0-or-later
// The date and time texts of the history, the report and stored messages,
// read afresh from the wall clock at every call.
#pragma once

#include "runtime/text.h"

namespace kestro {

namespace platform {
class WallClock;
}

// MM-DD-YYYY.
Text DateText(const platform::WallClock& clock);
// HH:MM:SS, seconds rounded by the hundredths; the hours never wrap (24:00:00).
Text TimeText(const platform::WallClock& clock);

}  // namespace kestro
