// SPDX-License-Identifier: GPL-2.0-or-later
#include "faults/fault_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kestro::faults {

namespace fs = std::filesystem;

namespace {

// In the child, between fork and exec: the signals a run is ended or
// stopped by at their default and let through, as a console or a scheduler
// starts it, whatever the test was started with (a shell starts a
// background job with SIGINT ignored, and the run keeps what it finds
// ignored).
void DefaultSignalsInChild() {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) sigaction(signal, &fallback, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void StartChild(const std::string& directory, const RunLimits& limits, int outputEnd, char** argv) {
  // O_CLOEXEC: what stays open for the program are the copies dup2 makes.
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int output = limits.standardOutput.empty() ? outputEnd : open(limits.standardOutput.c_str(), O_WRONLY | O_CLOEXEC);
  if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || chdir(directory.c_str()) != 0) _exit(127);
  if (!limits.standardError.empty()) {
    int errors = open(limits.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errors < 0 || dup2(errors, 2) < 0) _exit(127);
  }
  if (limits.fileSizeLimit > 0) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    struct rlimit limit = {static_cast<rlim_t>(limits.fileSizeLimit), static_cast<rlim_t>(limits.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  DefaultSignalsInChild();
  if (limits.user) {
    if (setgroups(0, nullptr) != 0 || setgid(limits.user->gid) != 0 || setuid(limits.user->uid) != 0) _exit(127);
  }
  execve(limits.binary.c_str(), argv, environ);
  _exit(127);
}

int StatusOf(int waited) { return WIFEXITED(waited) ? WEXITSTATUS(waited) : ExitOnSignal(WTERMSIG(waited)); }

// Stops `pid` and returns once it has stopped, or has ended (`status` then
// holds how).
void StopProcess(pid_t pid, std::optional<int>& status) {
  kill(pid, SIGSTOP);
  int waited = 0;
  while (waitpid(pid, &waited, WUNTRACED) == pid && !WIFSTOPPED(waited)) {
    if (WIFEXITED(waited) || WIFSIGNALED(waited)) {
      status = StatusOf(waited);
      return;
    }
  }
}

// In the child, between fork and exec: only calls that are safe there. A
// new session whose first terminal opened is the pseudo-terminal, which so
// becomes its controlling terminal.
[[noreturn]] void StartChildOnTerminal(const std::string& directory, const char* terminal, char** environment) {
  if (setsid() < 0) _exit(127);
  DefaultSignalsInChild();
  int slave = open(terminal, O_RDWR | O_CLOEXEC);
  int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (slave < 0 || nothing < 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(nothing, 2) < 0 ||
      chdir(directory.c_str()) != 0) {
    _exit(127);
  }
  char* argv[] = {const_cast<char*>(KESTRO_BINARY), nullptr};
  execve(KESTRO_BINARY, argv, environment);
  _exit(127);
}

// The test's environment with TERM=xterm.
std::vector<std::string> TerminalEnvironment() {
  std::vector<std::string> environment = {"TERM=xterm"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("TERM=")) environment.emplace_back(*entry);
  }
  return environment;
}

bool WaitUntil(std::chrono::milliseconds limit, auto condition) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

KestroProcess::KestroProcess(const std::string& directory, const RunLimits& limits) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<char*> argv = {const_cast<char*>(limits.binary.c_str())};
  for (const std::string& argument : limits.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) StartChild(directory, limits, ends[1], argv.data());
  close(ends[1]);
  output_ = ends[0];
  reader_ = std::thread([this] {
    char buffer[65536];
    for (ssize_t got; (got = read(output_, buffer, sizeof buffer)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      printed_.append(buffer, static_cast<size_t>(got));
    }
  });
}

KestroProcess::~KestroProcess() {
  if (!status_) Kill();
  Wait();
}

bool KestroProcess::Ended() {
  if (status_) return true;
  int waited = 0;
  if (waitpid(pid_, &waited, WNOHANG) != pid_) return false;
  status_ = StatusOf(waited);
  return true;
}

void KestroProcess::Kill() {
  if (!status_) kill(pid_, SIGKILL);
}

// Once waited for, the process id may be another process's.
void KestroProcess::Send(int signal) const {
  if (!status_) kill(pid_, signal);
}

void KestroProcess::Stop() { StopProcess(pid_, status_); }

void KestroProcess::Continue() const { Send(SIGCONT); }

e2e::RunResult KestroProcess::Wait() {
  if (!status_) {
    int waited = 0;
    while (waitpid(pid_, &waited, 0) < 0 && errno == EINTR) {
    }
    status_ = StatusOf(waited);
  }
  if (reader_.joinable()) {
    reader_.join();
    close(output_);
  }
  return {*status_, printed_};
}

e2e::RunResult RunKestroIn(const std::string& directory, const RunLimits& limits) {
  KestroProcess run(directory, limits);
  return run.Wait();
}

std::optional<HostUser> UnprivilegedUser() {
  if (geteuid() != 0) return std::nullopt;
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) return std::nullopt;
  return HostUser{nobody->pw_uid, nobody->pw_gid};
}

void GiveTo(const std::string& path, const HostUser& user) {
  if (lchown(path.c_str(), user.uid, user.gid) != 0) throw std::runtime_error("chown " + path);
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    if (lchown(entry.path().c_str(), user.uid, user.gid) != 0) throw std::runtime_error("chown " + entry.path().string());
  }
}

std::string CopyOfKestro(const std::string& directory) {
  std::string copy = directory + "/kestro";
  fs::copy_file(KESTRO_BINARY, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

SmallFileSystem::SmallFileSystem(const std::string& path, size_t bytes) : path_(path) {
  fs::create_directories(path_);
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::MakeReadOnly() {
  return mounted_ && mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                           nullptr) == 0;
}

bool SmallFileSystem::Resize(size_t bytes) {
  std::string options = "size=" + std::to_string(bytes);
  return mounted_ && mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

void GenerateLog(const std::string& path, int lines, int requestEvery, int seed) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string linesText = std::to_string(lines), everyText = std::to_string(requestEvery),
              seedText = std::to_string(seed);
  const char* argv[] = {KESTRO_LOG_GENERATOR, "--lines", linesText.c_str(), "--freq-every", everyText.c_str(),
                        "--seed", seedText.c_str(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, KESTRO_LOG_GENERATOR, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + KESTRO_LOG_GENERATOR);
  int waited = 0;
  while (waitpid(pid, &waited, 0) < 0 && errno == EINTR) {
  }
  if (StatusOf(waited) != 0) throw std::runtime_error(std::string(KESTRO_LOG_GENERATOR) + " failed");
}

TerminalRun::TerminalRun(const std::string& directory) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
  // ptsname_r: the tests start runs on several threads at once, and
  // ptsname's one buffer could hand this run another run's terminal.
  char name[64];
  if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("pseudo-terminal without a name");
  std::string terminal = name;
  // Held open by the test, so that the settings can be read after the end.
  slave_ = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  winsize size{25, 80, 0, 0};
  if (slave_ < 0 || ioctl(master_, TIOCSWINSZ, &size) != 0) throw std::runtime_error("pseudo-terminal refused");
  std::vector<std::string> environment = TerminalEnvironment();
  std::vector<char*> entries;
  for (std::string& entry : environment) entries.push_back(entry.data());
  entries.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) StartChildOnTerminal(directory, terminal.c_str(), entries.data());
  reader_ = std::thread([this] { ReadAll(); });
}

TerminalRun::~TerminalRun() {
  if (!Ended()) Send(SIGKILL);
  Wait();
  reading_ = false;
  reader_.join();
  close(master_);
  close(slave_);
}

// The test keeps a slave open, so the master never reports the end: the
// reader stops when told.
void TerminalRun::ReadAll() {
  char buffer[65536];
  while (reading_) {
    pollfd entry{master_, POLLIN, 0};
    if (poll(&entry, 1, 10) <= 0) continue;
    ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) continue;
    std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<size_t>(got));
  }
}

std::string TerminalRun::Output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

bool TerminalRun::WaitForOutput(std::string_view part, std::chrono::milliseconds limit) const {
  return WaitUntil(limit, [&] { return Output().find(part) != std::string::npos; });
}

termios TerminalRun::Settings() const {
  termios settings{};
  if (tcgetattr(slave_, &settings) != 0) {
    ADD_FAILURE() << "the terminal's settings could not be read: " << std::strerror(errno);
  }
  return settings;
}

bool TerminalRun::WaitForKeyWait(std::chrono::milliseconds limit) const {
  return WaitUntil(limit, [&] { return (Settings().c_lflag & ICANON) == 0; });
}

void TerminalRun::Send(int signal) const {
  if (!status_) kill(pid_, signal);
}

void TerminalRun::Stop() { StopProcess(pid_, status_); }

void TerminalRun::Continue() const { Send(SIGCONT); }

bool TerminalRun::Ended() {
  if (status_) return true;
  int waited = 0;
  if (waitpid(pid_, &waited, WNOHANG) != pid_) return false;
  status_ = StatusOf(waited);
  return true;
}

int TerminalRun::Wait() {
  if (!status_) {
    int waited = 0;
    while (waitpid(pid_, &waited, 0) < 0 && errno == EINTR) {
    }
    status_ = StatusOf(waited);
  }
  if (!drained_) Drain();
  drained_ = true;
  return *status_;
}

// What the run wrote last may still be on its way to the master (the
// terminal passes output on in a worker of its own, which a busy machine
// holds up): bytes the test writes to the slave now arrive after all of it.
// Once they have, the output is whole; they are no part of it.
void TerminalRun::Drain() {
  constexpr std::string_view Marker = "\x1b[end of the run's output]";
  if (write(slave_, Marker.data(), Marker.size()) != static_cast<ssize_t>(Marker.size())) return;
  WaitUntil(std::chrono::seconds(30), [&] { return Output().find(Marker) != std::string::npos; });
  std::lock_guard lock(mutex_);
  if (size_t at = output_.rfind(Marker); at != std::string::npos) output_.erase(at, Marker.size());
}

HiddenFileWatch::HiddenFileWatch(const std::string& directory) {
  watch_ = inotify_init1(IN_CLOEXEC);
  if (watch_ < 0 || inotify_add_watch(watch_, directory.c_str(), IN_CREATE) < 0) {
    throw std::runtime_error("inotify refused " + directory);
  }
}

HiddenFileWatch::~HiddenFileWatch() { close(watch_); }

std::optional<std::string> HiddenFileWatch::Next(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  alignas(inotify_event) char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd entry{watch_, POLLIN, 0};
    if (poll(&entry, 1, 10) <= 0) continue;
    ssize_t got = read(watch_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      std::string name = event->len > 0 ? event->name : "";
      if (name.starts_with(".kestro-")) return name;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return std::nullopt;
}

}  // namespace kestro::faults
