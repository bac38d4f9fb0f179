#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/dos_name.h"

namespace kestro::platform {
namespace {

constexpr mode_t NewFileMode = 0666;  // narrowed by the umask
constexpr int HiddenNameAttempts = 100;

struct ListedEntry {
  std::string name;
  std::string alias;
  unsigned char type;  // d_type: DT_UNKNOWN when the host does not say
};

// Whether `a` wins over `b` when both show under one alias.
bool Outranks(const ListedEntry& a, const ListedEntry& b) {
  bool aExact = a.name == a.alias;
  bool bExact = b.name == b.alias;
  if (aExact != bExact) return aExact;
  return a.name < b.name;
}

// Every entry of `directory` that has an alias, in the host's order.
Status ListAliased(const std::string& directory,
                   std::vector<ListedEntry>& entries) {
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) return HostFailure(errno, ErrorSubject::Directory);
  int error = 0;
  while (true) {
    errno = 0;
    dirent* entry = readdir(stream);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    if (std::optional<std::string> alias = AliasOf(entry->d_name)) {
      entries.push_back({entry->d_name, std::move(*alias), entry->d_type});
    }
  }
  closedir(stream);
  return error == 0 ? Status() : HostFailure(error);
}

// The host name of the entry of `directory` that `component` names, or the
// empty name when none does.
Status FindEntry(const std::string& directory, std::string_view component,
                 std::string& name) {
  std::vector<ListedEntry> entries;
  Status listed = ListAliased(directory, entries);
  if (!listed.ok()) return listed;
  const ListedEntry* best = nullptr;
  for (const ListedEntry& entry : entries) {
    if (MatchesPattern(entry.alias, component) &&
        (best == nullptr || Outranks(entry, *best))) {
      best = &entry;
    }
  }
  name = best == nullptr ? std::string() : best->name;
  return Status();
}

// A file whose owner may not write it counts as read-only, as the DOS mark.
bool IsReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

// Whether the listed entry is a regular file, following a link. The listing's
// type spares a status call for all but links and hosts that do not say.
Status IsRegularFile(const std::string& hostPath, unsigned char type,
                     bool& regular) {
  if (type != DT_LNK && type != DT_UNKNOWN) {
    regular = type == DT_REG;
    return Status();
  }
  struct stat status;
  if (stat(hostPath.c_str(), &status) != 0) {
    regular = false;  // a dangling link, or an entry gone meanwhile
    return errno == ENOENT ? Status() : HostFailure(errno);
  }
  regular = S_ISREG(status.st_mode);
  return Status();
}

int AccessFlags(Access access) {
  switch (access) {
    case Access::Read: return O_RDONLY;
    case Access::Write: return O_WRONLY;
    case Access::ReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

// Keeps `descriptor` as the open file when it is a regular file that may be
// used as asked; closes it otherwise.
Status AcceptOpened(int descriptor, bool refuseReadOnly, FileHandle& handle) {
  struct stat status;
  int error = 0;
  if (fstat(descriptor, &status) != 0) {
    error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? EISDIR : EACCES;
  } else if (refuseReadOnly && IsReadOnlyMode(status.st_mode)) {
    // The superuser could write it anyway; DOS honours the read-only mark.
    error = EACCES;
  }
  if (error != 0) {
    close(descriptor);
    return HostFailure(error);
  }
  handle = descriptor;
  return Status();
}

// A write that the host took only part of (a full disk takes what fits) is
// cut back to the file's old length: the end of a file never holds half a
// line, which the next line appended would continue.
Status CutBackAfterFailedWrite(int descriptor, off_t oldLength, int error) {
  struct stat now;
  if (fstat(descriptor, &now) == 0 && now.st_size > oldLength) {
    (void)ftruncate(descriptor, oldLength);
  }
  return HostFailure(error);
}

// O_NONBLOCK keeps an open of a FIFO from waiting for its other end; it
// changes nothing for the regular files that are kept.
constexpr int CommonOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

PosixFileSystem::PosixFileSystem(std::string workingDirectory)
    : workingDirectory_(std::move(workingDirectory)),
      workingHostNames_(HostComponents(workingDirectory_)) {
  for (const std::string& name : workingHostNames_) {
    workingDosNames_.push_back(DosFormOf(name));
  }
}

const std::string& PosixFileSystem::CurrentDirectory() const {
  return workingDirectory_;
}

size_t PosixFileSystem::WorkingDirectoryPrefix(
    const std::vector<std::string_view>& components) const {
  size_t shared = 0;
  while (shared < components.size() && shared < workingDosNames_.size() &&
         components[shared] == workingDosNames_[shared]) {
    ++shared;
  }
  return shared;
}

Status PosixFileSystem::ResolveDirectory(
    const std::vector<std::string_view>& components,
    std::string& directory) const {
  size_t shared = WorkingDirectoryPrefix(components);
  directory.assign(1, '/');  // not = "/": GCC 12 misreports it (-Wrestrict)
  for (size_t i = 0; i < shared; ++i) {
    directory = JoinHostPath(directory, workingHostNames_[i]);
  }
  for (size_t i = shared; i < components.size(); ++i) {
    std::string name;
    if (!HasWildcard(components[i])) {
      Status found = FindEntry(directory, components[i], name);
      if (!found.ok()) return found;
    }
    if (name.empty()) return HostFailure(ENOENT, ErrorSubject::Directory);
    directory = JoinHostPath(directory, name);
    struct stat status;
    if (stat(directory.c_str(), &status) != 0) {
      return HostFailure(errno, ErrorSubject::Directory);
    }
    if (!S_ISDIR(status.st_mode)) return HostFailure(ENOTDIR);
  }
  return Status();
}

Status PosixFileSystem::Resolve(std::string_view preparedPath, HostPath& path) {
  PathComponents components = SplitPreparedPath(preparedPath);
  Status resolved = ResolveDirectory(components.directories, path.directory);
  if (!resolved.ok()) return resolved;
  path.name.clear();
  path.exists = true;
  if (components.last.empty()) return Status();
  if (HasWildcard(components.last)) return HostFailure(EINVAL);
  Status found = FindEntry(path.directory, components.last, path.name);
  if (!found.ok()) return found;
  if (path.name.empty()) {
    path.name = LowerCaseAscii(components.last);
    path.exists = false;
  }
  return Status();
}

Status PosixFileSystem::FindFiles(std::string_view preparedPattern,
                                  std::vector<FoundFile>& found) {
  PathComponents components = SplitPreparedPath(preparedPattern);
  std::string directory;
  Status resolved = ResolveDirectory(components.directories, directory);
  if (!resolved.ok()) return resolved;
  std::vector<ListedEntry> entries;
  Status listed = ListAliased(directory, entries);
  if (!listed.ok()) return listed;
  // Entries sharing an alias all match or all fail, so dropping the failures
  // first leaves the winner of each alias as it was.
  std::erase_if(entries, [&](const ListedEntry& entry) {
    return !MatchesPattern(entry.alias, components.last);
  });
  // Sorted by alias, the winner of each alias first.
  std::sort(entries.begin(), entries.end(),
            [](const ListedEntry& a, const ListedEntry& b) {
              return a.alias != b.alias ? a.alias < b.alias : Outranks(a, b);
            });
  found.clear();
  for (size_t i = 0; i < entries.size(); ++i) {
    const ListedEntry& entry = entries[i];
    bool shadowed = i > 0 && entries[i - 1].alias == entry.alias;
    if (shadowed) continue;
    std::string hostPath = JoinHostPath(directory, entry.name);
    bool regular = false;
    Status checked = IsRegularFile(hostPath, entry.type, regular);
    if (!checked.ok()) return checked;
    if (regular) found.push_back({entry.alias, std::move(hostPath)});
  }
  return Status();
}

Status PosixFileSystem::IsReadOnly(const std::string& hostPath, bool& readOnly) {
  struct stat status;
  if (stat(hostPath.c_str(), &status) != 0) return HostFailure(errno);
  // Permissions that deny this process writing count too: a file of another
  // user is read-only to us even when its owner may write it.
  readOnly = IsReadOnlyMode(status.st_mode) || faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) != 0;
  return Status();
}

Status PosixFileSystem::Open(const std::string& hostPath, Access access,
                             FileHandle& handle) {
  int descriptor = open(hostPath.c_str(), AccessFlags(access) | CommonOpenFlags);
  if (descriptor < 0) return HostFailure(errno);
  return AcceptOpened(descriptor, access != Access::Read, handle);
}

Status PosixFileSystem::Create(const std::string& hostPath, FileHandle& handle) {
  int descriptor =
      open(hostPath.c_str(), O_RDWR | O_CREAT | CommonOpenFlags, NewFileMode);
  if (descriptor < 0) return HostFailure(errno);
  return AcceptOpened(descriptor, false, handle);
}

Status PosixFileSystem::CreateHidden(const std::string& hostDirectory,
                                     FileHandle& handle, std::string& hostPath) {
  // The process id keeps two runs in one directory apart; the count keeps
  // the files of one run apart.
  std::string stem = JoinHostPath(hostDirectory, HiddenFilePrefix) +
                     std::to_string(getpid()) + "-";
  int error = EEXIST;
  for (int attempt = 0; attempt < HiddenNameAttempts && error == EEXIST;
       ++attempt) {
    hostPath = stem + std::to_string(hiddenFilesCreated_++);
    int descriptor = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL |
                                                O_CLOEXEC | O_NOCTTY,
                          NewFileMode);
    if (descriptor >= 0) {
      handle = descriptor;
      return Status();
    }
    error = errno;
  }
  return HostFailure(error);
}

Status PosixFileSystem::ReadAt(FileHandle handle, int64_t offset, char* buffer,
                               size_t size, size_t& count) {
  count = 0;
  while (count < size) {
    ssize_t got = pread(handle, buffer + count, size - count,
                        static_cast<off_t>(offset + count));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return HostFailure(errno);
    if (got == 0) break;
    count += static_cast<size_t>(got);
  }
  return Status();
}

Status PosixFileSystem::WriteAt(FileHandle handle, int64_t offset,
                                std::string_view bytes) {
  struct stat before;
  if (fstat(handle, &before) != 0) return HostFailure(errno);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t put = pwrite(handle, bytes.data() + written, bytes.size() - written,
                         static_cast<off_t>(offset + written));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return CutBackAfterFailedWrite(handle, before.st_size, errno);
    // A write that takes nothing without saying why has no room left.
    if (put == 0) return CutBackAfterFailedWrite(handle, before.st_size, ENOSPC);
    written += static_cast<size_t>(put);
  }
  return Status();
}

Status PosixFileSystem::Size(FileHandle handle, int64_t& size) {
  struct stat status;
  if (fstat(handle, &status) != 0) return HostFailure(errno);
  size = status.st_size;
  return Status();
}

Status PosixFileSystem::Truncate(FileHandle handle, int64_t size) {
  return ftruncate(handle, static_cast<off_t>(size)) == 0 ? Status() : HostFailure(errno);
}

Status PosixFileSystem::Sync(FileHandle handle) {
  return fsync(handle) == 0 ? Status() : HostFailure(errno);
}

void PosixFileSystem::Close(FileHandle handle) { close(handle); }

Status PosixFileSystem::Delete(const std::string& hostPath) {
  return unlink(hostPath.c_str()) == 0 ? Status() : HostFailure(errno);
}

Status PosixFileSystem::LinkWithoutReplace(const std::string& from,
                                           const std::string& to,
                                           bool& nameTaken) {
  nameTaken = false;
  if (link(from.c_str(), to.c_str()) == 0) return Status();
  if (errno != EEXIST) return HostFailure(errno);
  nameTaken = true;
  return Status();
}

}  // namespace kestro::platform
