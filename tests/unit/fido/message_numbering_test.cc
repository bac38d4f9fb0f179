// SPDX-License-Identifier: GPL-2.0-or-later
#include "fido/message_numbering.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "helpers/failure_capture.h"
#include "helpers/temporary_directory.h"
#include "platform/posix_file_system.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

using testing::FailureOf;
using testing::TemporaryDirectory;

// Netmail directories in a fresh working directory, seen through the real
// file system.
class MessageNumberingTest : public ::testing::Test {
 protected:
  TemporaryDirectory dir_;
  platform::PosixFileSystem fs_{dir_.path()};
  DirectoryLookup lookup_{fs_};
};

struct NumberingCase {
  const char* name;
  std::vector<std::string> hostFiles;
  int16_t highest;
};

TEST_F(MessageNumberingTest, ReadsTheBaseNames) {
  const NumberingCase cases[] = {
      {"1, 7 and 3", {"1.MSG", "7.MSG", "3.MSG"}, 7},
      {"no stored message", {}, 0},
      {"leading zeros", {"0042.MSG", "7.MSG"}, 42},
      {"no number", {"README.MSG"}, 0},
      {"number then letters", {"12AB.MSG", "3.MSG"}, 12},
      {"other extensions", {"2.MSG", "9.TXT", "8.MS", "7"}, 2},
      {"hidden file", {"2.MSG", ".9.msg"}, 2},
      {"lower case", {"2.MSG", "5.msg"}, 5},
      {"negative and zero", {"-5.MSG", "0.MSG"}, 0},
      {"highest possible", {"32767.MSG"}, 32767},
      {"read-only", {"6.MSG"}, 6},
  };
  int caseNumber = 0;
  for (const NumberingCase& c : cases) {
    // Each case in a directory of its own, named as configured: a host path.
    std::string netmail = "netmail" + std::to_string(++caseNumber);
    dir_.MakeDirectory(netmail);
    for (const std::string& file : c.hostFiles) dir_.Write(netmail + "/" + file, "");
    if (dir_.Exists(netmail + "/6.MSG")) dir_.MakeReadOnly(netmail + "/6.MSG");
    EXPECT_EQ(HighestMessageNumber(lookup_, dir_ / netmail), c.highest) << c.name;
  }
}

TEST_F(MessageNumberingTest, SkipsWhatIsNoOrdinaryFile) {
  dir_.Write("netmail/2.msg", "");
  dir_.MakeDirectory("netmail/9.MSG");
  ASSERT_EQ(mkfifo((dir_ / "netmail/8.msg").c_str(), 0666), 0);
  EXPECT_EQ(HighestMessageNumber(lookup_, "NETMAIL"), 2);
  EXPECT_EQ(HighestMessageNumber(lookup_, "NOMAIL"), 0);
}

// A directory configured with a trailing backslash is looked up with the
// doubled backslash that netmailDir + "\*.MSG" gives.
TEST_F(MessageNumberingTest, TakesATrailingBackslash) {
  dir_.Write("netmail/4.msg", "");
  EXPECT_EQ(HighestMessageNumber(lookup_, "NETMAIL\\"), 4);
  EXPECT_EQ(HighestMessageNumber(lookup_, dir_.path() + "/netmail\\"), 4);
  EXPECT_EQ(HighestMessageNumber(lookup_, dir_.path() + "/netmail/"), 4);
}

TEST_F(MessageNumberingTest, FailsInModuleFido) {
  dir_.Write("netmail/40000.msg", "");
  struct Case {
    const char* name;
    std::string netmailDir;
    std::string_view message;
  } cases[] = {
      {"number beyond 16 bits", "NETMAIL", msg::Overflow},
      {"forbidden character", "NET+MAIL", msg::BadFileName},
      {"unknown drive", "Q:\\NETMAIL", msg::DeviceUnavailable},
  };
  for (const Case& c : cases) {
    std::optional<Failure> failure =
        FailureOf([&] { HighestMessageNumber(lookup_, c.netmailDir); });
    ASSERT_TRUE(failure) << c.name;
    EXPECT_EQ(failure->message, c.message) << c.name;
    EXPECT_EQ(failure->module, Module::Fido) << c.name;
  }
}

// Names are examined in the lookup's order (by alias), at most
// MaxNamesExamined of them: 1.MSG comes after every 0X....MSG.
TEST_F(MessageNumberingTest, ExaminesAtMost30000Names) {
  dir_.Write("netmail/1.msg", "");
  char name[32];
  for (int i = 1; i < MaxNamesExamined; ++i) {
    std::snprintf(name, sizeof name, "netmail/0x%05d.msg", i);
    dir_.Write(name, "");
  }
  EXPECT_EQ(HighestMessageNumber(lookup_, "NETMAIL"), 1);
  dir_.Write("netmail/0x00000.msg", "");
  EXPECT_EQ(HighestMessageNumber(lookup_, "NETMAIL"), 0);
}

// The directory is listed for a run's first message; the next follows the
// one written, and a file that appeared at its number meanwhile is passed
// over, never replaced. Another directory is listed afresh.
TEST_F(MessageNumberingTest, LaterNumbersFollowTheFirstWithoutAListing) {
  FileTable files(fs_);
  MessageNumbering numbering(files, lookup_);
  dir_.MakeDirectory("NETMAIL");
  dir_.Write("NETMAIL/7.msg", "seven");
  EXPECT_EQ(numbering.WriteNext("NETMAIL", "eight"), 8);
  dir_.Write("NETMAIL/9.msg", "nine");
  dir_.Write("NETMAIL/20.msg", "twenty");
  EXPECT_EQ(numbering.WriteNext("NETMAIL", "ten"), 10);
  EXPECT_EQ(dir_.Read("NETMAIL/9.msg"), "nine");
  EXPECT_EQ(dir_.Read("NETMAIL/10.msg"), "ten");
  dir_.MakeDirectory("OUTBOUND");
  dir_.Write("OUTBOUND/3.msg", "three");
  EXPECT_EQ(numbering.WriteNext("OUTBOUND", "four"), 4);
  EXPECT_EQ(numbering.WriteNext("NETMAIL", "twenty-one"), 21) << "the first directory listed afresh";
}

// The numbering as it was first built, the reference: the directory listed
// afresh for every message, the number above the highest, and the next
// number wherever a lookup of the name finds an entry.
int16_t WriteByListingAfresh(FileTable& files, DirectoryLookup& lookup, const std::string& netmailDir,
                             std::string_view bytes) {
  int16_t number = HighestMessageNumber(lookup, netmailDir);
  do {
    ++number;
  } while (!files.CreateWholeFile(netmailDir + "\\" + std::to_string(number).append(".MSG"), bytes));
  return number;
}

// Generated netmail directories, of fewer than MaxNamesExamined names: the
// numbers a run's messages get are those of listing afresh for each.
TEST_F(MessageNumberingTest, NumbersAsListingAfreshForEveryMessageWould) {
  std::mt19937 random(16);
  for (int round = 0; round < 60; ++round) {
    std::string trace = "round " + std::to_string(round) + ":";
    std::string afresh = "afresh", once = "once";
    afresh.append(std::to_string(round));
    once.append(std::to_string(round));
    for (const std::string& copy : {afresh, once}) {
      dir_.MakeDirectory(copy);
      // The same choices in both copies.
      std::mt19937 same(random);
      for (int entry = 0, entries = static_cast<int>(same() % 30); entry < entries; ++entry) {
        std::string number = std::to_string(1 + same() % 40);
        struct Kind {
          const char* suffix;
          char what;  // d directory, p FIFO, f file
        } kinds[] = {
            {".MSG", 'd'}, {".msg", 'p'}, {".msgold", 'f'},  // .msgold shows as .MSG
            {".txt", 'f'}, {" .msg", 'f'},                   // the same cells as N.MSG
            {".Msg", 'f'}, {".msg", 'f'}, {".msg", 'f'},
        };
        const Kind& kind = kinds[same() % std::size(kinds)];
        std::string name = copy;
        name.append("/").append(same() % 8 == 0 ? "0" : "").append(number).append(kind.suffix);
        if (dir_.Exists(name)) continue;
        if (kind.what == 'd') dir_.MakeDirectory(name);
        if (kind.what == 'p') {
          ASSERT_EQ(mkfifo((dir_ / name).c_str(), 0666), 0);
        }
        if (kind.what == 'f') dir_.Write(name, "");
        if (copy == afresh) trace.append(" ").append(name.substr(copy.size() + 1));
      }
    }
    random.discard(1000);
    FileTable files(fs_);
    MessageNumbering numbering(files, lookup_);
    for (int message = 0; message < 8; ++message) {
      int16_t expected = WriteByListingAfresh(files, lookup_, afresh, "x");
      EXPECT_EQ(numbering.WriteNext(once, "x"), expected) << trace << ", message " << message;
    }
    EXPECT_EQ(dir_.List(afresh), dir_.List(once)) << trace;
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace kestro
