// SPDX-License-Identifier: GPL-2.0-or-later
// The one readdir loop of the platform layer: every entry of a host directory
// but "." and "..", in the host's order. Used inside src/platform only.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/host_error.h"

namespace kestro::platform {

// Hands each entry to `take(const dirent&)`. Failures: the directory's, as
// HostFailure maps them ("Path not found" for a missing one).
template <typename Take>
Status VisitEntries(const std::string& directory, Take take) {
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) return HostFailure(errno, ErrorSubject::Directory);
  int error = 0;
  while (true) {
    errno = 0;
    dirent* entry = readdir(stream);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") take(*entry);
  }
  closedir(stream);
  return error == 0 ? Status() : HostFailure(error);
}

}  // namespace kestro::platform
