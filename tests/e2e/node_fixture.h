// SPDX-License-Identifier: GPL-2.0-or-later
// A node directory set up the way an operator sets one up: configuration,
// log list, logs, answer text and netmail directory, plus helpers for the
// transcript that kestro prints when standard output is redirected.
#pragma once

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/node_dir.h"

namespace kestro::e2e {

struct NodeSettings {
  std::string netmailDir = "NETMAIL";
  std::string zone = "2", net = "250", node = "101";
  std::string subject = "FILES.ZIP";
  std::string fromName = "Node 2:250/101 File Desk";
  std::string ownNetMatch = "2:250/";
  std::string sendDirect = "YES";
};

class NodeTest : public ::testing::Test {
 protected:
  void Configure(const NodeSettings& settings = {});
  // Writes the logs (CR LF lines) and a logfile.cfg naming them in order.
  void Logs(const std::vector<std::pair<std::string, std::vector<std::string>>>& logs);
  void AnswerText(const std::vector<std::string>& lines);

  NodeDir node;
};

// The lines of all parts, in order.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

// A log line with the mailer's 12-byte prefix, so "From " stands in columns
// 13 to 17 and the address starts in column 18.
std::string LogLine(const std::string& text);
// The three lines of one request: IMFILREQ, a passed-over line, the From line.
std::vector<std::string> Request(const std::string& address);
std::vector<std::string> Session(const std::string& sysop, const std::string& address);

// A From address as a remote system may send it: 1:1/1 followed by an
// escape sequence that would retitle a terminal (ESC ] 0 ; OWNED BEL), a
// backspace, DEL, a NUL (which line reading drops) and the code page letter
// 0x81 (u with diaeresis).
inline const std::string HostileAddress = std::string("1:1/1\x1b]0;owned\a\b\x7f") + '\0' + "\x81";

// A regular expression for the failure line a stopped run prints: CR LF,
// the message, the module (KESTRO or FIDO, eight wide) and any address, CR LF.
std::string FailureLine(const std::string& message, const std::string& module = "KESTRO");

// What the redirected run prints, piece by piece.
std::string Counters(int first, int last);  // " 1 \r\n" ...
std::string CounterPlace();                 // the 23 spaces of row 2
std::string Heading(int logNumber);         // "Processing Log File  1  ..." and an empty line
std::string FreqCount(int count);
std::string Completed();

// A Unix socket bound at `path` and left there (a program that died without
// removing it): a system file in a file's place.
void LeaveSocket(const std::string& path);

}  // namespace kestro::e2e
