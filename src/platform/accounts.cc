// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace kestro::platform {
namespace {

// The size the C library suggests for the buffer of getpwuid_r and
// getgrgid_r, or a plain 16 KiB where it suggests none.
size_t EntryBufferSize(int which) {
  long suggested = sysconf(which);
  return suggested > 0 ? static_cast<size_t>(suggested) : 16 * 1024;
}

}  // namespace

bool RunsAsRoot() { return geteuid() == 0; }

std::string UserName(uint32_t user) {
  std::vector<char> buffer(EntryBufferSize(_SC_GETPW_R_SIZE_MAX));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
  return std::to_string(user);
}

std::string GroupName(uint32_t group) {
  std::vector<char> buffer(EntryBufferSize(_SC_GETGR_R_SIZE_MAX));
  struct group entry {};
  struct group* found = nullptr;
  if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->gr_name;
  return std::to_string(group);
}

}  // namespace kestro::platform
