// SPDX-License-Identifier: GPL-2.0-or-later
// The one table from host errors to the DOS messages held to its rules, what
// lies outside it, and the two questions callers ask of a failure.
#include "platform/host_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <set>
#include <string_view>

#include "platform/dos_messages.h"

namespace kestro::platform {
namespace {

// Every row of the table: a host error named once (a second row for the
// same value, such as an alias of another error, would never be reached),
// giving its own row's message, one the failure stop knows.
TEST(HostFailureTest, EveryRowOfTheTableGivesItsOwnMessage) {
  std::set<int> errors;
  for (const HostErrorRow& row : HostErrorTable()) {
    EXPECT_TRUE(errors.insert(row.error).second) << "errno " << row.error << " has two rows";
    EXPECT_NE(std::find(std::begin(msg::All), std::end(msg::All), row.message), std::end(msg::All))
        << "errno " << row.error << ": " << row.message;
    EXPECT_EQ(HostFailure(row.error).message(), row.message) << "errno " << row.error;
  }
  EXPECT_TRUE(errors.count(ENOENT) && errors.count(EACCES) && errors.count(ENOSPC)) << "the common errors";
}

// What the table alone does not say: a missing directory on the way, and
// any error it does not name.
TEST(HostFailureTest, MissingDirectoriesAndUnnamedErrors) {
  struct Case {
    int error;
    ErrorSubject subject;
    std::string_view message;
  } cases[] = {
      {ENOENT, ErrorSubject::File, msg::FileNotFound},
      {ENOENT, ErrorSubject::Directory, msg::PathNotFound},
      {ENOTDIR, ErrorSubject::Directory, msg::PathNotFound},
      {ECONNRESET, ErrorSubject::File, msg::DeviceIOError},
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
