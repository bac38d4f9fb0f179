// SPDX-License-Identifier: GPL-2.0-or-later
// The serials of a run: taken from the counter a block at a time, never
// below the clock, and a counter that refuses stops the run.
#include "fido/message_id_serials.h"

#include <gtest/gtest.h>

#include <set>

#include "helpers/fake_devices.h"
#include "platform/dos_messages.h"
#include "platform/serial_counter.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

// A counter in memory that notes every block asked for.
class CountingCounter final : public platform::SerialCounter {
 public:
  // Hands out the block that starts at the floor or just after the last serial, whichever is
  // higher. A new counter asked for 16 from 32,000 gives 32,000 to 32,015. A refusal returns
  // before last and blocks are touched.
  platform::Status Take(uint32_t floor, uint32_t count, uint32_t& first) override {
    if (refuse) return platform::Status::Failed(msg::PathFileAccessError);
    first = std::max(last + 1, floor);
    last = first + count - 1;
    blocks.push_back(count);
    return {};
  }
  uint32_t last = 0;
  bool refuse = false;
  std::vector<uint32_t> blocks;
};

// Only unixSeconds varies; the calendar fields stay fixed and need not agree with it.
platform::LocalTime At(int64_t unixSeconds) {
  platform::LocalTime time{2026, 12, 25, 10, 0, 0, 0};
  time.unixSeconds = unixSeconds;
  return time;
}

TEST(MessageIdSerialsTest, BlocksGrowAndEverySerialIsNew) {
  CountingCounter counter;
  testing::FixedWallClock clock(At(1'800'000'000));
  MessageIdSerials serials(counter, clock);
  std::set<uint32_t> seen;
  for (int i = 0; i < 10'000; ++i) {
    uint32_t serial = serials.NextSerial();
    EXPECT_TRUE(seen.insert(serial).second) << serial;
  }
  // 32 to the second: 1,800,000,000 * 32 modulo 2^32.
  EXPECT_EQ(*seen.begin(), 1'765'425'152u) << "the clock is the first serial of a new counter";
  // The size doubles up to 4096 and then stays. The first eight blocks hold 4,080 serials, nine
  // hold 8,176 and ten 12,272, so 10,000 serials need exactly ten blocks.
  EXPECT_EQ(counter.blocks, (std::vector<uint32_t>{16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 4096}));
}

TEST(MessageIdSerialsTest, ARunStartsAboveTheLastRunAndTheClock) {
  CountingCounter counter;
  testing::FixedWallClock clock(At(1000));
  MessageIdSerials first(counter, clock);
  EXPECT_EQ(first.NextSerial(), 32'000u);
  // The clock still gives 32,000, but the first run took 16 serials and used one. The counter
  // stands at 32,015, so its next serial wins over the clock.
  MessageIdSerials second(counter, clock);
  EXPECT_EQ(second.NextSerial(), 32'016u) << "above the block of the run before, used or not";
  platform::LocalTime later = At(5000);
  later.hundredth = 50;
  clock.Set(later);
  MessageIdSerials third(counter, clock);
  // 5000 * 32 + 16, well above the 32,031 where the second run's block ended, so here the clock
  // decides.
  EXPECT_EQ(third.NextSerial(), 160'016u) << "half a second is 16";
}

TEST(MessageIdSerialsTest, ACounterThatRefusesStopsTheRun) {
  CountingCounter counter;
  counter.refuse = true;
  testing::FixedWallClock clock(At(1000));
  MessageIdSerials serials(counter, clock);
  std::optional<Failure> stop = FailureOf([&] { serials.NextSerial(); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->message, msg::PathFileAccessError);
}

}  // namespace
}  // namespace kestro
