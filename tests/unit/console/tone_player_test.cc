// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/tone_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>
#include <vector>

#include "helpers/fake_devices.h"
#include "platform/step_clock.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

using testing::ManualStepClock;
using testing::RecordingSpeaker;
using testing::SpeakerEvent;
using Events = std::vector<SpeakerEvent>;

constexpr uint16_t Off = 0;

// The request chirp computes each duration as a single-precision quotient.
float ChirpDuration(int16_t frequency) {
  float f = frequency;
  return f / 10000;
}

// Waits, without advancing the clock, until `count` reaches `expected`.
bool Reaches(const std::atomic<int>& count, int expected) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count.load() < expected) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return count.load() == expected;
}

class TonePlayerTest : public ::testing::Test {
 protected:
  // Plays one tone from an idle player to its end; the events it caused,
  // counted in steps from the call.
  Events PlayAlone(int16_t frequency, float duration) {
    long long start = clock_.Now();
    size_t before = speaker_.Events().size();
    player_.Tone(frequency, duration);
    clock_.AdvanceUntilHalted(70000);
    Events events = speaker_.Events();
    events.erase(events.begin(), events.begin() + static_cast<long>(before));
    for (SpeakerEvent& event : events) event.step -= start;
    return events;
  }

  ManualStepClock clock_;
  RecordingSpeaker speaker_{clock_};
  TonePlayer player_{speaker_, clock_};
};

// n = 22 x duration rounded half to even; steps = n + n div 2; divisor =
// 1193180 div frequency. Each tone starts at the first step boundary.
TEST_F(TonePlayerTest, ToneSoundsForItsStepsWithItsDivisor) {
  struct Case {
    int16_t frequency;
    float duration;
    long long steps;
    uint16_t divisor;
  } cases[] = {
      {500, ChirpDuration(500), 1, 2386},     // n 1
      {5500, ChirpDuration(5500), 18, 216},   // n 12
      {9000, ChirpDuration(9000), 30, 132},   // n 20: 19.8 from just below .9
      {4000, ChirpDuration(4000), 13, 298},   // n 9
      {37, 1, 33, 32248},                     // n 22
      {32767, 1, 33, 36},
      {0, 1, 33, 18},                         // above hearing: a pause
      {500, 0.25f, 9, 2386},                  // 5.5 rounds to 6
      {500, 0.75f, 24, 2386},                 // 16.5 rounds to 16
      {500, 3000, 65535, 2386},               // n and steps at their limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frequency << " Hz, " << c.duration
                                      << " ticks");
    Events expected = {{1, c.divisor}, {1 + c.steps, Off}};
    EXPECT_EQ(PlayAlone(c.frequency, c.duration), expected);
  }
}

// Tones 1 and 2 return at once; tone 3 waits until tone 1 has begun, tone 4
// until tone 2 has one step left; the chirp then sounds on for 44 steps.
TEST_F(TonePlayerTest, ChirpWaitsOnlyWhereTheQueueIsFull) {
  std::atomic<int> returned = 0;
  std::jthread run([&] {
    for (int16_t frequency : {500, 5500, 9000, 4000}) {
      player_.Tone(frequency, ChirpDuration(frequency));
      ++returned;
    }
  });
  ASSERT_TRUE(Reaches(returned, 2));
  clock_.Advance();
  ASSERT_TRUE(Reaches(returned, 3)) << "tone 3 after tone 1 began";
  for (int step = 2; step < 19; ++step) {
    clock_.Advance();
    ASSERT_EQ(returned.load(), 3) << "tone 4 already at step " << step;
  }
  clock_.Advance();
  ASSERT_TRUE(Reaches(returned, 4)) << "tone 4 when tone 2 has one step left";
  clock_.AdvanceUntilHalted(100);
  Events expected = {{1, 2386}, {2, 216}, {20, 132}, {50, 298}, {63, Off}};
  EXPECT_EQ(speaker_.Events(), expected);
}

TEST_F(TonePlayerTest, TooShortToneIsNotPlayedAndDoesNotWait) {
  player_.Tone(500, 1);
  player_.Tone(600, 1);
  // Two tones waiting: a playable tone would now wait.
  player_.Tone(500, 0.02f);
  clock_.Advance(2);
  EXPECT_EQ(speaker_.Events(), (Events{{1, 2386}}));
  player_.Stop();
  clock_.AdvanceUntilHalted(10);

  Events before = speaker_.Events();
  player_.Tone(500, 0.02f);
  EXPECT_FALSE(clock_.Running());
  clock_.Advance(5);
  EXPECT_EQ(speaker_.Events(), before);
}

// Zero duration and Stop both silence at once and drop what waits; the
// player falls idle at the next boundary and starts again for a new tone.
TEST_F(TonePlayerTest, ZeroDurationAndStopEmptyTheQueue) {
  struct Case {
    const char* name;
    void (*stop)(TonePlayer&);
  } cases[] = {
      {"zero duration, even with a refused frequency",
       [](TonePlayer& p) { p.Tone(-5, 0); }},
      {"Stop", [](TonePlayer& p) { p.Stop(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualStepClock clock;
    RecordingSpeaker speaker(clock);
    TonePlayer player(speaker, clock);
    player.Tone(500, 1);
    player.Tone(600, 1);
    clock.Advance();
    c.stop(player);
    clock.Advance();
    EXPECT_FALSE(clock.Running());
    player.Tone(700, ChirpDuration(500));
    clock.AdvanceUntilHalted(10);
    Events expected = {{1, 2386}, {1, Off}, {2, Off}, {3, 1704}, {4, Off}};
    EXPECT_EQ(speaker.Events(), expected);
  }
}

TEST_F(TonePlayerTest, RefusesOutOfRangeArguments) {
  struct Case {
    int16_t frequency;
    float duration;
    bool refused;
  } cases[] = {
      {500, -1, true},
      {500, -0.0f, true},
      {500, std::numeric_limits<float>::quiet_NaN(), true},
      {500, 65535.5f, true},  // rounds to 65536
      {500, 65536, true},
      {500, 65535.4f, false},
      {36, 1, true},
      {1, 1, true},
      {-1, 1, true},
      {37, 1, false},
      {0, 1, false},
      {32767, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frequency << " Hz, " << c.duration
                                      << " ticks");
    bool refused = false;
    try {
      player_.Tone(c.frequency, c.duration);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message, msg::IllegalFunctionCall);
      refused = true;
    }
    EXPECT_EQ(refused, c.refused);
    player_.Stop();
  }
}

TEST_F(TonePlayerTest, RefusedFrequencyFailsOnlyAfterTheWait) {
  player_.Tone(500, 1);
  player_.Tone(600, 1);
  std::atomic<int> finished = 0;
  std::exception_ptr error;
  std::jthread run([&] {
    try {
      player_.Tone(36, 1);
    } catch (const Failure&) {
      error = std::current_exception();
    }
    ++finished;
  });
  clock_.Advance();  // 500 Hz begins with 33 steps; 600 Hz alone waits
  for (int step = 2; step < 33; ++step) {
    clock_.Advance();
    ASSERT_EQ(finished.load(), 0) << "step " << step;
  }
  clock_.Advance();  // one step left of 500 Hz
  ASSERT_TRUE(Reaches(finished, 1));
  EXPECT_TRUE(error);
}

TEST_F(TonePlayerTest, WaitUntilIdleReturnsOnceTheSpeakerIsOff) {
  player_.WaitUntilIdle();
  player_.Tone(500, ChirpDuration(5500));
  std::atomic<int> idle = 0;
  std::jthread wait([&] {
    player_.WaitUntilIdle();
    ++idle;
  });
  for (int step = 1; step <= 18; ++step) {
    clock_.Advance();
    ASSERT_EQ(idle.load(), 0) << "step " << step;
  }
  clock_.Advance();
  EXPECT_TRUE(Reaches(idle, 1));
}

// Without a device nothing can sound: chirp after chirp returns on a clock
// that never moves, nothing is queued or sent to the speaker, and the
// arguments are still checked.
TEST(TonePlayerWithoutDeviceTest, NothingWaitsAndNothingIsQueued) {
  ManualStepClock clock;
  RecordingSpeaker speaker(clock);
  speaker.Unplug();
  TonePlayer player(speaker, clock);
  for (int chirp = 0; chirp < 100; ++chirp) {
    for (int16_t frequency : {500, 5500, 9000, 4000}) player.Tone(frequency, ChirpDuration(frequency));
  }
  player.Tone(500, 3000);
  player.WaitUntilIdle();
  EXPECT_FALSE(clock.Running());
  EXPECT_EQ(clock.Now(), 0);
  EXPECT_TRUE(speaker.Events().empty());
  struct Case {
    int16_t frequency;
    float duration;
  } refused[] = {{500, -1}, {500, 65536}, {36, 1}, {-1, 1}};
  for (const Case& c : refused) {
    SCOPED_TRACE(::testing::Message() << c.frequency << " Hz, " << c.duration << " ticks");
    EXPECT_THROW(player.Tone(c.frequency, c.duration), Failure);
  }
}

TEST(RealStepClockTest, BoundariesComeEvery2048TimerPeriods) {
  platform::RealStepClock clock;
  constexpr int Steps = 100;
  auto begin = std::chrono::steady_clock::now();
  clock.Start();
  for (int i = 0; i < Steps; ++i) clock.WaitForStep({});
  auto elapsed = std::chrono::steady_clock::now() - begin;
  // 100 steps are 171.6 ms.
  EXPECT_GE(elapsed, std::chrono::microseconds(171'600));
  EXPECT_LT(elapsed, std::chrono::seconds(2));
}

TEST(RealStepClockTest, StopRequestEndsTheWaitAtOnce) {
  platform::RealStepClock clock;
  clock.Start();
  std::stop_source stop;
  stop.request_stop();
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) clock.WaitForStep(stop.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
}

// The whole chirp on the real clock: same tones in the same order, and the
// player falls idle after 63 steps (108 ms). The first tone lasts one step:
// a test thread that a busy machine holds up longer than that between the
// first two tones finds the player idle already, and the chirp is played
// in two parts (silence between them). Such a chirp shows nothing about the
// clock, and the chirp is played again.
TEST(TonePlayerRealClockTest, ChirpPlaysInRealTime) {
  const std::vector<uint16_t> chirp = {2386, 216, 132, 298, Off};
  constexpr int Attempts = 10;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    platform::RealStepClock clock;
    RecordingSpeaker speaker;
    TonePlayer player(speaker, clock);
    auto begin = std::chrono::steady_clock::now();
    for (int16_t frequency : {500, 5500, 9000, 4000}) {
      player.Tone(frequency, ChirpDuration(frequency));
    }
    player.WaitUntilIdle();
    auto elapsed = std::chrono::steady_clock::now() - begin;
    std::vector<uint16_t> divisors;
    for (const SpeakerEvent& event : speaker.Events()) {
      divisors.push_back(event.divisor);
    }
    if (std::count(divisors.begin(), divisors.end(), Off) > 1) continue;
    EXPECT_EQ(divisors, chirp);
    EXPECT_GE(elapsed, std::chrono::microseconds(63 * 1716));
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    return;
  }
  ADD_FAILURE() << "each chirp was played in parts";
}

}  // namespace
}  // namespace kestro
