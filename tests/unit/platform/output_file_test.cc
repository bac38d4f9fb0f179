// SPDX-License-Identifier: GPL-2.0-or-later
// The output file on the real host: replaced whole at the end, never seen
// half written, and left as it was when anything fails on the way.
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/temporary_directory.h"

namespace kestro::platform {
namespace {

using platform::StreamHandle;
using platform::StreamStatus;

// The host's files with one call made to fail.
class FailingStreamFiles final : public platform::StreamFiles {
 public:
  // The calls that can be made to fail, in the order in which an output file needs them.
  enum class Call { None, Write, Sync, Replace };
  // None by default, so a test that does not set it runs against the plain host.
  Call failing = Call::None;

  StreamStatus OpenInput(const std::string& path, StreamHandle& handle) override {
    return host_.OpenInput(path, handle);
  }
  StreamHandle StandardInput() override { return host_.StandardInput(); }
  StreamStatus Read(StreamHandle handle, char* buffer, size_t size, size_t& count) override {
    return host_.Read(handle, buffer, size, count);
  }
  void CloseInput(StreamHandle handle) override { host_.CloseInput(handle); }
  bool SameFile(const std::string& a, const std::string& b) override { return host_.SameFile(a, b); }
  StreamStatus CreateBeside(const std::string& target, StreamHandle& handle, std::string& path,
                            std::string& replaced) override {
    return host_.CreateBeside(target, handle, path, replaced);
  }
  StreamHandle StandardOutput() override { return host_.StandardOutput(); }
  StreamStatus Write(StreamHandle handle, std::string_view bytes) override {
    // Fails before the host is asked, so no byte reaches the hidden file. Sync and Replace below
    // fail the same way, which leaves the hidden file in place for OutputFile to clear up.
    if (failing == Call::Write) return StreamStatus::Failed("No space left on device");
    return host_.Write(handle, bytes);
  }
  StreamStatus Sync(StreamHandle handle) override {
    if (failing == Call::Sync) return StreamStatus::Failed("Input/output error");
    return host_.Sync(handle);
  }
  StreamStatus CloseOutput(StreamHandle handle) override { return host_.CloseOutput(handle); }
  StreamStatus Replace(const std::string& from, const std::string& to) override {
    if (failing == Call::Replace) return StreamStatus::Failed("Operation not permitted");
    return host_.Replace(from, to);
  }
  void Remove(const std::string& path) override { host_.Remove(path); }

 private:
  platform::PosixStreamFiles host_;
};

// Each test starts with a BINKD.LOG of known content, so that both replacing it and leaving it
// alone can be seen.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override { node.Write("BINKD.LOG", "previous\r\n"); }
  std::string Target() const { return node / "BINKD.LOG"; }

  kestro::testing::TemporaryDirectory node;
  FailingStreamFiles files;
};

// Looks at the directory twice: while the output is open, when old and new stand side by side, and
// after the commit, when the new one has taken the old one's name.
TEST_F(OutputFileTest, ReplacesTheFileWholeAtTheCommitOnly) {
  OutputFile output(files, Target());
  ASSERT_TRUE(output.Open().ok());
  // 600 * 1024 is 614400 bytes. A small text could wait in the buffer until the commit, and the
  // check in between would then prove little.
  std::string large(600 * 1024, 'x');  // past the block size: written before the commit
  output.Write(large);
  output.Write("end\r\n");

  std::vector<std::string> during = node.List();
  ASSERT_EQ(during.size(), 2u);
  // The hidden file is expected first in the listing, "." sorting before "B".
  EXPECT_EQ(during[0].front(), '.') << "the file being written is hidden: " << during[0];
  EXPECT_EQ(node.Read("BINKD.LOG"), "previous\r\n");

  ASSERT_TRUE(output.Commit().ok());
  // One name is left: the hidden file has become the target and no copy stays behind.
  EXPECT_EQ(node.List(), std::vector<std::string>{"BINKD.LOG"});
  EXPECT_EQ(node.Read("BINKD.LOG"), large + "end\r\n");
}

// There is nothing to replace here, and the commit must work all the same.
TEST_F(OutputFileTest, CreatesAMissingFile) {
  OutputFile output(files, node / "NEW.LOG");
  ASSERT_TRUE(output.Open().ok());
  output.Write("x\r\n");
  ASSERT_TRUE(output.Commit().ok());
  EXPECT_EQ(node.Read("NEW.LOG"), "x\r\n");
}

// Each row breaks a later step: writing the bytes, syncing them, putting the file in place. The
// rows share one directory, so each also relies on the one before having left the old file intact.
TEST_F(OutputFileTest, AFailureLeavesTheFileAsItWasAndNoHiddenFile) {
  const struct {
    const char* name;
    FailingStreamFiles::Call call;
    std::string reason;
  } rows[] = {
      {"write", FailingStreamFiles::Call::Write, "No space left on device"},
      {"sync", FailingStreamFiles::Call::Sync, "Input/output error"},
      {"rename", FailingStreamFiles::Call::Replace, "Operation not permitted"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Set before Open, which still succeeds because creating the hidden file is not among the
    // calls that fail.
    files.failing = row.call;
    OutputFile output(files, Target());
    ASSERT_TRUE(output.Open().ok());
    output.Write("new\r\n");
    // Write's result is not looked at above; an error on the way is held and comes out here, with
    // the host's reason unchanged.
    StreamStatus committed = output.Commit();
    EXPECT_EQ(committed.reason(), row.reason);
    EXPECT_EQ(node.List(), std::vector<std::string>{"BINKD.LOG"});
    EXPECT_EQ(node.Read("BINKD.LOG"), "previous\r\n");
  }
}

// The large text makes sure that part of the output is already on disk, so Abandon has a real file
// to remove and not just a buffer to drop.
TEST_F(OutputFileTest, AbandonLeavesTheFileAsItWas) {
  OutputFile output(files, Target());
  ASSERT_TRUE(output.Open().ok());
  output.Write(std::string(600 * 1024, 'x'));
  output.Abandon();
  EXPECT_EQ(node.List(), std::vector<std::string>{"BINKD.LOG"});
  EXPECT_EQ(node.Read("BINKD.LOG"), "previous\r\n");
}

// The hidden file is created beside its target, so a missing directory shows up at Open, before
// any output is produced.
TEST_F(OutputFileTest, AMissingDirectoryFailsAtOnce) {
  OutputFile output(files, node / "missing/BINKD.LOG");
  EXPECT_EQ(output.Open().reason(), "No such file or directory");
}

}  // namespace
}  // namespace kestro::platform
