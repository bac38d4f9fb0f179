// The request scan: walks the mailer logs named in logfile.cfg and queues
// every file request from a system outside the operator's own net in the
// pending list and the report, with a chirp and the on-screen counts.
//
// A request is a line holding "IMFILREQ" followed, somewhere below, by the
// first line holding one of "From 1" to "From 6" (the From line), whose
// address runs from column 18 to the next comma. The requester's name is the
// last "SysOp:" line seen, from column 20.
#pragma once

#include "runtime/text.h"

namespace kestro {

class FileTable;
class DirectoryLookup;
class Screen;
class TonePlayer;

inline constexpr std::string_view LogListName = "logfile.cfg";

// Scan state, kept for the whole run.
struct ScanState {
  double logNumber = 0;   // log-list lines taken so far
  double lineNumber = 0;  // top-level lines read of the current log
  double freqCount = 0;   // requests queued in the whole run
  Text sysopName;         // from the most recent "SysOp:" line, across logs
};

struct ScanServices {
  FileTable& files;
  DirectoryLookup& lookup;
  Screen& screen;
  TonePlayer& tones;
};

// Runs the whole scan. `ownNetMatch` is configuration line 7 as read. Returns
// when the log list is exhausted or a listed log is missing (reported on the
// screen with " not found!!"). A From line without a comma at or after column
// 18 stops the run with "Illegal function call".
void ScanLogs(ScanServices& services, std::string_view ownNetMatch, ScanState& state);

}  // namespace kestro
