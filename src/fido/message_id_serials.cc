// SPDX-License-Identifier: GPL-2.0-or-later
#include "fido/message_id_serials.h"

#include <algorithm>

#include "platform/serial_counter.h"
#include "platform/wall_clock.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good.
namespace steps {
constexpr Step NextSerialTake{0x5E1D, 0x0001, "taking the serial of a MSGID"};
}  // namespace steps

}  // namespace

uint32_t MessageIdSerials::NextSerial() {
  if (left_ == 0) {
    block_ = block_ == 0 ? FirstBlock : std::min(block_ * 2, MostInBlock);
    platform::LocalTime now = clock_.Now();
    auto floor = static_cast<uint32_t>(static_cast<uint64_t>(now.unixSeconds) * SerialsPerSecond +
                                       static_cast<uint64_t>(now.hundredth) * SerialsPerSecond / 100);
    platform::Status taken = counter_.Take(floor, block_, next_);
    if (!taken.ok()) StopWithFailure(taken.message(), steps::NextSerialTake);
    left_ = block_;
  }
  --left_;
  return next_++;
}

}  // namespace kestro
