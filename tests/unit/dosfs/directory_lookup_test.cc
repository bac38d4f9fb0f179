// SPDX-License-Identifier: GPL-2.0-or-later
#include "dosfs/directory_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "helpers/failure_capture.h"
#include "helpers/faulty_file_system.h"
#include "helpers/temporary_directory.h"
#include "platform/posix_file_system.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

using testing::FailureOf;
using testing::FaultyFileSystem;
using testing::TemporaryDirectory;

// Lookups in a fresh working directory, seen through the real file system.
class LookupTest : public ::testing::Test {
 protected:
  // Every name a lookup of `pattern` returns, in order.
  std::vector<std::string> AllNames(const std::string& pattern) {
    std::vector<std::string> names;
    // An empty name ends the lookup, and another FindNextFile after it would fail, so the loop has
    // to stop at the first one.
    for (Text name = lookup_.FindFirstFile(pattern); !name.empty();
         name = lookup_.FindNextFile()) {
      names.push_back(name);
    }
    return names;
  }

  TemporaryDirectory dir_;
  // fs_ needs the path of dir_, and lookup_ works through fs_, so the three must be declared in
  // this order.
  platform::PosixFileSystem fs_{dir_.path()};
  DirectoryLookup lookup_{fs_};
};

TEST_F(LookupTest, MatchesWildcardsAsDosDoes) {
  // "abcdefghij" has more than eight characters and no dot, so it is seen as ABCDEFGH.IJ. ".x.txt"
  // begins with a dot and appears in none of the results.
  for (const char* name : {"a.txt", "AB.TXT", "abc", "abcdefghij", "b.t", ".x.txt", "sub/c.txt"}) {
    dir_.Write(name, "");
  }
  dir_.MakeDirectory("d.txt");
  // A FIFO is neither a directory nor an ordinary file. F.TXT below must find nothing.
  ASSERT_EQ(mkfifo((dir_ / "f.txt").c_str(), 0666), 0);
  // Links are followed: to a file it counts, to a directory or nowhere not.
  ASSERT_EQ(symlink("a.txt", (dir_ / "l.txt").c_str()), 0);
  ASSERT_EQ(symlink("d.txt", (dir_ / "m.txt").c_str()), 0);
  ASSERT_EQ(symlink("gone.txt", (dir_ / "n.txt").c_str()), 0);
  using Names = std::vector<std::string>;
  // Sorted by alias, not by host name or time of creation. The comparison below checks the order
  // as well as the names.
  const Names everyFile = {"A.TXT", "AB.TXT", "ABC", "ABCDEFGH.IJ", "B.T", "L.TXT"};
  // Base and extension are matched apart. "*" has no extension part and finds just ABC, while
  // "*.T" finds B.T but not A.TXT. What follows a star within a part is ignored, so "A*B.TXT" also
  // finds A.TXT, and a question mark at the end of a part may stand for nothing.
  struct Case {
    std::string pattern;
    Names names;
  } cases[] = {
      {"*.*", everyFile},
      {"", everyFile},
      {"C:", everyFile},
      {dir_.path() + "/", everyFile},
      {"*", {"ABC"}},
      {"*.", {"ABC"}},
      {"A?.TXT", {"A.TXT", "AB.TXT"}},
      {"A*B.TXT", {"A.TXT", "AB.TXT"}},
      {"?.T*", {"A.TXT", "B.T", "L.TXT"}},
      {"?.T", {"B.T"}},
      {"??.TXT", {"A.TXT", "AB.TXT", "L.TXT"}},
      {"*.T", {"B.T"}},
      {"ab.txt", {"AB.TXT"}},
      {"ABCDEFGHIJ", {"ABCDEFGH.IJ"}},
      {"ABCDEFGH.I?", {"ABCDEFGH.IJ"}},
      {"SUB\\", {"C.TXT"}},
      {"sub/*.txt", {"C.TXT"}},
      {"D.TXT", {}},
      {"F.TXT", {}},
      {"M.TXT", {}},
      {"N.TXT", {}},
      {"NODIR\\*.*", {}},
      {"ABC\\*.*", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AllNames(c.pattern), c.names) << "pattern \"" << c.pattern << "\"";
  }
}

// Every entry a lookup by name can meet is a name taken, whatever it is;
// an entry without an alias takes none, and a running lookup goes on.
TEST_F(LookupTest, NamesTakenHoldsEveryKindOfEntry) {
  for (const char* name : {"1.msg", "2.MSG", "binkley.logfile", "1 .msg", ".hidden.msg", "a+b.msg"}) {
    dir_.Write(std::string("NETMAIL/") + name, "");
  }
  // FindFirstFile would pass over this directory and the FIFO below, but a new file could not take
  // their names, so NamesTaken has to hold both.
  dir_.MakeDirectory("NETMAIL/3.Msg");
  ASSERT_EQ(mkfifo((dir_ / "NETMAIL/4.msg").c_str(), 0666), 0);
  // A blank sorts before a dot, so "1 .MSG" comes ahead of "1.MSG".
  ASSERT_EQ(lookup_.FindFirstFile("NETMAIL\\*.*"), "1 .MSG");
  // Called between the first and the next name on purpose: sharing the state of the running lookup
  // would upset the FindNextFile below.
  NameSet taken = lookup_.NamesTaken("NETMAIL\\*.*");
  struct Case {
    const char* name;
    // "1.MS" shows that whole names are compared, and "BINKLEY.LOG" that the extension is cut to
    // three characters first.
    bool taken;
  } cases[] = {
      {"1.MSG", true},         {"2.MSG", true},    {"3.MSG", true},  {"4.MSG", true},
      {"BINKLEY.LOG", true},   {"5.MSG", false},   {"1.MS", false},  {"HIDDEN.MSG", false},
      {"A+B.MSG", false},
  };
  for (const Case& c : cases) EXPECT_EQ(taken.Holds(c.name), c.taken) << c.name;
  EXPECT_EQ(lookup_.FindNextFile(), "1.MSG") << "the running lookup goes on";
  // The pattern limits the set, and a directory that does not exist gives an empty set instead of
  // a failure.
  EXPECT_FALSE(lookup_.NamesTaken("NETMAIL\\*.TXT").Holds("1.MSG"));
  EXPECT_FALSE(lookup_.NamesTaken("NOMAIL\\*.*").Holds("1.MSG"));
}

TEST_F(LookupTest, FindNextFileNeedsARunningLookup) {
  dir_.Write("one.txt", "");
  dir_.Write("two.txt", "");
  EXPECT_EQ(FailureOf([&] { lookup_.FindNextFile(); })->message, msg::IllegalFunctionCall);
  EXPECT_EQ(lookup_.FindFirstFile("*.TXT"), "ONE.TXT");
  // A new lookup replaces the running one.
  EXPECT_EQ(lookup_.FindFirstFile("T*.TXT"), "TWO.TXT");
  // Returning the empty name also ends the lookup, which is why the same call fails on the next
  // line.
  EXPECT_EQ(lookup_.FindNextFile(), "");
  EXPECT_EQ(FailureOf([&] { lookup_.FindNextFile(); })->message, msg::IllegalFunctionCall);
  // A lookup that finds nothing is over at once and leaves nothing for FindNextFile to go on with.
  EXPECT_EQ(lookup_.FindFirstFile("*.MSG"), "");
  EXPECT_EQ(FailureOf([&] { lookup_.FindNextFile(); })->message, msg::IllegalFunctionCall);
}

TEST_F(LookupTest, OnlyPreparationAndDeviceFailuresStopALookup) {
  FaultyFileSystem faulty(fs_);
  DirectoryLookup lookup(faulty);
  dir_.Write("one.txt", "");
  // A directory that may not be read looks like one without matches, while the I/O error below has
  // to stop the caller.
  faulty.FailCall(FaultyFileSystem::Call::FindFiles, EACCES);
  EXPECT_EQ(lookup.FindFirstFile("*.*"), "");
  faulty.FailCall(FaultyFileSystem::Call::FindFiles, EIO);
  EXPECT_EQ(FailureOf([&] { lookup.FindFirstFile("*.*"); })->message, msg::DeviceIOError);
  // These two fail over the text of the pattern: a drive that is not there, and a comma in the
  // name.
  EXPECT_EQ(FailureOf([&] { lookup.FindFirstFile("E:\\*.*"); })->message, msg::DeviceUnavailable);
  EXPECT_EQ(FailureOf([&] { lookup.FindFirstFile("a,b"); })->message, msg::BadFileName);
}

TEST_F(LookupTest, FileExistsFindsOrdinaryFilesOnly) {
  struct Case {
    // Both the typed name and the host name are brought to their DOS shape before they are
    // compared. So "ABCDEFGHIJ" finds the host's "abcdefgh.ij" as well as its "abcdefghij", both
    // standing for ABCDEFGH.IJ.
    const char* name;
    std::vector<std::string> hostFiles;
    std::vector<std::string> hostDirectories;
    std::string typed;
    bool exists;
  } cases[] = {
      {"stored in capitals", {"LOG.SPM"}, {}, "log.spm", true},
      {"stored in lower case", {"log.spm"}, {}, "log.spm", true},
      {"missing", {"log.sp"}, {}, "log.spm", false},
      {"a directory's name", {}, {"netmail"}, "NETMAIL", false},
      {"empty text, any ordinary file", {"x.txt"}, {}, "", true},
      {"empty text, only a hidden file and a directory", {".hidden"}, {"netmail"}, "", false},
      {"long base looked up by its shape", {"abcdefgh.ij"}, {}, "ABCDEFGHIJ", true},
      {"long host name found by its shape", {"abcdefghij"}, {}, "ABCDEFGHIJ", true},
      {"read-only file", {"ro.txt"}, {}, "RO.TXT", true},
  };
  for (const Case& c : cases) {
    // Each case gets its own directory. Empty text matches any ordinary file, so a file left by an
    // earlier case would change the answer.
    TemporaryDirectory dir;
    for (const std::string& file : c.hostFiles) dir.Write(file, "");
    for (const std::string& directory : c.hostDirectories) dir.MakeDirectory(directory);
    // Just one case has this file. Lacking write permission must not make it count as missing.
    if (dir.Exists("ro.txt")) dir.MakeReadOnly("ro.txt");
    platform::PosixFileSystem fs(dir.path());
    DirectoryLookup lookup(fs);
    EXPECT_EQ(lookup.FileExists(c.typed), c.exists) << c.name;
  }
}

// FileExists reports its failures in the module of whoever called it.
TEST_F(LookupTest, FileExistsRefusesCommaAndPlusInItsCallersModule) {
  for (const char* name : {"a,b.txt", "a+b.txt"}) {
    // Called outside InModule, so the failure carries the module Kestro. The second call below
    // differs only in running inside InModule.
    std::optional<Failure> plain = FailureOf([&] { lookup_.FileExists(name); });
    ASSERT_TRUE(plain) << name;
    EXPECT_EQ(plain->message, msg::BadFileName) << name;
    EXPECT_EQ(plain->module, Module::Kestro) << name;
    std::optional<Failure> inFido = FailureOf(
        [&] { InModule(Module::Fido, [&] { return lookup_.FileExists(name); }); });
    EXPECT_EQ(inFido->module, Module::Fido) << name;
  }
}

}  // namespace
}  // namespace kestro
