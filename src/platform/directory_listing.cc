// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/directory_listing.h"

#include <sys/stat.h>

#include "platform/directory_entries.h"

namespace kestro::platform {

// Each call asks the host afresh and keeps nothing between calls.
StreamStatus PosixDirectoryListing::ListNames(const std::string& directory,
                                           std::vector<std::string>& names) {
  // Names are appended to what `names` already holds, and those read before a failure stay in it.
  Status listed = VisitEntries(directory, [&](const dirent& entry) { names.emplace_back(entry.d_name); });
  return listed.ok() ? StreamStatus() : StreamStatus::Failed(std::string(listed.message()));
}

bool PosixDirectoryListing::IsRegularFile(const std::string& path) {
  struct stat status;
  // A path that cannot be examined counts as no regular file.
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace kestro::platform
