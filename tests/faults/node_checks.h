// SPDX-License-Identifier: GPL-2.0-or-later
// What the fault tests check in a node directory after a run that was
// stopped or killed: work files of whole CR LF lines, stored messages that
// are complete, no temporary file a tosser could take for a message, and a
// history that names only systems whose answers exist.
#pragma once

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/node_fixture.h"

namespace kestro::faults {

// A work file cut into its whole CR LF lines and what follows the last
// CR LF (the line a killed run was writing; empty otherwise).
struct WorkFileLines {
  std::vector<std::string> lines;
  std::string unfinished;
};
WorkFileLines LinesOf(std::string_view bytes);

// A system as an answer names it: the address as the INTL line and the TOPT
// line give it ("2:5020/7" or "2:5020/7.1") and the operator's name.
struct System {
  std::string address;
  std::string name;

  friend auto operator<=>(const System&, const System&) = default;
  friend std::ostream& operator<<(std::ostream& out, const System& s) { return out << s.address << " " << s.name; }
};

// The system a pending-list or history entry "2:5020/7.1  |NAME   |" names,
// with the name upper-cased (ToUpper) as the history holds it and cut to
// what a message's to-name field keeps; nullopt for a line of another shape
// (the history's start line).
std::optional<System> SystemOfEntry(std::string_view entry);

// The system a stored message answers, or nullopt unless the message is
// complete: the 190-byte header, the INTL line with `origin`, the FLAGS
// line, the TOPT line for a point, then exactly `body`.
std::optional<System> AnsweredBy(std::string_view message, std::string_view body, std::string_view origin);

// The state of a netmail directory.
struct Netmail {
  std::vector<std::string> messages;    // N.msg files, complete or not
  std::vector<std::string> incomplete;  // those of them that are not complete
  std::vector<std::string> others;      // anything else: temporaries left behind
  std::multiset<System> answered;       // the systems the complete ones answer
};
// A missing directory holds nothing.
Netmail ReadNetmail(const std::string& directory, std::string_view body, std::string_view origin);

// Whether a tosser would take the file `name` for a stored message: any
// name ending in .msg, in any case.
bool LooksLikeAMessage(std::string_view name);

// The node as the fault tests set it up: the usual configuration, the
// answer text and the netmail directory, and a log list naming `logs`.
struct FaultNode {
  std::string netmailDir = "NETMAIL";
  std::vector<std::string> logs;
};
void WriteNodeFiles(const std::string& directory, const FaultNode& node);

// The answer text the fault nodes send.
inline const std::vector<std::string> AnswerLines = {"Your file request has reached us.",
                                                     "We answer each system once."};
// The origin in the INTL line of the fault nodes' answers.
inline constexpr std::string_view Origin = "2:250/101";

// Reads a host file whole; the empty text when it is missing.
std::string ReadHostFile(const std::string& path);

// The systems the entries of a work file name, its lines read as dispatch
// reads them (NUL bytes dropped).
std::set<System> SystemsIn(std::string_view workFile);

// What a check lets pass that a run stopped from inside never leaves.
struct Allowance {
  // Each work file may end in one unfinished line: a run killed while it
  // wrote that line.
  bool unfinishedLine = false;
  // Temporary files of stored messages may be left in the netmail
  // directory: a run killed while it wrote an answer. (They are host
  // dot-files, never seen by a lookup.)
  bool temporaries = false;
};

// What must hold in the node directory `node` after any run, stopped from
// inside or killed from outside: each work file consists of whole CR LF
// lines, every pending entry has its shape, every N.msg is complete, nothing
// a tosser would take for a message is left beside them, no temporary is
// left, and every system in the history has its answer (perhaps two: a run
// killed between writing an answer and adding its entry to the history
// leaves the system to be answered again) -- with what `allowed` lets pass.
// The history's first `earlierHistory` bytes, which earlier runs wrote whose
// answers are gone, are not looked at. Returns the netmail directory's state.
Netmail ExpectNothingLost(const std::string& node, Allowance allowed = {}, size_t earlierHistory = 0);

}  // namespace kestro::faults
