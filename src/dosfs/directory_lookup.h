// SPDX-License-Identifier: GPL-2.0-or-later
// Finding files by name or wildcard pattern: the find-first/find-next service
// of DOS over the host directory's 8.3 aliases. There is one lookup per run: starting one
// replaces whatever lookup was running. Names come back as bare upper-case
// 8.3 names (no drive, no directory); the empty text means no (further)
// match. Only ordinary files match, read-only ones included: never
// directories, hidden files (host dot-files) or system files (sockets,
// FIFOs, devices).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_name.h"

#include "runtime/failure.h"
#include "runtime/text.h"

namespace kestro {

namespace platform {
class FileSystem;
}

// The names that the entries of one directory showed as when it was listed
// (DirectoryLookup::NamesTaken): whether a name is taken there, as a lookup
// by that name would have found.
class NameSet {
 public:
  NameSet() = default;
  explicit NameSet(std::vector<platform::NameCells> names);

  // Whether an entry shows as `name`, a bare 8.3 name without wildcards.
  bool Holds(std::string_view name) const;

 private:
  std::vector<platform::NameCells> cells_;  // sorted
};

class DirectoryLookup {
 public:
  explicit DirectoryLookup(platform::FileSystem& fs);

  // Starts a new lookup for the ordinary files matching `pattern`, prepared
  // with PreparePath; a pattern whose last component is empty (empty, or
  // ending in "\", "/" or a drive's ":") looks for "*.*" there. Returns the
  // first name, or the empty text when nothing matches, the directory is
  // missing or the host refuses the lookup. Stops the run only with the
  // failures of PreparePath ("Bad file name", "Device unavailable") and with
  // device failures ("Device I/O error" and the like).
  Text FindFirstFile(std::string_view pattern, Step where = {});

  // The next name of the running lookup; the empty text when it is used up,
  // which ends it. "Illegal function call" when no lookup is running.
  Text FindNextFile(Step where = {});

  // Whether FindFirstFile(name) finds a name. Ends any running lookup.
  bool FileExists(std::string_view name, Step where = {});

  // The names of every entry matching `pattern`, prepared as for
  // FindFirstFile, whatever the entry is (file, directory or system file):
  // all that a lookup by name can meet there, and so all that a new file
  // must not be created under. For a caller that creates many files in one
  // directory without listing it for each. The running lookup goes on as
  // it was. Empty when the directory is missing or the host refuses the
  // listing; stops the run with the failures of FindFirstFile.
  NameSet NamesTaken(std::string_view pattern, Step where = {});

 private:
  platform::FileSystem& fs_;
  std::vector<Text> names_;
  size_t next_ = 0;
  bool running_ = false;
};

}  // namespace kestro
