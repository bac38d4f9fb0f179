// SPDX-License-Identifier: GPL-2.0-or-later
// Who this process runs as, and the names of the host's users and groups:
// a run by root in a node directory of another user is refused (the files it
// would leave there are root's, and the mailer's account could write them no
// more), and the check names the owner a file should have.
#pragma once

#include <cstdint>
#include <string>

namespace kestro::platform {

// Whether this process runs as root (effective user 0).
bool RunsAsRoot();

// The user database's name of the user `user` ("ftn"), or the number in
// decimal when it has none.
std::string UserName(uint32_t user);

// The same for the group `group`.
std::string GroupName(uint32_t group);

}  // namespace kestro::platform
