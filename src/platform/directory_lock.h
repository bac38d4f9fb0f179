// The lock that keeps two runs out of one node directory at the same time:
// an advisory lock (flock(2)) on the directory itself, so that no file is
// created for it and nothing is left behind when a run is killed (the kernel
// drops the lock with the process). Only runs of KESTRO ask for it; other
// programs are not kept out.
#pragma once

#include <string>

namespace kestro::platform {

class DirectoryLock {
 public:
  enum class Outcome {
    Held,      // the lock is this process's until the DirectoryLock goes
    Busy,      // another process holds it (only when not waiting)
    Unusable,  // the directory cannot be opened or the host cannot lock it
  };

  explicit DirectoryLock(std::string directory);
  ~DirectoryLock();  // lets the lock go
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Takes the lock; with `wait`, waits for as long as another process holds
  // it. Unusable: `problem` holds the host's reason.
  Outcome Take(bool wait, std::string& problem);

 private:
  std::string directory_;
  int descriptor_ = -1;
};

}  // namespace kestro::platform
