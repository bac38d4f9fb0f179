// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/serial_counter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/directory_entries.h"
#include "platform/file_system.h"

namespace kestro::platform {
namespace {

constexpr uint32_t LastSerial = UINT32_MAX;

// Eight hexadecimal digits, nothing else.
std::optional<uint32_t> HexSerial(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

std::string HexText(uint32_t serial) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", serial);
  return text;
}

// The serials after `last`, not below `floor`: the first of `count`. Past
// the last serial there is no counting on; the clock starts them again.
uint32_t FirstAfter(std::optional<uint32_t> last, uint32_t floor, uint32_t count) {
  uint64_t next = last ? uint64_t{*last} + 1 : 1;
  uint64_t first = std::max<uint64_t>(next, floor);
  if (first + count - 1 > LastSerial) first = floor;
  return static_cast<uint32_t>(first);
}

// The counter is written in place, nine bytes at the start of the file
// (one sector, so a crash leaves the old serial or the new one), and the
// node directory is changed only when the file is made: a directory that
// changes while a run works in it would make the run list it afresh for
// every file it opens.
class NodeCounter final : public SerialCounter {
 public:
  explicit NodeCounter(std::string directory) : directory_(std::move(directory)) {}

  Status Take(uint32_t floor, uint32_t count, uint32_t& first) override {
    int descriptor = -1;
    bool made = false;
    if (Status opened = Open(descriptor, made); !opened.ok()) return opened;
    std::optional<uint32_t> last;
    Status status = ReadLast(descriptor, last);
    uint32_t taken = FirstAfter(last, floor, count);
    if (status.ok()) status = WriteLast(descriptor, taken + count - 1);
    close(descriptor);
    if (!status.ok()) return status;
    if (made) SyncDirectory(directory_);
    first = taken;
    return Status();
  }

 private:
  // The counter file, made when it is missing. Only a regular file of this
  // user with no second name is written: another account that may write
  // the node directory must not have a serial written into a file of its
  // choice through a link.
  Status Open(int& descriptor, bool& made) const {
    std::string path = JoinHostPath(directory_, NodeSerialFileName);
    descriptor = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0 && errno == ENOENT) {
      descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      made = descriptor >= 0;
    }
    if (descriptor < 0) return HostFailure(errno);
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        status.st_uid != geteuid()) {
      close(descriptor);
      return HostFailure(EACCES);
    }
    return Status();
  }

  // A new counter, or one that holds no serial, counts from the clock.
  static Status ReadLast(int descriptor, std::optional<uint32_t>& last) {
    char bytes[8];
    ssize_t got = pread(descriptor, bytes, sizeof bytes, 0);
    if (got < 0) return HostFailure(errno);
    last = HexSerial(std::string_view(bytes, static_cast<size_t>(got)));
    return Status();
  }

  static Status WriteLast(int descriptor, uint32_t last) {
    std::string text = HexText(last) + "\n";
    ssize_t put = pwrite(descriptor, text.data(), text.size(), 0);
    if (put != static_cast<ssize_t>(text.size())) return HostFailure(put < 0 ? errno : ENOSPC);
    if (fsync(descriptor) != 0) return HostFailure(errno);
    return Status();
  }

  std::string directory_;
};

class SequenceDirectory final : public SerialCounter {
 public:
  explicit SequenceDirectory(std::string directory) : directory_(std::move(directory)) {}

  // Runs of KESTRO take the directory's lock (flock(2) on the directory)
  // around the look and the rename: a listing made while another renames
  // may miss the file altogether, and would then start a second one.
  // Another program that renames the file between the look and the rename
  // makes the rename fail; the look is then made again.
  Status Take(uint32_t floor, uint32_t count, uint32_t& first) override {
    int lock = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) return HostFailure(errno, ErrorSubject::Directory);
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    Status taken = TakeLocked(floor, count, first);
    close(lock);
    return taken;
  }

 private:
  Status TakeLocked(uint32_t floor, uint32_t count, uint32_t& first) {
    constexpr int Attempts = 100;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
      std::optional<uint32_t> named;
      std::string name;
      if (Status listed = HighestName(named, name); !listed.ok()) return listed;
      uint32_t taken = FirstAfter(named, floor, count);
      // The name after the last serial taken (see the header).
      std::string next = PathOf(HexText(taken + count - 1 < LastSerial ? taken + count : LastSerial));
      int moved = named ? rename(JoinHostPath(directory_, name).c_str(), next.c_str()) : CreateEmpty(next);
      if (moved == 0) {
        SyncDirectory(directory_);
        first = taken;
        return Status();
      }
      if (errno != ENOENT && errno != EEXIST) return HostFailure(errno);
    }
    return HostFailure(EBUSY);
  }

  std::string PathOf(const std::string& serial) const { return JoinHostPath(directory_, serial + ".seq"); }

  static int CreateEmpty(const std::string& path) {
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) return -1;
    close(descriptor);
    return 0;
  }

  // The highest serial a name holds, and that name as it is written.
  Status HighestName(std::optional<uint32_t>& highest, std::string& name) const {
    return VisitEntries(directory_, [&](const dirent& entry) {
      std::string_view entryName = entry.d_name;
      if (!entryName.ends_with(".seq")) return;
      std::optional<uint32_t> serial = HexSerial(entryName.substr(0, entryName.size() - 4));
      if (!serial || (highest && *serial <= *highest)) return;
      highest = serial;
      name = entryName;
    });
  }

  std::string directory_;
};

}  // namespace

std::unique_ptr<SerialCounter> NodeSerialCounter(const std::string& nodeDirectory) {
  return std::make_unique<NodeCounter>(nodeDirectory);
}

std::unique_ptr<SerialCounter> SequenceDirectoryCounter(const std::string& directory) {
  return std::make_unique<SequenceDirectory>(directory);
}

}  // namespace kestro::platform
