// SPDX-License-Identifier: GPL-2.0-or-later
// KESTRO.CFG: nine lines read by position, stored as read. Trimming and case
// folding happen where a value is used, not here. The run reads it through
// LoadConfiguration; the check of a node directory reads the same lines by
// the same numbers.
//
//   1 netmailDir     directory that receives stored messages, no trailing "\"
//   2-4              the node's own zone, net and node
//   5 answerSubject  subject of the answer; names what was sent in the report
//   6 answerFrom     name the answers are signed with
//   7 ownNetMatch    text marking a requester as own net, e.g. "2:250/"
//   8 sendDirect     "YES" marks answers for direct delivery
//   9                reserved, read and ignored
#pragma once

#include <cstdint>

#include "runtime/text.h"

namespace kestro {

class FileTable;

inline constexpr std::string_view ConfigurationName = "KESTRO.CFG";
inline constexpr int ConfigurationLines = 9;

// The numbers of the lines, counted from 1.
namespace config_line {
inline constexpr int NetmailDir = 1;
inline constexpr int OwnZone = 2;
inline constexpr int OwnNet = 3;
inline constexpr int OwnNode = 4;
inline constexpr int AnswerSubject = 5;
inline constexpr int AnswerFrom = 6;
inline constexpr int OwnNetMatch = 7;
inline constexpr int SendDirect = 8;
}  // namespace config_line

struct Configuration {
  Text netmailDir;
  Text ownZoneText;
  Text ownNetText;
  Text ownNodeText;
  Text answerSubject;
  Text answerFrom;
  Text ownNetMatch;
  Text sendDirect;
  Text reserved;
  int16_t ownZone = 0;
  int16_t ownNet = 0;
  int16_t ownNode = 0;
};

// Reads the nine lines, closes the file, then converts zone, net and node in
// that order with ParseNumber and ToInt16. A missing file stops with "File
// not found", fewer than nine lines with "Input past end of file", a number
// outside 16 bits with "Overflow". Lines past the ninth are never read.
Configuration LoadConfiguration(FileTable& files);

}  // namespace kestro
