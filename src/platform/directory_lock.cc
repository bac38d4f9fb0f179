// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace kestro::platform {
namespace {

constexpr mode_t LockFileMode = 0600;

// Why `descriptor` is no lock file a run may use: empty when it is this
// user's own regular file, whose status is then `status`.
std::string RefusalOf(int descriptor, struct stat& status) {
  if (fstat(descriptor, &status) != 0) return std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return "is no regular file";
  if (status.st_uid != geteuid()) return "belongs to another user";
  return "";
}

// flock, again after an interruption.
int LockAgainAfterSignals(int descriptor, int operation) {
  int locked;
  while ((locked = flock(descriptor, operation)) != 0 && errno == EINTR) {
  }
  return locked;
}

}  // namespace

DirectoryLock::DirectoryLock(std::string directory) : directory_(std::move(directory)) {}

DirectoryLock::~DirectoryLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

std::string DirectoryLock::FilePath() const { return JoinHostPath(directory_, LockFileName); }

DirectoryLock::Outcome DirectoryLock::Take(bool wait, std::string& problem) {
  if (descriptor_ < 0) {
    // O_NOFOLLOW: a link put in its place leads the lock nowhere else.
    int descriptor = open(FilePath().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          LockFileMode);
    if (descriptor < 0) {
      problem = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
      return errno == ELOOP ? Outcome::Refused : Outcome::Unusable;
    }
    struct stat status;
    problem = RefusalOf(descriptor, status);
    // The user's own file made with looser permissions (by hand, or before
    // a umask changed) is narrowed: another account that can open it could
    // lock it. One that has its mode already is left as it is.
    if (problem.empty() && (status.st_mode & 07777) != LockFileMode && fchmod(descriptor, LockFileMode) != 0) {
      problem = std::strerror(errno);
    }
    if (!problem.empty()) {
      close(descriptor);
      return Outcome::Refused;
    }
    descriptor_ = descriptor;
  }
  if (LockAgainAfterSignals(descriptor_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) return Outcome::Held;
  if (errno == EWOULDBLOCK) return Outcome::Busy;
  problem = std::strerror(errno);
  return Outcome::Unusable;
}

DirectoryLock::State DirectoryLock::Look(std::string& problem) const {
  int descriptor = open(FilePath().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    problem = errno == ELOOP ? "is a symbolic link" : "";
    return errno == ELOOP ? State::Refused : State::Free;
  }
  struct stat status;
  problem = RefusalOf(descriptor, status);
  State state = State::Refused;
  if (problem.empty()) {
    state = LockAgainAfterSignals(descriptor, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK ? State::Free
                                                                                               : State::HeldByARun;
  }
  close(descriptor);
  return state;
}

}  // namespace kestro::platform
