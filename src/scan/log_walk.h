// SPDX-License-Identifier: GPL-2.0-or-later
// The walk over logfile.cfg and the logs it lists, with the rules that find
// a request, written once: the run's scan (scan.h) shows and queues what the
// walk meets, and the check of a node directory (--check) takes it as
// findings, so that both find the same requests and stop at the same lines
// with the same failures.
//
// A request is a line holding "IMFILREQ" followed, somewhere below, by the
// first line holding one of "From 1" to "From 6" (the From line), whose
// address runs from column 18 to the next comma. The requester's name is the
// last "SysOp:" line seen, from column 20, in this log or one before it. In
// the order a run takes them: the address is read, the pending entry
// composed (for a From line holding an own-net text only its length
// checked, as composing it would), and then such a From line passes the
// request over.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/failure.h"
#include "runtime/text.h"

namespace kestro {

class FileTable;
class DirectoryLookup;

inline constexpr std::string_view LogListName = "logfile.cfg";
inline constexpr std::string_view SysopMark = "SysOp:";
inline constexpr std::string_view RequestMark = "IMFILREQ";

// The segment of the address of every step of the walk and the scan: a
// failure there that names a file names a log, or the log list.
inline constexpr uint16_t ScanSegment = 0xCDCC;
// The steps of the walk that the check of a node directory tells apart: a
// listed name looked up (a name DOS refuses stops the run there), and the two
// steps of a request that stop a run on what a log holds, a From line
// without a comma at or after column 18 and an address and an operator's
// name that make an entry longer than 32767 bytes (both "Illegal function
// call").
inline constexpr Step LookingUpAListedLog{0xCDCC, 0x0096, "reading the log list"};
inline constexpr Step ReadingARequestAddress{0xCDCC, 0x0066, "scanning a log"};
inline constexpr Step ComposingARequestEntry{0xCDCC, 0x0067, "scanning a log"};

// Scan state, kept for the whole run.
struct ScanState {
  double logNumber = 0;   // log-list lines taken so far
  double lineNumber = 0;  // top-level lines of the current log counted so far (by the run)
  double freqCount = 0;   // requests queued in the whole run
  // The most recent "SysOp:" line, across logs: the requester's name is its
  // text from column 20, trimmed, taken when a request needs it.
  Text sysopLine;
};

// What the walk meets, in the order a run meets it.
class LogVisitor {
 public:
  virtual ~LogVisitor() = default;

  // Line `listLine` of the log list names a log as `listed` (as it stands).
  // `walk` looks that log up and walks it, every failure inside naming the
  // log list's line unless it names the log: the run calls it as it is, the
  // check around findings of its own.
  virtual void Listed(const Text& /*listed*/, int64_t /*listLine*/, const std::function<void()>& walk) { walk(); }
  // The log `logName` (trimmed and upper-cased) is not found. True ends the
  // walk, as it ends the run's scan; false goes on with the next listed.
  virtual bool Missing(const Text& logName) = 0;
  // The log `logName`, the state's logNumber-th listed, is open.
  virtual void Opened(const Text& /*logName*/) {}
  // `count` more top-level lines of the log were taken.
  virtual void Counted(size_t /*count*/) {}
  // A line the walk read whole to look at (lines passed in bulk hold no
  // mark), the `number`-th of its log.
  virtual void Read(std::string_view /*line*/, int64_t /*number*/) {}
  // A request from outside the own nets, at line `number` of its log (the
  // From line): `entry` is its pending entry as composed.
  virtual void Found(const Text& entry, int64_t number) = 0;
  // A request from one of the own nets, passed over: its pending entry, not
  // composed, would be of `address` and `sysopName` (ComposeEntry), and
  // fits.
  virtual void PassedOver(std::string_view /*address*/, std::string_view /*sysopName*/) {}
};

// The texts that mark a request as one from the own nets: line 7 of
// KESTRO.CFG trimmed, then the further texts of the settings file.
std::vector<Text> OwnNetTexts(std::string_view ownNetMatch, const std::vector<std::string>& moreOwnNets);
// Whether the From line holds any of `ownNets`: such a request is passed
// over.
bool IsFromAnyOwnNet(std::string_view fromLine, const std::vector<Text>& ownNets);

// Walks the log list and each log it names, in order, until the list ends
// or the visitor ends it at a missing log. A request whose From line holds
// one of `ownNets` is passed over. The failures of the walk (a line too
// long, a From line without its comma, an entry too long, a name DOS
// refuses) stop it, naming the log and its line or the log list's line.
void WalkLogs(FileTable& files, DirectoryLookup& lookup, const std::vector<Text>& ownNets, ScanState& state,
              LogVisitor& visitor);

}  // namespace kestro
