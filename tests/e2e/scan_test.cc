// SPDX-License-Identifier: GPL-2.0-or-later
// The request scan over the built program: fixture logs in, pending list,
// report and redirected transcript out, compared byte for byte.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>

#include "e2e/node_fixture.h"
#include "platform/speaker.h"

namespace kestro::e2e {
namespace {

using Lines = std::vector<std::string>;

std::string ReportWith(const Lines& entries) {
  return CrLf(Join({{"Today, {DATE}, KESTRO sent FILES.ZIP to the following systems.", ""}, entries}));
}

class ScanTest : public NodeTest {
 protected:
  void SetUp() override {
    Configure();
    AnswerText({"Hello."});
  }
};

TEST_F(ScanTest, QueuesRequestsFromOutsideTheOwnNetOnly) {
  Logs({{"MAILER.LOG", Join({Session("First Sysop", "2:250/7"), Session("Second Sysop", "1:105/42")})}});
  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary) << run.output;
  EXPECT_EQ(node.Read("kestro.log"), CrLf({"1:105/42  |Second Sysop   |"}));
  EXPECT_TRUE(MatchesWithClock(ReportWith({"1:105/42  |Second Sysop   |"}), node.Read("kestro.msg")))
      << node.Read("kestro.msg");
  EXPECT_EQ(run.output, CounterPlace() + Heading(1) + Counters(1, 6) + FreqCount(1) + Completed() +
                            "Writting Auto Message to: 1:105/42\r\n");
}

// Where no speaker device can be opened nothing can sound: the chirps of
// many requests hold the run for nothing (a chirp that is waited for takes
// at least 33 ms).
TEST_F(ScanTest, ChirpsWithoutASpeakerDeviceHoldNothingUp) {
  if (platform::OpenSpeaker()->CanSound()) GTEST_SKIP() << "a speaker device is open here: the chirps sound";
  constexpr int Requests = 300;
  Lines log;
  for (int i = 1; i <= Requests; ++i) log = Join({log, Session("Sysop " + std::to_string(i), "1:105/" + std::to_string(i))});
  Logs({{"MAILER.LOG", log}});
  auto start = std::chrono::steady_clock::now();
  RunResult run = RunBuiltKestro(node);
  auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(run.status, ExitOrdinary);
  EXPECT_NE(run.output.find(FreqCount(Requests)), std::string::npos);
  EXPECT_LT(elapsed, std::chrono::milliseconds(Requests * 33 / 2)) << "the run waited for its chirps";
}

// Thousands of logs listed from one directory: the directory is listed once
// while it does not change, not again for each log, so the scan grows with
// the number of logs alone. Ten times the logs take about ten times the
// processor time (listing the directory for each took about 80 times: 0.1 s
// and 8 s here). Processor time, not the time on the clock: other work on
// the machine stretches the clock of one run and not of the other, the
// processor time of neither. Own-net requests, so that no answer is written.
class ManyLogsTest : public ScanTest {
 protected:
  // The processor time of a run over `count` one-request logs in `logs`, a
  // node directory of the configuration and answer text of `node`.
  std::chrono::duration<double> RunOver(int count, const NodeDir& logs) {
    for (const char* name : {"KESTRO.CFG", "MESSAGE.TXT"}) logs.Write(name, node.Read(name));
    Lines names;
    for (int i = 0; i < count; ++i) {
      std::string name = std::to_string(i);  // appended, not added up: GCC 12 misreports that (-Wrestrict)
      name.append(".LOG");
      logs.Write(name, CrLf(Session("Sysop", "2:250/" + std::to_string(i))));
      names.push_back(name);
    }
    logs.Write("logfile.cfg", CrLf(names));
    std::chrono::duration<double> before = ChildrenProcessorTime();
    RunResult run = RunBuiltKestro(logs, {"--quiet"});
    std::chrono::duration<double> took = ChildrenProcessorTime() - before;
    EXPECT_EQ(run.status, ExitOrdinary) << run.output.substr(0, 300);
    EXPECT_NE(run.output.find(" Nothing to send!"), std::string::npos);
    return took;
  }

  // User and system time of every child waited for so far.
  static std::chrono::duration<double> ChildrenProcessorTime() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
    return std::chrono::duration<double>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
  }
};

TEST_F(ManyLogsTest, TenTimesTheLogsInOneDirectoryTakeAboutTenTimesAsLong) {
  NodeDir few, many;
  std::chrono::duration<double> fewTook = RunOver(300, few), manyTook = RunOver(3000, many);
  EXPECT_LT(manyTook / fewTook, 25) << fewTook.count() << " s for 300 logs, " << manyTook.count() << " s for 3000";
}

TEST_F(ScanTest, OperatorNameComesFromTheLastSysopLineAcrossLogs) {
  Lines first = Join({Request("1:1/1"), {LogLine("SysOp:"), LogLine("SysOp: Carried Name  ")}});
  Lines second = Request("1:1/2");
  Logs({{"FIRST.LOG", first}, {"SECOND.LOG", second}});
  ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
  EXPECT_EQ(node.Read("kestro.log"), CrLf({"1:1/1  |   |", "1:1/2  |Carried Name   |"}));
}

TEST_F(ScanTest, ShortSysopLineGivesAnEmptyName) {
  Logs({{"MAILER.LOG", Join({{LogLine("SysOp: X"), "  SysOp: x"}, Request("1:1/1")})}});
  ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
  EXPECT_EQ(node.Read("kestro.log"), CrLf({"1:1/1  |   |"}));
}

TEST_F(ScanTest, OnlyFromOneToSixEndTheSearchForTheFromLine) {
  struct Case {
    std::string fromLine;
    bool ends;
  } cases[] = {
      {"From 1:1/1, x", true}, {"From 2:2/2, x", true}, {"From 3:3/3, x", true},
      {"From 4:4/4, x", true}, {"From 5:5/5, x", true}, {"From 6:6/6, x", true},
      {"From 7:7/7, x", false}, {"From 0:0/0, x", false}, {"from 1:1/1, x", false},
      {"From 7:7/7 via From 2:2/2, x", true}, {"From 77 From 6:6/6, x", true}, {"FromFrom 5:5/5, x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fromLine);
    Logs({{"MAILER.LOG", {LogLine("IMFILREQ x"), LogLine(c.fromLine), LogLine("From 3:9/9, later")}}});
    ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
    std::string expected = c.ends ? c.fromLine.substr(5, c.fromLine.find(',') - 5) : "3:9/9";
    EXPECT_EQ(node.Read("kestro.log"), CrLf({expected + "  |   |"}));
    node.Remove("log.spm");
  }
}

TEST_F(ScanTest, LinesPassedOverInTheSearchAreNeitherCountedNorExamined) {
  Logs({{"MAILER.LOG",
         {LogLine("IMFILREQ a"), LogLine("SysOp: Never Seen"), LogLine("IMFILREQ b"),
          LogLine("From 1:1/1, x"), LogLine("done")}}});
  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary);
  EXPECT_EQ(node.Read("kestro.log"), CrLf({"1:1/1  |   |"}));
  EXPECT_EQ(run.output, CounterPlace() + Heading(1) + Counters(1, 1) + FreqCount(1) + Counters(2, 2) +
                            Completed() + "Writting Auto Message to: 1:1/1\r\n");
}

TEST_F(ScanTest, CommaAtColumnEighteenGivesAnEntryStartingWithTheBar) {
  Logs({{"MAILER.LOG", Join({{LogLine("SysOp: Some One")}, {LogLine("IMFILREQ"), LogLine("From ,From 1:1/1, odd")}})}});
  ASSERT_EQ(RunBuiltKestro(node).status, ExitFailure);  // dispatch cannot cut an entry without ":"
  EXPECT_EQ(node.Read("kestro.log"), CrLf({"|Some One   |"}));
}

TEST_F(ScanTest, FromLineWithoutCommaStopsAndKeepsEarlierEntries) {
  Logs({{"MAILER.LOG", Join({Request("1:1/1"), {LogLine("IMFILREQ"), LogLine("From 1:1/2 no comma")}})}});
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, ExitFailure);
  EXPECT_EQ(node.Read("kestro.log"), CrLf({"1:1/1  |   |"}));
  EXPECT_TRUE(MatchesWithClock(ReportWith({"1:1/1  |   |"}), node.Read("kestro.msg")));
  EXPECT_THAT(run.output, ::testing::MatchesRegex(".*" + FailureLine("Illegal function call")));
}

TEST_F(ScanTest, EmptyOwnNetMatchCountsEveryRequestAsOwnNet) {
  NodeSettings settings;
  settings.ownNetMatch = "   ";
  Configure(settings);
  Logs({{"MAILER.LOG", Session("Some One", "1:1/1")}});
  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary);
  EXPECT_FALSE(node.Exists("kestro.log"));
  EXPECT_EQ(run.output, CounterPlace() + Heading(1) + Counters(1, 3) + " Nothing to send!\r\n");
}

TEST_F(ScanTest, MissingLogEndsTheScanAndDispatchStillRuns) {
  Logs({{"FIRST.LOG", Request("1:1/1")}});
  node.Write("logfile.cfg", CrLf({"first.log", " gone.log ", "FIRST.LOG"}));
  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary);
  EXPECT_EQ(run.output, CounterPlace() + Heading(1) + Counters(1, 1) + FreqCount(1) +
                            "GONE.LOG not found!!\r\n" + Completed() +
                            "Writting Auto Message to: 1:1/1\r\n");
}

TEST_F(ScanTest, EmptyLineInTheLogListStopsWithBadFileNameOrNumber) {
  Logs({{"FIRST.LOG", Request("1:1/1")}});
  node.Write("logfile.cfg", CrLf({"FIRST.LOG", ""}));
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, ExitFailure);
  EXPECT_EQ(node.Read("kestro.log"), CrLf({"1:1/1  |   |"}));
  EXPECT_THAT(run.output, ::testing::MatchesRegex(".*" + FailureLine("Bad file name or number")));
}

TEST_F(ScanTest, LineCountRestartsPerLogWhileLogAndRequestCountsGoOn) {
  Logs({{"FIRST.LOG", Join({{LogLine("noise")}, Request("1:1/1")})}, {"SECOND.LOG", Request("1:1/2")}});
  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary);
  EXPECT_EQ(run.output, CounterPlace() + Heading(1) + Counters(1, 2) + FreqCount(1) + Heading(2) +
                            Counters(1, 1) + FreqCount(2) + Completed() +
                            "Writting Auto Message to: 1:1/1\r\nWritting Auto Message to: 1:1/2\r\n");
}

TEST_F(ScanTest, CreditAndAdvertisementLinesAtLines500And1000) {
  struct Case {
    int lines;
    bool credit, advertisement;
  } cases[] = {{499, false, false}, {500, true, false}, {1000, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    Logs({{"MAILER.LOG", Lines(static_cast<size_t>(c.lines), LogLine("noise"))}});
    RunResult run = RunBuiltKestro(node);
    ASSERT_EQ(run.status, ExitOrdinary);
    EXPECT_EQ(run.output.find(" 500 \r\nKESTRO") != std::string::npos, c.credit);
    EXPECT_EQ(run.output.find(" 1000 \r\nNeed a custom FidoNet program") != std::string::npos,
              c.advertisement);
  }
}

TEST_F(ScanTest, LogWithUnixLineEndsReadsAsOneLine) {
  node.Write("MAILER.LOG", LogLine("IMFILREQ") + "\n" + LogLine("From 1:1/1, x") + "\n");
  node.Write("logfile.cfg", CrLf({"MAILER.LOG"}));
  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary);
  EXPECT_FALSE(node.Exists("kestro.log"));  // the From line is part of the IMFILREQ line
  EXPECT_EQ(run.output, CounterPlace() + Heading(1) + Counters(1, 1) + " Nothing to send!\r\n");
}

TEST_F(ScanTest, RequestWithoutFromLineEndsWithItsLogAndTheNextLogIsScanned) {
  Logs({{"FIRST.LOG", {LogLine("IMFILREQ"), LogLine("no from line here")}}, {"SECOND.LOG", Request("1:1/2")}});
  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary);
  EXPECT_EQ(node.Read("kestro.log"), CrLf({"1:1/2  |   |"}));
}

}  // namespace
}  // namespace kestro::e2e
