// The one table from host errors to the DOS messages, read row by row, and
// the two questions callers ask of a failure.
#include "platform/host_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string_view>

#include "platform/dos_messages.h"

namespace kestro::platform {
namespace {

TEST(HostFailureTest, MapsEachHostErrorOntoItsDosMessage) {
  struct Case {
    int error;
    ErrorSubject subject;
    std::string_view message;
  } cases[] = {
      {ENOENT, ErrorSubject::File, msg::FileNotFound},
      {ENOENT, ErrorSubject::Directory, msg::PathNotFound},
      {ENOTDIR, ErrorSubject::File, msg::PathNotFound},
      {ELOOP, ErrorSubject::File, msg::PathNotFound},
      {EACCES, ErrorSubject::File, msg::PathFileAccessError},
      {EPERM, ErrorSubject::File, msg::PathFileAccessError},
      {EISDIR, ErrorSubject::File, msg::PathFileAccessError},
      {EEXIST, ErrorSubject::File, msg::PathFileAccessError},
      {EBADF, ErrorSubject::File, msg::PathFileAccessError},
      {EROFS, ErrorSubject::File, msg::PermissionDenied},
      {ETXTBSY, ErrorSubject::File, msg::PermissionDenied},
      {EBUSY, ErrorSubject::File, msg::PermissionDenied},
      {EMFILE, ErrorSubject::File, msg::TooManyFiles},
      {ENFILE, ErrorSubject::File, msg::TooManyFiles},
      {ENOSPC, ErrorSubject::File, msg::DiskFull},
      {EDQUOT, ErrorSubject::File, msg::DiskFull},
      {EFBIG, ErrorSubject::File, msg::DiskFull},
      {ENAMETOOLONG, ErrorSubject::File, msg::BadFileName},
      {EINVAL, ErrorSubject::File, msg::BadFileName},
      {ENXIO, ErrorSubject::File, msg::DeviceUnavailable},
      {ENODEV, ErrorSubject::File, msg::DeviceUnavailable},
      {ENOMEDIUM, ErrorSubject::File, msg::DiskNotReady},
      {EMEDIUMTYPE, ErrorSubject::File, msg::DiskMediaError},
      {EIO, ErrorSubject::File, msg::DeviceIOError},
      {EOPNOTSUPP, ErrorSubject::File, msg::FeatureUnavailable},
      {ENOSYS, ErrorSubject::File, msg::FeatureUnavailable},
      {ECONNRESET, ErrorSubject::File, msg::DeviceIOError},  // anything unlisted
      {ENOEXEC, ErrorSubject::Directory, msg::DeviceIOError},
  };
  for (const Case& c : cases) {
    Status status = HostFailure(c.error, c.subject);
    EXPECT_FALSE(status.ok()) << "errno " << c.error;
    EXPECT_EQ(status.message(), c.message) << "errno " << c.error;
  }
}

TEST(HostFailureTest, TellsDeviceFailuresFromRefusals) {
  struct Case {
    int error;
    bool deviceFailure;
    bool accessRefusal;
  } cases[] = {
      {EIO, true, false},     {ENXIO, true, false},    {ENOMEDIUM, true, false}, {EMEDIUMTYPE, true, false},
      {EACCES, false, true},  {EROFS, false, true},    {EISDIR, false, true},    {ENOENT, false, false},
      {ENOSPC, false, false}, {EINVAL, false, false},
  };
  for (const Case& c : cases) {
    Status status = HostFailure(c.error);
    EXPECT_EQ(status.IsDeviceFailure(), c.deviceFailure) << "errno " << c.error;
    EXPECT_EQ(status.IsAccessRefusal(), c.accessRefusal) << "errno " << c.error;
  }
  EXPECT_TRUE(Status().ok());
  EXPECT_FALSE(Status().IsDeviceFailure());
}

}  // namespace
}  // namespace kestro::platform
