// SPDX-License-Identifier: GPL-2.0-or-later
// The view the check looks through: every read goes through, every call
// that would change the directory is refused, so that the run's own file
// operations used on it can only read.
#include "check/read_only_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dosfs/file_table.h"
#include "helpers/failure_capture.h"
#include "helpers/temporary_directory.h"
#include "platform/posix_file_system.h"

namespace kestro {
namespace {

using testing::FailureMessageOf;

TEST(ReadOnlyFileSystemTest, ReadsGoThroughAndEveryChangeIsRefused) {
  testing::TemporaryDirectory dir;
  dir.Write("log.spm", "Log file Started\r\n");
  dir.Write("kestro.msg", "old\r\n");
  platform::PosixFileSystem host(dir.path());
  ReadOnlyFileSystem view(host);
  FileTable files(view);

  int history = files.FreeFileNumber();
  files.OpenFile("LOG.SPM", FileMode::ReadText, history);
  EXPECT_EQ(files.ReadLine(history), "Log file Started");
  files.CloseFile(history);

  struct Case {
    const char* what;
    std::function<void()> step;
  } cases[] = {
      {"append", [&] { files.OpenFile("LOG.SPM", FileMode::AppendText, 1); }},
      // Settles for reading, as on a read-only file, and fails at the write.
      {"raw update", [&] {
         files.OpenFile("LOG.SPM", FileMode::RawUpdate, 1);
         files.WriteBytes(1, "x");
       }},
      {"create", [&] { files.OpenFile("NEW.LOG", FileMode::AppendText, 1); }},
      {"delete", [&] { files.DeleteFiles("KESTRO.MSG"); }},
      {"whole file", [&] { files.CreateWholeFile("2.MSG", "answer"); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureMessageOf(c.step), msg::PermissionDenied) << c.what;
    files.CloseAllFiles();
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"kestro.msg", "log.spm"}));
  EXPECT_EQ(dir.Read("log.spm"), "Log file Started\r\n");
  EXPECT_EQ(dir.Read("kestro.msg"), "old\r\n");
}

}  // namespace
}  // namespace kestro
