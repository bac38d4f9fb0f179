// SPDX-License-Identifier: GPL-2.0-or-later
// The MSGID serials of one run, taken from the node's counter
// (platform/serial_counter.h) a block at a time, so that a run of many
// answers writes the counter a few times, not once for each. The clock
// gives the lowest serial, counting 32 to the second since 1970 (so the 32
// bits of a serial come round every four years and three months, past the
// three years a serial must stay unique): a node directory restored from a
// backup, or a new one, starts above the serials of the past unless those
// ran ahead of the clock. Serials a run took but did not use are never
// used.
#pragma once

#include <cstdint>

namespace kestro {

namespace platform {
class SerialCounter;
class WallClock;
}  // namespace platform

class MessageIdSerials {
 public:
  MessageIdSerials(platform::SerialCounter& counter, const platform::WallClock& clock)
      : counter_(counter), clock_(clock) {}

  // The next serial. The counter refusing stops the run with its message
  // (such as "Path/File access error"), before the serial is used.
  uint32_t NextSerial();

  // The first block holds this many, each further block twice the last, up
  // to MostInBlock.
  static constexpr uint32_t FirstBlock = 16;
  static constexpr uint32_t MostInBlock = 4096;
  static constexpr uint32_t SerialsPerSecond = 32;

 private:
  platform::SerialCounter& counter_;
  const platform::WallClock& clock_;
  uint32_t next_ = 0;
  uint32_t left_ = 0;
  uint32_t block_ = 0;
};

}  // namespace kestro
