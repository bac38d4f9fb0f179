// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/stream_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/abandoned_files.h"
#include "platform/directory_entries.h"
#include "platform/file_system.h"
#include "platform/signal_ending.h"

namespace kestro::platform {
namespace {

StreamStatus HostFailure() { return StreamStatus::Failed(std::strerror(errno)); }

// A name no other writer picks: the process id and a count of this
// process's names (a leftover of an earlier process with the same id only
// makes the next count be tried).
std::string HiddenName(unsigned count) {
  return std::string(ConvertTemporaryPrefix) + std::to_string(getpid()) + "-" + std::to_string(count) +
         std::string(ConvertTemporarySuffix);
}

constexpr int MostLinksFollowed = 40;  // as the kernel's own limit

// The file `target` names for writing: where the running user's own links
// from it lead. Fails for a link of another user, which must not choose
// the file a run replaces.
StreamStatus OwnLinksFollowed(const std::string& target, std::string& file) {
  file = target;
  for (int followed = 0; followed < MostLinksFollowed; ++followed) {
    struct stat status;
    if (lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {};
    if (status.st_uid != geteuid()) {
      return StreamStatus::Failed("a symbolic link of another user, which kestro-convert never writes through");
    }
    std::string buffer(PATH_MAX, '\0');
    ssize_t length = readlink(file.c_str(), buffer.data(), buffer.size());
    if (length < 0) return HostFailure();
    buffer.resize(static_cast<size_t>(length));
    file = buffer.starts_with('/') ? buffer : DirectoryOf(file) + "/" + buffer;
  }
  return StreamStatus::Failed(std::strerror(ELOOP));
}

// The new file takes the mode and the owner of the one it replaces: a
// private log stays private, and one of the mailer's account stays its.
void TakeModeOf(const std::string& file, int descriptor) {
  struct stat status;
  if (stat(file.c_str(), &status) != 0) return;
  (void)fchmod(descriptor, status.st_mode & 07777);
  if (fchown(descriptor, status.st_uid, status.st_gid) != 0) {
    // Only root may give a file away; the user's own file stays the user's.
  }
}

// A bound as the operator writes it: "64 KiB", "64 MiB", "1000 bytes".
std::string SizeText(size_t bytes) {
  constexpr size_t KiB = 1024;
  if (bytes >= KiB * KiB && bytes % (KiB * KiB) == 0) return std::to_string(bytes / (KiB * KiB)) + " MiB";
  if (bytes >= KiB && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

StreamStatus ReadWholeInput(StreamFiles& files, const std::string& path, size_t most, std::string& bytes) {
  constexpr size_t Chunk = 256 * 1024;
  bytes.clear();
  StreamHandle handle = -1;
  StreamStatus status = files.OpenInput(path, handle);
  if (!status.ok()) return status;
  while (true) {
    size_t had = bytes.size();
    // One byte past the bound at most, which tells a longer input.
    size_t room = most - had < Chunk ? most - had + 1 : Chunk;
    bytes.resize(had + room);
    size_t count = 0;
    status = files.Read(handle, bytes.data() + had, room, count);
    bytes.resize(had + count);
    if (!status.ok() || count == 0) break;
    if (bytes.size() > most) {
      status = StreamStatus::Failed("larger than " + SizeText(most));
      break;
    }
  }
  files.CloseInput(handle);
  return status;
}

StreamStatus PosixStreamFiles::OpenInput(const std::string& path, StreamHandle& handle) {
  // O_NONBLOCK: opening a FIFO without a writer would wait for one.
  handle = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (handle < 0) return HostFailure();
  struct stat status;
  std::string refusal;
  if (fstat(handle, &status) != 0) {
    refusal = std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    refusal = std::strerror(EISDIR);
  } else if (!S_ISREG(status.st_mode)) {
    refusal = "no regular file (a FIFO, socket or device, which may never end); give a log file, or - and a pipe";
  } else if (fcntl(handle, F_SETFL, 0) != 0) {
    refusal = std::strerror(errno);
  }
  if (refusal.empty()) return {};
  close(handle);
  return StreamStatus::Failed(refusal);
}

StreamHandle PosixStreamFiles::StandardInput() { return STDIN_FILENO; }

StreamStatus PosixStreamFiles::Read(StreamHandle handle, char* buffer, size_t size, size_t& count) {
  ssize_t got;
  do {
    got = read(handle, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return HostFailure();
  count = static_cast<size_t>(got);
  return {};
}

void PosixStreamFiles::CloseInput(StreamHandle handle) {
  if (handle != STDIN_FILENO) close(handle);
}

bool PosixStreamFiles::SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

StreamStatus PosixStreamFiles::CreateBeside(const std::string& target, StreamHandle& handle, std::string& path,
                                            std::string& replaced) {
  StreamStatus followed = OwnLinksFollowed(target, replaced);
  if (!followed.ok()) return followed;
  std::string directory = DirectoryOf(replaced);
  RemoveAbandoned(directory, {ConvertTemporaryPrefix, ConvertTemporarySuffix});
  constexpr int Attempts = 100;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    path = directory + "/" + HiddenName(namesTried_++);
    // Registered before it exists: no moment is left in which a signal
    // could end the process and leave the file behind.
    SetSignalEndingRemoval(path);
    handle = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle >= 0) {
      TakeModeOf(replaced, handle);
      return {};
    }
    if (errno != EEXIST) break;
  }
  int error = errno;
  SetSignalEndingRemoval("");
  return StreamStatus::Failed(std::strerror(error));
}

StreamHandle PosixStreamFiles::StandardOutput() { return STDOUT_FILENO; }

StreamStatus PosixStreamFiles::Write(StreamHandle handle, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(handle, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return HostFailure();
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return {};
}

StreamStatus PosixStreamFiles::Sync(StreamHandle handle) {
  if (fsync(handle) != 0) return HostFailure();
  return {};
}

StreamStatus PosixStreamFiles::CloseOutput(StreamHandle handle) {
  if (handle == STDOUT_FILENO) return {};
  if (close(handle) != 0 && errno != EINTR) return HostFailure();
  return {};
}

StreamStatus PosixStreamFiles::Replace(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return HostFailure();
  SetSignalEndingRemoval("");
  // The new name is in place; a directory that cannot be synced only
  // leaves its durability across a crash to the host.
  SyncDirectory(DirectoryOf(to));
  return {};
}

void PosixStreamFiles::Remove(const std::string& path) {
  unlink(path.c_str());
  SetSignalEndingRemoval("");
}

}  // namespace kestro::platform
