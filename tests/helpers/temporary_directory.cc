// SPDX-License-Identifier: GPL-2.0-or-later
#include "helpers/temporary_directory.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestro::testing {

namespace fs = std::filesystem;

// Makes one uniquely named directory per object and offers file operations inside it. The
// constructor creates the directory and stores its path, PathOf turns each relative name into a
// host path for the other operations, and the destructor removes the tree without ever throwing.
TemporaryDirectory::TemporaryDirectory() : TemporaryDirectory(fs::temp_directory_path().string()) {}

TemporaryDirectory::TemporaryDirectory(const std::string& base) {
  std::string pattern = base + "/kestro-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs the string's own buffer; on
  // success pattern holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed under " + base);
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    // Without owner access, as after MakeReadOnly on a directory, its entries could not be
    // removed. Access is added before the iterator descends. Links are skipped because permissions
    // follows them and could change a file outside the tree.
    if (!entry.is_symlink(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string TemporaryDirectory::PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }

void TemporaryDirectory::Write(std::string_view name, std::string_view bytes) const {
  fs::create_directories(fs::path(PathOf(name)).parent_path());
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + std::string(name));
}

std::string TemporaryDirectory::Read(std::string_view name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) return "<missing " + std::string(name) + ">";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TemporaryDirectory::Exists(std::string_view name) const {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(PathOf(name), ignored));
}

// An absent name is no error, but a directory must be empty.
void TemporaryDirectory::Remove(std::string_view name) const { fs::remove(PathOf(name)); }

void TemporaryDirectory::MakeDirectory(std::string_view name) const { fs::create_directories(PathOf(name)); }

void TemporaryDirectory::MakeReadOnly(std::string_view name) const {
  fs::permissions(PathOf(name), fs::perms::owner_write, fs::perm_options::remove);
}

std::vector<std::string> TemporaryDirectory::List(std::string_view directory) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(PathOf(directory))) names.push_back(entry.path().filename().string());
  // The iterator's order is unspecified; sorting makes comparisons repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestro::testing
