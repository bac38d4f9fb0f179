// kestro: answers file requests from outside the operator's own net. Takes no
// arguments; works in the current directory.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>

#include "driver/run.h"
#include "platform/posix_file_system.h"
#include "platform/speaker.h"
#include "platform/step_clock.h"
#include "platform/terminal.h"
#include "platform/wall_clock.h"

namespace {

// A working directory removed under the run has no name any more; the
// kernel's link to it still leads there, and every open in it then fails.
std::string WorkingDirectory() {
  std::string path(4096, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return "/proc/self/cwd";
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return path;
}

}  // namespace

int main() {
  // Output that nobody reads any more is no reason to stop half-way through
  // the work files.
  std::signal(SIGPIPE, SIG_IGN);
  using namespace kestro;
  platform::PosixFileSystem fileSystem(WorkingDirectory());
  platform::PosixTerminal terminal;
  std::unique_ptr<platform::Speaker> speaker = platform::OpenSpeaker();
  platform::RealStepClock stepClock;
  platform::RealWallClock wallClock;
  Host host{fileSystem, terminal, *speaker, stepClock, wallClock};
  return RunKestro(host);
}
