// The speaker chirp. Tone queues a tone and returns at once, apart from the
// waiting rule; a player on its own thread sounds queued tones in steps of
// 1/32 clock tick, driven by a step clock.
#pragma once

#include <cstdint>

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
  void Tone(int16_t frequency, float duration);

  // Silences the speaker and empties the queue (end of run, failure stop).
  void Stop();

  // Blocks until nothing is queued or sounding (the console bell waits so).
  void WaitUntilIdle();
};

}  // namespace kestro
