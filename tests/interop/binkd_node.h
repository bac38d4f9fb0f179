// SPDX-License-Identifier: GPL-2.0-or-later
// A node run by Debian's binkd on loopback, set up as an operator sets one
// up: its own temporary directory with binkd.cfg, the log at loglevel 4, an
// inbound and a BinkleyTerm-style outbound (or the outbound of a tosser).
// One node serves on a free port of 127.0.0.1; the others call it with
// "binkd -p -P", which makes one session and quits. Every process started
// is stopped by its pid.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "e2e/node_dir.h"
#include "interop/ftn_decode.h"

namespace kestro::interop {

struct BinkdSettings {
  std::vector<FtnAddress> addresses;  // the first is the main address
  std::string sysop;
  // "node" lines of the server's binkd.cfg: its links and their passwords.
  std::vector<std::string> links;
  // The outbound for the zone of the main address; empty: one of the node's
  // own directory. Other zones are "OUTBOUND.zzz" beside it.
  std::string outbound;
};

class BinkdNode {
 public:
  // The binkd program found on PATH; empty when it is not installed.
  static std::string Program();
  // A port of 127.0.0.1 that nothing listens on now.
  static int FreePort();

  explicit BinkdNode(const BinkdSettings& settings);
  ~BinkdNode();  // stops the server, if it runs
  BinkdNode(const BinkdNode&) = delete;
  BinkdNode& operator=(const BinkdNode&) = delete;

  // Starts "binkd -s" serving on `port` and waits until it accepts calls.
  // Throws std::runtime_error when it does not within a few seconds.
  void Serve(int port);
  // As Serve, with `binkdCfg` as the whole configuration (which must serve
  // on `port` of 127.0.0.1).
  void ServeWith(const std::string& binkdCfg, int port);
  // The host path of `name` in the node's own directory.
  std::string PathOf(const std::string& name) const { return dir_.PathOf(name); }
  // Waits until the server's log has an end of every session it began
  // (a bounded wait), so that its log is complete.
  void WaitForSessionsToEnd() const;
  // Stops the server by its pid and waits for it.
  void Stop();

  // Puts a request for `files` to `uplink` in the outbound, the way a
  // sysop's file-request tool does: "NNNNnnnn.req".
  void RequestFiles(const FtnAddress& uplink, const std::vector<std::string>& files) const;
  // Calls `uplink` at 127.0.0.1:`port` once ("binkd -p -P"), with
  // `password` (empty: none); returns binkd's exit status, or throws when
  // the call does not end in time.
  int Poll(const FtnAddress& uplink, int port, const std::string& password) const;

  // The packets that arrived in the inbound, sorted.
  std::vector<std::string> InboundPackets() const;
  std::string ReadInboundBytes(const std::string& name) const { return dir_.Read("inbound/" + name); }
  Packet ReadInbound(const std::string& name) const;
  std::string LogPath() const { return dir_.PathOf("binkd.log"); }
  std::string Log() const { return dir_.Read("binkd.log"); }

 private:
  // binkd.cfg with these "node" lines, serving on `port` (0: a client only).
  std::string Config(const std::vector<std::string>& links, int port) const;
  std::string OutboundFor(const FtnAddress& destination) const;

  BinkdSettings settings_;
  e2e::NodeDir dir_;
  pid_t server_ = -1;
};

}  // namespace kestro::interop
