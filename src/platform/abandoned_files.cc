// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/abandoned_files.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/directory_entries.h"
#include "platform/file_system.h"

namespace kestro::platform {
namespace {

// Tells leftover temporary files from those still in use by the process id in their names. A name
// is taken apart first, then that process is probed with signal 0, which delivers nothing, and
// only files whose process is gone are unlinked. A name that does not fit the pattern counts as
// not abandoned and stays.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A process of another user that exists refuses the signal with EPERM.
bool ProcessExists(pid_t process) { return kill(process, 0) == 0 || errno == EPERM; }

}  // namespace

std::optional<pid_t> MakerOf(std::string_view name, TemporaryNaming naming) {
  if (!name.starts_with(naming.prefix) || !name.ends_with(naming.suffix)) return std::nullopt;
  name.remove_prefix(naming.prefix.size());
  name.remove_suffix(naming.suffix.size());
  size_t dash = name.find('-');
  // The second part runs to the end of the name, so another dash fails the digit test: "12-3"
  // passes, "12-3-4" does not.
  if (dash == std::string_view::npos || !AllDigits(name.substr(0, dash)) || !AllDigits(name.substr(dash + 1))) {
    return std::nullopt;
  }
  pid_t maker = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + dash, maker);
  // An id too large for pid_t is an error here. Zero must not reach kill, where it means the
  // caller's own process group.
  if (error != std::errc() || maker <= 0) return std::nullopt;
  return maker;
}

bool IsAbandoned(std::string_view name, TemporaryNaming naming) {
  std::optional<pid_t> maker = MakerOf(name, naming);
  return maker && !ProcessExists(*maker);
}

void RemoveAbandoned(const std::string& hostDirectory, TemporaryNaming naming) {
  // A directory that cannot be listed holds nothing to remove here.
  (void)VisitEntries(hostDirectory, [&](const dirent& entry) {
    if (IsAbandoned(entry.d_name, naming)) unlink(JoinHostPath(hostDirectory, entry.d_name).c_str());
  });
}

}  // namespace kestro::platform
