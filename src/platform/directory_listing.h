// SPDX-License-Identifier: GPL-2.0-or-later
// Host directories as the nodelist reader looks at them: the names an
// operator's directory holds and whether a host path is a regular file, so
// that a list configured by its base name (/var/lib/ftn/NODELIST) is found
// among its daily files. Host paths are taken as given, as StreamFiles
// takes them.
#pragma once

#include <string>
#include <vector>

#include "platform/stream_files.h"

namespace kestro::platform {

class DirectoryListing {
 public:
  virtual ~DirectoryListing() = default;

  // The names of every entry of `directory` but "." and "..", in the
  // host's order.
  // Failures: the directory cannot be listed ("Path not found" and the like).
  virtual StreamStatus ListNames(const std::string& directory, std::vector<std::string>& names) = 0;

  // Whether `path` is a regular file, a symbolic link followed.
  virtual bool IsRegularFile(const std::string& path) = 0;
};

class PosixDirectoryListing final : public DirectoryListing {
 public:
  StreamStatus ListNames(const std::string& directory, std::vector<std::string>& names) override;
  bool IsRegularFile(const std::string& path) override;
};

}  // namespace kestro::platform
