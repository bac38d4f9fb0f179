#include "fido/message_numbering.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dosfs/directory_lookup.h"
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

}  // namespace
}  // namespace kestro
