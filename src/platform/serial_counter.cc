#include "platform/serial_counter.h"

#include <fcntl.h>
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

// Makes a name change in `directory` survive a crash; a directory that
// cannot be synced leaves that to the host.
void SyncDirectory(const std::string& directory) {
  int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

Status WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(descriptor, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return HostFailure(errno);
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return Status();
}

class NodeCounter final : public SerialCounter {
 public:
  explicit NodeCounter(std::string directory) : directory_(std::move(directory)) {}

  Status Take(uint32_t floor, uint32_t count, uint32_t& first) override {
    std::optional<uint32_t> last;
    if (Status read = ReadLast(last); !read.ok()) return read;
    uint32_t taken = FirstAfter(last, floor, count);
    if (Status written = WriteLast(taken + count - 1); !written.ok()) return written;
    first = taken;
    return Status();
  }

 private:
  // A missing counter, or one that holds no serial, counts from the clock.
  Status ReadLast(std::optional<uint32_t>& last) const {
    int descriptor = open(JoinHostPath(directory_, NodeSerialFileName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return errno == ENOENT ? Status() : HostFailure(errno);
    char bytes[16];
    ssize_t got = read(descriptor, bytes, sizeof bytes);
    int error = errno;
    close(descriptor);
    if (got < 0) return HostFailure(error);
    last = HexSerial(std::string_view(bytes, static_cast<size_t>(got)).substr(0, 8));
    return Status();
  }

  Status WriteLast(uint32_t last) const {
    std::string target = JoinHostPath(directory_, NodeSerialFileName);
    std::string beside = target + ".new";
    // Made afresh, never opened as it stands: a link put there by another
    // account (a hard one included) must not be written through.
    unlink(beside.c_str());
    int descriptor = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return HostFailure(errno);
    Status written = WriteAll(descriptor, HexText(last) + "\n");
    if (written.ok() && fsync(descriptor) != 0) written = HostFailure(errno);
    close(descriptor);
    if (written.ok() && rename(beside.c_str(), target.c_str()) != 0) written = HostFailure(errno);
    if (!written.ok()) {
      unlink(beside.c_str());
      return written;
    }
    SyncDirectory(directory_);
    return Status();
  }

  std::string directory_;
};

class SequenceDirectory final : public SerialCounter {
 public:
  explicit SequenceDirectory(std::string directory) : directory_(std::move(directory)) {}

  // Another program that renames the file between the look and the rename
  // makes the rename fail; the look is then made again.
  Status Take(uint32_t floor, uint32_t count, uint32_t& first) override {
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

 private:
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
