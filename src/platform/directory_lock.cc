#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestro::platform {

DirectoryLock::DirectoryLock(std::string directory) : directory_(std::move(directory)) {}

DirectoryLock::~DirectoryLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

DirectoryLock::Outcome DirectoryLock::Take(bool wait, std::string& problem) {
  if (descriptor_ < 0) descriptor_ = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor_ < 0) {
    problem = std::strerror(errno);
    return Outcome::Unusable;
  }
  int locked;
  while ((locked = flock(descriptor_, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked == 0) return Outcome::Held;
  if (errno == EWOULDBLOCK) return Outcome::Busy;
  problem = std::strerror(errno);
  return Outcome::Unusable;
}

}  // namespace kestro::platform
