// SPDX-License-Identifier: GPL-2.0-or-later
// The built kestro-convert run as an operator runs it: real log files in a
// temporary node directory, its exit status, what it wrote and what it said
// on standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/node_dir.h"
#include "platform/exit_status.h"

namespace kestro::convert {
namespace {

using ::testing::HasSubstr;

struct ConvertRun {
  int status;
  std::string output, errors;
};

// Runs kestro-convert with `arguments` in `node`, standard error into a file
// of the node; `shellSetup` runs first in the shell that starts it.
ConvertRun RunConvert(const e2e::NodeDir& node, const std::vector<std::string>& arguments,
                      const std::string& shellSetup = "") {
  std::vector<std::string> argv = {"/bin/sh", "-c", shellSetup + " exec \"$0\" \"$@\" 2>convert.err",
                                   KESTRO_CONVERT_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  e2e::RunResult run = e2e::RunProgram(node.path(), argv);
  std::string errors = node.Read("convert.err");
  node.Remove("convert.err");
  return {run.status, run.output, errors};
}

// A binkd log with `sessions` sessions, each with a request arrived.
std::string BinkdLog(int sessions, int firstPid) {
  std::string log;
  for (int pid = firstPid; pid < firstPid + sessions; ++pid) {
    std::string mark = "+ 23 Dec 23:29:07 [" + std::to_string(pid) + "] ";
    log += "\n" + mark + "incoming session with 127.0.0.1\n" + mark + "ZYZ Richard Walker\n" + mark +
           "addr: 1:106/" + std::to_string(pid) + "@fidonet\n" + mark +
           "rcvd: c271a4a2.req (11, 11.00 CPS, 1:106/" + std::to_string(pid) + "@fidonet)\n" + mark +
           "done (from 1:106/" + std::to_string(pid) + "@fidonet, OK, S/R: 0/1 (0/11 bytes))\n";
  }
  return log;
}

class ConvertProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node.Write("binkd.1", BinkdLog(1, 100));
    node.Write("binkd", BinkdLog(1, 200));
    node.Write("BINKD.LOG", "previous\r\n");
  }
  e2e::NodeDir node;
};

TEST_F(ConvertProgramTest, ConvertsTheLogsIntoTheFileAndSaysNothing) {
  ConvertRun run = RunConvert(node, {"-o", "BINKD.LOG", "binkd.1", "binkd"});
  EXPECT_EQ(run.status, ExitOrdinary) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(node.Read("BINKD.LOG"),
            "+ 23:29:07  SysOp: Richard Walker\r\n"
            "+ 23:29:07  IMFILREQ binkd [100] 23 Dec, 1 request, unprotected\r\n"
            "            From 1:106/100,\r\n"
            "+ 23:29:07  SysOp: Richard Walker\r\n"
            "+ 23:29:07  IMFILREQ binkd [200] 23 Dec, 1 request, unprotected\r\n"
            "            From 1:106/200,\r\n");
  EXPECT_EQ(node.List(), (std::vector<std::string>{"BINKD.LOG", "binkd", "binkd.1"}));
}

TEST_F(ConvertProgramTest, ReadsStandardInputWritesStandardOutput) {
  ConvertRun run = RunConvert(node, {}, "exec <binkd;");
  EXPECT_EQ(run.status, ExitOrdinary) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("From 1:106/200,\r\n"));
}

TEST_F(ConvertProgramTest, FailuresNameTheFileAndLeaveTheOutputAsItWas) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string shellSetup;
    int status;
    std::string errors;
  } rows[] = {
      {"missing input", {"-o", "BINKD.LOG", "binkd.1", "binkd.2", "binkd"}, "", 1,
       "kestro-convert: binkd.2: No such file or directory\n"},
      {"input is a directory", {"-o", "BINKD.LOG", "."}, "", 1, "kestro-convert: .: Is a directory\n"},
      {"output directory missing", {"-o", "none/BINKD.LOG", "binkd"}, "", 1,
       "kestro-convert: none/BINKD.LOG: No such file or directory\n"},
      // The file-size limit fails writes as a full disk does.
      {"disk full", {"-o", "BINKD.LOG", "big"}, "trap '' XFSZ; ulimit -f 8;", 1,
       "kestro-convert: BINKD.LOG: File too large\n"},
      {"unknown option", {"--fast", "binkd"}, "", 2,
       "kestro-convert: unknown option --fast\nTry 'kestro-convert --help' for more information.\n"},
      {"-o without a file", {"binkd", "-o"}, "", 2,
       "kestro-convert: option -o needs a file name\nTry 'kestro-convert --help' for more information.\n"},
  };
  node.Write("big", BinkdLog(200, 1000));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ConvertRun run = RunConvert(node, row.arguments, row.shellSetup);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.errors, row.errors);
    EXPECT_EQ(node.Read("BINKD.LOG"), "previous\r\n");
    EXPECT_EQ(node.List(), (std::vector<std::string>{"BINKD.LOG", "big", "binkd", "binkd.1"}));
  }
}

// The hidden files of a kestro-convert output left in `directory`.
std::vector<std::string> Temporaries(const std::string& directory) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().starts_with(".convert-")) left.push_back(entry.path().filename().string());
  }
  return left;
}

// -o that names an input, through any path, would replace the mailer's log
// by its conversion: refused as a usage error, and nothing is written.
TEST_F(ConvertProgramTest, AnOutputThatIsAnInputIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::string setup;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"the same name", "", {"-o", "binkd", "binkd"}},
      {"a symbolic link to it", "ln -s binkd linked;", {"-o", "linked", "binkd.1", "binkd"}},
      {"a hard link to it", "ln binkd second;", {"-o", "second", "binkd"}},
      {"standard input", "exec < binkd;", {"-o", "binkd", "-"}},
  };
  std::string log = node.Read("binkd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConvertRun run = RunConvert(node, c.arguments, c.setup);
    EXPECT_EQ(run.status, ExitUsage) << run.errors;
    EXPECT_THAT(run.errors, HasSubstr("the output file is the input"));
    EXPECT_EQ(node.Read("binkd"), log);
    EXPECT_EQ(Temporaries(node.path()), std::vector<std::string>{});
  }
}

// Inputs that would never end, or that hold no lines: refused, naming the
// input, rather than read forever or converted into nothing in silence.
TEST_F(ConvertProgramTest, InputsThatAreNoLogOfLinesAreRefused) {
  struct Case {
    const char* name;
    std::string setup;
    std::string input;
    const char* says;
  };
  std::string crOnly;
  while (crOnly.size() < (1u << 21)) crOnly += "+ 23 Dec 23:29:07 [100] incoming session with 127.0.0.1\r";
  node.Write("cr-only.log", crOnly);
  const Case cases[] = {
      {"a FIFO without a writer", "mkfifo fifo;", "fifo", "no regular file"},
      {"a device that never ends", "", "/dev/zero", "no regular file"},
      {"a log with CR-only line ends", "", "cr-only.log", "no line end (LF) in its first megabyte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConvertRun run = RunConvert(node, {"-o", "BINKD.LOG", c.input}, c.setup);
    EXPECT_EQ(run.status, ExitWithProblems);
    EXPECT_THAT(run.errors, HasSubstr("kestro-convert: " + c.input + ": " + c.says));
    EXPECT_EQ(node.Read("BINKD.LOG"), "previous\r\n");
  }
}

// An existing output keeps its mode and is written where the operator's own
// link leads; another user's link is never written through.
TEST_F(ConvertProgramTest, TheOutputKeepsItsModeAndTheOperatorsLink) {
  chmod(node.PathOf("BINKD.LOG").c_str(), 0600);
  ASSERT_EQ(RunConvert(node, {"-o", "BINKD.LOG", "binkd"}).status, ExitOrdinary);
  struct stat status;
  ASSERT_EQ(stat(node.PathOf("BINKD.LOG").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  std::filesystem::create_directory(node.PathOf("elsewhere"));
  node.Write("elsewhere/requests.log", "old\r\n");
  std::filesystem::create_symlink("elsewhere/requests.log", node.PathOf("REQ.LOG"));
  ASSERT_EQ(RunConvert(node, {"-o", "REQ.LOG", "binkd"}).status, ExitOrdinary);
  EXPECT_TRUE(std::filesystem::is_symlink(node.PathOf("REQ.LOG"))) << "the link was replaced";
  EXPECT_THAT(node.Read("elsewhere/requests.log"), HasSubstr("1:106/200"));
  EXPECT_EQ(Temporaries(node.PathOf("elsewhere")), std::vector<std::string>{});

  if (geteuid() != 0) return;  // only root can give a link to another user
  ASSERT_EQ(lchown(node.PathOf("REQ.LOG").c_str(), 65534, static_cast<gid_t>(-1)), 0);
  ConvertRun refused = RunConvert(node, {"-o", "REQ.LOG", "binkd.1"});
  EXPECT_EQ(refused.status, ExitWithProblems);
  EXPECT_THAT(refused.errors, HasSubstr("a symbolic link of another user"));
  EXPECT_THAT(node.Read("elsewhere/requests.log"), HasSubstr("1:106/200"));
}

// Stopped by a signal while it reads (standard input, a FIFO the test holds
// open and never writes), it removes its hidden file and ends by the
// signal. What a SIGKILL leaves, the next run beside it removes. (SIGINT
// takes the same handler; a shell starts a background job with it ignored.)
TEST_F(ConvertProgramTest, ASignalLeavesNoTemporaryAndAKilledRunsIsRemovedNextTime) {
  for (int signal : {SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal);
    // Standard input is the FIFO opened for writing too (<>), so reading waits.
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "rm -f fifo; mkfifo fifo; \"$0\" -o BINKD.LOG - <>fifo 2>/dev/null & "
                                     "while [ -z \"$(ls -A | grep '^\\.convert-')\" ]; do sleep 0.01; done; "
                                     "kill -" + std::to_string(signal) + " $!; wait $!",
                                     KESTRO_CONVERT_BINARY};
    e2e::RunResult run = e2e::RunProgram(node.path(), argv);
    EXPECT_EQ(run.status, ExitOnSignal(signal));
    std::vector<std::string> left = Temporaries(node.path());
    if (signal != SIGKILL) {
      EXPECT_EQ(left, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(left.size(), 1u) << "SIGKILL leaves its hidden file";
    ASSERT_EQ(RunConvert(node, {"-o", "BINKD.LOG", "binkd"}).status, ExitOrdinary);
    EXPECT_EQ(Temporaries(node.path()), std::vector<std::string>{});
  }
  EXPECT_EQ(node.Read("BINKD.LOG").find("1:106/100"), std::string::npos);
}

TEST_F(ConvertProgramTest, HelpAndVersion) {
  ConvertRun help = RunConvert(node, {"--help"});
  EXPECT_EQ(help.status, ExitOrdinary);
  EXPECT_THAT(help.output, HasSubstr("Usage: kestro-convert [-o FILE [--once]] [--protected-only] [LOG...]"));
  EXPECT_THAT(help.output, HasSubstr("Exit status:"));
  ConvertRun version = RunConvert(node, {"-V"});
  EXPECT_EQ(version.status, ExitOrdinary);
  EXPECT_EQ(version.output, std::string("kestro-convert ") + KESTRO_VERSION + "\n");
}

}  // namespace
}  // namespace kestro::convert
