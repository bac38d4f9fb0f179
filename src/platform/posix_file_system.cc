// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/abandoned_files.h"
#include "platform/directory_entries.h"
#include "platform/dos_name.h"
#include "platform/signal_ending.h"

namespace kestro::platform {
namespace {

constexpr mode_t NewFileMode = 0666;  // narrowed by the umask
constexpr int HiddenNameAttempts = 100;

// How many directory listings are kept, and of how many entries at most:
// the node directory, a directory of many logs and the few on the way to a
// netmail directory, each listed once while it stays as it was, so that a
// run over thousands of listed logs in one directory does not list it again
// for each (a few megabytes at most).
constexpr size_t ListingsKept = 4;
constexpr size_t EntriesOfAListingKept = 1 << 16;
// A directory modified this short a time before it was listed is listed
// again the next time: a change right after the listing might give it the
// same modification time, which the file system keeps in steps of a clock
// tick or so.
constexpr long long SettlingNanoseconds = 50'000'000;

// Whether `a` wins over `b` when both show under one alias.
template <typename Entry>
bool Outranks(const Entry& a, const Entry& b) {
  bool aExact = a.name == a.alias;
  bool bExact = b.name == b.alias;
  if (aExact != bExact) return aExact;
  return a.name < b.name;
}

// Hands every entry of `directory` that has an alias, in the host's order,
// to `take(entry, alias)`.
template <typename Take>
Status VisitAliased(const std::string& directory, Take take) {
  return VisitEntries(directory, [&](const dirent& entry) {
    if (std::optional<std::string> alias = AliasOf(entry.d_name)) take(entry, std::move(*alias));
  });
}

using Entry = PosixFileSystem::ListedEntry;

// Entries in the order a listing keeps them: by their cells, the winner of
// each name first.
bool ListedBefore(const Entry& a, const Entry& b) { return a.cells != b.cells ? a.cells < b.cells : Outranks(a, b); }

// Hands each entry of `entries` (in the order ListedBefore) whose alias
// matches `pattern` to `take`, in that order. A pattern without wildcards
// matches the entries of its cells alone: they are looked up, not searched
// for.
template <typename Take>
void ForEachMatch(const std::deque<Entry>& entries, std::string_view pattern, Take take) {
  if (!HasWildcard(pattern)) {
    struct ByCells {
      bool operator()(const Entry& entry, const NameCells& cells) const { return entry.cells < cells; }
      bool operator()(const NameCells& cells, const Entry& entry) const { return cells < entry.cells; }
    };
    auto [first, last] = std::equal_range(entries.begin(), entries.end(), CellsOf(pattern), ByCells{});
    for (auto entry = first; entry != last; ++entry) take(*entry);
    return;
  }
  for (const Entry& entry : entries) {
    if (MatchesPattern(entry.alias, pattern)) take(entry);
  }
}

// The entry of `listing` that `component` names: of those sharing its
// alias the one that wins it; null when none does.
template <typename Listing>
const Entry* BestEntry(const Listing& listing, std::string_view component) {
  const Entry* best = nullptr;
  ForEachMatch(listing.entries, component, [&](const Entry& entry) {
    if (best == nullptr || Outranks(entry, *best)) best = &entry;
  });
  return best;
}

bool SameTime(timespec a, timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

long long NanosecondsBetween(timespec from, timespec to) {
  return (static_cast<long long>(to.tv_sec) - from.tv_sec) * 1'000'000'000LL + (to.tv_nsec - from.tv_nsec);
}

// Whether a listing begun at `listedAt` of a directory last modified at
// `modified` tells what is in it for as long as that modification time
// stays: every later change then gives the directory another one. Not so
// for a change just before the listing, nor where the file system keeps
// whole seconds only.
bool ListingHolds(timespec modified, timespec listedAt) {
  return modified.tv_nsec != 0 && NanosecondsBetween(modified, listedAt) > SettlingNanoseconds;
}

// Whether `at` falls within the settling time after a directory's change at
// `modified`, on a file system that keeps times finer than seconds: a
// listing taken then may stand for the directory for that long (KeptListing
// in the header). Not for whole seconds, nor for a change stamped later than
// `at` by a clock of another machine.
bool SettlingLasts(timespec modified, timespec at) {
  long long since = NanosecondsBetween(modified, at);
  return modified.tv_nsec != 0 && since >= 0 && since <= SettlingNanoseconds;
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

// The ordinary files that OrdinaryFiles listed (perhaps only some, with the
// failure `listed`), each made into what the caller keeps by `project` (its
// alias and host path, or its alias alone).
template <typename Found, typename Project>
Status ProjectedFiles(const std::vector<const PosixFileSystem::ListedEntry*>& files, Status listed,
                      std::vector<Found>& found, Project project) {
  found.clear();
  found.reserve(files.size());
  for (const PosixFileSystem::ListedEntry* file : files) found.push_back(project(*file));
  return listed;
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
// used as asked; closes it otherwise. A file to be written must have one
// name only: through a hard link another account made, appending would
// reach a file of theirs (where fs.protected_hardlinks is off).
Status AcceptOpened(int descriptor, bool refuseReadOnly, bool forWriting, FileHandle& handle) {
  struct stat status;
  int error = 0;
  if (fstat(descriptor, &status) != 0) {
    error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? EISDIR : EACCES;
  } else if (refuseReadOnly && IsReadOnlyMode(status.st_mode)) {
    // The superuser could write it anyway; DOS honours the read-only mark.
    error = EACCES;
  } else if (forWriting && status.st_nlink > 1) {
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
  if (fstat(descriptor, &now) == 0 && now.st_size > oldLength && ftruncate(descriptor, oldLength) != 0) {
    // The cut failed as well; the write's own error is still the one that
    // says what went wrong, and the caller reports it.
  }
  return HostFailure(error);
}

// O_NONBLOCK keeps an open of a FIFO from waiting for its other end; it
// changes nothing for the regular files that are kept.
constexpr int CommonOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `hostPath` is still the link `link` and leads to the file open as
// `descriptor`: a link swapped in between the look and the open is caught.
bool StillLeadsThroughLink(const std::string& hostPath, const struct stat& link, int descriptor) {
  struct stat now, target, opened;
  return lstat(hostPath.c_str(), &now) == 0 && SameFile(now, link) && now.st_uid == link.st_uid &&
         stat(hostPath.c_str(), &target) == 0 && fstat(descriptor, &opened) == 0 && SameFile(target, opened);
}

// Opens `hostPath` (open(2) `flags` and `mode`), following a symbolic link at
// its end only when `trusted` owns it. KESTRO often runs as root from a
// scheduler in a node directory that the mailer's account may write: a link
// that account made must not lead a write wherever it points, which is what
// the kernel's protected_symlinks refuses in sticky directories, nor a read
// (MESSAGE.TXT linked to a private file would go out in every answer). The
// operator's own link (a history kept elsewhere on purpose) works. Refused:
// -1 with errno EACCES.
bool OwnedByRunningUser(uid_t owner) { return owner == geteuid(); }
// Reading also trusts root's links: root could read the target anyway, and a
// system's own links (a log moved elsewhere) stay readable by any run.
bool OwnedByRunningUserOrRoot(uid_t owner) { return owner == geteuid() || owner == 0; }

// A socket, or a device without its driver, refuses to be opened (ENXIO,
// ENODEV), which is no missing drive: like a FIFO it is a system file in a
// file's place, which no run may use.
int OpenedOrRefused(int descriptor) {
  if (descriptor < 0 && (errno == ENXIO || errno == ENODEV)) errno = EACCES;
  return descriptor;
}

// Writes all of `bytes` at `offset` of a file `oldLength` bytes long, and
// cuts a failed write back to that length.
Status WriteAll(int descriptor, int64_t offset, std::string_view bytes, off_t oldLength) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t put = pwrite(descriptor, bytes.data() + written, bytes.size() - written,
                         static_cast<off_t>(offset + written));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return CutBackAfterFailedWrite(descriptor, oldLength, errno);
    // A write that takes nothing without saying why has no room left.
    if (put == 0) return CutBackAfterFailedWrite(descriptor, oldLength, ENOSPC);
    written += static_cast<size_t>(put);
  }
  return Status();
}

int OpenThroughTrustedLink(const std::string& hostPath, int flags, mode_t mode, bool (*trusted)(uid_t owner)) {
  int descriptor = OpenedOrRefused(open(hostPath.c_str(), flags | O_NOFOLLOW, mode));
  if (descriptor >= 0 || errno != ELOOP) return descriptor;
  struct stat link;
  if (lstat(hostPath.c_str(), &link) != 0) return -1;
  // Replaced meanwhile by what is no link.
  if (!S_ISLNK(link.st_mode)) return OpenedOrRefused(open(hostPath.c_str(), flags | O_NOFOLLOW, mode));
  if (!trusted(link.st_uid)) {
    errno = EACCES;
    return -1;
  }
  descriptor = OpenedOrRefused(open(hostPath.c_str(), flags, mode));
  if (descriptor < 0 || StillLeadsThroughLink(hostPath, link, descriptor)) return descriptor;
  close(descriptor);
  errno = EACCES;
  return -1;
}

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

Status PosixFileSystem::ListingOf(const std::string& directory, Reuse reuse, const Listing*& listing,
                                  bool& kept) {
  unkept_ = Listing();  // its time is up: not held beside the one this call gives
  struct stat status;
  if (stat(directory.c_str(), &status) != 0) return HostFailure(errno, ErrorSubject::Directory);
  listing = KeptListing(directory, status, reuse);
  kept = listing != nullptr;
  if (kept) return Status();
  timespec listedAt{};
  clock_gettime(CLOCK_REALTIME, &listedAt);
  bool settled = ListingHolds(status.st_mtim, listedAt);
  bool keepable = settled || SettlingLasts(status.st_mtim, listedAt);
  Listing fresh{directory, status.st_dev, status.st_ino, status.st_mtim, status.st_ctim, settled, changesMade_, {}};
  Status listed = VisitAliased(directory, [&](const dirent& entry, std::string alias) {
    NameCells cells = CellsOf(alias);
    fresh.entries.push_back({entry.d_name, std::move(alias), cells, entry.d_type});
  });
  if (!listed.ok()) return listed;
  std::sort(fresh.entries.begin(), fresh.entries.end(), ListedBefore);
  if (!keepable || fresh.entries.size() > EntriesOfAListingKept) {
    unkept_ = std::move(fresh);
    listing = &unkept_;
    return Status();
  }
  listings_.insert(listings_.begin(), std::move(fresh));
  if (listings_.size() > ListingsKept) listings_.pop_back();
  listing = &listings_.front();
  return Status();
}

template <typename Look>
Status PosixFileSystem::LookInListing(const std::string& directory, Reuse reuse, Look look) {
  const Listing* listing = nullptr;
  bool kept = false;
  Status listed = ListingOf(directory, reuse, listing, kept);
  if (!listed.ok() || look(*listing) || !kept || listing->settled) return listed;
  listed = ListingOf(directory, Reuse::Settled, listing, kept);
  if (listed.ok()) look(*listing);
  return listed;
}

Status PosixFileSystem::FindEntry(const std::string& directory, std::string_view component,
                                  std::string& name) {
  const ListedEntry* best = nullptr;
  Status listed = LookInListing(directory, Reuse::Any, [&](const Listing& listing) {
    best = BestEntry(listing, component);
    return best != nullptr;
  });
  if (!listed.ok()) return listed;
  name = best == nullptr ? std::string() : best->name;
  return Status();
}

Status PosixFileSystem::OrdinaryFiles(const std::string& directory, std::string_view pattern,
                                      std::vector<const ListedEntry*>& files) {
  // A pattern of several names cannot tell which a listing kept within the
  // settling time lacks; one naming a single name can, when it finds none.
  bool wildcards = pattern.find_first_of("*?") != std::string_view::npos;
  size_t before = files.size();
  Status listed = LookInListing(directory, wildcards ? Reuse::Settled : Reuse::Any, [&](const Listing& listing) {
    ForEachMatch(listing.entries, pattern, [&](const ListedEntry& entry) { files.push_back(&entry); });
    return files.size() > before;
  });
  if (!listed.ok()) return listed;
  // Sorted by alias, the winner of each alias first.
  std::sort(files.begin(), files.end(), [](const ListedEntry* a, const ListedEntry* b) {
    return a->alias != b->alias ? a->alias < b->alias : Outranks(*a, *b);
  });
  size_t kept = 0;
  std::string lastAlias;
  for (size_t i = 0; i < files.size(); ++i) {
    bool shadowed = i > 0 && files[i]->alias == lastAlias;
    lastAlias = files[i]->alias;
    if (shadowed) continue;
    bool regular = false;
    Status checked = IsRegularFile(JoinHostPath(directory, files[i]->name), files[i]->type, regular);
    if (!checked.ok()) {
      files.resize(kept);
      return checked;
    }
    if (!regular) continue;
    files[kept] = files[i];
    ++kept;
  }
  files.resize(kept);
  return Status();
}

const PosixFileSystem::Listing* PosixFileSystem::KeptListing(const std::string& directory,
                                                             const struct stat& status, Reuse reuse) {
  for (auto listing = listings_.begin(); listing != listings_.end(); ++listing) {
    if (listing->directory != directory) continue;
    if (listing->device == status.st_dev && listing->inode == status.st_ino &&
        SameTime(listing->modified, status.st_mtim) && SameTime(listing->changed, status.st_ctim) &&
        StillTells(*listing, reuse)) {
      return &*listing;
    }
    listings_.erase(listing);
    return nullptr;
  }
  return nullptr;
}

bool PosixFileSystem::StillTells(const Listing& listing, Reuse reuse) const {
  if (listing.settled) return true;
  if (reuse == Reuse::Settled) return false;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return listing.changesMade == changesMade_ && SettlingLasts(listing.modified, now);
}

Status PosixFileSystem::ResolveDirectory(
    const std::vector<std::string_view>& components,
    std::string& directory) {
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
    if (lstat(directory.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && !OwnedByRunningUserOrRoot(status.st_uid)) {
      return Status::Distrusted();
    }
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

Status PosixFileSystem::ResolvePattern(std::string_view preparedPattern, std::string& directory,
                                       std::string_view& pattern) {
  PathComponents components = SplitPreparedPath(preparedPattern);
  pattern = components.last;
  return ResolveDirectory(components.directories, directory);
}

Status PosixFileSystem::FindFiles(std::string_view preparedPattern,
                                  std::vector<FoundFile>& found) {
  std::string directory;
  std::string_view pattern;
  Status resolved = ResolvePattern(preparedPattern, directory, pattern);
  if (!resolved.ok()) return resolved;
  std::vector<const ListedEntry*> files;
  Status listed = OrdinaryFiles(directory, pattern, files);
  return ProjectedFiles(files, listed, found, [&](const ListedEntry& file) {
    return FoundFile{file.alias, JoinHostPath(directory, file.name)};
  });
}

Status PosixFileSystem::FindFileNames(std::string_view preparedPattern,
                                      std::vector<std::string>& aliases) {
  std::string directory;
  std::string_view pattern;
  Status resolved = ResolvePattern(preparedPattern, directory, pattern);
  if (!resolved.ok()) return resolved;
  std::vector<const ListedEntry*> files;
  Status listed = OrdinaryFiles(directory, pattern, files);
  return ProjectedFiles(files, listed, aliases, [](const ListedEntry& file) { return file.alias; });
}

Status PosixFileSystem::FindNames(std::string_view preparedPattern,
                                  std::vector<NameCells>& names) {
  std::string directory;
  std::string_view pattern;
  Status resolved = ResolvePattern(preparedPattern, directory, pattern);
  if (!resolved.ok()) return resolved;
  names.clear();
  return VisitAliased(directory, [&](const dirent&, std::string alias) {
    if (MatchesPattern(alias, pattern)) names.push_back(CellsOf(alias));
  });
}

Status PosixFileSystem::IsReadOnly(const std::string& hostPath, bool& readOnly) {
  struct stat status;
  if (stat(hostPath.c_str(), &status) != 0) return HostFailure(errno);
  // Permissions that deny this process writing count too: a file of another
  // user is read-only to us even when its owner may write it.
  readOnly = IsReadOnlyMode(status.st_mode) || faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) != 0;
  return Status();
}

Status PosixFileSystem::IsTrustedOwner(FileHandle handle, bool& trusted) {
  struct stat status;
  if (fstat(handle, &status) != 0) return HostFailure(errno);
  trusted = OwnedByRunningUserOrRoot(status.st_uid);
  return Status();
}

Status PosixFileSystem::Open(const std::string& hostPath, Access access,
                             FileHandle& handle) {
  int flags = AccessFlags(access) | CommonOpenFlags;
  int descriptor = OpenThroughTrustedLink(hostPath, flags, 0,
                                          access == Access::Read ? OwnedByRunningUserOrRoot : OwnedByRunningUser);
  if (descriptor < 0) return HostFailure(errno);
  return AcceptOpened(descriptor, access != Access::Read, access != Access::Read, handle);
}

Status PosixFileSystem::Create(const std::string& hostPath, FileHandle& handle) {
  ++changesMade_;
  int descriptor = OpenThroughTrustedLink(hostPath, O_RDWR | O_CREAT | CommonOpenFlags, NewFileMode, OwnedByRunningUser);
  if (descriptor < 0) return HostFailure(errno);
  return AcceptOpened(descriptor, false, true, handle);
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
    // Registered before it exists, so that no moment is left in which a
    // signal could end the run and leave the file behind.
    SetSignalEndingRemoval(hostPath);
    int descriptor = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL |
                                                O_CLOEXEC | O_NOCTTY,
                          NewFileMode);
    if (descriptor >= 0) {
      handle = descriptor;
      hiddenBeingWritten_ = hostPath;
      return Status();
    }
    error = errno;
  }
  SetSignalEndingRemoval("");
  return HostFailure(error);
}

// Hidden names are in no listing: what is made or removed under them here
// changes none (changesMade_ counts the rest).
void PosixFileSystem::RemoveAbandonedHidden(const std::string& hostDirectory) {
  RemoveAbandoned(hostDirectory, {HiddenFilePrefix, ""});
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
  return WriteAll(handle, offset, bytes, before.st_size);
}

Status PosixFileSystem::AppendAt(FileHandle handle, int64_t length,
                                 std::string_view bytes) {
  return WriteAll(handle, length, bytes, static_cast<off_t>(length));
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

Status PosixFileSystem::SyncFileSystem(const std::string& hostDirectory) {
  int directory = open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return HostFailure(errno);
  Status synced = syncfs(directory) == 0 ? Status() : HostFailure(errno);
  close(directory);
  return synced;
}

void PosixFileSystem::Close(FileHandle handle) { close(handle); }

Status PosixFileSystem::Delete(const std::string& hostPath) {
  ++changesMade_;
  Status deleted = unlink(hostPath.c_str()) == 0 ? Status() : HostFailure(errno);
  if (!hiddenBeingWritten_.empty() && hostPath == hiddenBeingWritten_) {
    SetSignalEndingRemoval("");
    hiddenBeingWritten_.clear();
  }
  return deleted;
}

Status PosixFileSystem::LinkWithoutReplace(const std::string& from,
                                           const std::string& to,
                                           bool& nameTaken) {
  ++changesMade_;
  nameTaken = false;
  if (link(from.c_str(), to.c_str()) == 0) return Status();
  if (errno != EEXIST) return HostFailure(errno);
  nameTaken = true;
  return Status();
}

}  // namespace kestro::platform
