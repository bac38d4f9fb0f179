// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh host directory for one test (a node directory, a netmail directory,
// a scratch tree), removed with everything in it when the test ends, and the
// few host file operations that tests use to set it up and look at it from the
// outside (the system under test reaches the host only through src/platform).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestro::testing {

// Lines joined with CR LF after each: the shape of every file kestro reads
// and writes.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

class TemporaryDirectory {
 public:
  // Under the system's temporary directory, or under `base`.
  TemporaryDirectory();
  explicit TemporaryDirectory(const std::string& base);
  // Gives every file back its owner's write access, then removes the tree.
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  // The host path of `name`, relative to the directory.
  std::string PathOf(std::string_view name) const;
  std::string operator/(std::string_view name) const { return PathOf(name); }

  // Creates the directories on the way as needed; throws when it cannot.
  void Write(std::string_view name, std::string_view bytes) const;
  // The bytes of the file, or "<missing NAME>" when there is none, so that a
  // comparison with the expected bytes shows what went wrong.
  std::string Read(std::string_view name) const;
  // Whether the entry exists, a dangling symbolic link included.
  bool Exists(std::string_view name) const;
  void Remove(std::string_view name) const;
  void MakeDirectory(std::string_view name) const;
  void MakeReadOnly(std::string_view name) const;
  // The host names in a directory of the tree (sorted), "." for the tree itself.
  std::vector<std::string> List(std::string_view directory = ".") const;

 private:
  std::string path_;
};

}  // namespace kestro::testing
