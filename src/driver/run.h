// The run: KESTRO's one control flow. It reads the configuration, prepares the
// work files, scans the logs and, when the scan queued anything, dispatches
// the answers; it ends with exit status 0, or at any failure with the failure
// line and exit status 255.
#pragma once

#include "driver/options.h"

namespace kestro {

namespace platform {
class FileSystem;
class Terminal;
class Speaker;
class StepClock;
class WallClock;
}  // namespace platform

// The host services a run works with; main supplies the real ones.
struct Host {
  platform::FileSystem& fileSystem;
  platform::Terminal& terminal;
  platform::Speaker& speaker;
  platform::StepClock& stepClock;
  const platform::WallClock& wallClock;
};

inline constexpr int ExitOrdinary = 0;
inline constexpr int ExitFailure = 255;

// Runs the whole sequence and returns the exit status.
int RunKestro(Host& host, const RunOptions& options = {});

}  // namespace kestro
