#include "platform/stream_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestro::platform {
namespace {

StreamStatus HostFailure() { return StreamStatus::Failed(std::strerror(errno)); }

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name no other writer picks: the process id and a count of this
// process's names (a leftover of an earlier process with the same id only
// makes the next count be tried).
std::string HiddenName(unsigned count) {
  return ".convert-" + std::to_string(getpid()) + "-" + std::to_string(count) + ".tmp";
}

}  // namespace

StreamStatus PosixStreamFiles::OpenInput(const std::string& path, StreamHandle& handle) {
  handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return HostFailure();
  struct stat status;
  if (fstat(handle, &status) == 0 && S_ISDIR(status.st_mode)) {
    close(handle);
    return StreamStatus::Failed(std::strerror(EISDIR));
  }
  return {};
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

StreamStatus PosixStreamFiles::CreateBeside(const std::string& target, StreamHandle& handle,
                                            std::string& path) {
  std::string directory = DirectoryOf(target);
  constexpr int Attempts = 100;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    path = directory + "/" + HiddenName(namesTried_++);
    handle = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle >= 0) return {};
    if (errno != EEXIST) return HostFailure();
  }
  return StreamStatus::Failed(std::strerror(EEXIST));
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
  // The new name is in place; a directory that cannot be opened or synced
  // (some file systems refuse) only leaves its durability across a crash to
  // the host.
  int directory = open(DirectoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return {};
}

void PosixStreamFiles::Remove(const std::string& path) { unlink(path.c_str()); }

}  // namespace kestro::platform
