// SPDX-License-Identifier: GPL-2.0-or-later
// kestro: answers file requests from outside the operator's own net. Works in
// the current directory, or in the node directory given with -C.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hook/file_request_hook.h"
#include "journal/journal_keep.h"
#include "journal/request_journal.h"
#include "platform/accounts.h"
#include "platform/archive_library.h"
#include "platform/directory_lock.h"
#include "platform/error_output.h"
#include "nodelist/nodelists.h"
#include "platform/exit_status.h"
#include "platform/directory_listing.h"
#include "platform/host_inspection.h"
#include "platform/new_node.h"
#include "platform/posix_file_system.h"
#include "platform/packet_spool.h"
#include "platform/process.h"
#include "platform/serial_counter.h"
#include "platform/signal_ending.h"
#include "platform/speaker.h"
#include "platform/step_clock.h"
#include "platform/stream_files.h"
#include "platform/terminal.h"
#include "platform/wall_clock.h"
#include "programs/kestro/init.h"
#include "programs/kestro/options.h"
#include "programs/kestro/report_command.h"
#include "programs/kestro/run.h"
#include "runtime/text.h"
#include "settings/settings.h"

namespace {

using namespace kestro;

// Every line kestro itself says on standard error goes out whole, through the
// one interface a stopped run explains its failure by.
void Say(platform::ErrorOutput& errors, const std::string& line) { errors.Write(line + "\n"); }

int RefuseUsage(platform::ErrorOutput& errors, const std::string& problem) {
  Say(errors, "kestro: " + problem + "\nTry 'kestro --help' for more information.");
  return ExitUsage;
}

// Keeps a second run out of the node directory while this one works in it:
// with --no-wait it ends at once (status 75), otherwise it waits its turn
// and then runs as if alone. A lock file that another account could hold
// ends it at once (status 73). Returns 0 when the run may go on.
int TakeNodeDirectory(platform::ErrorOutput& errors, platform::DirectoryLock& lock, const std::string& directory,
                      bool noWait) {
  std::string problem;
  platform::DirectoryLock::Outcome outcome = lock.Take(false, problem);
  if (outcome == platform::DirectoryLock::Outcome::Busy) {
    if (noWait) {
      Say(errors, "kestro: another run is working in " + directory + "; ending at once (--no-wait)");
      return ExitBusy;
    }
    Say(errors, "kestro: another run is working in " + directory + "; waiting for it to end");
    outcome = lock.Take(true, problem);
  }
  if (outcome == platform::DirectoryLock::Outcome::Refused) {
    std::string file = lock.FilePath();
    Say(errors, "kestro: " + file + ": the lock file " + problem +
                    ", so another account could hold the runs off; remove it (rm " + file + ") and run again");
    return ExitLockRefused;
  }
  if (outcome == platform::DirectoryLock::Outcome::Unusable) {
    Say(errors, "kestro: " + directory + ": cannot lock the node directory (" + problem +
                    "); running without the lock");
  }
  return 0;
}

// A transcript lost (a full disk, a closed pipe) is said on standard error;
// the run's work is done all the same, and an ordinary run then ends with
// ExitOutputLost.
int WithLostOutputReported(platform::ErrorOutput& errors, const platform::Terminal& terminal, int status) {
  std::string failure = terminal.FirstWriteFailure();
  if (failure.empty()) return status;
  Say(errors, "kestro: writing standard output failed: " + failure + "; what the run printed is incomplete");
  return status == ExitOrdinary ? ExitOutputLost : status;
}

// The settings file the run reads: the one --config names (relative to the
// working directory kestro was started in), which must exist, or
// kestro.conf in the node directory, if there is one.
SettingsRead ReadRunSettings(platform::FileSystem& fileSystem, const RunOptions& options,
                             const std::string& nodeDirectory) {
  if (options.config.empty()) {
    return ReadSettingsFile(fileSystem, platform::JoinHostPath(nodeDirectory, SettingsFileName), false);
  }
  std::string file = options.config;
  if (!file.starts_with('/')) file = platform::JoinHostPath(platform::ProcessWorkingDirectory(), file);
  return ReadSettingsFile(fileSystem, file, true);
}

// The journal's months past journal-keep go before the run adds to it; a
// journal that cannot be cut is said on standard error and kept whole.
void KeepJournal(platform::ErrorOutput& errors, platform::FileSystem& fileSystem, platform::StreamFiles& streams,
                 const platform::WallClock& clock, int keepDays) {
  std::string problem =
      DropOldMonths(fileSystem, streams, DayNumber(UniversalTimeOf(clock).date), keepDays);
  if (problem.empty()) return;
  Say(errors, "kestro: the request journal " + std::string(JournalFileName) + " was kept whole: " +
                  CaretNotation(problem));
}

// The nodelists the settings name, a relative path taken from the node
// directory; each chosen for today.
nodelist::Nodelists ReadNodelists(const Settings& settings, const std::string& nodeDirectory,
                                  const platform::WallClock& clock) {
  std::vector<NodelistSetting> lists = settings.nodelists;
  for (NodelistSetting& list : lists) {
    if (!list.path.starts_with('/')) list.path = platform::JoinHostPath(nodeDirectory, list.path);
  }
  platform::PosixDirectoryListing directories;
  platform::PosixStreamFiles files;
  platform::DynamicArchiveLibrary archives;
  return nodelist::Nodelists({directories, files, archives}, lists, nodelist::ListDayOf(clock.Now()));
}

// A list the settings name that cannot be used covers nothing: the run
// answers its zones as without it, and says so on standard error.
void WarnOfUnusableLists(platform::ErrorOutput& errors, const nodelist::Nodelists& nodelists) {
  for (const nodelist::TakenList& list : nodelists.Lists()) {
    if (list.taken()) continue;
    Say(errors, "kestro: nodelist " + CaretNotation(list.setting.path) + " cannot be used (" +
                    CaretNotation(list.problem) +
                    "); requests from its zones are answered as without it (run kestro --check)");
  }
}

// Where MSGID serials come from: the node directory's own counter, or the
// sequence directory the settings name.
std::unique_ptr<platform::SerialCounter> SerialCounterOf(const Settings& settings, const std::string& directory) {
  const std::string& sequence = settings.msgidSequence.path;
  return sequence.empty() ? platform::NodeSerialCounter(directory) : platform::SequenceDirectoryCounter(sequence);
}

// The mailer's file-request hook: decided under the node directory's lock,
// waited for (a run holds it for moments only). Whatever the request comes
// to, the status is 0; what keeps the hook from deciding (a wrong settings
// file, a lock file another account could hold) is its failure, said in its
// log and on standard error.
int AnswerRequest(platform::ErrorOutput& errors, platform::FileSystem& fileSystem, const std::string& directory,
                  const RunOptions& options, const SettingsRead& settings) {
  platform::IgnoreBrokenPipes();
  platform::EndRunsCleanlyOnSignals();
  HookOptions hook{.protectedOnly = options.protectedOnly, .stoppedBy = {}};
  if (settings.problem) hook.stoppedBy = SettingsProblemLine(*settings.problem);
  platform::DirectoryLock lock(directory);
  std::string problem;
  platform::DirectoryLock::Outcome outcome = lock.Take(true, problem);
  if (outcome == platform::DirectoryLock::Outcome::Refused) {
    hook.stoppedBy = "the lock file " + lock.FilePath() + " " + problem + "; remove it";
  }
  if (outcome == platform::DirectoryLock::Outcome::Unusable) {
    Say(errors, "kestro --srif: " + directory + ": cannot lock the node directory (" + problem +
                    "); answering without the lock");
  }
  platform::PosixStreamFiles streams;
  platform::PosixPacketSpool spool(directory);
  platform::RealWallClock wallClock;
  nodelist::Nodelists nodelists = ReadNodelists(settings.settings, directory, wallClock);
  std::unique_ptr<platform::SerialCounter> serials = SerialCounterOf(settings.settings, directory);
  HookHost host{fileSystem, streams, spool, wallClock, errors, serials.get(), &nodelists};
  AnswerFileRequest(host, options.srifFile, settings.settings, hook);
  return ExitOrdinary;
}

// Root in a node directory of another user (the mailer's account, ftn on
// Debian) would leave the work files, the history, the lock and the answers
// as root's: every later run as that user stops with "Path/File access
// error", and the tosser cannot mark root's answers sent. Such a run, and
// a check, stops before it touches anything, naming the command that runs
// it as the owner (kestro with `words`). Returns 0 when the run may go on.
int RefuseRootInAnotherUsersDirectory(platform::ErrorOutput& errors, const std::string& directory,
                                      const std::vector<std::string>& words) {
  platform::FileFacts node;
  if (!platform::RunsAsRoot() || !platform::InspectFile(directory, node).ok() || node.user == 0) return 0;
  std::string owner = platform::UserName(node.user);
  std::string command = "runuser -u " + ShellWord(owner) + " -- kestro";
  for (const std::string& word : words) command += " " + ShellWord(word);
  Say(errors, "kestro: " + CaretNotation(directory) + " belongs to " + CaretNotation(owner) +
                  ", and what a run by root writes there stops every later run as " + CaretNotation(owner) +
                  "; run kestro as that user: " + CaretNotation(command));
  return ExitNotPermitted;
}

// A new node directory, in a directory of its own user too: root is refused
// in another user's, as for a run.
int Init(platform::ErrorOutput& errors, const RunOptions& options, const std::vector<std::string>& arguments) {
  std::string directory = options.initDirectory;
  if (!directory.starts_with('/')) directory = platform::JoinHostPath(platform::ProcessWorkingDirectory(), directory);
  while (directory.size() > 1 && directory.ends_with('/')) directory.pop_back();
  std::string parent = directory.substr(0, std::max<size_t>(directory.rfind('/'), 1));
  std::vector<std::string> words(arguments.begin() + 1, arguments.end());
  if (int refused = RefuseRootInAnotherUsersDirectory(errors, parent, words); refused != 0) return refused;
  platform::PosixNewNode host;
  platform::PosixErrorOutput standardOutput = platform::PosixErrorOutput::StandardOutput();
  return InitNodeDirectory(host, directory, options.nodeValues, standardOutput, errors);
}

int Run(platform::ErrorOutput& errors, const RunOptions& options, const std::vector<std::string>& arguments) {
  std::string directory = platform::ProcessWorkingDirectory();
  if (!options.directory.empty()) {
    std::string named;
    platform::Status usable = platform::AbsoluteDirectory(options.directory, directory, named);
    if (!usable.ok()) {
      Say(errors, "kestro: " + options.directory + ": " + std::string(usable.message()) +
                      " (the node directory given with -C)");
      return ExitNoNodeDirectory;
    }
    directory = named;
  }
  std::vector<std::string> words(arguments.begin() + 1, arguments.end());
  if (options.directory.empty()) words.insert(words.end(), {"-C", directory});
  if (int refused = RefuseRootInAnotherUsersDirectory(errors, directory, words); refused != 0) return refused;
  platform::PosixFileSystem fileSystem(directory);
  // A settings file that is wrong stops the run before it touches anything;
  // the check reports it among its findings.
  SettingsRead settings = ReadRunSettings(fileSystem, options, directory);
  if (!options.srifFile.empty()) return AnswerRequest(errors, fileSystem, directory, options, settings);
  if (settings.problem && !options.check) {
    Say(errors, "kestro: " + SettingsProblemLine(*settings.problem));
    return ExitUsage;
  }
  platform::RealWallClock wallClock;
  std::optional<ReportSpan> span;
  if (options.report.asked && !(span = AskedReportSpan(options, settings.settings, wallClock, errors))) {
    return ExitUsage;
  }
  platform::IgnoreBrokenPipes();
  platform::EndRunsCleanlyOnSignals();
  platform::DirectoryLock lock(directory);
  if (!options.check) {
    if (int busy = TakeNodeDirectory(errors, lock, directory, options.noWait); busy != 0) return busy;
  }
  platform::PosixTerminal terminal;
  platform::PosixStreamFiles streams;
  std::unique_ptr<platform::SerialCounter> serials = SerialCounterOf(settings.settings, directory);
  if (span) {
    ReportHost host{fileSystem, streams, terminal, wallClock, errors, *serials};
    return WithLostOutputReported(errors, terminal, ReportKestro(host, options, settings.settings, *span));
  }
  nodelist::Nodelists nodelists = ReadNodelists(settings.settings, directory, wallClock);
  platform::PosixPacketSpool spool(directory);
  if (options.check) return CheckKestro(fileSystem, terminal, settings, &nodelists, &spool);
  WarnOfUnusableLists(errors, nodelists);
  if (settings.settings.journal) {
    KeepJournal(errors, fileSystem, streams, wallClock, settings.settings.journalKeepDays);
  }
  // Asked for silence, the run opens no sound device at all.
  std::unique_ptr<platform::Speaker> speaker = options.silent ? platform::OpenSilentSpeaker() : platform::OpenSpeaker();
  platform::RealStepClock stepClock;
  Host host{fileSystem, terminal, *speaker, stepClock, wallClock, errors, spool, serials.get()};
  return WithLostOutputReported(errors, terminal, RunKestro(host, options, settings.settings, &nodelists));
}

}  // namespace

int main(int argc, char** argv) {
  kestro::platform::KeepStandardDescriptorsTaken();
  std::vector<std::string> arguments(argv, argv + argc);
  CommandLine line = ParseCommandLine(arguments);
  platform::PosixErrorOutput errors;
  switch (line.action) {
    case CommandLine::Action::ShowHelp: std::fputs(UsageText().c_str(), stdout); return ExitOrdinary;
    case CommandLine::Action::ShowVersion: std::fputs(VersionText().c_str(), stdout); return ExitOrdinary;
    case CommandLine::Action::UsageError: return RefuseUsage(errors, line.problem);
    case CommandLine::Action::Run: break;
  }
  if (!line.options.initDirectory.empty()) return Init(errors, line.options, arguments);
  return Run(errors, line.options, arguments);
}
