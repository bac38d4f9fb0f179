// SPDX-License-Identifier: GPL-2.0-or-later
// The check of a node directory (kestro --check): reads the directory as a
// run would and changes nothing, and says, one sentence for each, what would
// stop a run or make it answer wrongly, naming the file (and line) and the
// fix. It looks only through a view of the file system that refuses every
// write.
//
// What it looks for: missing files; lone LF line ends in every text file a
// run reads; a KESTRO.CFG of fewer than nine lines, an own address part
// that is no plain number or does not fit 16 bits, an empty own-net text,
// a line 8 that is neither YES nor NO; blank lines, refused names and
// missing or unusable logs in logfile.cfg, with the 8.3 name to use for a
// host file that has none; log lines that stop every run (longer than a
// line may be, a From line without a comma, an address a run cannot read);
// an answer text too long; a history that makes a run answer systems again
// (a byte 26 before its end, lone LFs, no final line end); work files that
// are read-only, symbolic links, hard-linked, FIFOs, sockets or devices;
// files that steer a run owned by another user, and other users' links on
// the way to the netmail directory or a log; a lock file a run refuses; a
// netmail directory that is missing, not writable or listable, numbered to
// the end or empty; and temporary files left by a killed run or a killed
// kestro-convert, and a run holding the lock now (notes: they stop
// nothing). A settings file that a run refuses is a finding of its own, and
// so are the nodelists it names: each list taken (a note), a list that
// cannot be used or is more than two weeks old, and every line of a list
// that cannot be read (notes). In the spool of the file-request hook: a
// spool the hook cannot use, and (notes) answers left over that the next
// run delivers and files that no run delivers.
#pragma once

#include <vector>

#include "runtime/text.h"
#include "settings/settings.h"

namespace kestro {

namespace platform {
class FileSystem;
class PacketSpool;
}
namespace nodelist {
class Nodelists;
}

struct Finding {
  Text place;     // the file, and ", line N" where there is one
  Text sentence;  // what is wrong, what it does to a run, and the fix
  // False for a note: something worth knowing that neither stops nor
  // misleads a run.
  bool stopsOrMisleads = true;
};

// Checks the node directory that is the current directory of `fs`, with
// `settings` as the run reads them from the settings file, the `nodelists`
// they name (none when null) and the hook's `spool` (read only; not looked
// at when null).
std::vector<Finding> CheckNodeDirectory(platform::FileSystem& fs, const SettingsRead& settings = {},
                                        const nodelist::Nodelists* nodelists = nullptr,
                                        platform::PacketSpool* spool = nullptr);

// "place: sentence" and a line end, every control byte in caret notation.
Text FindingLine(const Finding& finding);

}  // namespace kestro
