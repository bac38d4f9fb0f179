// SPDX-License-Identifier: GPL-2.0-or-later
// Temporary files that a process names after itself (PREFIX<process id>-
// <count>SUFFIX) so that two processes never pick one name, and that a
// killed process leaves behind: told from those of a process still running,
// and removed. The hidden files of stored messages (.kestro-) and those of
// kestro-convert's output (.convert-...tmp) are both named so.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestro::platform {

struct TemporaryNaming {
  std::string_view prefix;
  std::string_view suffix;
};

// The process that made the temporary file `name`, or nothing when the
// name is not one of `naming`.
std::optional<pid_t> MakerOf(std::string_view name, TemporaryNaming naming);

// Whether the file `name` is one of `naming` whose process no longer
// exists. A process of another user that exists counts as existing.
bool IsAbandoned(std::string_view name, TemporaryNaming naming);

// Removes the abandoned files of `naming` in `hostDirectory`. What cannot
// be listed or removed is left: this is housekeeping, it cannot fail.
void RemoveAbandoned(const std::string& hostDirectory, TemporaryNaming naming);

}  // namespace kestro::platform
