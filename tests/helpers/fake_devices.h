// SPDX-License-Identifier: GPL-2.0-or-later
// Fakes of the console devices of src/platform for tests: an in-memory
// terminal, a manual step clock that the test advances step by step, a
// speaker that records what it was told, a fixed wall clock and a monotonic
// clock that moves only when the test moves it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <stop_token>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/error_output.h"
#include "platform/monotonic_clock.h"
#include "platform/speaker.h"
#include "platform/step_clock.h"
#include "platform/terminal.h"
#include "platform/wall_clock.h"

namespace kestro::testing {

// Collects everything written, the cursor sequences included (the same as a
// real terminal gets), so that a test can replay the output. Safe to write
// from one thread and read from another.
class FakeTerminal final : public platform::Terminal {
 public:
  static constexpr std::string_view HideCursorSequence = "\x1b[?25l";
  static constexpr std::string_view ShowCursorSequence = "\x1b[?25h";

  explicit FakeTerminal(bool isTerminal)
      : standardOutputIsTerminal_(isTerminal),
        standardInputIsTerminal_(isTerminal) {}

  void SetSize(platform::TerminalSize size) { size_ = size; }

  bool StandardOutputIsTerminal() const override {
    return standardOutputIsTerminal_;
  }
  bool StandardInputIsTerminal() const override {
    return standardInputIsTerminal_;
  }
  platform::TerminalSize Size() const override { return size_; }

  void Write(std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    output_.append(bytes);
    ++writes_;
  }
  std::string FirstWriteFailure() const override { return ""; }
  void HideCursor() override { Write(HideCursorSequence); }
  void ShowCursor() override { Write(ShowCursorSequence); }
  void EndOnSignalWith(std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    signalEnding_ = bytes;
  }
  int WaitForKey() override {
    std::lock_guard lock(mutex_);
    ++keyWaits_;
    return 'k';
  }
  // A stop and a continuation (Ctrl-Z, fg), as the next TakeContinued says.
  void Continue() { continued_ = true; }
  bool TakeContinued() override { return std::exchange(continued_, false); }

  std::string Output() const {
    std::lock_guard lock(mutex_);
    return output_;
  }
  // The output since the last call.
  std::string TakeOutput() {
    std::lock_guard lock(mutex_);
    std::string taken = std::move(output_);
    output_.clear();
    return taken;
  }
  // What a signal ending would write before it shows the cursor.
  std::string SignalEnding() const {
    std::lock_guard lock(mutex_);
    return signalEnding_;
  }
  int Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  int KeyWaits() const {
    std::lock_guard lock(mutex_);
    return keyWaits_;
  }

 private:
  const bool standardOutputIsTerminal_;
  const bool standardInputIsTerminal_;
  platform::TerminalSize size_{25, 80};
  mutable std::mutex mutex_;
  std::string output_;
  std::string signalEnding_;
  bool continued_ = false;
  int writes_ = 0;
  int keyWaits_ = 0;
};

// Time stands still until Advance. Advance moves it one step on and returns
// only once the waiter has acted on that boundary: it is waiting for the next
// one or has halted the clock. So after every Advance the player's state is
// settled, and a test can check it without sleeping.
class ManualStepClock final : public platform::StepClock {
 public:
  void Start() override {
    std::lock_guard lock(mutex_);
    running_ = true;
    acting_ = false;
    nextBoundary_ = now_ + 1;
    changed_.notify_all();
  }

  void WaitForStep(std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    acting_ = false;
    changed_.notify_all();
    changed_.wait(lock, stop, [this] { return now_ >= nextBoundary_; });
    if (stop.stop_requested()) return;
    ++nextBoundary_;
    acting_ = true;
  }

  void Halt() override {
    std::lock_guard lock(mutex_);
    running_ = false;
    acting_ = false;
    changed_.notify_all();
  }

  void Advance() {
    std::unique_lock lock(mutex_);
    ++now_;
    changed_.notify_all();
    changed_.wait(lock, [this] {
      return !running_ || (!acting_ && nextBoundary_ > now_);
    });
  }

  void Advance(int steps) {
    for (int i = 0; i < steps; ++i) Advance();
  }

  // Advances until the waiter halts the clock; at most `limit` steps.
  void AdvanceUntilHalted(int limit) {
    for (int i = 0; i < limit && Running(); ++i) Advance();
  }

  // Steps advanced since the clock was made.
  long long Now() const {
    std::lock_guard lock(mutex_);
    return now_;
  }

  // Between Start and Halt.
  bool Running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  long long now_ = 0;
  long long nextBoundary_ = 1;
  bool running_ = false;
  bool acting_ = false;
};

// One call made to a speaker: a divisor, or 0 for Silence, stamped with the
// step at which it came (-1 without a manual clock).
struct SpeakerEvent {
  long long step;
  uint16_t divisor;

  friend bool operator==(const SpeakerEvent&, const SpeakerEvent&) = default;
  friend std::ostream& operator<<(std::ostream& out, const SpeakerEvent& e) {
    return out << "{step " << e.step << ", "
               << (e.divisor ? "divisor " + std::to_string(e.divisor)
                             : std::string("silence"))
               << "}";
  }
};

// Every step boundary has passed already: a chirp plays through at once and
// Tone never waits long.
class InstantStepClock final : public platform::StepClock {
 public:
  void Start() override {}
  void WaitForStep(std::stop_token) override {}
  void Halt() override {}
};

// Records what it is told; a device is open (CanSound) unless the test
// unplugs it.
class RecordingSpeaker final : public platform::Speaker {
 public:
  RecordingSpeaker() = default;
  explicit RecordingSpeaker(const ManualStepClock& clock) : clock_(&clock) {}

  void Sound(uint16_t divisor) override { Record(divisor); }
  void Silence() override { Record(0); }
  bool CanSound() const override { return deviceOpen_; }

  void Unplug() { deviceOpen_ = false; }

  std::vector<SpeakerEvent> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void Record(uint16_t divisor) {
    std::lock_guard lock(mutex_);
    events_.push_back({clock_ ? clock_->Now() : -1, divisor});
  }

  const ManualStepClock* clock_ = nullptr;
  bool deviceOpen_ = true;
  mutable std::mutex mutex_;
  std::vector<SpeakerEvent> events_;
};

// Standard error that keeps what was written; a console or not, as built.
class RecordingErrorOutput final : public platform::ErrorOutput {
 public:
  explicit RecordingErrorOutput(bool isTerminal = false) : isTerminal_(isTerminal) {}
  bool IsTerminal() const override { return isTerminal_; }
  void Write(std::string_view bytes) override { written_.append(bytes); }
  const std::string& Written() const { return written_; }

 private:
  bool isTerminal_;
  std::string written_;
};

class FixedWallClock final : public platform::WallClock {
 public:
  explicit FixedWallClock(platform::LocalTime time) : time_(time) {}
  void Set(platform::LocalTime time) { time_ = time; }
  platform::LocalTime Now() const override { return time_; }

 private:
  platform::LocalTime time_;
};

class FakeMonotonicClock final : public platform::MonotonicClock {
 public:
  void Advance(std::chrono::milliseconds by) { now_ += by; }
  std::chrono::milliseconds Now() const override { return now_; }

 private:
  std::chrono::milliseconds now_{0};
};

}  // namespace kestro::testing
