// SPDX-License-Identifier: GPL-2.0-or-later
// The file system of a POSIX host, as platform/file_system.h describes it.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kestro::platform {

class PosixFileSystem final : public FileSystem {
 public:
  // REQUIRES: `workingDirectory` is an absolute host path. It need not exist
  // (names relative to a missing directory fail with "Path not found").
  explicit PosixFileSystem(std::string workingDirectory);

  const std::string& CurrentDirectory() const override;
  Status Resolve(std::string_view preparedPath, HostPath& path) override;
  Status FindFiles(std::string_view preparedPattern,
                   std::vector<FoundFile>& found) override;
  Status FindFileNames(std::string_view preparedPattern,
                       std::vector<std::string>& aliases) override;
  Status FindNames(std::string_view preparedPattern,
                   std::vector<NameCells>& names) override;
  Status IsReadOnly(const std::string& hostPath, bool& readOnly) override;
  Status IsTrustedOwner(FileHandle handle, bool& trusted) override;
  Status Open(const std::string& hostPath, Access access,
              FileHandle& handle) override;
  Status Create(const std::string& hostPath, FileHandle& handle) override;
  Status CreateHidden(const std::string& hostDirectory, FileHandle& handle,
                      std::string& hostPath) override;
  void RemoveAbandonedHidden(const std::string& hostDirectory) override;
  Status ReadAt(FileHandle handle, int64_t offset, char* buffer, size_t size,
                size_t& count) override;
  Status Truncate(FileHandle handle, int64_t size) override;
  Status WriteAt(FileHandle handle, int64_t offset,
                 std::string_view bytes) override;
  Status AppendAt(FileHandle handle, int64_t length,
                  std::string_view bytes) override;
  Status Size(FileHandle handle, int64_t& size) override;
  Status Sync(FileHandle handle) override;
  Status SyncFileSystem(const std::string& hostDirectory) override;
  void Close(FileHandle handle) override;
  Status Delete(const std::string& hostPath) override;
  Status LinkWithoutReplace(const std::string& from, const std::string& to,
                            bool& nameTaken) override;

  // An entry of a directory that has an alias, as a listing found it.
  struct ListedEntry {
    std::string name;
    std::string alias;
    NameCells cells;     // of the alias
    unsigned char type;  // d_type: DT_UNKNOWN when the host does not say
  };

 private:
  // The entries of a directory that have an alias, as one listing found
  // them, by their cells, the winner of each name first; and what the
  // directory was then: its device, inode, modification and change times.
  // A listing taken within the settling time after the directory's last
  // change (not `settled`) stands for it only while that time lasts and this
  // file system has made no change anywhere since (`changesMade`).
  struct Listing {
    std::string directory;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    bool settled = true;
    uint64_t changesMade = 0;
    // A deque, which grows without copying and by small blocks: a netmail
    // directory may hold tens of thousands of files.
    std::deque<ListedEntry> entries;
  };

  // The host directory that the directory components of a prepared path
  // lead to.
  Status ResolveDirectory(const std::vector<std::string_view>& components,
                          std::string& directory);
  // The host directory of a prepared pattern's directory components, and its
  // last component, the pattern of names looked for there.
  Status ResolvePattern(std::string_view preparedPattern, std::string& directory, std::string_view& pattern);
  // Which kept listings a lookup may take: any that still tells what is in
  // its directory (KeptListing), or only one taken after the directory's
  // times had settled.
  enum class Reuse { Any, Settled };
  // The listing of `directory`: the one kept while the directory stays as
  // it was (KeptListing), or a fresh one, kept when it may be; `kept` says
  // which. A run opens the files of its node directory again and again, and
  // a log list may name thousands of logs in one directory. Valid until the
  // next call.
  Status ListingOf(const std::string& directory, Reuse reuse, const Listing*& listing, bool& kept);
  // Looks in the listing of `directory` (ListingOf) with `look`, which
  // tells whether it found what it looks for. A listing kept within the
  // settling time that lacks it proves nothing (KeptListing): the look is
  // made again in a fresh one.
  template <typename Look>
  Status LookInListing(const std::string& directory, Reuse reuse, Look look);
  // The host name of the entry of `directory` that `component` names, or
  // the empty name when none does. A name that a listing kept within the
  // settling time lacks is looked for in a fresh one (KeptListing).
  Status FindEntry(const std::string& directory, std::string_view component,
                   std::string& name);
  // The ordinary files of `directory` whose aliases match `pattern`, sorted
  // by alias: of the entries sharing an alias the one that wins it, when it
  // is a regular file. A failure to tell whether an entry is one leaves the
  // files before it. The entries stay in the listing, valid until the next
  // ListingOf: a netmail directory may hold tens of thousands of files, and
  // a copy of each would double what the listing takes. A pattern that
  // matches several names never takes a listing kept within the settling
  // time, which cannot tell which names it lacks; one that names a single
  // name and finds none there looks in a fresh listing (KeptListing).
  Status OrdinaryFiles(const std::string& directory, std::string_view pattern,
                       std::vector<const ListedEntry*>& files);
  // The listing kept of `directory` when the directory is still what
  // `status` says it was; a listing of it that is out of date goes. Every
  // change of a directory, made here or elsewhere, gives it another
  // modification and change time, except one within the same clock tick as
  // the change before it where the file system keeps its times in ticks
  // (ListingHolds in the .cc file).
  //
  // So a listing taken moments after a change could miss the next one. A
  // run makes its own changes and then looks its files up again at once, so
  // such a listing is still kept, for the moments of the settling time and
  // until this file system makes a change, for the lookups of one name
  // (Reuse::Any). An entry that another process (or this one by other
  // means) makes within the clock tick of the directory's change before the
  // listing is not in it: a name it lacks is looked for afresh, and a
  // pattern of several names never takes such a listing, so that no entry
  // in the directory when a lookup begins is missed (a stored message, above
  // all). What it gives up is an entry removed or outranked in that tick,
  // still found in those moments, as if the change had come that much
  // later. Where times are kept finer than ticks (Linux 6.13 on, for ext4,
  // XFS, Btrfs and tmpfs) nothing is given up.
  const Listing* KeptListing(const std::string& directory, const struct stat& status, Reuse reuse);
  // Whether the kept `listing` of a directory that still shows its times
  // tells what is in it, for a lookup that may `reuse` it (above).
  bool StillTells(const Listing& listing, Reuse reuse) const;
  // How many leading `components` spell the working directory's DOS form.
  size_t WorkingDirectoryPrefix(
      const std::vector<std::string_view>& components) const;

  std::string workingDirectory_;
  std::vector<std::string> workingHostNames_;
  std::vector<std::string> workingDosNames_;
  unsigned hiddenFilesCreated_ = 0;
  // How many calls that may change what a listing holds (a file made,
  // removed or linked; hidden files made and removed change none) this file
  // system has made.
  uint64_t changesMade_ = 0;
  // The most recent first. A deque: a growing vector would copy each Listing
  // (a deque of entries moves without a guarantee not to throw).
  std::deque<Listing> listings_;
  Listing unkept_;  // the last listing that could not be kept, until the next ListingOf
  // The hidden file made last, until it is deleted: a signal that ends the
  // run meanwhile removes it (platform/signal_ending.h).
  std::string hiddenBeingWritten_;
};

}  // namespace kestro::platform
