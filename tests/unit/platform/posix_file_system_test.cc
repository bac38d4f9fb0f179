// SPDX-License-Identifier: GPL-2.0-or-later
// The POSIX file system keeps the listings of a few small directories while
// they stay as they were. A kept listing must never hide a change: one made
// from outside (which gives the directory another modification time), nor
// one made through the file system itself. A listing taken moments after the
// directory changed is kept too, for those moments, while the file system
// itself changes nothing: where the host keeps a directory's times in clock
// ticks, the next change may leave them as they were, and only that stops
// such a listing from hiding it. A name it lacks is looked for afresh, so
// an entry made from outside is seen all the same; one removed or
// outranked from outside within that tick is what such a listing gives
// up, seen only where the change gives the directory another modification
// time, which the tests give it, on whatever host they run.
#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "helpers/temporary_directory.h"

namespace kestro::platform {
namespace {

using testing::TemporaryDirectory;

class KeptListingTest : public ::testing::Test {
 protected:
  // The host name that `name` in the working directory resolves to, "" for
  // none.
  std::string Resolved(const std::string& name) {
    HostPath path;
    EXPECT_TRUE(fs_.Resolve(name, path).ok()) << name;
    return path.exists ? path.name : std::string();
  }

  // Gives the working directory a modification time an hour back, as a
  // node directory has that nothing changed in lately: its listing is kept.
  void Settle() {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.path().c_str(), times, 0), 0);
  }

  // Gives the working directory a modification time of now, as a run finds
  // its node directory after making its work files.
  void Unsettle() {
    timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.path().c_str(), times, 0), 0);
  }

  // Gives the working directory a modification time it has not had, as a
  // change in a later clock tick than the one before it does. A host that
  // keeps times finer than ticks gives it one at every change; one that
  // keeps them in ticks leaves a change within the tick unmarked.
  void MarkChanged() {
    struct stat status;
    ASSERT_EQ(stat(dir_.path().c_str(), &status), 0);
    timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
    times[1].tv_nsec += 20'000'000;  // a clock tick is 10 ms at most
    if (times[1].tv_nsec >= 1'000'000'000) {
      times[1].tv_nsec -= 1'000'000'000;
      ++times[1].tv_sec;
    }
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.path().c_str(), times, 0), 0);
  }

  // Resolves `name` once with the listing taken afresh and once with it kept.
  void ResolvedTwice(const std::string& name, const std::string& expected) {
    Settle();
    EXPECT_EQ(Resolved(Prepared(name)), expected) << name << ", listed";
    EXPECT_EQ(Resolved(Prepared(name)), expected) << name << ", kept";
  }

  // The prepared path of `name` in the working directory.
  std::string Prepared(const std::string& name) {
    std::string path = "C:";
    for (const std::string& component : HostComponents(dir_.path())) path.append("\\").append(DosFormOf(component));
    return path.append("\\").append(name);
  }

  TemporaryDirectory dir_;
  PosixFileSystem fs_{dir_.path()};
};

TEST_F(KeptListingTest, AChangeFromOutsideIsSeen) {
  dir_.Write("log.spm", "");
  ResolvedTwice("LOG.SPM", "log.spm");
  // An entry whose name is exactly the alias wins over the other.
  dir_.Write("LOG.SPM", "");
  EXPECT_EQ(Resolved(Prepared("LOG.SPM")), "LOG.SPM");
  ResolvedTwice("LOG.SPM", "LOG.SPM");
  dir_.Remove("LOG.SPM");
  dir_.Remove("log.spm");
  EXPECT_EQ(Resolved(Prepared("LOG.SPM")), "");
}

TEST_F(KeptListingTest, ChangesMadeThroughTheFileSystemAreSeen) {
  ResolvedTwice("KESTRO.LOG", "");
  FileHandle handle = -1;
  ASSERT_TRUE(fs_.Create(dir_.PathOf("kestro.log"), handle).ok());
  fs_.Close(handle);
  EXPECT_EQ(Resolved(Prepared("KESTRO.LOG")), "kestro.log");

  ResolvedTwice("1.MSG", "");
  bool taken = false;
  ASSERT_TRUE(fs_.LinkWithoutReplace(dir_.PathOf("kestro.log"), dir_.PathOf("1.msg"), taken).ok());
  EXPECT_EQ(Resolved(Prepared("1.MSG")), "1.msg");

  ResolvedTwice("KESTRO.LOG", "kestro.log");
  ASSERT_TRUE(fs_.Delete(dir_.PathOf("kestro.log")).ok());
  EXPECT_EQ(Resolved(Prepared("KESTRO.LOG")), "");
}

TEST_F(KeptListingTest, AListingTakenMomentsAfterAChangeSeesTheNextOne) {
  struct Case {
    const char* change;
    std::string name;  // looked up before and after the change
    std::function<void()> make;
    std::string before, after;
    bool seenByTimes = false;  // removed or outranked from outside: seen by the directory's times alone
  };
  FileHandle handle = -1;
  bool taken = false;
  dir_.Write("kestro.msg", "");
  dir_.Write("log.spm", "");
  dir_.Write("binkd.log", "");
  dir_.Write("first.log", "");
  const Case cases[] = {
      {"a file made through the file system", "KESTRO.LOG",
       [&] {
         ASSERT_TRUE(fs_.Create(dir_.PathOf("kestro.log"), handle).ok());
         fs_.Close(handle);
       },
       "", "kestro.log"},
      {"a file removed through the file system", "KESTRO.MSG",
       [&] { ASSERT_TRUE(fs_.Delete(dir_.PathOf("kestro.msg")).ok()); }, "kestro.msg", ""},
      {"a link made through the file system", "1.MSG",
       [&] { ASSERT_TRUE(fs_.LinkWithoutReplace(dir_.PathOf("log.spm"), dir_.PathOf("1.msg"), taken).ok()); }, "",
       "1.msg"},
      {"a file made from outside", "MAILER.LOG", [&] { dir_.Write("mailer.log", ""); }, "", "mailer.log"},
      {"the exact name made from outside", "LOG.SPM", [&] { dir_.Write("LOG.SPM", ""); }, "log.spm",
       "LOG.SPM", true},
      {"a file removed from outside", "BINKD.LOG", [&] { dir_.Remove("binkd.log"); }, "binkd.log", "", true},
      {"a file renamed from outside", "OLD.LOG",
       [&] { ASSERT_EQ(std::rename(dir_.PathOf("first.log").c_str(), dir_.PathOf("old.log").c_str()), 0); }, "",
       "old.log"},
  };
  for (const Case& c : cases) {
    Unsettle();
    EXPECT_EQ(Resolved(Prepared(c.name)), c.before) << c.change << ", before";
    c.make();
    if (c.seenByTimes) MarkChanged();
    EXPECT_EQ(Resolved(Prepared(c.name)), c.after) << c.change << ", after";
  }
}

}  // namespace
}  // namespace kestro::platform
