// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of the built program: the options that only answer touch
// nothing, -C names the node directory, and the switches of a scheduled run
// change only what they say: --quiet the redirected transcript, --silent
// nothing that can be seen.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

using Lines = std::vector<std::string>;

// A node whose run would write everything: the history, the work files and
// two answers, and a log long enough for the credit and the advertisement.
class CommandLineTest : public NodeTest {
 protected:
  void SetUp() override { SetUpNode(node); }

  static void SetUpNode(NodeDir& dir) {
    NodeSettings settings;
    dir.Write("KESTRO.CFG", CrLf({settings.netmailDir, settings.zone, settings.net, settings.node, settings.subject,
                                  settings.fromName, settings.ownNetMatch, settings.sendDirect, ""}));
    dir.MakeDirectory("NETMAIL");
    dir.Write("NETMAIL/1.msg", "");
    Lines log(1200, LogLine("noise"));
    for (const auto& line : Join({Session("First Sysop", "1:105/42"), Session("Own Sysop", "2:250/7"),
                                  Session("Second Sysop", "2:5020/7.1")})) {
      log.push_back(line);
    }
    dir.Write("MAILER.LOG", CrLf(log));
    dir.Write("logfile.cfg", CrLf({"MAILER.LOG"}));
    dir.Write("MESSAGE.TXT", CrLf({"Hello."}));
  }
};

TEST_F(CommandLineTest, AnsweringOptionsTouchNoFile) {
  const std::string TryHelp = "Try 'kestro --help' for more information.\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;  // the start of standard output
    std::string errors;  // the start of standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: kestro [OPTION]...\n", ""},
      {{"-h"}, 0, "Usage: kestro [OPTION]...\n", ""},
      {{"--version"}, 0, "kestro " KESTRO_VERSION "\n", ""},
      {{"-V"}, 0, "kestro " KESTRO_VERSION "\n", ""},
      // A usage error is named in one line and points to --help: the whole
      // help on standard error would be what a scheduler mails.
      {{"--bogus"}, 2, "", "kestro: unknown option --bogus\n" + TryHelp},
      {{"-q", "now"}, 2, "", "kestro: unexpected argument 'now'\n" + TryHelp},
      {{"-C"}, 2, "", "kestro: option -C needs an argument\n" + TryHelp},
      {{"-C", "no-such-directory"}, ExitNoNodeDirectory, "", "kestro: no-such-directory: Path not found"},
      {{"-C", "MESSAGE.TXT"}, ExitNoNodeDirectory, "", "kestro: MESSAGE.TXT: Path not found"},
  };
  std::string before = Snapshot(node.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    RunResult run = RunBuiltKestro(node, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.output.starts_with(c.output)) << run.output;
    EXPECT_TRUE(run.errors.starts_with(c.errors)) << run.errors;
    if (c.output.empty()) {
      EXPECT_EQ(run.output, "");
    }
    if (c.errors.empty()) {
      EXPECT_EQ(run.errors, "");
    }
    EXPECT_EQ(Snapshot(node.path()), before);
  }
}

TEST_F(CommandLineTest, DirectoryOptionRunsInTheNamedNodeDirectory) {
  NodeDir elsewhere;
  std::string before = Snapshot(elsewhere.path());
  for (std::string option : {"-C", "--directory="}) {
    SCOPED_TRACE(option);
    node.Remove("log.spm");
    node.Remove("NETMAIL/2.msg");
    node.Remove("NETMAIL/3.msg");
    std::vector<std::string> arguments = option == "-C" ? std::vector<std::string>{"-C", node.path()}
                                                        : std::vector<std::string>{option + node.path()};
    RunResult run = RunProgram(elsewhere.path(), Join({{KESTRO_BINARY}, arguments}));
    EXPECT_EQ(run.status, ExitOrdinary) << run.output;
    EXPECT_TRUE(node.Exists("NETMAIL/2.msg"));
    EXPECT_TRUE(node.Exists("NETMAIL/3.msg"));
    EXPECT_EQ(Snapshot(elsewhere.path()), before);
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A transcript's counter lines (" 1 " to " 1213 ") and the two notices.
bool IsCounterOrNotice(const std::string& line) {
  bool counter = line.size() >= 3 && line.front() == ' ' && line.back() == ' ' &&
                 std::all_of(line.begin() + 1, line.end() - 1, IsDigit);
  return counter || line.starts_with("KESTRO answers file requests") ||
         line.starts_with("Need a custom FidoNet program");
}

Lines LinesOf(const std::string& transcript) {
  Lines lines;
  for (size_t at = 0, end; (end = transcript.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(transcript.substr(at, end - at));
  }
  return lines;
}

// The node directory with every time of day (HH:MM:SS) made equal: two runs
// a few seconds apart write the same files.
std::string SnapshotAtAnyTime(const NodeDir& dir) {
  std::string shot = Snapshot(dir.path());
  constexpr std::string_view Shape = "99:99:99";
  for (size_t at = 0; at + Shape.size() <= shot.size(); ++at) {
    bool time = true;
    for (size_t i = 0; i < Shape.size() && time; ++i) {
      time = Shape[i] == '9' ? IsDigit(shot[at + i]) : shot[at + i] == Shape[i];
    }
    if (time) shot.replace(at, Shape.size(), "HH:MM:SS");
  }
  return shot;
}

TEST_F(CommandLineTest, QuietTranscriptKeepsEveryLineButTheCountersAndNotices) {
  NodeDir quietNode;
  SetUpNode(quietNode);
  RunResult plain = RunBuiltKestro(node);
  RunResult quiet = RunBuiltKestro(quietNode, {"--quiet"});
  ASSERT_EQ(plain.status, ExitOrdinary);
  ASSERT_EQ(quiet.status, ExitOrdinary);
  Lines expected;
  for (const std::string& line : LinesOf(plain.output)) {
    if (!IsCounterOrNotice(line)) expected.push_back(line);
  }
  EXPECT_EQ(quiet.output, CrLf(expected));
  EXPECT_EQ(quiet.output, CounterPlace() + Heading(1) + FreqCount(1) + FreqCount(2) + Completed() +
                              "Writting Auto Message to: 1:105/42\r\nWritting Auto Message to: 2:5020/7.1\r\n");
  EXPECT_GT(plain.output.size(), 10 * quiet.output.size());
  EXPECT_EQ(SnapshotAtAnyTime(quietNode), SnapshotAtAnyTime(node));
}

TEST_F(CommandLineTest, QuietFailureLineStays) {
  node.Remove("MESSAGE.TXT");
  RunResult run = RunBuiltKestro(node, {"-q"});
  EXPECT_EQ(run.status, ExitFailure);
  EXPECT_THAT(run.output, ::testing::MatchesRegex(CounterPlace() + Heading(1) + FreqCount(1) + FreqCount(2) +
                                                  Completed() + FailureLine("File not found")));
}

TEST_F(CommandLineTest, SilentRunChangesNothingElse) {
  NodeDir silentNode;
  SetUpNode(silentNode);
  RunResult plain = RunBuiltKestro(node);
  RunResult silent = RunBuiltKestro(silentNode, {"--silent"});
  ASSERT_EQ(plain.status, ExitOrdinary);
  EXPECT_EQ(silent.status, ExitOrdinary);
  EXPECT_EQ(silent.output, plain.output);
  EXPECT_EQ(silent.errors, "");
  EXPECT_EQ(SnapshotAtAnyTime(silentNode), SnapshotAtAnyTime(node));
}

}  // namespace
}  // namespace kestro::e2e
