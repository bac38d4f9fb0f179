// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host_inspection.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/directory_entries.h"
#include "platform/file_system.h"

namespace kestro::platform {
namespace {

// Answers questions about host entries through lstat, stat, readlink and access, with errno mapped
// by HostFailure where a Status is returned. ListHostEntries describes each entry itself, so a
// link is listed as a SymbolicLink, while InspectFile follows links and reports what they lead to.
// Both turn the mode into a kind here, where character and block devices count as one.
EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::RegularFile;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::SymbolicLink;
  if (S_ISFIFO(mode)) return EntryKind::Fifo;
  if (S_ISSOCK(mode)) return EntryKind::Socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryKind::Device;
  return EntryKind::Other;
}

}  // namespace

Status ListHostEntries(const std::string& hostDirectory, std::vector<HostEntry>& entries) {
  entries.clear();
  Status listed = VisitEntries(hostDirectory, [&](const dirent& entry) {
    std::string name = entry.d_name;
    struct stat status;
    // An entry gone between the listing and the look stays out.
    if (lstat(JoinHostPath(hostDirectory, name).c_str(), &status) == 0) {
      entries.push_back({std::move(name), KindOf(status.st_mode), status.st_uid, status.st_gid});
    }
  });
  // Sorted whatever VisitEntries returned, so entries gathered before a failure stay in the list,
  // in order.
  std::sort(entries.begin(), entries.end(),
            [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
  return listed;
}

Status ReadSymbolicLink(const std::string& hostPath, LinkFacts& link) {
  std::string buffer(4096, '\0');
  ssize_t length = readlink(hostPath.c_str(), buffer.data(), buffer.size());
  if (length < 0) return HostFailure(errno);
  // readlink writes no terminating null, so the length it returns cuts the target out of the
  // buffer.
  link.target = buffer.substr(0, static_cast<size_t>(length));
  struct stat status;
  // stat follows the link, so a dangling one gives false here and not a failure.
  link.leadsSomewhere = stat(hostPath.c_str(), &status) == 0;
  link.ownedByThisUser = lstat(hostPath.c_str(), &status) == 0 && status.st_uid == geteuid();
  return Status();
}

Status InspectFile(const std::string& hostPath, FileFacts& facts) {
  struct stat status;
  if (stat(hostPath.c_str(), &status) != 0) return HostFailure(errno);
  facts.kind = KindOf(status.st_mode);
  // Links were followed, so this is the target's owner; user 0 is root.
  facts.trustedOwner = status.st_uid == geteuid() || status.st_uid == 0;
  facts.hardLinks = status.st_nlink;
  facts.user = status.st_uid;
  facts.group = status.st_gid;
  return Status();
}

bool MayCreateEntriesIn(const std::string& hostDirectory) {
  return access(hostDirectory.c_str(), W_OK | X_OK) == 0;
}

bool MayListEntriesIn(const std::string& hostDirectory) {
  return access(hostDirectory.c_str(), R_OK | X_OK) == 0;
}

}  // namespace kestro::platform
