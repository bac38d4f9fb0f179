// The request scan: walks the mailer logs named in logfile.cfg and queues
// every file request from a system outside the operator's own net in the
// pending list and the report, with a chirp and the on-screen counts.
//
// A request is a line holding "IMFILREQ" followed, somewhere below, by the
// first line holding one of "From 1" to "From 6" (the From line), whose
// address runs from column 18 to the next comma. The requester's name is the
// last "SysOp:" line seen, from column 20.
#pragma once

#include <string>
#include <vector>

#include "runtime/failure.h"
#include "runtime/text.h"

namespace kestro {

class FileTable;
class DirectoryLookup;
class Screen;
class TonePlayer;

inline constexpr std::string_view LogListName = "logfile.cfg";
inline constexpr std::string_view SysopMark = "SysOp:";
inline constexpr std::string_view RequestMark = "IMFILREQ";

// The segment of the address of every step of the scan: a failure there
// that names a file names a log, or the log list.
inline constexpr uint16_t ScanSegment = 0xCDCC;

// Scan state, kept for the whole run.
struct ScanState {
  double logNumber = 0;   // log-list lines taken so far
  double lineNumber = 0;  // top-level lines read of the current log
  double freqCount = 0;   // requests queued in the whole run
  // The most recent "SysOp:" line, across logs: the requester's name is its
  // text from column 20, trimmed, taken when a request needs it.
  Text sysopLine;
};

struct ScanServices {
  FileTable& files;
  DirectoryLookup& lookup;
  Screen& screen;
  TonePlayer& tones;
};

// The pieces of a request as the scan finds it, for the check of a node
// directory, which must find the same requests.
//
// The operator's name on a line holding SysopMark: from column 20, trimmed.
Text SysopName(std::string_view sysopLine);
// Reads on from a line holding RequestMark to the request's From line, into
// `line`. False when the log ends first, which ends the request unanswered.
// The lines without "From " on the way are passed in bulk.
bool ReadToFromLine(FileTable& files, int log, Text& line);
// The address of a From line: from column 18 up to the next comma. "Illegal
// function call" when no comma comes.
Text RequestAddress(std::string_view fromLine, Step where = {});
// The pending entry of a request: address, "  |", name, "   |".
Text RequestEntry(std::string_view address, std::string_view sysopName, Step where = {});
// Whether the From line holds `ownNet` (line 7 of KESTRO.CFG, trimmed): such
// a request is passed over.
bool IsFromOwnNet(std::string_view fromLine, std::string_view ownNet);
// The texts that mark a request as one from the own nets: line 7 of
// KESTRO.CFG trimmed, then the further texts of the settings file.
std::vector<Text> OwnNetTexts(std::string_view ownNetMatch, const std::vector<std::string>& moreOwnNets);
// Whether the From line holds any of `ownNets`.
bool IsFromAnyOwnNet(std::string_view fromLine, const std::vector<Text>& ownNets);

// Runs the whole scan. `ownNetMatch` is configuration line 7 as read,
// `moreOwnNets` the further own-net texts of the settings file. Returns
// when the log list is exhausted or a listed log is missing (reported on the
// screen with " not found!!"). A From line without a comma at or after column
// 18 stops the run with "Illegal function call".
void ScanLogs(ScanServices& services, std::string_view ownNetMatch, ScanState& state,
              const std::vector<std::string>& moreOwnNets = {});

}  // namespace kestro
