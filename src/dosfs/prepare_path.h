// SPDX-License-Identifier: GPL-2.0-or-later
// The preparation of every name KESTRO opens, deletes or looks up into an
// absolute upper-case 8.3 DOS path, the form in which names are compared and
// handed to the host file system.
#pragma once

#include <optional>
#include <string_view>

#include "runtime/failure.h"
#include "runtime/text.h"

namespace kestro {

namespace platform {
class FileSystem;
}

// Turns a name or pattern into an absolute upper-case 8.3 DOS path such as
// C:\BBS\LOG.SPM: the drive (only C: exists), the current directory of `fs`
// in front of a relative name (taken as the host gives it, never refused),
// trailing spaces and NULs dropped, a-z upper-cased, "." and ".." applied,
// each component shaped to 8.3 (ABCDEFGHIJ is ABCDEFGH.IJ), separators "\"
// and "/" kept as typed. Fails with "Device unavailable" for another drive and
// "Bad file name" for a forbidden character, a component beginning with a
// space or ".", ".." at the root, a second ".", or over 129 characters.
Text PreparePath(platform::FileSystem& fs, std::string_view name, Step where = {});

// The same without stopping: nothing where PreparePath would fail. For the
// housekeeping that may find a name unusable without that being a failure.
std::optional<Text> PreparedPathOrNothing(platform::FileSystem& fs, std::string_view name);

}  // namespace kestro
