// The built kestro-convert run as an operator runs it: real log files in a
// temporary node directory, its exit status, what it wrote and what it said
// on standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/node_dir.h"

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
