// SPDX-License-Identifier: GPL-2.0-or-later
// What the file-request hook reads from outside: an SRIF file, whose name and
// addresses come from the remote system, and a packet found in the spool.
// Besides never crashing: the requester's name is never empty, at most
// MaxNameLength bytes, untrimmed by nothing, and holds no control byte, byte
// 127 or "|" (it becomes the pending entry's name and a log line); at most
// MaxAddresses addresses are kept, each written and read back the same; the
// From line holds no control byte; and a packet that reads as one message
// reads the same once written again.
//
// Input: the bytes, read both as an SRIF file and as a packet.
#include <cstdint>
#include <string>
#include <string_view>

#include "fido/packet.h"
#include "ftn/remote_text.h"
#include "fuzz/fuzz_support.h"
#include "hook/file_request_hook.h"
#include "hook/srif_file.h"
#include "platform/wall_clock.h"

namespace {

using namespace kestro;

bool HoldsControlByteOrBar(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || c == '|') return true;
  }
  return false;
}

void CheckRequester(const Requester& requester) {
  fuzz::Require(!requester.name.empty() && requester.name.size() <= MaxNameLength, "a name of the wrong length:",
                requester.name);
  fuzz::Require(requester.name.front() != ' ' && requester.name.back() != ' ', "an untrimmed name:", requester.name);
  fuzz::Require(!HoldsControlByteOrBar(requester.name), "a control byte or a bar in the name:", requester.name);
  fuzz::Require(requester.addresses.size() <= MaxAddresses, "more addresses than are kept");
  for (const FtnAddress& address : requester.addresses) {
    fuzz::Require(ParseAddress(AddressText(address)) == address, "an address that reads back otherwise:",
                  AddressText(address));
  }
  if (requester.address) {
    std::string from = FromLine(*requester.address, requester.addresses);
    fuzz::Require(!HoldsControlByteOrBar(from), "a control byte in the From line:", from);
  }
}

void CheckPacket(std::string_view bytes) {
  std::optional<ComposedMessage> message = ReadPacketMessage(bytes);
  if (!message) return;
  platform::LocalTime written{2026, 12, 25, 9, 30, 0, 0};
  fuzz::Require(ReadPacketMessage(PacketBytes(*message, written)) == message,
                "a packet that reads otherwise once written again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckRequester(RequesterOf(ParseSrif(bytes)));
  CheckPacket(bytes);
  return 0;
}
