// SPDX-License-Identifier: GPL-2.0-or-later
// How long the journal keeps its lines: a run drops whole months from its
// front once they lie wholly before the days kept (journal-keep DAYS). The
// lines kept are copied unchanged into a new journal that replaces the old
// one in one rename, so a run stopped midway leaves the old journal whole.
//
// REQUIRES: the caller holds the node directory's lock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/stream_files.h"

namespace kestro {

inline constexpr int DefaultJournalKeepDays = 400;

// Drops from the front of the journal of the node directory of
// `fileSystem` every line up to the first well-formed line dated in the
// month of day `today` - `keepDays` or later, when a well-formed line dated
// before that month stands among them; the lines that are not well formed
// in that stretch go with it. A journal whose first well-formed line is
// kept is only read as far as that line. No journal: nothing to do.
// Returns "" on success (something dropped or not), otherwise what went
// wrong, in words, for a warning; the journal then stays as it was.
std::string DropOldMonths(platform::FileSystem& fileSystem, platform::StreamFiles& streams, int64_t today,
                          int keepDays);

}  // namespace kestro
