// SPDX-License-Identifier: GPL-2.0-or-later
// Looking at host directories the way the file system interface never does:
// every entry, hidden ones and those without an 8.3 alias included, with what
// kind of entry it is and whose it is. The check of a node directory uses
// this to say why a run cannot see a file (no alias, a directory, a dangling
// link) and to find what a run leaves behind; kestro's main looks at the
// owner of the node directory before a run by root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_error.h"

namespace kestro::platform {

enum class EntryKind { RegularFile, Directory, SymbolicLink, Fifo, Socket, Device, Other };

struct HostEntry {
  std::string name;
  // The entry itself: a symbolic link is SymbolicLink, whatever it leads to.
  EntryKind kind = EntryKind::Other;
  // The entry's own user and group (a link's, not its target's).
  uint32_t user = 0;
  uint32_t group = 0;
};

// Every entry of `hostDirectory` but "." and "..", sorted by name.
// Failures: "Path not found" when the directory is missing or no directory,
// a refused listing as HostFailure maps it.
Status ListHostEntries(const std::string& hostDirectory, std::vector<HostEntry>& entries);

// What a symbolic link is.
struct LinkFacts {
  std::string target;           // as it is written in the link
  bool leadsSomewhere = false;  // an entry exists where it leads
  bool ownedByThisUser = false;  // the link belongs to the user this process runs as
};

// The facts of the symbolic link `hostPath`.
// Failures: "File not found" when `hostPath` is missing; as HostFailure
// maps for one that is no link.
Status ReadSymbolicLink(const std::string& hostPath, LinkFacts& link);

// What the file `hostPath` leads to is (symbolic links followed).
struct FileFacts {
  EntryKind kind = EntryKind::Other;
  // It belongs to the user this process runs as, or to root: the owners a
  // run takes its configuration from.
  bool trustedOwner = false;
  uint64_t hardLinks = 0;
  uint32_t user = 0;
  uint32_t group = 0;
};

// Failures: "File not found" when nothing is there, and as HostFailure maps.
Status InspectFile(const std::string& hostPath, FileFacts& facts);

// Whether this process may create entries in the directory `hostDirectory`
// (write and search permission for its user).
bool MayCreateEntriesIn(const std::string& hostDirectory);

// Whether this process may list the directory `hostDirectory` (read and
// search permission for its user).
bool MayListEntriesIn(const std::string& hostDirectory);

}  // namespace kestro::platform
