// kestro: answers file requests from outside the operator's own net. Works in
// the current directory, or in the node directory given with -C.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/run.h"
#include "platform/error_output.h"
#include "platform/posix_file_system.h"
#include "platform/process.h"
#include "platform/speaker.h"
#include "platform/step_clock.h"
#include "platform/terminal.h"
#include "platform/wall_clock.h"

namespace {

using namespace kestro;

constexpr int ExitUsage = 2;

int RefuseUsage(const std::string& problem) {
  std::fprintf(stderr, "kestro: %s\n%s", problem.c_str(), UsageText().c_str());
  return ExitUsage;
}

int Run(const RunOptions& options) {
  std::string directory = platform::ProcessWorkingDirectory();
  if (!options.directory.empty()) {
    std::string named;
    platform::Status usable = platform::AbsoluteDirectory(options.directory, directory, named);
    if (!usable.ok()) {
      std::fprintf(stderr, "kestro: %s: %.*s (the node directory given with -C)\n", options.directory.c_str(),
                   static_cast<int>(usable.message().size()), usable.message().data());
      return ExitUsage;
    }
    directory = named;
  }
  platform::IgnoreBrokenPipes();
  platform::PosixFileSystem fileSystem(directory);
  platform::PosixTerminal terminal;
  if (options.check) return CheckKestro(fileSystem, terminal);
  // Asked for silence, the run opens no sound device at all.
  std::unique_ptr<platform::Speaker> speaker = options.silent ? platform::OpenSilentSpeaker() : platform::OpenSpeaker();
  platform::RealStepClock stepClock;
  platform::RealWallClock wallClock;
  platform::PosixErrorOutput errors;
  Host host{fileSystem, terminal, *speaker, stepClock, wallClock, errors};
  return RunKestro(host, options);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
  switch (line.action) {
    case CommandLine::Action::ShowHelp: std::fputs(UsageText().c_str(), stdout); return 0;
    case CommandLine::Action::ShowVersion: std::fputs(VersionText().c_str(), stdout); return 0;
    case CommandLine::Action::UsageError: return RefuseUsage(line.problem);
    case CommandLine::Action::Run: break;
  }
  return Run(line.options);
}
