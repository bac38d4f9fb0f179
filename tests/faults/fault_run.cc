#include "faults/fault_run.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

extern char** environ;

namespace kestro::faults {

namespace fs = std::filesystem;

namespace {

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void StartChild(const std::string& directory, const RunLimits& limits, int outputEnd) {
  int input = open("/dev/null", O_RDONLY);
  if (input < 0 || dup2(input, 0) < 0 || dup2(outputEnd, 1) < 0 || chdir(directory.c_str()) != 0) _exit(127);
  if (limits.fileSizeLimit > 0) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    struct rlimit limit = {static_cast<rlim_t>(limits.fileSizeLimit), static_cast<rlim_t>(limits.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  if (limits.user) {
    if (setgroups(0, nullptr) != 0 || setgid(limits.user->gid) != 0 || setuid(limits.user->uid) != 0) _exit(127);
  }
  char* argv[] = {const_cast<char*>(limits.binary.c_str()), nullptr};
  execve(limits.binary.c_str(), argv, environ);
  _exit(127);
}

int StatusOf(int waited) { return WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited); }

}  // namespace

KestroProcess::KestroProcess(const std::string& directory, const RunLimits& limits) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) StartChild(directory, limits, ends[1]);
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

}  // namespace kestro::faults
