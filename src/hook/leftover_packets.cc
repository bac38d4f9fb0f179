// SPDX-License-Identifier: GPL-2.0-or-later
#include "hook/leftover_packets.h"

#include <optional>
#include <string>
#include <vector>

#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "fido/control_lines.h"
#include "fido/message_numbering.h"
#include "fido/packet.h"
#include "hook/file_request_hook.h"
#include "platform/packet_spool.h"
#include "platform/signal_ending.h"
#include "platform/wall_clock.h"
#include "runtime/failure.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

Text DeliveryLine(const platform::LocalTime& when, const std::string& packet, const ComposedMessage& message,
                  int16_t number) {
  return HookLogTime(when) + " " + OriginAddressText(message.destination) + " leftover " + packet +
         " delivered through the netmail directory as " + std::to_string(number) + ".msg";
}

// The packet is taken out of the spool before its message is written: once
// out, the mailer can no longer send it as well.
bool Deliver(LeftoverServices& services, MessageNumbering& numbering, std::string_view netmailDir,
             const std::string& name) {
  std::string bytes;
  if (!services.spool.Read(name, bytes).ok()) return false;
  std::optional<ComposedMessage> message = ReadPacketMessage(bytes);
  if (!message) return false;
  platform::SignalsHeldOff held;
  if (!services.spool.Remove(name).ok()) return false;
  int16_t number = 0;
  if (std::optional<Failure> failure = FailureOf([&] {
        number = WriteStoredMessageBytes(numbering, netmailDir, StoredMessageBytes(*message));
      })) {
    std::string again;
    (void)services.spool.Put(bytes, again);
    throw *failure;
  }
  // The hook's log says where the answer went; the delivery stands even
  // when the log cannot take the line.
  (void)FailureOf([&] {
    AppendLine(services.files, HookLogName, DeliveryLine(services.clock.Now(), name, *message, number));
  });
  return true;
}

}  // namespace

int DeliverLeftoverPackets(LeftoverServices& services, std::string_view netmailDir) {
  std::vector<platform::SpooledPacket> packets;
  if (!services.spool.List(packets).ok()) return 0;
  MessageNumbering numbering(services.files, services.lookup);
  int delivered = 0;
  for (const platform::SpooledPacket& packet : packets) {
    if (packet.ageSeconds >= platform::LeftoverAgeSeconds && Deliver(services, numbering, netmailDir, packet.name)) {
      ++delivered;
    }
  }
  return delivered;
}

}  // namespace kestro
