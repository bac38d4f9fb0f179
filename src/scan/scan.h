// SPDX-License-Identifier: GPL-2.0-or-later
// The request scan of a run: walks the mailer logs named in logfile.cfg
// (log_walk.h, where the rules that find a request stand) and queues every
// file request from a system outside the operator's own net in the pending
// list and the report, with a chirp and the on-screen counts.
#pragma once

#include <string>
#include <vector>

#include "runtime/text.h"
#include "scan/log_walk.h"

namespace kestro {

class FileTable;
class DirectoryLookup;
class Screen;
class TonePlayer;
class RequestJournal;

struct ScanServices {
  FileTable& files;
  DirectoryLookup& lookup;
  Screen& screen;
  TonePlayer& tones;
  // Where a request from the own net is noted, when the node keeps a
  // journal (the others are noted when dispatch decides on them).
  RequestJournal* journal = nullptr;
};

// Runs the whole scan. `ownNetMatch` is configuration line 7 as read,
// `moreOwnNets` the further own-net texts of the settings file. Returns
// when the log list is exhausted or a listed log is missing (reported on the
// screen with " not found!!"). The failures of the walk stop the run.
void ScanLogs(ScanServices& services, std::string_view ownNetMatch, ScanState& state,
              const std::vector<std::string>& moreOwnNets = {});

}  // namespace kestro
