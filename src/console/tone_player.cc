// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/tone_player.h"

#include <algorithm>
#include <cmath>

#include "platform/speaker.h"
#include "platform/step_clock.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

constexpr float LongestDuration = 65536;  // ticks, once rounded: refused
constexpr double StepUnitsPerTick = 22;
constexpr long MaxLength = 65535;  // for n and for the length in steps
constexpr int LowestAudibleFrequency = 37;
// Frequency 0 is a tone above hearing: a pause of the same length.
constexpr uint16_t SilentToneDivisor = 18;
// The divisor is taken from this rounder figure, not from the exact timer
// clock of the speaker.
constexpr long DivisorClockHertz = 1193180;
constexpr size_t QueueLimitBeforeWaiting = 1;
constexpr uint16_t StepsLeftBeforeWaiting = 1;

// 22 x duration in double is exact for every float; nearbyint rounds it half
// to even.
long StepUnits(float duration) {
  double n = std::nearbyint(StepUnitsPerTick * duration);
  return n >= MaxLength ? MaxLength : static_cast<long>(n);
}

// 0 (above hearing) or an audible frequency; "Illegal function call" for
// anything else.
void CheckFrequency(int16_t frequency, Step where) {
  if (frequency < 0 || (frequency > 0 && frequency < LowestAudibleFrequency)) {
    StopWithFailure(msg::IllegalFunctionCall, where);
  }
}

uint16_t DivisorOf(int16_t frequency) {
  if (frequency == 0) return SilentToneDivisor;
  return static_cast<uint16_t>(DivisorClockHertz / frequency);
}

}  // namespace

// Most runs have no speaker device: the thread is started only where a tone
// can sound, and here, so that a host that cannot start it stops the run
// before a file is touched rather than in the middle of the scan.
TonePlayer::TonePlayer(platform::Speaker& speaker, platform::StepClock& clock)
    : speaker_(speaker), clock_(clock) {
  if (speaker_.CanSound()) player_ = std::jthread([this](std::stop_token stop) { PlayerLoop(stop); });
}

// The player thread itself is stopped and joined by its jthread.
TonePlayer::~TonePlayer() { Stop(); }

void TonePlayer::Tone(int16_t frequency, float duration, Step where) {
  if (std::signbit(duration) || std::isnan(duration)) {
    StopWithFailure(msg::IllegalFunctionCall, where);
  }
  if (duration == 0) {
    Stop();
    return;
  }
  if (std::nearbyint(duration) >= LongestDuration) {
    StopWithFailure(msg::IllegalFunctionCall, where);
  }
  long n = StepUnits(duration);
  if (n == 0) return;
  // With no device nothing sounds: the tone is over as soon as it is asked
  // for, and waiting for the queue would only hold the run.
  if (!speaker_.CanSound()) {
    CheckFrequency(frequency, where);
    return;
  }

  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] {
    return toneQueue_.size() <= QueueLimitBeforeWaiting &&
           stepsLeft_ <= StepsLeftBeforeWaiting;
  });
  CheckFrequency(frequency, where);
  uint16_t steps = static_cast<uint16_t>(std::min(n + n / 2, MaxLength));
  toneQueue_.push_back({DivisorOf(frequency), steps});
  if (!playerRunning_) {
    playerRunning_ = true;
    clock_.Start();
    changed_.notify_all();
  }
}

void TonePlayer::Stop() {
  std::lock_guard lock(mutex_);
  toneQueue_.clear();
  stepsLeft_ = 0;
  speaker_.Silence();
  changed_.notify_all();
}

void TonePlayer::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !playerRunning_; });
}

void TonePlayer::PlayerLoop(std::stop_token stop) {
  while (WaitUntilRunning(stop)) {
    clock_.WaitForStep(stop);
    if (stop.stop_requested()) return;
    TakeStepAction();
  }
}

bool TonePlayer::WaitUntilRunning(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  return changed_.wait(lock, stop, [this] { return playerRunning_; });
}

void TonePlayer::TakeStepAction() {
  std::lock_guard lock(mutex_);
  // Every step changes what a waiting Tone looks at.
  changed_.notify_all();
  if (stepsLeft_ > 0 && --stepsLeft_ > 0) return;
  if (!toneQueue_.empty()) {
    QueuedTone next = toneQueue_.front();
    toneQueue_.pop_front();
    speaker_.Sound(next.divisor);
    stepsLeft_ = next.steps;
  } else {
    speaker_.Silence();
    playerRunning_ = false;
    clock_.Halt();
  }
}

}  // namespace kestro
