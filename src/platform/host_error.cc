// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host_error.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/dos_messages.h"

namespace kestro::platform {
namespace {

// The host's errors on the DOS side. DOS has no owners, sharing modes or
// links, so most host refusals become its access refusal; a full medium, a
// quota and a file-size limit are all "Disk full".
constexpr HostErrorRow Table[] = {
    {ENOENT, msg::FileNotFound},
    {ENOTDIR, msg::PathNotFound},
    {ELOOP, msg::PathNotFound},
    {EACCES, msg::PathFileAccessError},
    {EPERM, msg::PathFileAccessError},
    {EISDIR, msg::PathFileAccessError},
    {EEXIST, msg::PathFileAccessError},
    {EBADF, msg::PathFileAccessError},  // a write to a file opened for reading
    {EROFS, msg::PermissionDenied},     // the write-protected medium
    {ETXTBSY, msg::PermissionDenied},   // in use in a way that excludes us
    {EBUSY, msg::PermissionDenied},
    {EMFILE, msg::TooManyFiles},
    {ENFILE, msg::TooManyFiles},
    {ENOSPC, msg::DiskFull},
    {EDQUOT, msg::DiskFull},
    {EFBIG, msg::DiskFull},
    {ENAMETOOLONG, msg::BadFileName},
    {EINVAL, msg::BadFileName},  // a name the host or the DOS rules refuse
    {ENXIO, msg::DeviceUnavailable},
    {ENODEV, msg::DeviceUnavailable},
#ifdef ENOMEDIUM
    {ENOMEDIUM, msg::DiskNotReady},
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, msg::DiskMediaError},
#endif
    {EIO, msg::DeviceIOError},
    {EOPNOTSUPP, msg::FeatureUnavailable},
    {ENOSYS, msg::FeatureUnavailable},
};

constexpr std::string_view DeviceFailures[] = {
    msg::DiskNotReady, msg::DiskMediaError, msg::DeviceUnavailable,
    msg::DeviceFault, msg::DeviceIOError,
};

bool IsOneOf(std::string_view message, auto const& messages) {
  return std::find(std::begin(messages), std::end(messages), message) !=
         std::end(messages);
}

}  // namespace

std::span<const HostErrorRow> HostErrorTable() { return Table; }

Status Status::Distrusted() { return Status(msg::PathFileAccessError, true); }

bool Status::IsDeviceFailure() const {
  return IsOneOf(message_, DeviceFailures);
}

bool Status::IsAccessRefusal() const {
  constexpr std::string_view refusals[] = {msg::PathFileAccessError,
                                           msg::PermissionDenied};
  return IsOneOf(message_, refusals);
}

Status HostFailure(int error, ErrorSubject subject) {
  if (error == ENOENT && subject == ErrorSubject::Directory) {
    return Status::Failed(msg::PathNotFound);
  }
  for (const HostErrorRow& row : Table) {
    if (row.error == error) return Status::Failed(row.message);
  }
  return Status::Failed(msg::DeviceIOError);
}

}  // namespace kestro::platform
