// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/packet_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/directory_entries.h"
#include "platform/dos_messages.h"
#include "platform/file_system.h"
#include "platform/signal_ending.h"

namespace kestro::platform {
namespace {

// Keeps finished packets as files in one directory and gives each its final name only once its
// bytes are on disk. Put checks the directory, has WriteHidden write and sync a hidden file, links
// that file to a free packet name and drops the hidden name. List shows only regular files whose
// names IsSpooledPacketName accepts, and Read and Remove take such a name and join it to the
// directory.
constexpr std::string_view PacketExtension = ".pkt";
constexpr size_t HexDigits = 8;
// How many names Put tries before it gives up on a spool that holds them all.
constexpr int NameAttempts = 4096;

Status WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so it becomes "Disk full"; without this the loop would
    // never end.
    if (written <= 0) return written < 0 ? HostFailure(errno) : Status::Failed(msg::DiskFull);
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return Status();
}

// The name that the number `serial` gives.
std::string PacketName(uint32_t serial) {
  // Eight digits and the terminating null: serial 0x1f gives "0000001f", then the extension.
  char name[HexDigits + 1];
  std::snprintf(name, sizeof name, "%08x", serial);
  return std::string(name) + std::string(PacketExtension);
}

}  // namespace

bool IsSpooledPacketName(std::string_view name) {
  // The length is checked first, so the eight characters read below are there.
  if (name.size() != HexDigits + PacketExtension.size() || !name.ends_with(PacketExtension)) return false;
  return std::all_of(name.begin(), name.begin() + HexDigits,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

PosixPacketSpool::PosixPacketSpool(const std::string& nodeDirectory)
    : directory_(JoinHostPath(nodeDirectory, SpoolDirectoryName)) {}

Status PosixPacketSpool::OwnDirectory() const {
  // Another account that could put a link here could steer where answers go.
  struct stat spool;
  // lstat looks at the entry itself, so a link to a directory fails the S_ISDIR check below.
  if (lstat(directory_.c_str(), &spool) != 0) return HostFailure(errno, ErrorSubject::Directory);
  if (!S_ISDIR(spool.st_mode) || spool.st_uid != geteuid()) return Status::Failed(msg::PathFileAccessError);
  return Status();
}

Status PosixPacketSpool::MakeSureOfDirectory() {
  // EEXIST may mean any kind of entry, so OwnDirectory still has to check what is there.
  if (mkdir(directory_.c_str(), 0777) != 0 && errno != EEXIST) return HostFailure(errno, ErrorSubject::Directory);
  return OwnDirectory();
}

Status PosixPacketSpool::WriteHidden(std::string_view bytes, std::string& hidden) {
  // The process id keeps running processes apart and the counter keeps one object's files apart:
  // process 812 ends its first two names in "812-0" and "812-1".
  hidden = JoinHostPath(directory_, HiddenFilePrefix) + std::to_string(getpid()) + "-" +
           std::to_string(hiddenFilesCreated_++);
  // Set before open, so the file never exists without its name being registered; Put clears it
  // after the unlink.
  SetSignalEndingRemoval(hidden);
  int descriptor = open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    SetSignalEndingRemoval("");
    return HostFailure(errno);
  }
  Status written = WriteAll(descriptor, bytes);
  if (written.ok() && fsync(descriptor) != 0) written = HostFailure(errno);
  close(descriptor);
  return written;
}

Status PosixPacketSpool::Put(std::string_view bytes, std::string& name) {
  if (Status usable = MakeSureOfDirectory(); !usable.ok()) return usable;
  std::string hidden;
  Status written = WriteHidden(bytes, hidden);
  // Names follow the clock, so that they rarely meet a name the requester's
  // inbound saw shortly before.
  auto serial = static_cast<uint32_t>(std::time(nullptr));
  // Starts as EEXIST so that the loop runs at all; a success or any other error ends it.
  int error = EEXIST;
  for (int attempt = 0; written.ok() && attempt < NameAttempts && error == EEXIST; ++attempt, ++serial) {
    name = PacketName(serial);
    // link fails with EEXIST where rename would replace, so a packet already under that name
    // survives and the next serial is tried.
    error = link(hidden.c_str(), JoinHostPath(directory_, name).c_str()) == 0 ? 0 : errno;
  }
  // Only the hidden name goes; after a successful link the packet's name still holds the file.
  unlink(hidden.c_str());
  SetSignalEndingRemoval("");
  if (!written.ok()) return written;
  if (error != 0) return HostFailure(error);
  if (!SyncDirectory(directory_)) return HostFailure(errno);
  return Status();
}

Status PosixPacketSpool::List(std::vector<SpooledPacket>& packets) {
  packets.clear();
  struct stat spool;
  // Only a missing spool counts as empty; any other lstat error is met again in OwnDirectory and
  // reported there.
  if (lstat(directory_.c_str(), &spool) != 0 && errno == ENOENT) return Status();
  if (Status own = OwnDirectory(); !own.ok()) return own;
  time_t now = std::time(nullptr);
  Status listed = VisitEntries(directory_, [&](const dirent& entry) {
    struct stat file;
    std::string name = entry.d_name;
    if (!IsSpooledPacketName(name) || lstat(JoinHostPath(directory_, name).c_str(), &file) != 0) return;
    if (S_ISREG(file.st_mode)) packets.push_back({name, static_cast<int64_t>(now - file.st_mtime)});
  });
  std::sort(packets.begin(), packets.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return listed;
}

Status PosixPacketSpool::Read(const std::string& name, std::string& bytes) {
  int descriptor = open(JoinHostPath(directory_, name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return HostFailure(errno);
  // One byte over the limit tells the sizes apart: a packet of 65,536 bytes passes, while a larger
  // one fills all 65,537 and is refused without reading the rest.
  bytes.assign(MaxSpooledPacketSize + 1, '\0');
  size_t total = 0;
  Status read;
  while (total < bytes.size()) {
    ssize_t count = ::read(descriptor, bytes.data() + total, bytes.size() - total);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) read = HostFailure(errno);
    if (count <= 0) break;
    total += static_cast<size_t>(count);
  }
  close(descriptor);
  bytes.resize(total);
  if (read.ok() && total > MaxSpooledPacketSize) return Status::Failed(msg::PathFileAccessError);
  return read;
}

Status PosixPacketSpool::Remove(const std::string& name) {
  if (unlink(JoinHostPath(directory_, name).c_str()) != 0) return HostFailure(errno);
  return Status();
}

}  // namespace kestro::platform
