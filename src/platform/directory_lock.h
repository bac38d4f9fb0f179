// SPDX-License-Identifier: GPL-2.0-or-later
// The lock that keeps two runs out of one node directory at the same time:
// an advisory lock (flock(2)) on the hidden file .kestro.lock in it, mode
// 0600 and owned by the user who runs KESTRO, so that no other account can
// open it and hold the runs off (any account that may open a directory can
// lock the directory itself). The kernel drops the lock with the process:
// the file a killed run leaves is simply locked again by the next. Being a
// host dot-file, it has no 8.3 alias, and no lookup of a run sees it. Only
// runs of KESTRO ask for the lock; other programs are not kept out.
#pragma once

#include <string>
#include <string_view>

namespace kestro::platform {

inline constexpr std::string_view LockFileName = ".kestro.lock";

class DirectoryLock {
 public:
  enum class Outcome {
    Held,      // the lock is this process's until the DirectoryLock goes
    Busy,      // another process holds it (only when not waiting)
    Unusable,  // the file cannot be made or the host cannot lock it
    Refused,   // the lock file is not this user's own regular file
  };

  explicit DirectoryLock(std::string directory);
  ~DirectoryLock();  // lets the lock go
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // The lock file's host path.
  std::string FilePath() const;

  // Takes the lock, creating the lock file when it is missing; with `wait`,
  // waits for as long as another process holds it. Unusable: `problem`
  // holds the host's reason; Refused: what the file is instead ("belongs to
  // another user", "is a symbolic link", "is no regular file").
  Outcome Take(bool wait, std::string& problem);

  // What the lock is now, looked at without creating it (kestro --check):
  // HeldByARun while another process holds it; Refused, with `problem`, as
  // Take would refuse the file; Free otherwise (no lock file yet, or one
  // that cannot be looked at). Looking takes a shared lock for an instant.
  enum class State { Free, HeldByARun, Refused };
  State Look(std::string& problem) const;

 private:
  std::string directory_;
  int descriptor_ = -1;
};

}  // namespace kestro::platform
