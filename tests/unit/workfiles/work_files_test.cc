// SPDX-License-Identifier: GPL-2.0-or-later
// AppendLine on real files: what a work file holds before and after one
// append, for the shapes a work file can be left in. LineAppender, which
// keeps the file open between lines: the same file as AppendLine after the
// same lines, changes and faults, and the same failures.
#include "workfiles/work_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/file_table.h"
#include "helpers/failure_capture.h"
#include "helpers/faulty_file_system.h"
#include "helpers/temporary_directory.h"
#include "platform/dos_messages.h"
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

const std::string Marker(1, '\x1A');

TEST(LineAppenderTest, TheLinesAfterTheFirstFollowIt) {
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"missing file", "", "b\r\nc\r\n"},
      {"last line without CR LF: only the first line continues it", "a", "ab\r\nc\r\n"},
      {"marker at the end: the first line replaces it", "a\r\n" + Marker, "a\r\nb\r\nc\r\n"},
      {"stray bytes after a marker are cut off once", "a\r\n" + Marker + std::string(99, 'z'), "a\r\nb\r\nc\r\n"},
      // AppendLine again would find the older marker in the last 128 bytes
      // now, and write over the first line.
      {"an older marker that the first line brings near the end stays",
       std::string(10, 'x') + Marker + std::string(30, 'y') + Marker + std::string(98, 'z'),
       std::string(10, 'x') + Marker + std::string(30, 'y') + "b\r\nc\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryDirectory node;
    if (!c.before.empty()) node.Write("kestro.log", c.before);
    platform::PosixFileSystem fs(node.path());
    FileTable files(fs);
    {
      LineAppender appends(files);
      appends.Append("KESTRO.LOG", " b ");
      appends.Append("KESTRO.LOG", "c");
      EXPECT_EQ(node.Read("kestro.log"), c.after) << "each line is in the file when Append returns";
    }
    EXPECT_EQ(files.FreeFileNumber(), 1) << "nothing stays open";
  }
}

// The same lines through AppendLine and through one LineAppender, into two
// copies of one file, with `between` done to each copy after the first
// line: both copies end the same.
struct Change {
  const char* what;
  std::string before;
  std::function<void(testing::TemporaryDirectory&)> between;
};

const Change Changes[] = {
    {"another writer appends a line", "a\r\n",
     [](testing::TemporaryDirectory& n) { n.Write("kestro.log", n.Read("kestro.log") + "other\r\n"); }},
    {"another writer appends a marker", "a\r\n",
     [](testing::TemporaryDirectory& n) { n.Write("kestro.log", n.Read("kestro.log") + Marker + "zz"); }},
    {"another writer leaves half a line", "a\r\n",
     [](testing::TemporaryDirectory& n) { n.Write("kestro.log", n.Read("kestro.log") + "half"); }},
    {"the file is emptied", "a\r\n", [](testing::TemporaryDirectory& n) { n.Write("kestro.log", ""); }},
    {"the file is cut short", "a\r\nlonger line\r\n",
     [](testing::TemporaryDirectory& n) { n.Write("kestro.log", "a\r"); }},
};

// The same line through a one-shot append and through a held appender, each
// in a node of its own: the two files must end the same.
void AppendToBoth(FileTable& once, LineAppender& held, std::string_view line) {
  AppendLine(once, "KESTRO.LOG", line);
  held.Append("KESTRO.LOG", line);
}

TEST(LineAppenderTest, AFileChangedBetweenLinesTakesTheNextOneAsAppendLineWould) {
  for (const Change& c : Changes) {
    SCOPED_TRACE(c.what);
    testing::TemporaryDirectory once, held;
    once.Write("kestro.log", c.before);
    held.Write("kestro.log", c.before);
    platform::PosixFileSystem onceFs(once.path()), heldFs(held.path());
    FileTable onceFiles(onceFs), heldFiles(heldFs);
    LineAppender appends(heldFiles);
    AppendToBoth(onceFiles, appends, "first");
    c.between(once);
    c.between(held);
    AppendToBoth(onceFiles, appends, "second");
    AppendToBoth(onceFiles, appends, "third");
    EXPECT_EQ(held.Read("kestro.log"), once.Read("kestro.log"));
  }
}

TEST(LineAppenderTest, AFailedLineIsWrittenAgainAsAppendLineWouldWriteIt) {
  // A disk that fills up part way through a line: the write takes some of
  // its bytes and fails, the file is cut back; then there is room again.
  struct Case {
    const char* what;
    std::string before;
    size_t bytesWritten;
  } cases[] = {
      {"after whole lines", "a\r\n", 3},
      {"over a marker, which the failed write replaced", "a\r\n" + Marker + "zz", 2},
      {"continuing a last line", "half", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TemporaryDirectory once, held;
    once.Write("kestro.log", c.before);
    held.Write("kestro.log", c.before);
    platform::PosixFileSystem onceHost(once.path()), heldHost(held.path());
    testing::FaultyFileSystem onceFs(onceHost), heldFs(heldHost);
    FileTable onceFiles(onceFs), heldFiles(heldFs);
    LineAppender appends(heldFiles);
    AppendToBoth(onceFiles, appends, "first");
    for (testing::FaultyFileSystem* fs : {&onceFs, &heldFs}) {
      fs->FailCall(testing::FaultyFileSystem::Call::WriteAt, ENOSPC, 0, c.bytesWritten);
    }
    EXPECT_EQ(testing::FailureMessageOf([&] { AppendLine(onceFiles, "KESTRO.LOG", "second"); }), msg::DiskFull);
    EXPECT_EQ(testing::FailureMessageOf([&] { appends.Append("KESTRO.LOG", "second"); }), msg::DiskFull);
    EXPECT_EQ(heldFiles.FreeFileNumber(), 1) << "the failed line closed the file";
    for (testing::FaultyFileSystem* fs : {&onceFs, &heldFs}) fs->HealCall(testing::FaultyFileSystem::Call::WriteAt);
    AppendToBoth(onceFiles, appends, "second");
    AppendToBoth(onceFiles, appends, "third");
    EXPECT_EQ(held.Read("kestro.log"), once.Read("kestro.log"));
  }
}

TEST(LineAppenderTest, AFileOpenUnderAnotherNumberRefusesTheLineAsAppendLineDoes) {
  testing::TemporaryDirectory node;
  node.Write("kestro.log", "a\r\n");
  platform::PosixFileSystem fs(node.path());
  FileTable files(fs);
  LineAppender appends(files);
  appends.Append("KESTRO.LOG", "b");
  int reading = files.FreeFileNumber();
  files.OpenFile("KESTRO.LOG", FileMode::ReadText, reading);
  EXPECT_EQ(testing::FailureMessageOf([&] { AppendLine(files, "KESTRO.LOG", "c"); }), msg::FileAlreadyOpen);
  EXPECT_EQ(testing::FailureMessageOf([&] { appends.Append("KESTRO.LOG", "c"); }), msg::FileAlreadyOpen);
  EXPECT_EQ(testing::FailureMessageOf([&] { appends.CheckCanAppend("KESTRO.LOG"); }), msg::FileAlreadyOpen);
  files.CloseFile(reading);
  appends.CheckCanAppend("KESTRO.LOG");
  appends.Append("KESTRO.LOG", "c");
  EXPECT_EQ(node.Read("kestro.log"), "a\r\nb\r\nc\r\n");
}

TEST(LineAppenderTest, CheckCanAppendRefusesAFileNotHeldAsAppendLineWould) {
  testing::TemporaryDirectory node;
  node.Write("log.spm", "a\r\n");
  node.MakeReadOnly("log.spm");
  platform::PosixFileSystem fs(node.path());
  FileTable files(fs);
  LineAppender appends(files);
  EXPECT_EQ(testing::FailureMessageOf([&] { appends.CheckCanAppend("LOG.SPM"); }), msg::PathFileAccessError);
  EXPECT_EQ(testing::FailureMessageOf([&] { appends.Append("LOG.SPM", "b"); }), msg::PathFileAccessError);
  EXPECT_EQ(files.FreeFileNumber(), 1);
  EXPECT_EQ(node.Read("log.spm"), "a\r\n");
}

}  // namespace
}  // namespace kestro
