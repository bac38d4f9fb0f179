// SPDX-License-Identifier: GPL-2.0-or-later
#include "check/spool_check.h"

#include "fido/control_lines.h"
#include "fido/packet.h"
#include "platform/packet_spool.h"

namespace kestro {
namespace {

// Makes at most one note per file: for one that cannot be read or parsed as an answer, or for an
// answer old enough to count as left over. A younger answer gets no note.
void CheckPacket(CheckRun& run, platform::PacketSpool& spool, const platform::SpooledPacket& packet) {
  Text place = Text(platform::SpoolDirectoryName) + "/" + packet.name;
  std::string bytes;
  std::optional<ComposedMessage> message;
  // A failed read leaves the message empty, just as bytes that are no answer do, so the branch
  // below takes both.
  if (spool.Read(packet.name, bytes).ok()) message = ReadPacketMessage(bytes);
  if (!message) {
    run.Note(place, "is no answer of the file-request hook, so no run delivers it; move it out of the spool");
  } else if (packet.ageSeconds >= platform::LeftoverAgeSeconds) {
    run.Note(place, "an answer to " + OriginAddressText(message->destination) +
                        " that the mailer has not sent (its session broke); the next run delivers it through "
                        "the netmail directory");
  }
}

}  // namespace

void CheckSpool(CheckRun& run, platform::PacketSpool* spool) {
  if (spool == nullptr) return;
  std::vector<platform::SpooledPacket> packets;
  platform::Status listed = spool->List(packets);
  // A spool that cannot be listed is a problem, not a note, and ends the check before any packet
  // is looked at.
  if (!listed.ok()) {
    run.Problem(platform::SpoolDirectoryName,
                "cannot be used by the file-request hook (\"" + std::string(listed.message()) +
                    "\": it must be a directory of this user), so the hook answers nobody and says so in " +
                    "SRIF.LOG; remove it, and the hook makes it anew");
    return;
  }
  for (const platform::SpooledPacket& packet : packets) CheckPacket(run, *spool, packet);
}

}  // namespace kestro
