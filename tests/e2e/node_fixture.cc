// SPDX-License-Identifier: GPL-2.0-or-later
#include "e2e/node_fixture.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace kestro::e2e {

// Writes the files a kestro run reads and builds the text it is expected to print. Configure, Logs
// and AnswerText fill the node directory and are called before the program is run; Session and
// Request make log lines to pass to Logs. The remaining string helpers give pieces of the
// redirected transcript for a test to join in the order they are printed.
void NodeTest::Configure(const NodeSettings& s) {
  // The settings carry no keys, so their order alone tells them apart.
  node.Write("KESTRO.CFG", CrLf({s.netmailDir, s.zone, s.net, s.node, s.subject, s.fromName,
                                 s.ownNetMatch, s.sendDirect, ""}));
  // The directory is NETMAIL whatever `netmailDir` says; a test that names another has to create
  // it itself.
  node.MakeDirectory("NETMAIL");
}

void NodeTest::Logs(const std::vector<std::pair<std::string, std::vector<std::string>>>& logs) {
  std::vector<std::string> names;
  for (const auto& [name, lines] : logs) {
    node.Write(name, CrLf(lines));
    names.push_back(name);
  }
  node.Write("logfile.cfg", CrLf(names));
}

void NodeTest::AnswerText(const std::vector<std::string>& lines) {
  node.Write("MESSAGE.TXT", CrLf(lines));
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string LogLine(const std::string& text) { return "+ 10:41:25  " + text; }

std::vector<std::string> Request(const std::string& address) {
  return {LogLine("IMFILREQ 0B27A411.REQ (1 entries)"), LogLine("Request FILES.ZIP, no password"),
          LogLine("From " + address + ", 1 file(s) requested, 1 found")};
}

std::vector<std::string> Session(const std::string& sysop, const std::string& address) {
  // An empty `sysop` still leaves a "SysOp: " line, which is how a test makes a request that gives
  // no name.
  std::vector<std::string> lines = {LogLine("Address " + address + "@fidonet, Night Owl"),
                                    LogLine("SysOp: " + sysop)};
  for (auto& line : Request(address)) lines.push_back(line);
  return lines;
}

std::string Counters(int first, int last) {
  std::string text;
  // Counters(1, 2) gives " 1 \r\n 2 \r\n"; a `first` above `last` gives an empty string.
  for (int i = first; i <= last; ++i) {
    text += ' ';
    text += std::to_string(i);
    text += " \r\n";
  }
  return text;
}

std::string CounterPlace() { return std::string(23, ' ') + "\r\n"; }

std::string Heading(int logNumber) {
  return "Processing Log File  " + std::to_string(logNumber) + "  ...\r\n\r\n";
}

std::string FreqCount(int count) {
  return "# of FREQ's not in your net:  " + std::to_string(count) + "\r\n";
}

std::string FailureLine(const std::string& message, const std::string& module) {
  std::string moduleName = module;
  // Pads or cuts to eight characters, so FIDO is followed by four spaces. `message` enters the
  // expression as it is, and any special characters in it keep their regular expression meaning.
  moduleName.resize(8, ' ');
  return "\r\n" + message + " in module " + moduleName + " at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

std::string Completed() { return "Processing Completed!\r\n  KESTRO.LOG Updated!\r\n\r\n"; }

void LeaveSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The comparison is >= because the copy below includes the closing NUL: with the 108 bytes Linux
  // gives sun_path, a path may have 107.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  bool bound = socket >= 0 && bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // Closing the descriptor does not remove the name that bind created, and that leftover is what
  // the caller wants.
  if (socket >= 0) close(socket);
  if (!bound) throw std::runtime_error("cannot bind a socket at " + path);
}

}  // namespace kestro::e2e
