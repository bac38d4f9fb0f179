// SPDX-License-Identifier: GPL-2.0-or-later
// What the parts of the check of a node directory share: the read-only view
// and the run's file services on it, the findings collected so far, and the
// ways every part looks at a text file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/node_check.h"
#include "check/read_only_file_system.h"
#include "check/text_ends.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "runtime/failure.h"
#include "runtime/text.h"

namespace kestro {

namespace nodelist {
class Nodelists;
}

struct CheckRun {
  explicit CheckRun(platform::FileSystem& viewed) : view(viewed), files(view), lookup(view) {}

  void Problem(std::string_view place, std::string_view sentence);
  void Note(std::string_view place, std::string_view sentence);

  ReadOnlyFileSystem view;
  FileTable files;
  DirectoryLookup lookup;
  std::vector<Finding> findings;
};

// A file of the node directory, found as a run finds it.
struct NodeFile {
  Text name;             // the name the run opens, such as KESTRO.CFG
  bool found = false;    // FileExists: an ordinary file of that name exists
  std::string hostPath;  // where that name leads on the host (when found)
  Text shown;            // the host name to show: relative to the node directory when inside it
};
NodeFile FindNodeFile(CheckRun& run, std::string_view name);

// A host path as the findings show it: relative to the node directory when
// it lies inside it.
Text ShownHostPath(const CheckRun& run, const std::string& hostPath);

// "1 line", "8 lines".
Text CountOf(int64_t count, std::string_view thing);

// Reads the text file `name` as a run does, handing each line and its
// number to `each`, after at most `most` lines; returns the failure the
// reading stopped with (such as "Out of string space" for a line too long,
// failure.line naming it), or nothing at the end of the file.
std::optional<Failure> ReadTextLines(CheckRun& run, std::string_view name,
                                     const std::function<void(const Text&, int64_t)>& each,
                                     int64_t most = INT64_MAX);

// Lone LFs in a file of the node directory; `consequence` says what they do
// to a run, `otherFix` follows the fix.
void CheckLineEnds(CheckRun& run, const NodeFile& file, const TextEnds& ends, std::string_view consequence,
                   std::string_view otherFix = "");
// The failure that stopped ReadTextLines (a line too long, a file that
// cannot be read): `when` a run stops there ("every run"), and what follows
// the stop in the sentence.
void CheckLineLength(CheckRun& run, const NodeFile& file, const std::optional<Failure>& stop,
                     std::string_view when, std::string_view afterwards = "");

// A file whose content steers a run (KESTRO.CFG, logfile.cfg, MESSAGE.TXT)
// that belongs to a user other than this one and root: `when` a run stops
// with "Path/File access error" before it reads it.
void CheckTrustedOwner(CheckRun& run, const NodeFile& file, std::string_view when);

// How to look at one text file that a run reads.
struct TextFileCheck {
  // The problem when the file is missing; empty when a missing file is none
  // (a run starts it).
  std::string_view missing = {};
  // For a file whose content steers a run: when a run stops if another user
  // owns it (CheckTrustedOwner); empty when its owner does not matter.
  std::string_view trustedWhen = {};
  // What LF line ends do to a run (CheckLineEnds), and what follows the
  // fix; empty when the caller looks at the line ends itself.
  std::string_view lineEnds = {};
  std::string_view otherFix = {};
  // How much of the file the line ends are counted in.
  int64_t examined = INT64_MAX;
};
struct TextFileSeen {
  NodeFile file;
  TextEnds ends;
};
// The text file `name` found as a run finds it, its owner and its line ends
// looked at, the findings made; nothing when it is missing.
std::optional<TextFileSeen> CheckTextFile(CheckRun& run, std::string_view name, const TextFileCheck& check);

// The symbolic link of another user (neither this one nor root) on the way
// to `name`, a file or a directory ending in a separator, as a run names
// it: a run refuses to follow it. Named, with the fix, as `what` (the
// netmail directory, a listed log), which `when` a run stops at. Returns
// whether there was one.
bool CheckLinksOnTheWay(CheckRun& run, std::string_view name, std::string_view what, std::string_view when);

}  // namespace kestro
