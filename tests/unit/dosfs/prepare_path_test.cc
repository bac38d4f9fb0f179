// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "helpers/failure_capture.h"
#include "dosfs/file_table.h"
#include "dosfs/prepare_path.h"
#include "platform/posix_file_system.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

using testing::FailureMessageOf;

struct PrepareCase {
  const char* name;
  // A std::string rather than a char pointer, so that a case can hold NUL bytes: the trailing-NULs
  // case passes its length of 10, seven name characters, a space and two NULs.
  std::string typed;
  std::string prepared;
};

// The working directory /bbs is C:\BBS. Preparing touches no host directory,
// so it need not exist.
TEST(PreparePathTest, MakesAbsoluteUpperCase83Paths) {
  // A base longer than eight characters runs over into the extension, which is cut to three:
  // abcdefghijklm splits into ABCDEFGH and IJKLM and ends as ABCDEFGH.IJK. A dot-dot skips empty
  // components until it has removed a named one, so C:\A\\..\B loses A as well and gives C:\B.
  const PrepareCase cases[] = {
      {"relative name", "log.spm", "C:\\BBS\\LOG.SPM"},
      {"absolute pattern", "C:\\FD\\NETMAIL\\*.MSG", "C:\\FD\\NETMAIL\\*.MSG"},
      {"parent directory", "..\\NETMAIL\\*.msg", "C:\\NETMAIL\\*.MSG"},
      {"lower-case drive", "c:\\fd\\log.spm", "C:\\FD\\LOG.SPM"},
      {"drive without directory", "C:LOG.SPM", "C:\\BBS\\LOG.SPM"},
      {"slashes kept as typed", "/var/spool/ftn/netmail", "C:/VAR/SPOOL/FTN/NETMAIL"},
      {"doubled backslash kept", "C:\\FD\\NETMAIL\\\\*.MSG", "C:\\FD\\NETMAIL\\\\*.MSG"},
      {"trailing spaces", "log.spm   ", "C:\\BBS\\LOG.SPM"},
      {"trailing NULs", std::string("log.spm \0\0", 10), "C:\\BBS\\LOG.SPM"},
      {"empty name", "", "C:\\BBS\\"},
      {"blank name", "   ", "C:\\BBS\\"},
      {"drive alone", "C:", "C:\\BBS\\"},
      {"ninth character starts the extension", "ABCDEFGHIJ", "C:\\BBS\\ABCDEFGH.IJ"},
      {"long base, extension cut", "abcdefghijklm", "C:\\BBS\\ABCDEFGH.IJK"},
      {"extension cut to 3", "readme.text", "C:\\BBS\\README.TEX"},
      {"eight-character base", "ABCDEFGH.TXT", "C:\\BBS\\ABCDEFGH.TXT"},
      {"empty extension dropped", "foo.", "C:\\BBS\\FOO"},
      {"dot component dropped", ".\\log.spm", "C:\\BBS\\LOG.SPM"},
      {"dot-dot drops the component before", "a\\..\\b", "C:\\BBS\\B"},
      {"dot-dot passes over an empty component", "C:\\A\\\\..\\B", "C:\\B"},
      {"dot-dot up to the root", "C:\\FD\\..", "C:\\"},
      {"network path", "\\\\server\\share\\x", "\\\\SERVER\\SHARE\\X"},
      {"wildcards kept", "a?c.t*", "C:\\BBS\\A?C.T*"},
      {"only a-z change case", "caf\x82\x84.txt", "C:\\BBS\\CAF\x82\x84.TXT"},
      {"space inside a component", "my file", "C:\\BBS\\MY FILE"},
  };
  platform::PosixFileSystem fs("/bbs");
  for (const PrepareCase& c : cases) {
    // A Failure that left the loop would end the test at the first refused name; caught here, it
    // is reported under its case and the remaining cases still run.
    try {
      EXPECT_EQ(PreparePath(fs, c.typed), c.prepared) << c.name;
    } catch (const Failure& failure) {
      ADD_FAILURE() << c.name << ": stopped with " << failure.message;
    }
  }
}

// C: and 14 components of 8 characters: 128 characters.
std::string FourteenComponents() {
  // The length is 2 + 14 * 9 = 128, as each component brings its own backslash.
  std::string path = "C:";
  for (int i = 0; i < 14; ++i) path += "\\AAAAAAAA";
  return path;
}

struct RefusalCase {
  const char* name;
  std::string typed;
  std::string_view message;
};

TEST(PreparePathTest, RefusesWhatDosRefuses) {
  // The place of a colon decides the message: as second character it marks a drive, so 1:x fails
  // as an unavailable device, while ab:c is a bad file name. In abcdefghi.txt the ninth character
  // has already begun the extension, so the dot counts as a second one. From C:\BBS, ..\..\x uses
  // up BBS with its first dot-dot and fails on the second.
  const RefusalCase cases[] = {
      {"double quote", "a\"b", msg::BadFileName},
      {"plus", "a+b", msg::BadFileName},
      {"comma", "a,b", msg::BadFileName},
      {"colon after the drive", "ab:c", msg::BadFileName},
      {"semicolon", "a;b", msg::BadFileName},
      {"less-than", "a<b", msg::BadFileName},
      {"equals", "a=b", msg::BadFileName},
      {"greater-than", "a>b", msg::BadFileName},
      {"left bracket", "a[b", msg::BadFileName},
      {"right bracket", "a]b", msg::BadFileName},
      {"vertical bar", "a|b", msg::BadFileName},
      {"control character", "a\tb", msg::BadFileName},
      {"NUL inside", std::string("a\0b", 3), msg::BadFileName},
      {"forbidden character in a dropped part", "readme.tex+", msg::BadFileName},
      {"forbidden character in a directory", "C:\\A+B\\X", msg::BadFileName},
      {"component beginning with a space", " log.spm", msg::BadFileName},
      {"directory beginning with a space", "C:\\ FD\\X", msg::BadFileName},
      {"three dots", "...", msg::BadFileName},
      {"dot and a name", ".profile", msg::BadFileName},
      {"two dots and a name", "..x", msg::BadFileName},
      {"dot-dot at the root", "C:\\..", msg::BadFileName},
      {"dot-dot above the root", "..\\..\\x", msg::BadFileName},
      {"second dot", "a.b.c", msg::BadFileName},
      {"dot after the ninth character", "abcdefghi.txt", msg::BadFileName},
      {"130 characters", FourteenComponents() + "\\B", msg::BadFileName},
      {"unknown drive", "D:\\X", msg::DeviceUnavailable},
      {"unknown lower-case drive", "a:x", msg::DeviceUnavailable},
      {"digit as drive", "1:x", msg::DeviceUnavailable},
  };
  platform::PosixFileSystem fs("/bbs");
  for (const RefusalCase& c : cases) {
    EXPECT_EQ(FailureMessageOf([&] { PreparePath(fs, c.typed); }), c.message)
        << c.name;
  }
}

TEST(PreparePathTest, HoldsUpTo129Characters) {
  platform::PosixFileSystem fs("/bbs");
  std::string longest = FourteenComponents() + "\\";
  // Stops the test if the helper's length changes, since the next check would then no longer stand
  // at the limit.
  ASSERT_EQ(longest.size(), 129u);
  EXPECT_EQ(PreparePath(fs, longest), longest);
}

// The working directory is shown by its components' aliases, or upper-cased
// where they have none, and is never refused, whatever its names hold.
TEST(PreparePathTest, PutsTheWorkingDirectoryInFront) {
  // Here the typed field holds the host working directory, and the name prepared is log.spm
  // throughout. The plus sign in my+node is kept, though the same character in a typed name is
  // refused.
  const PrepareCase cases[] = {
      {"root", "/", "C:\\LOG.SPM"},
      {"name DOS cannot spell", "/home/op/my+node", "C:\\HOME\\OP\\MY+NODE\\LOG.SPM"},
      {"long name by its alias", "/home/op/fidonet-node", "C:\\HOME\\OP\\FIDONET-.NOD\\LOG.SPM"},
      {"mixed case", "/Home/Op", "C:\\HOME\\OP\\LOG.SPM"},
  };
  for (const PrepareCase& c : cases) {
    platform::PosixFileSystem fs(c.typed);
    EXPECT_EQ(PreparePath(fs, "log.spm"), c.prepared) << c.name;
  }
}

// The limit applies to the finished path, not to what was typed: 119 + 9 = 128 characters fit, but
// the four more of .TXT make 132 and are refused.
TEST(PreparePathTest, CountsTheWorkingDirectoryInTheLimit) {
  std::string deep = "/";
  for (int i = 0; i < 13; ++i) deep += "/aaaaaaaa";  // C: + 13 * 9 = 119
  platform::PosixFileSystem fs(deep);
  EXPECT_EQ(PreparePath(fs, "BBBBBBBB").size(), 128u);
  EXPECT_EQ(FailureMessageOf([&] { PreparePath(fs, "BBBBBBBB.TXT"); }),
            msg::BadFileName);
}

}  // namespace
}  // namespace kestro
