// SPDX-License-Identifier: GPL-2.0-or-later
// A full disk under a run of the built program: the node directory on a
// small tmpfs (or, where the tests may not mount, with a lowered limit on
// the size of the files the run writes), filling up at the start, in the
// scan, at a stored message and at the history. The run stops with "Disk full" and
// exit status 255; the work files hold whole lines, no stored message is
// partly written, no temporary is left; once there is room again, the next
// run answers every system the stopped one did not. Standard output on a
// full device loses only the transcript: the run does its work and says so.
#include <signal.h>
#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <fstream>
#include <string>

#include "faults/fault_run.h"
#include "faults/node_checks.h"
#include "helpers/temporary_directory.h"
#include "platform/posix_file_system.h"
#include "runtime/failure.h"

namespace kestro::faults {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int Requests = 14;

// One way of running out of room. Long operator names make long entries, so
// that the scan's appends need a fair share of the room; a long answer
// makes large messages; a history filled by earlier runs is near the end of
// its room when dispatch adds to it.
struct Filling {
  const char* what;
  size_t room;  // tmpfs: its size; otherwise the limit on each file's size
  size_t nameLength = 300;
  int answerRepeats = 1;
  size_t earlierHistory = 0;  // bytes of older history lines
};

std::string RequestLog(size_t nameLength) {
  std::vector<std::string> lines;
  for (int i = 1; i <= Requests; ++i) {
    std::string name = "Sysop " + std::to_string(i) + " " + std::string(nameLength, 'x');
    for (const std::string& line : e2e::Session(name, "1:" + std::to_string(100 + i) + "/" + std::to_string(i))) {
      lines.push_back(line);
    }
  }
  return e2e::CrLf(lines);
}

const std::string EarlierLine = "9:999/9  |AN EARLIER SYSTEM   |";

void WriteInputs(const std::string& node, const std::string& logPath, const std::string& logName,
                 const Filling& filling) {
  std::ofstream(logPath, std::ios::binary) << RequestLog(filling.nameLength);
  WriteNodeFiles(node, {.netmailDir = "NETMAIL", .logs = {logName}});
  std::vector<std::string> answer;
  for (int i = 0; i < filling.answerRepeats; ++i) answer.insert(answer.end(), AnswerLines.begin(), AnswerLines.end());
  std::ofstream(node + "/MESSAGE.TXT", std::ios::binary | std::ios::trunc) << e2e::CrLf(answer);
  std::vector<std::string> older(filling.earlierHistory / EarlierLine.size(), EarlierLine);
  if (!older.empty()) std::ofstream(node + "/log.spm", std::ios::binary) << e2e::CrLf(older);
}

size_t EarlierHistoryBytes(const Filling& filling) {
  return filling.earlierHistory / EarlierLine.size() * (EarlierLine.size() + 2);
}

bool MayMount() {
  testing::TemporaryDirectory probe;
  SmallFileSystem small(probe / "probe", 16 * 1024);
  return small.mounted();
}

// Where the disk filled up.
enum class Where { RunStartOrScan, StoredMessage, History };

std::string Tail(const std::string& output) { return output.substr(output.size() > 400 ? output.size() - 400 : 0); }

// Runs the node until the disk is full and checks the stop; then gives room
// (`giveRoom`) and checks that the next run answers everyone.
template <typename GiveRoom>
Where FillAndRecover(const std::string& node, const Filling& filling, const RunLimits& limits, GiveRoom giveRoom) {
  SCOPED_TRACE(filling.what);
  e2e::RunResult full = RunKestroIn(node, limits);
  EXPECT_EQ(full.status, ExitFailure) << Tail(full.output);
  EXPECT_THAT(full.output, HasSubstr("\r\nDisk full in module "));
  ExpectNothingLost(node, {}, EarlierHistoryBytes(filling));
  Where where = full.output.find("Disk full in module FIDO") != std::string::npos ? Where::StoredMessage
                : full.output.find("Processing Completed!") != std::string::npos ? Where::History
                                                                                 : Where::RunStartOrScan;
  constexpr const char* Places[] = {"at the start or in the scan", "at a stored message", "at the history"};
  std::cout << "[ info     ] " << filling.what << ": full " << Places[static_cast<int>(where)] << ", "
            << LinesOf(ReadHostFile(node + "/kestro.log")).lines.size() << " entries pending, "
            << ReadNetmail(node + "/NETMAIL", "", Origin).messages.size() << " answers written\n";

  giveRoom();
  e2e::RunResult next = RunKestroIn(node);
  EXPECT_EQ(next.status, ExitOrdinary) << Tail(next.output);
  Netmail netmail = ExpectNothingLost(node, {}, EarlierHistoryBytes(filling));
  std::set<System> pending = SystemsIn(ReadHostFile(node + "/kestro.log"));
  EXPECT_EQ(pending.size(), static_cast<size_t>(Requests));
  for (const System& system : pending) {
    EXPECT_GE(netmail.answered.count(system), 1u) << system.address << " was never answered";
  }
  return where;
}

// Pages of 4 KiB: the inputs take three, the history one, the pending list
// and the report two each; every stored message takes one; the history
// needs its second page at its thirteenth entry.
const Filling TmpfsFillings[] = {
    {"tmpfs of 16 KiB, full at the report heading", 16 * 1024},
    {"tmpfs of 24 KiB, full during the scan", 24 * 1024},
    {"tmpfs of 40 KiB, full at the third answer", 40 * 1024},
    {"tmpfs of 40 KiB, large answers", 40 * 1024, 300, 60},
    {"tmpfs of 80 KiB", 80 * 1024},
    {"tmpfs of 84 KiB, full at the history's second page", 84 * 1024},
    {"tmpfs of 88 KiB", 88 * 1024},
};

// A limit on each file's size: the largest file reaches it first.
const Filling SizeLimitFillings[] = {
    {"files up to 100 bytes, the pending list reaches it", 100},
    {"files up to 1000 bytes, a large answer reaches it", 1000, 20, 40},
    {"files up to 1000 bytes, the history reaches it", 1000, 20, 1, 950},
};

TEST(DiskFullTest, AFullDiskStopsTheRunAndTheNextRunAnswersEveryone) {
  std::set<Where> seen;
  if (MayMount()) {
    std::cout << "[ info     ] the node lies on a small tmpfs\n";
    for (const Filling& filling : TmpfsFillings) {
      e2e::NodeDir outer;
      SmallFileSystem small(outer.PathOf("node"), filling.room);
      ASSERT_TRUE(small.mounted());
      std::string node = outer.PathOf("node");
      WriteInputs(node, outer.PathOf("REQUESTS.LOG"), "..\\REQUESTS.LOG", filling);
      seen.insert(FillAndRecover(node, filling, {}, [&] { ASSERT_TRUE(small.Resize(16 * 1024 * 1024)); }));
    }
  } else {
    std::cout << "[ info     ] no mount allowed: the run's files are limited in size instead\n";
    for (const Filling& filling : SizeLimitFillings) {
      e2e::NodeDir node;
      WriteInputs(node.path(), node.PathOf("REQUESTS.LOG"), "REQUESTS.LOG", filling);
      RunLimits limits;
      limits.fileSizeLimit = static_cast<off_t>(filling.room);
      seen.insert(FillAndRecover(node.path(), filling, limits, [] {}));
    }
  }
  EXPECT_EQ(seen, (std::set<Where>{Where::RunStartOrScan, Where::StoredMessage, Where::History}));
}

// The host takes part of a write when the disk fills up in the middle of it:
// what it took past the old end is cut off again, so the history never ends
// in half a line that the next run's first line would continue. The same
// for an append at the end the caller found.
TEST(DiskFullTest, AWriteThatFitsOnlyInPartLeavesTheFileAsItWas) {
  using Write = std::function<platform::Status(platform::PosixFileSystem&, platform::FileHandle)>;
  const std::pair<const char*, Write> writes[] = {
      {"WriteAt", [](platform::PosixFileSystem& fs, platform::FileHandle h) { return fs.WriteAt(h, 12, "SECOND LINE\r\n"); }},
      {"AppendAt", [](platform::PosixFileSystem& fs, platform::FileHandle h) { return fs.AppendAt(h, 12, "SECOND LINE\r\n"); }},
  };
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    testing::TemporaryDirectory dir;
    dir.Write("log.spm", "FIRST LINE\r\n");
    platform::PosixFileSystem fs(dir.path());
    platform::FileHandle handle = -1;
    ASSERT_TRUE(fs.Open(dir / "log.spm", platform::Access::ReadWrite, handle).ok());

    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit unlimited = {};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    rlimit limit = {20, unlimited.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    platform::Status written = write(fs, handle);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    sigaction(SIGXFSZ, &before, nullptr);
    fs.Close(handle);

    EXPECT_EQ(written.message(), msg::DiskFull);
    EXPECT_EQ(dir.Read("log.spm"), "FIRST LINE\r\n");
  }
}

// kestro > /dev/full: the run does all its work (losing the transcript is no
// reason to leave requests unanswered), then says on standard error that its
// output was lost, and an ordinary run ends with status 74 (EX_IOERR); a
// failing run keeps its 255.
TEST(DiskFullTest, StandardOutputOnAFullDeviceLosesOnlyTheTranscript) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  struct Case {
    const char* name;
    bool answerTextMissing;
    int status;
  } cases[] = {{"an ordinary run", false, ExitOutputLost},
               {"a run that stops at a failure", true, ExitFailure}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::NodeDir node, errors;
    WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {"MAILER.LOG"}});
    std::ofstream(node.PathOf("MAILER.LOG"), std::ios::binary) << e2e::CrLf(e2e::Session("New Sysop", "1:105/42"));
    if (c.answerTextMissing) fs::remove(node.PathOf("MESSAGE.TXT"));
    RunLimits limits;
    limits.standardOutput = "/dev/full";
    limits.standardError = errors.PathOf("errors");
    EXPECT_EQ(RunKestroIn(node.path(), limits).status, c.status);
    EXPECT_THAT(ReadHostFile(errors.PathOf("errors")),
                HasSubstr("kestro: writing standard output failed: No space left on device"));
    if (!c.answerTextMissing) {
      EXPECT_EQ(ExpectNothingLost(node.path()).answered, (std::multiset<System>{{"1:105/42", "NEW SYSOP"}}));
    }
  }
}

}  // namespace
}  // namespace kestro::faults
