// SPDX-License-Identifier: GPL-2.0-or-later
// What kestro --init needs of the host to make a new node directory: whether
// the directory may be used (missing, or empty), directories and files made
// anew (never replacing anything), and the operator's answers on a
// terminal. Host errors come back as strerror texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/stream_files.h"

namespace kestro::platform {

class NewNode {
 public:
  virtual ~NewNode() = default;

  enum class Place { Missing, EmptyDirectory, Taken };
  // What is at `path`: nothing, an empty directory, or anything else (a
  // file, a directory with entries, hidden ones included). Failures: the
  // host's reason when it cannot look.
  virtual StreamStatus Look(const std::string& path, Place& place) = 0;

  // Makes the directory `path` (mode 0777 less the umask); its parent must
  // exist. Failures: the host's reason.
  virtual StreamStatus MakeDirectory(const std::string& path) = 0;

  // Writes `bytes` as the new file `path` (mode 0666 less the umask), synced;
  // an existing file is never replaced. Failures: the host's reason.
  virtual StreamStatus WriteNewFile(const std::string& path, std::string_view bytes) = 0;

  // The operator's answer to `question` (the answer's line without its line
  // end), when standard input and output are a terminal; nothing without
  // one, or at the end of the input.
  virtual std::optional<std::string> Ask(std::string_view question) = 0;
};

class PosixNewNode : public NewNode {
 public:
  StreamStatus Look(const std::string& path, Place& place) override;
  StreamStatus MakeDirectory(const std::string& path) override;
  StreamStatus WriteNewFile(const std::string& path, std::string_view bytes) override;
  std::optional<std::string> Ask(std::string_view question) override;
};

}  // namespace kestro::platform
