// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/new_node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/directory_entries.h"
#include "platform/error_output.h"

namespace kestro::platform {
namespace {

// Does the host's side of making a new node directory, turning errno into its strerror text here.
// Look only reports what it finds; MakeDirectory and WriteNewFile each fail on a name already
// taken, so an entry that appears after Look is not overwritten.
StreamStatus HostReason(int error) { return StreamStatus::Failed(std::strerror(error)); }

}  // namespace

StreamStatus PosixNewNode::Look(const std::string& path, Place& place) {
  struct stat status;
  // lstat does not follow links, so even a dangling link is Taken and not Missing.
  if (lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) return HostReason(errno);
    place = Place::Missing;
    return StreamStatus();
  }
  if (!S_ISDIR(status.st_mode)) {
    place = Place::Taken;
    return StreamStatus();
  }
  bool empty = true;
  Status listed = VisitEntries(path, [&](const dirent&) { empty = false; });
  if (!listed.ok()) return StreamStatus::Failed(std::string(listed.message()));
  place = empty ? Place::EmptyDirectory : Place::Taken;
  return StreamStatus();
}

StreamStatus PosixNewNode::MakeDirectory(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0 ? StreamStatus() : HostReason(errno);
}

StreamStatus PosixNewNode::WriteNewFile(const std::string& path, std::string_view bytes) {
  // O_EXCL with O_CREAT makes open fail with EEXIST when the name exists, a link included.
  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (descriptor < 0) return HostReason(errno);
  for (size_t written = 0; written < bytes.size();) {
    ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      int error = count < 0 ? errno : ENOSPC;
      close(descriptor);
      return HostReason(error);
    }
    written += static_cast<size_t>(count);
  }
  int synced = fsync(descriptor);
  // Kept now because close may overwrite errno; a failed sync is reported ahead of a failed close.
  int syncError = errno;
  if (close(descriptor) != 0 && synced == 0) return HostReason(errno);
  return synced == 0 ? StreamStatus() : HostReason(syncError);
}

// A byte at a time, so that the lines typed ahead for the next questions
// stay unread.
std::optional<std::string> PosixNewNode::Ask(std::string_view question) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return std::nullopt;
  PosixErrorOutput::StandardOutput().Write(question);
  std::string answer;
  bool anyRead = false;
  for (char byte = 0;;) {
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    anyRead = true;
    // An empty line is an answer too: it returns an empty string, not nullopt.
    if (byte == '\n') return answer;
    answer += byte;
  }
  // The end of the input ends an answer begun; before one, there is none.
  if (!anyRead) return std::nullopt;
  return answer;
}

}  // namespace kestro::platform
