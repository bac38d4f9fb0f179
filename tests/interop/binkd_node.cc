// SPDX-License-Identifier: GPL-2.0-or-later
#include "interop/binkd_node.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs binkd as a child process, either as a lasting server or for a single call, and exchanges
// files with it through directories. ServeWith writes a configuration, spawns the server and
// probes its port until it answers; Poll writes a client configuration and waits for the exit
// status. RequestFiles must come before the Poll that is to carry the request, and the inbound is
// read afterwards. The server's pid is kept in server_ until Stop reaps it.
extern char** environ;

namespace kestro::interop {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Also bounds the wait for sessions to end, not just the server's start.
constexpr auto StartTimeout = std::chrono::seconds(10);
constexpr auto PollTimeout = std::chrono::seconds(60);
constexpr auto Pause = std::chrono::milliseconds(20);

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Makes a real connection and drops it at once, so a successful probe looks like an incoming call
// to the server.
bool Accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(port);
  bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return connected;
}

// Starts `argv` with standard input from /dev/null and both outputs
// appended to `outputPath`.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Comes after the open of descriptor 1, since file actions run in order; both outputs then share
  // one open file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the spawn call; the list must end
  // with a null pointer.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and does not report through errno.
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Waits for `pid` up to `timeout`; past it the process is killed, reaped,
// and the wait throws.
int WaitFor(pid_t pid, Clock::duration timeout, const std::string& what) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int status;
    // With WNOHANG, waitpid returns 0 while the child runs. An exit status of 3 is returned as 3,
    // and an end by SIGKILL (9) as 137, as a shell reports it.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      // This wait blocks, but only briefly after SIGKILL, and keeps the child from staying a
      // zombie.
      waitpid(pid, &status, 0);
      throw std::runtime_error(what + " did not end in time");
    }
    std::this_thread::sleep_for(Pause);
  }
}

std::string Hex(int value, int digits) {
  char text[16];
  // The mask keeps the low 16 bits, and digits is a minimum width padded with zeros: Hex(250, 4)
  // gives "00fa" and Hex(2, 3) gives "002".
  std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value) & 0xFFFFu);
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

}  // namespace

std::string BinkdNode::Program() {
  const char* path = std::getenv("PATH");
  // The sbin directories are appended because an ordinary user's PATH often lacks them; what PATH
  // itself holds is tried first.
  std::istringstream dirs(std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string program = dir + "/binkd";
    if (!dir.empty() && access(program.c_str(), X_OK) == 0) return program;
  }
  return "";
}

int BinkdNode::FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. The
  // socket is closed before the return so that the server can bind the port itself.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(s);
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  close(s);
  return ntohs(address.sin_port);
}

BinkdNode::BinkdNode(const BinkdSettings& settings) : settings_(settings) {
  if (settings_.outbound.empty()) settings_.outbound = dir_.PathOf("outbound");
  for (const char* sub : {"inbound", "temp"}) dir_.MakeDirectory(sub);
  // A given outbound may lie outside the node's own directory, so it is created by its full path
  // and not through dir_.
  fs::create_directories(settings_.outbound);
}

BinkdNode::~BinkdNode() { Stop(); }

std::string BinkdNode::Config(const std::vector<std::string>& links, int port) const {
  const BinkdSettings& settings = settings_;
  std::ostringstream config;
  config << "log " << LogPath() << "\nloglevel 4\nconlog 0\n"
         << "domain fidonet " << settings.outbound << " " << settings.addresses.front().zone << "\n"
         << "address";
  for (const auto& address : settings.addresses) config << " " << AddressText(address) << "@fidonet";
  // A client configuration, with port 0, has no iport line.
  if (port != 0) config << "\niport " << port;
  config << "\nsysname \"Loopback test system\"\nlocation \"Loopback\"\nnodeinfo TCP,BINKP\n"
         << "sysop \"" << settings.sysop << "\"\n"
         << "bindaddr 127.0.0.1\n"
         << "inbound " << dir_.PathOf("inbound") << "\ninbound-nonsecure " << dir_.PathOf("inbound") << "\n"
         << "temp-inbound " << dir_.PathOf("temp") << "\n"
         << "try 1\nhold 0\ncall-delay 1\nrescan-delay 1\n";
  for (const auto& link : links) config << "node " << link << "\n";
  return config.str();
}

void BinkdNode::Serve(int port) { ServeWith(Config(settings_.links, port), port); }

void BinkdNode::ServeWith(const std::string& binkdCfg, int port) {
  dir_.Write("binkd.cfg", binkdCfg);
  server_ = Spawn({Program(), "-s", dir_.PathOf("binkd.cfg")}, dir_.PathOf("binkd.out"));
  for (Clock::time_point deadline = Clock::now() + StartTimeout; !Accepts(port);) {
    if (Clock::now() > deadline) {
      // The server is stopped before the throw, so a failed start leaves no process behind; its
      // captured output goes into the message.
      Stop();
      throw std::runtime_error("binkd does not serve on port " + std::to_string(port) + ":\n" +
                               dir_.Read("binkd.out"));
    }
    std::this_thread::sleep_for(Pause);
  }
}

void BinkdNode::WaitForSessionsToEnd() const {
  // The server logs "incoming from" for every call it takes and rc(pid)
  // when the session's process has ended; the probes of Serve also count.
  for (Clock::time_point deadline = Clock::now() + StartTimeout; Clock::now() < deadline;) {
    std::string log = Log();
    // Probes leave log lines on both sides of this comparison, so the totals are compared, not
    // matched by session. When the time runs out the method returns without an error, and the
    // caller sees the log as it stands.
    if (Count(log, "] rc(") >= Count(log, "] incoming from ")) return;
    std::this_thread::sleep_for(Pause);
  }
}

void BinkdNode::Stop() {
  // Makes a second call, or a call before Serve, harmless. It also keeps -1 from kill, which would
  // signal every process the user may signal.
  if (server_ <= 0) return;
  kill(server_, SIGTERM);
  int status;
  waitpid(server_, &status, 0);
  server_ = -1;
}

std::string BinkdNode::OutboundFor(const FtnAddress& destination) const {
  std::string outbound = settings_.outbound;
  // A main address in zone 1 and a destination in zone 2 give the outbound's path with ".002"
  // appended; the main address's own zone uses the plain path.
  if (destination.zone != settings_.addresses.front().zone) (outbound += '.') += Hex(destination.zone, 3);
  return outbound;
}

void BinkdNode::RequestFiles(const FtnAddress& uplink, const std::vector<std::string>& files) const {
  std::string outbound = OutboundFor(uplink);
  fs::create_directories(outbound);
  std::string lines;
  for (const auto& file : files) lines += file + "\r\n";
  // Net and node are four hex digits each: 2:250/101 gives "00fa0065.req". An earlier request file
  // of that name is overwritten.
  std::string name = outbound + "/" + Hex(uplink.net, 4) + Hex(uplink.node, 4) + ".req";
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + name);
  std::fwrite(lines.data(), 1, lines.size(), out);
  std::fclose(out);
}

int BinkdNode::Poll(const FtnAddress& uplink, int port, const std::string& password) const {
  std::string uplinkLine = AddressText(uplink) + "@fidonet 127.0.0.1:" + std::to_string(port) + " " +
                           (password.empty() ? "-" : password);
  // A separate file from binkd.cfg, so a call does not disturb a server's configuration. Its one
  // node line is the uplink; the links in settings_ are not used here.
  dir_.Write("poll.cfg", Config({uplinkLine}, 0));
  pid_t client = Spawn({Program(), "-p", "-P", AddressText(uplink) + "@fidonet", dir_.PathOf("poll.cfg")},
                       dir_.PathOf("poll.out"));
  return WaitFor(client, PollTimeout, "binkd -p");
}

std::vector<std::string> BinkdNode::InboundPackets() const {
  std::vector<std::string> names;
  for (const auto& name : dir_.List("inbound")) {
    // The size test keeps substr in range for short names and leaves out a file named just ".pkt".
    if (name.size() > 4 && name.substr(name.size() - 4) == ".pkt") names.push_back(name);
  }
  return names;
}

Packet BinkdNode::ReadInbound(const std::string& name) const { return DecodePacket(dir_.Read("inbound/" + name)); }

}  // namespace kestro::interop
