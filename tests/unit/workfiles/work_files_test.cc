// SPDX-License-Identifier: GPL-2.0-or-later
// AppendLine on real files: what a work file holds before and after one
// append, for the shapes a work file can be left in.
#include "workfiles/work_files.h"

#include <gtest/gtest.h>

#include "dosfs/file_table.h"
#include "helpers/temporary_directory.h"
#include "platform/posix_file_system.h"

namespace kestro {
namespace {

TEST(AppendLineTest, TableOfFilesBeforeAndAfter) {
  const std::string marker(1, '\x1A');
  const std::string longTail(200, 'x');
  struct Case {
    const char* what;
    bool exists;
    std::string before, entryText, after;
  } cases[] = {
      {"missing file is created", false, "", "  2:250/101  |A   |", "2:250/101  |A   |\r\n"},
      {"empty entry adds an empty line", true, "a\r\n", "", "a\r\n\r\n"},
      {"blank entry adds an empty line", true, "a\r\n", "    ", "a\r\n\r\n"},
      {"last line without CR LF is continued", true, "abc", "def", "abcdef\r\n"},
      {"marker at the end is replaced", true, "a\r\n" + marker, "b", "a\r\nb\r\n"},
      {"marker 100 bytes before the end: the file ends after the line", true,
       "a\r\n" + marker + std::string(99, 'z'), "b", "a\r\nb\r\n"},
      {"marker beyond the last 128 bytes is kept", true, marker + longTail, "b", marker + longTail + "b\r\n"},
      {"line longer than the bytes after the marker", true, "a" + marker + "zz", "long line", "along line\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryDirectory node;
    if (c.exists) node.Write("kestro.log", c.before);
    platform::PosixFileSystem fs(node.path());
    FileTable files(fs);
    AppendLine(files, "KESTRO.LOG", c.entryText);
    EXPECT_EQ(node.Read("kestro.log"), c.after);
    EXPECT_EQ(files.FreeFileNumber(), 1) << "nothing stays open";
  }
}

}  // namespace
}  // namespace kestro
