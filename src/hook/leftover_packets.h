// SPDX-License-Identifier: GPL-2.0-or-later
// Answers the mailer never sent: a session that broke before the packet went
// out leaves it in the spool (the mailer erases a packet only once sent). A
// packet still there LeftoverAgeSeconds (platform/packet_spool.h) after it
// was written belongs to a session long over; an ordinary run delivers it
// through the netmail directory as the stored message of the same answer,
// once, and removes it from the spool. A younger packet is left alone: the
// mailer may be sending it.
#pragma once

#include <string_view>

namespace kestro {

class FileTable;
class DirectoryLookup;
namespace platform {
class PacketSpool;
class WallClock;
}  // namespace platform

struct LeftoverServices {
  FileTable& files;
  DirectoryLookup& lookup;
  const platform::WallClock& clock;
  platform::PacketSpool& spool;
};

// Delivers every packet of the spool at least platform::LeftoverAgeSeconds
// old into `netmailDir` (as configured) and removes it, each with one line
// in SRIF.LOG; returns how many. A packet that is no packet of one message
// stays where it is (kestro --check names it). A packet whose message cannot
// be written goes back into the spool, and the run stops as writing a stored
// message stops it; a spool that cannot be listed delivers nothing.
int DeliverLeftoverPackets(LeftoverServices& services, std::string_view netmailDir);

}  // namespace kestro
