// SPDX-License-Identifier: GPL-2.0-or-later
// ZIP archives made for tests, as a network packs its nodelist
// (NODELIST.Z52 holding NODELIST.352): members written with deflate, in
// the order given; a member whose name ends in "/" is a directory.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kestro::testing {

struct ZipMember {
  std::string name;
  std::string bytes;
};

// The bytes of the archive. Throws when libarchive refuses to write it.
std::string ZipArchive(const std::vector<ZipMember>& members);

}  // namespace kestro::testing
