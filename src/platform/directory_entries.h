// SPDX-License-Identifier: GPL-2.0-or-later
// The platform layer's own host directory helpers, used inside src/platform
// only: the one readdir loop (every entry of a host directory but "." and
// "..", in the host's order) and the one sync of a directory's names.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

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

// Makes the name changes in `directory` (a file made, linked, renamed)
// survive a crash. False, with errno, when the directory could not be opened
// or synced; some file systems refuse, which leaves the durability of its
// names to the host.
inline bool SyncDirectory(const std::string& directory) {
  int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  bool synced = fsync(descriptor) == 0;
  close(descriptor);
  return synced;
}

}  // namespace kestro::platform
