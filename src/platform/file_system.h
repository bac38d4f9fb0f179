// SPDX-License-Identifier: GPL-2.0-or-later
// The file system as KESTRO sees it: one drive C: whose root is the host's
// root directory, every host directory entry shown under an upper-case 8.3
// alias (platform/dos_name.h), and host errors handed back as DOS messages
// (platform/host_error.h). The file layer (dosfs/file_table.h) builds the DOS
// file operations on this interface; tests wrap it to inject faults.
//
// Names come in two kinds. A prepared path is the absolute upper-case DOS
// path that PreparePath makes, such as C:\BBS\LOG.SPM. A host path is an
// absolute path on the host, such as /home/op/bbs/log.spm, and is what the
// file calls take once a prepared path has been resolved.
//
// Matching is by alias, so it ignores case: LOG.SPM finds log.spm and
// Log.Spm. When several entries of one directory share an alias, the one
// whose host name is exactly the alias wins, then the lowest host name in
// byte order; the others cannot be reached. Entries without an alias (names
// beginning with ".", names with characters DOS refuses) are never seen.
//
// Every call returns a Status: ok, or failed with the DOS message of what
// went wrong. No call blocks on a question to the operator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_name.h"
#include "platform/host_error.h"

namespace kestro::platform {

// `name` inside host directory `directory`.
inline std::string JoinHostPath(const std::string& directory,
                                std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

// The directory of host path `path`: "." for a bare name, "/" for a name
// in the root.
inline std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A number that the file system hands out for an open file.
using FileHandle = int;

enum class Access { Read, Write, ReadWrite };

// Where a prepared path leads on the host.
struct HostPath {
  // The host directory that holds, or would hold, the file.
  std::string directory;
  // The existing entry's host name; for a missing file the lower-case form of
  // the prepared name, the name it is created under; empty when the prepared
  // path ended in a separator and names the directory itself.
  std::string name;
  bool exists = false;

  std::string Full() const {
    return name.empty() ? directory : JoinHostPath(directory, name);
  }
};

// Every name CreateHidden makes begins with this: the mark of a temporary
// file that a killed run may leave behind (.kestro-<process id>-<count>).
inline constexpr std::string_view HiddenFilePrefix = ".kestro-";

// An ordinary file that a lookup found.
struct FoundFile {
  std::string alias;     // its upper-case 8.3 name
  std::string hostPath;  // its full host path
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The host's working directory when the run started, an absolute host
  // path; the current directory of drive C:.
  virtual const std::string& CurrentDirectory() const = 0;

  // Resolves `preparedPath` through the aliases of each directory on its way.
  // Components that repeat the DOS form of the current directory from the
  // root (as every relative name does) stand for the current directory's own
  // host directories, which are never looked up by alias: a working directory
  // such as /home/op/my+node, whose name no DOS name can spell, works.
  // Success: `path` says where the file is or would be created.
  // Failures: "Path not found" when a directory on the way is missing, is no
  // directory or holds a wildcard; "Path/File access error" when one is a
  // symbolic link of a user other than the running one and root (another
  // account must not choose where a run reads or writes); "Bad file name"
  // when the last component
  // holds a wildcard; a listing refused or failed as HostFailure maps it.
  virtual Status Resolve(std::string_view preparedPath, HostPath& path) = 0;

  // The ordinary files (regular host files, links followed) of the directory
  // of `preparedPattern` whose aliases match its last component as a DOS
  // wildcard pattern (MatchesPattern), sorted by alias. Directories, hidden
  // entries and system files (sockets, FIFOs, devices) never match.
  // Success: `found` holds the matches, perhaps none.
  // Failures: those of Resolve for the directory, and a device failure while
  // listing it.
  virtual Status FindFiles(std::string_view preparedPattern,
                           std::vector<FoundFile>& found) = 0;

  // As FindFiles, the aliases alone: what a lookup by pattern needs, in a
  // third of the room.
  virtual Status FindFileNames(std::string_view preparedPattern,
                               std::vector<std::string>& aliases) = 0;

  // The names of every entry of the directory of `preparedPattern` whose
  // alias matches its last component, whatever the entry is (file,
  // directory or system file): every name that Resolve can meet there, each
  // as the cells of its directory entry (dos_name.h). In the host's order;
  // a name that several entries share comes once for each.
  // Failures: as FindFiles.
  virtual Status FindNames(std::string_view preparedPattern,
                           std::vector<NameCells>& names) = 0;

  // Whether the file at `hostPath` is read-only: its owner may not write it
  // (so it counts as read-only even for the superuser). Asked apart from
  // FindFiles, which then needs no status of each file it lists.
  // Failures: "File not found" when it is missing, and the like.
  virtual Status IsReadOnly(const std::string& hostPath, bool& readOnly) = 0;

  // Whether the open file belongs to the user running KESTRO or to root: a
  // file whose content steers a run (its configuration, its log list, its
  // answer text) is taken from no one else.
  virtual Status IsTrustedOwner(FileHandle handle, bool& trusted) = 0;

  // Opens the existing file at `hostPath` shared, with `access`. A symbolic
  // link at the end of `hostPath` is followed for writing only when the user
  // running KESTRO owns it, for reading only when that user or root owns it.
  // Failures: "File not found" when it is missing; "Path/File access error"
  // when it is a directory or no regular file, when write access is asked
  // of a read-only file (IsReadOnly) or of a file with more than one hard
  // link (a write would reach the other names too), through a link it may
  // not follow, or when the host refuses the access; others as HostFailure
  // maps.
  virtual Status Open(const std::string& hostPath, Access access,
                      FileHandle& handle) = 0;

  // Opens `hostPath` for reading and writing, creating it empty (mode 0666
  // under the umask) when it is missing; an existing file is left untouched.
  // Failures: as Open for write access; "Path/File access error" when the
  // directory refuses a new entry.
  virtual Status Create(const std::string& hostPath, FileHandle& handle) = 0;

  // Creates a new empty file under a fresh name in `hostDirectory` that no
  // lookup sees (a host dot-file, HiddenFilePrefix, the process id, "-" and
  // a count) and opens it for writing. Until it is deleted, a signal that
  // ends the process removes it.
  // Success: `hostPath` is the new file's full host path.
  // Failures: as Create.
  virtual Status CreateHidden(const std::string& hostDirectory,
                              FileHandle& handle, std::string& hostPath) = 0;

  // Removes the files that CreateHidden made in `hostDirectory` for a
  // process that no longer exists (a run killed while it wrote one); never
  // one of a process still running, this one's included. What cannot be
  // listed or removed is left: this is housekeeping, it cannot fail.
  virtual void RemoveAbandonedHidden(const std::string& hostDirectory) = 0;

  // Reads up to `size` bytes at `offset` into `buffer`.
  // Success: `count` bytes were read; fewer than `size` only at the end of
  // the file, 0 at or past it.
  // Failures: "Device I/O error" and the like.
  virtual Status ReadAt(FileHandle handle, int64_t offset, char* buffer,
                        size_t size, size_t& count) = 0;

  // Writes all of `bytes` at `offset`, lengthening the file where they reach
  // past its end, never shortening it.
  // Failures: "Disk full" when the host takes only part of the bytes (no
  // room, a quota, a size limit); "Path/File access error" when the file was
  // opened for reading only; others as HostFailure maps. A failed write
  // leaves the file as long as it was: what it added past the old end is
  // cut off again (bytes it replaced within the old length stay replaced).
  virtual Status WriteAt(FileHandle handle, int64_t offset,
                         std::string_view bytes) = 0;

  // As WriteAt at `length`, for a caller that has just found the file
  // `length` bytes long (Size): the bytes lengthen it from its end, and a
  // failed write cuts it back to `length` without the host being asked for
  // the length again. An append costs one call to the host.
  virtual Status AppendAt(FileHandle handle, int64_t length,
                          std::string_view bytes) = 0;

  // Success: `size` is the file's length in bytes.
  virtual Status Size(FileHandle handle, int64_t& size) = 0;

  // Cuts the file to `size` bytes.
  // Failures: as HostFailure maps ("Path/File access error" for a file opened
  // for reading only).
  virtual Status Truncate(FileHandle handle, int64_t size) = 0;

  // Returns once every byte written is on the medium.
  // Failures: "Device I/O error", "Disk full" and the like.
  virtual Status Sync(FileHandle handle) = 0;

  // Returns once every byte written to the file system that holds the
  // directory `hostDirectory` is on the medium: one sync for many files.
  // Failures: "Device I/O error", "Disk full" and the like; those of
  // opening the directory.
  virtual Status SyncFileSystem(const std::string& hostDirectory) = 0;

  // Closes the handle. Every byte was already handed to the host by WriteAt,
  // so nothing can be lost here that a failure could report.
  virtual void Close(FileHandle handle) = 0;

  // Removes the directory entry `hostPath`.
  // Failures: "File not found" when it is missing; "Path/File access error"
  // when the directory refuses; others as HostFailure maps.
  virtual Status Delete(const std::string& hostPath) = 0;

  // Gives the file at `from` the further name `to` unless `to` exists.
  // Success: `nameTaken` false, both names lead to the file; or `nameTaken`
  // true, `to` existed and nothing was changed.
  // Failures: as HostFailure maps (a host without links: "Path/File access
  // error" or "Feature unavailable").
  virtual Status LinkWithoutReplace(const std::string& from,
                                    const std::string& to, bool& nameTaken) = 0;
};

}  // namespace kestro::platform
