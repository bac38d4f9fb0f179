// SPDX-License-Identifier: GPL-2.0-or-later
// crashmail, the tosser of Debian's FidoNet tools, set up as the tosser that
// works beside kestro on node 2:250/101 (or, for the other end of a route,
// on the node a test names): its own temporary directory (prefs, log,
// inbound, a BinkleyTerm-style outbound), the node's netmail directory as its
// *.msg netmail area with the high-water mark in 1.msg, and every netmail
// routed straight to its destination, points included.
#pragma once

#include <string>
#include <vector>

#include "e2e/node_dir.h"
#include "interop/ftn_decode.h"

namespace kestro::interop {

// The node crashmail tosses for; its zone is the zone of the main outbound.
inline constexpr FtnAddress OwnNode = {2, 250, 101, 0};

class CrashmailPeer {
 public:
  // The crashmail program found on PATH; empty when it is not installed.
  static std::string Program();

  // The tosser of node `own` (OwnNode unless said), whose netmail area is
  // `netmailArea`.
  // REQUIRES: Program() is not empty; `netmailArea` is an absolute path.
  explicit CrashmailPeer(const std::string& netmailArea, const FtnAddress& own = OwnNode);

  // Runs "crashmail SCAN", which exports the new netmail of the area into
  // packets in the outbound. Returns its exit status and what it printed.
  e2e::RunResult Scan() const;
  // Puts `packet` into the inbound as `name` and runs "crashmail TOSS",
  // which imports its netmail into the netmail area.
  e2e::RunResult Toss(const std::string& name, const std::string& packet) const;

  // The packet files in the outbound, relative to the tosser directory,
  // sorted: what the mailer would send.
  std::vector<std::string> OutboundFiles() const;
  Packet ReadPacket(const std::string& name) const;
  std::string PacketBytes(const std::string& name) const;
  // The host path of the main zone's outbound, where a mailer picks the
  // packets up (other zones: ".ZZZ" added).
  std::string OutboundDirectory() const;
  // Removes the outbound, as the mailer does once it has sent everything.
  void ClearOutbound() const;

 private:
  e2e::NodeDir dir_;
};

// The outbound file that holds netmail of normal flavour for `destination`:
// "outbound/NNNNnnnn.out" for the own zone, "outbound.ZZZ/..." for another
// one, and ".../NNNNnnnn.pnt/0000PPPP.out" for a point (net, node, zone and
// point in lower-case hexadecimal).
std::string NormalFlavourPacketName(const FtnAddress& destination);

// The 1.msg that crashmail keeps in a *.msg area as its high-water mark,
// holding `mark`: the number of the highest message it has exported.
std::string HighWaterMarkMessage(int mark);

}  // namespace kestro::interop
