// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kestro::platform {

std::string ProcessWorkingDirectory() {
  std::string path(4096, '\0');
  // ERANGE means the buffer is too small for the path and its NUL, so it doubles: 4096, then 8192.
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return "/proc/self/cwd";
    path.resize(path.size() * 2);
  }
  // Cuts off the padding from the terminator on, so that size() is the path's length.
  path.resize(path.find('\0'));
  return path;
}

Status AbsoluteDirectory(const std::string& directory, const std::string& workingDirectory,
                         std::string& absolute) {
  // Set even when a check below fails. "." and ".." stay unresolved, and an empty `directory`
  // gives the working directory with a trailing slash.
  absolute = directory.starts_with('/') ? directory : workingDirectory + "/" + directory;
  struct stat status {};
  if (stat(absolute.c_str(), &status) != 0) return HostFailure(errno, ErrorSubject::Directory);
  if (!S_ISDIR(status.st_mode)) return HostFailure(ENOTDIR, ErrorSubject::Directory);
  if (access(absolute.c_str(), X_OK) != 0) return HostFailure(errno, ErrorSubject::Directory);
  return Status();
}

void KeepStandardDescriptorsTaken() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    // F_GETFD only queries, so a descriptor that is open stays as the caller set it up.
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as those below it are taken.
    int taken = open("/dev/null", (descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY));
    if (taken != -1 && taken != descriptor) {
      dup2(taken, descriptor);
      close(taken);
    }
  }
}

// The setting holds for every thread and survives exec, so a program started from here inherits
// it.
void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace kestro::platform
