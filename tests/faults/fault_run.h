// SPDX-License-Identifier: GPL-2.0-or-later
// Running the built kestro the way the fault tests need it: in any
// directory, with a limit on the size of the files it may write, as another
// user, and killed, stopped or signalled from outside at a chosen moment.
// Standard input is /dev/null and standard output a pipe that is read all
// along (a run over a large log prints far more than a pipe holds); or both
// are a pseudo-terminal, as at an operator's console (TerminalRun).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/node_dir.h"

namespace kestro::faults {

// A host user to run kestro as.
struct HostUser {
  uid_t uid;
  gid_t gid;
};

struct RunLimits {
  // The most bytes a file written by the run may hold (RLIMIT_FSIZE), with
  // SIGXFSZ ignored, so that a write past it fails as on a full disk. 0: no
  // limit.
  off_t fileSizeLimit = 0;
  // Runs as this user, without supplementary groups. REQUIRES: root.
  std::optional<HostUser> user;
  // The program: the built kestro unless a copy is needed elsewhere.
  std::string binary = KESTRO_BINARY;
  // Its command line after the program's name.
  std::vector<std::string> arguments;
  // A file opened as standard output instead of the pipe (such as
  // /dev/full); the run's output is then not collected.
  std::string standardOutput;
  // A file that takes standard error, made anew; empty: the test's own.
  std::string standardError;
};

class KestroProcess {
 public:
  // Starts kestro in `directory`.
  explicit KestroProcess(const std::string& directory, const RunLimits& limits = {});
  // Kills it if it is still running, and waits for it.
  ~KestroProcess();
  KestroProcess(const KestroProcess&) = delete;
  KestroProcess& operator=(const KestroProcess&) = delete;

  // Whether it has ended (it is then waited for).
  bool Ended();
  void Kill();
  void Send(int signal) const;
  // Stops it (SIGSTOP) and returns once it has stopped; Continue lets it go
  // on (SIGCONT). A signal sent in between is taken when it goes on.
  void Stop();
  void Continue() const;
  // Waits for the end: the exit status (128 + signal when killed) and all it
  // printed.
  e2e::RunResult Wait();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string printed_;
  std::thread reader_;
  std::optional<int> status_;
};

// kestro on a pseudo-terminal of 80 by 25 that the test holds: everything it
// writes is collected as it comes, and the terminal's settings can be read
// at any moment, also after the end.
class TerminalRun {
 public:
  // Starts kestro in `directory` (REQUIRES: the terminal's settings are the
  // usual ones of a new terminal: canonical, echo, signals).
  explicit TerminalRun(const std::string& directory);
  // Kills it if it is still running, and waits for it.
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Everything written to the terminal so far.
  std::string Output() const;
  // Waits up to `limit` until the output holds `part`.
  bool WaitForOutput(std::string_view part, std::chrono::milliseconds limit) const;
  // The terminal's settings now.
  termios Settings() const;
  // Waits up to `limit` until the terminal is out of canonical mode: the
  // key wait has begun.
  bool WaitForKeyWait(std::chrono::milliseconds limit) const;

  void Send(int signal) const;
  // As KestroProcess's.
  void Stop();
  void Continue() const;
  // Whether it has ended (it is then waited for).
  bool Ended();
  // Waits for the end: the exit status, 128 + n when a signal ended it.
  int Wait();

 private:
  void ReadAll();
  void Drain();

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool drained_ = false;
  mutable std::mutex mutex_;
  std::string output_;
  std::atomic<bool> reading_{true};
  std::thread reader_;
};

// Reports the hidden files (".kestro-...") created in a directory, so that
// a test can stop a run while it writes a stored message.
class HiddenFileWatch {
 public:
  explicit HiddenFileWatch(const std::string& directory);
  ~HiddenFileWatch();
  HiddenFileWatch(const HiddenFileWatch&) = delete;
  HiddenFileWatch& operator=(const HiddenFileWatch&) = delete;

  // The name of the next hidden file created, waiting up to `limit`;
  // nothing when none came.
  std::optional<std::string> Next(std::chrono::milliseconds limit);

 private:
  int watch_ = -1;
};

// Runs kestro in `directory` to its end.
e2e::RunResult RunKestroIn(const std::string& directory, const RunLimits& limits = {});

// The user "nobody", for runs that must meet the permissions root passes by;
// nullopt when the tests do not run as root or there is no such user.
std::optional<HostUser> UnprivilegedUser();

// Gives `path` and everything below it to `user`.
void GiveTo(const std::string& path, const HostUser& user);

// Copies the built kestro to `directory`, for a user who cannot reach the
// build tree; returns the copy's path.
std::string CopyOfKestro(const std::string& directory);

// A tmpfs of `bytes` mounted on a new directory `path` for as long as this
// lives, when the host lets the tests mount (root, or a namespace that
// allows it).
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& path, size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  // Makes the mounted file system read-only (a write-protected medium).
  bool MakeReadOnly();
  // Gives the mounted file system `bytes` of room.
  bool Resize(size_t bytes);

 private:
  std::string path_;
  bool mounted_ = false;
};

// Writes a mailer log of `lines` lines with a file request about every
// `requestEvery` lines, made by kestro-genlog (tools/genlog.cc) from `seed`.
void GenerateLog(const std::string& path, int lines, int requestEvery, int seed);

}  // namespace kestro::faults
