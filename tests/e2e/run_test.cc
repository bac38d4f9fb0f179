// SPDX-License-Identifier: GPL-2.0-or-later
// The run as a whole over the built program: the configuration, the work
// files that every run starts, and the two ways a run ends.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

// Starts the built program in a node directory of its own and judges each run from outside, by
// exit status, transcript and the files it leaves. The setup writes an ordinary configuration and
// an empty log list, so a run to which a test adds nothing has nothing to send and ends well.
// Tests change the input files first, run the program, then read the results. Where one test runs
// the program several times, files left by an earlier run are input to the next and are removed
// wherever a case must start afresh.
class RunTest : public NodeTest {
 protected:
  void SetUp() override {
    Configure();
    node.Write("logfile.cfg", "");
  }
  void ConfigurationLines(const std::vector<std::string>& lines) { node.Write("KESTRO.CFG", CrLf(lines)); }
};

TEST_F(RunTest, MissingConfigurationStopsBeforeAnythingIsWritten) {
  node.Remove("KESTRO.CFG");
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, ExitFailure);
  // The pattern has to match the whole output, so the failure line is all that was printed.
  EXPECT_THAT(run.output, ::testing::MatchesRegex(FailureLine("File not found")));
  EXPECT_EQ(run.output.find("Press any key"), std::string::npos);
  EXPECT_FALSE(node.Exists("log.spm"));
}

TEST_F(RunTest, ConfigurationFailures) {
  // The first list ends after its eighth line; the others have a ninth, empty one, so only their
  // number can fail. 32767.5 and -32769 lie just outside the signed 16-bit range of -32768 to
  // 32767.
  struct Case {
    std::vector<std::string> lines;
    std::string message;
  } cases[] = {
      {{"NETMAIL", "2", "250", "101", "FILES.ZIP", "Me", "2:250/", "YES"}, "Input past end of file"},
      {{"NETMAIL", "2", "32767.5", "101", "FILES.ZIP", "Me", "2:250/", "YES", ""}, "Overflow"},
      {{"NETMAIL", "2", "250", "-32769", "FILES.ZIP", "Me", "2:250/", "YES", ""}, "Overflow"},
      {{"NETMAIL", "2", "250", "1.5%", "FILES.ZIP", "Me", "2:250/", "YES", ""}, "Type mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ConfigurationLines(c.lines);
    RunResult run = RunBuiltKestro(node);
    EXPECT_EQ(run.status, ExitFailure);
    EXPECT_THAT(run.output, ::testing::MatchesRegex(FailureLine(c.message)));
    EXPECT_FALSE(node.Exists("log.spm"));
  }
}

TEST_F(RunTest, ConfigurationNumbersAndDirectFlag) {
  // Numbers may be hexadecimal, have an exponent or stand between spaces: &H10, 1e2 and " 7 "
  // become 16:100/7 in the INTL line. For the flag, " yes " counts, but neither "Y" nor "YES
  // PLEASE" does.
  struct Case {
    std::string zone, net, node, sendDirect;
    std::string intl, flags;
  } cases[] = {
      {"&H10", "1e2", " 7 ", " yes ", "INTL 1:1/1 16:100/7", "FLAGS DIR"},
      {"2", "250", "101", "Y", "INTL 1:1/1 2:250/101", "FLAGS  "},
      {"2", "250", "101", "YES PLEASE", "INTL 1:1/1 2:250/101", "FLAGS  "},
  };
  node.Write("MESSAGE.TXT", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone + " " + c.sendDirect);
    // The ninth line must be there, its text does not matter; a tenth must not disturb the run.
    ConfigurationLines({"NETMAIL", c.zone, c.net, c.node, "FILES.ZIP", "Me", "2:250/", c.sendDirect,
                        "reserved", "never read \x1A"});
    node.Write("MAILER.LOG", CrLf(Request("1:1/1")));
    node.Write("logfile.cfg", CrLf({"MAILER.LOG"}));
    // With the history and the earlier answer gone, each case starts as a first run and 1.msg can
    // only be its own.
    node.Remove("log.spm");
    node.Remove("NETMAIL/1.msg");
    ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
    // The header of a stored message takes 190 bytes. As MESSAGE.TXT is empty, the control lines
    // must be all that follows.
    EXPECT_EQ(node.Read("NETMAIL/1.msg").substr(190),
              "\x01" + c.intl + "\r\x01" + c.flags + "\r");
  }
}

TEST_F(RunTest, FirstRunStartsTheHistoryAndTheReport) {
  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary) << run.output;
  EXPECT_TRUE(MatchesWithClock("Log file Started {DATE}, at {TIME}\r\n", node.Read("log.spm")));
  EXPECT_TRUE(MatchesWithClock("Today, {DATE}, KESTRO sent FILES.ZIP to the following systems.\r\n\r\n",
                               node.Read("kestro.msg")));
  EXPECT_FALSE(node.Exists("kestro.log"));
  EXPECT_EQ(run.output, CounterPlace() + " Nothing to send!\r\n");
}

TEST_F(RunTest, SecondRunRebuildsTheReportAndKeepsTheHistory) {
  ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
  std::string history = node.Read("log.spm");
  // Nothing is requested in this run, so a list left from before must be deleted, not merely
  // overwritten when an entry comes.
  node.Write("kestro.log", "stale\r\n");
  ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
  EXPECT_EQ(node.Read("log.spm"), history);
  EXPECT_FALSE(node.Exists("kestro.log"));
  EXPECT_TRUE(MatchesWithClock("Today, {DATE}, KESTRO sent FILES.ZIP to the following systems.\r\n\r\n",
                               node.Read("kestro.msg")));
}

TEST_F(RunTest, ExistingEmptyHistoryGetsNoStartLine) {
  // The name is in capitals on purpose: the run must find the file in either case and not start a
  // second history beside it.
  node.Write("LOG.SPM", "");
  ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
  EXPECT_EQ(node.Read("LOG.SPM"), "");
  EXPECT_FALSE(node.Exists("log.spm"));
}

TEST_F(RunTest, EmptySubjectLeavesTwoSpacesInTheHeading) {
  NodeSettings settings;
  settings.subject = "";
  Configure(settings);
  ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
  EXPECT_TRUE(MatchesWithClock("Today, {DATE}, KESTRO sent  to the following systems.\r\n\r\n",
                               node.Read("kestro.msg")));
}

TEST_F(RunTest, ReadOnlyReportStopsWithAccessError) {
  node.Write("kestro.msg", "old\r\n");
  // Root may write a file of mode 0444 all the same, so under root this passes only if the program
  // heeds the mode itself.
  chmod(node.PathOf("kestro.msg").c_str(), 0444);
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, ExitFailure);
  EXPECT_THAT(run.output, ::testing::MatchesRegex(FailureLine("Path/File access error")));
}

// The address of a failure names the failing step: the same missing file
// fails at a different address for each step that opens it.
TEST_F(RunTest, EachFailingStepHasItsOwnAddress) {
  // Runs in a new directory holding every input but the missing one, so `node` stays whole for the
  // next call. Returns the output from " at address " to its end; without that text substr would
  // throw.
  auto addressOf = [&](const std::string& missing) {
    NodeDir fresh;
    for (const char* name : {"KESTRO.CFG", "logfile.cfg", "MAILER.LOG", "MESSAGE.TXT"}) {
      if (name != missing && node.Exists(name)) fresh.Write(name, node.Read(name));
    }
    fresh.MakeDirectory("NETMAIL");
    RunResult run = RunBuiltKestro(fresh);
    EXPECT_EQ(run.status, ExitFailure) << missing;
    EXPECT_NE(run.output.find("File not found"), std::string::npos) << missing << run.output;
    return run.output.substr(run.output.find(" at address "));
  };
  // A request must be pending, or the run would end without opening MESSAGE.TXT.
  node.Write("MAILER.LOG", CrLf(Request("1:1/1")));
  node.Write("logfile.cfg", CrLf({"MAILER.LOG"}));
  node.Write("MESSAGE.TXT", "");
  std::string configuration = addressOf("KESTRO.CFG");
  std::string logList = addressOf("logfile.cfg");
  std::string answerText = addressOf("MESSAGE.TXT");
  EXPECT_NE(configuration, logList);
  EXPECT_NE(configuration, answerText);
  EXPECT_NE(logList, answerText);
  EXPECT_EQ(addressOf("MESSAGE.TXT"), answerText) << "the same step, the same address";
}

TEST_F(RunTest, ReportOfAnotherUserCountsAsReadOnly) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  node.Write("kestro.msg", "old\r\n");  // owned by root, 0644: its owner may write it, we may not
  // User 65534 must be able to create files here, or the run could fail before it reaches the
  // report.
  chmod(node.path().c_str(), 0777);
  RunResult run = RunProgram(node.path(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups", KESTRO_BINARY});
  EXPECT_EQ(run.status, ExitFailure);
  EXPECT_THAT(run.output, ::testing::MatchesRegex(FailureLine("Path/File access error")));
  // In a directory open to all the file could be deleted and replaced; its old text shows that it
  // was not.
  EXPECT_EQ(node.Read("kestro.msg"), "old\r\n");
}

// A scheduler or a mailer may start a run with standard descriptors closed.
// The files the run opens must not take their places: the transcript and the
// lines meant for standard error would be written into the lock file or a
// work file. A closed standard output still fails as one.
TEST_F(RunTest, ClosedStandardDescriptorsTakeNoFileOfTheRun) {
  struct Case {
    std::string closing;
    std::vector<std::string> log;
    int status;
  } cases[] = {
      {">&-", Session("Far Sysop", "1:105/42"), ExitOutputLost},
      {"2>&-", Session("Far Sysop", "1:105/42"), ExitOrdinary},
      {"<&- 2>&-", Session("Far Sysop", "1:105/42"), ExitOrdinary},
      {"<&- >&- 2>&-", Session("Far Sysop", "1:105/42"), ExitOutputLost},
      {"2>&-", {LogLine("IMFILREQ x"), LogLine("From 1:105/43 no comma")}, ExitFailure},
      {"<&- 2>&-", {LogLine("IMFILREQ x"), LogLine("From 1:105/43 no comma")}, ExitFailure},
  };
  // Gathers what a run left, with "(none)" to tell a missing file from an empty one. The lock file
  // is included because stray output could land there.
  auto workFiles = [&] {
    std::string files;
    for (const char* name : {".kestro.lock", "kestro.log", "kestro.msg", "NETMAIL/1.msg"}) {
      // A stored message's date and time start at byte 144.
      files += node.Exists(name) ? node.Read(name).substr(0, 144) : "(none)";
      files += '\n';
    }
    // The history's first line holds the clock.
    std::string history = node.Exists("log.spm") ? node.Read("log.spm") : "";
    // Without a line end find gives npos, and min cuts that to the size, so the rest is empty
    // instead of substr throwing.
    return files + history.substr(std::min(history.size(), history.find('\n')));
  };
  auto fresh = [&] {
    for (const char* name : {".kestro.lock", "kestro.log", "kestro.msg", "log.spm", "NETMAIL/1.msg"}) {
      if (node.Exists(name)) node.Remove(name);
    }
  };
  AnswerText({"Hello,", "your request was answered."});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closing);
    Logs({{"MAILER.LOG", c.log}});
    fresh();
    // The same log with all descriptors open gives the files to compare with.
    RunResult open = RunBuiltKestro(node);
    std::string expected = workFiles();
    fresh();
    // The shell takes the argument after its script as $0. Through exec the program replaces the
    // shell, with the descriptors closed, and its own status comes back.
    RunResult closed = RunProgram(node.path(), {"/bin/sh", "-c", "exec \"$0\" " + c.closing, KESTRO_BINARY});
    EXPECT_EQ(closed.status, c.status);
    EXPECT_EQ(open.status, c.status == ExitFailure ? ExitFailure : ExitOrdinary) << "every descriptor open";
    // Even a run that ends with ExitOutputLost must have done all its work.
    EXPECT_EQ(workFiles(), expected);
  }
}

}  // namespace
}  // namespace kestro::e2e
