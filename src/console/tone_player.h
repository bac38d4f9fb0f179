// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker chirp. Tone queues a tone and returns at once, apart from the
// waiting rule; a player on its own thread, started only for a speaker that
// can sound, sounds queued tones in steps of 1/32 clock tick, driven by a step
// clock. When the speaker has no device
// (Speaker::CanSound false) nothing can sound: a tone costs nothing, is
// never queued, and nothing waits for it.
//
// The queue, the steps left of the sounding tone and the running flag are
// shared between the caller of Tone and the player thread, and only touched
// under one lock: a tone is queued whole, and a stop empties the queue and
// silences the speaker in one go.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

#include "runtime/failure.h"

namespace kestro {

namespace platform {
class Speaker;
class StepClock;
}  // namespace platform

class TonePlayer {
 public:
  TonePlayer(platform::Speaker& speaker, platform::StepClock& clock);
  ~TonePlayer();  // stops the player
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  // frequency in hertz, duration in clock ticks. Fails with
  // "Illegal function call" for a negative duration, one of 65536 ticks or
  // more, or a frequency below 0 or from 1 to 36. A zero duration stops.
  //
  // The tone lasts n + n div 2 steps, n being 22 x duration rounded half to
  // even (at most 65535); a tone with n = 0 is not played. Before queueing,
  // the call waits while more than one tone is queued or the sounding tone
  // has more than one step left. Without a device the tone is only checked:
  // it returns at once, having queued nothing.
  void Tone(int16_t frequency, float duration, Step where = {});

  // Silences the speaker and empties the queue (end of run, failure stop).
  void Stop();

  // Blocks until nothing is queued or sounding (the console bell waits so).
  void WaitUntilIdle();

 private:
  struct QueuedTone {
    uint16_t divisor;
    uint16_t steps;
  };

  void PlayerLoop(std::stop_token stop);
  bool WaitUntilRunning(std::stop_token stop);
  void TakeStepAction();

  platform::Speaker& speaker_;
  platform::StepClock& clock_;

  std::mutex mutex_;
  // Notified whenever the shared state below changes.
  std::condition_variable_any changed_;
  std::deque<QueuedTone> toneQueue_;
  uint16_t stepsLeft_ = 0;
  bool playerRunning_ = false;

  // Last, so that the thread starts after everything it uses exists and is
  // stopped and joined before any of it goes.
  std::jthread player_;
};

}  // namespace kestro
