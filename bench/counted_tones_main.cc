// SPDX-License-Identifier: GPL-2.0-or-later
// kestro with a speaker device that only counts the tones it is told to
// sound: a run in the working directory with a device open, so that its
// chirps hold it as they hold a node whose speaker sounds. bench/run times
// it beside build/kestro, which here finds no device; the count goes to
// standard error.
#include <atomic>
#include <cstdio>
#include <memory>

#include "platform/error_output.h"
#include "platform/packet_spool.h"
#include "platform/posix_file_system.h"
#include "platform/process.h"
#include "platform/speaker.h"
#include "platform/step_clock.h"
#include "platform/terminal.h"
#include "platform/wall_clock.h"
#include "programs/kestro/run.h"

namespace {

class CountingSpeaker final : public kestro::platform::Speaker {
 public:
  void Sound(uint16_t) override { ++tones_; }
  void Silence() override {}
  bool CanSound() const override { return true; }
  long Tones() const { return tones_; }

 private:
  std::atomic<long> tones_ = 0;
};

}  // namespace

int main() {
  using namespace kestro;
  platform::IgnoreBrokenPipes();
  platform::PosixFileSystem fileSystem(platform::ProcessWorkingDirectory());
  platform::PosixTerminal terminal;
  CountingSpeaker speaker;
  platform::RealStepClock stepClock;
  platform::RealWallClock wallClock;
  platform::PosixErrorOutput errors;
  platform::PosixPacketSpool spool(fileSystem.CurrentDirectory());
  Host host{fileSystem, terminal, speaker, stepClock, wallClock, errors, spool};
  int status = RunKestro(host);
  std::fprintf(stderr, "%ld tones sounded\n", speaker.Tones());
  return status;
}
