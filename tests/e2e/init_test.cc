// SPDX-License-Identifier: GPL-2.0-or-later
// kestro --init DIR: the node directory it makes passes the check and
// answers as it stands, its files are the example node's with the
// operator's values, its crashmail.prefs lets the real crashmail export each
// answer once; and a directory that holds anything is refused, untouched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/node_fixture.h"
#include "e2e/tmux_screen.h"

namespace kestro::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Binary mode keeps the CR LF pairs, which the comparisons below depend on. A file that cannot be
// opened gives an empty string and no error, so a missing example shows up only as a mismatch.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces from left to right and steps over each `to` it has put in, so a `to` that itself holds
// `from` is not replaced again: "a/a" with "a" to "aa" becomes "aa/aa". `from` must not be empty,
// since an empty text is found at every position and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

class InitTest : public ::testing::Test {
 protected:
  // The program runs with `place` as its directory, so a relative name such as "node" is made
  // there and the tests can read it back through `place`.
  RunResult Init(const std::vector<std::string>& arguments) {
    return RunProgram(place.path(), Join({{KESTRO_BINARY, "--init"}, arguments}));
  }
  std::string Example(const std::string& name) const { return ReadFile(std::string(KESTRO_EXAMPLES) + "/" + name); }

  // GoogleTest builds a new fixture for each test, so no test meets a node directory that another
  // one made.
  NodeDir place;  // where the new node directories are made
};

TEST_F(InitTest, WithoutATerminalOrOptionsTheNodeIsTheExamples) {
  RunResult init = Init({"node"});
  // An assertion, not an expectation: the checks that follow read the files this command had to
  // make.
  ASSERT_EQ(init.status, ExitOrdinary) << init.errors;
  EXPECT_THAT(init.output, HasSubstr("made the node directory " + place.PathOf("node") + " for 2:250/101"));
  EXPECT_EQ(init.errors, "");
  EXPECT_EQ(place.Read("node/KESTRO.CFG"), Example("node/KESTRO.CFG"));
  EXPECT_EQ(place.Read("node/MESSAGE.TXT"), Example("node/MESSAGE.TXT"));
  EXPECT_EQ(place.Read("node/logfile.cfg"), "BINKD.LOG\r\n");
  EXPECT_EQ(place.Read("node/BINKD.LOG"), "");
  EXPECT_THAT(place.Read("node/kestro.conf"), HasSubstr("\njournal yes\n"));
  EXPECT_EQ(place.List("node/NETMAIL"), std::vector<std::string>{"1.msg"});
  EXPECT_EQ(place.Read("node/NETMAIL/1.msg"), "");
  EXPECT_TRUE(fs::is_directory(place.PathOf("node/crashmail")));
  // The example's fixed spool path is swapped for the new directory before comparing, so the path
  // is the one difference allowed between the two files.
  EXPECT_EQ(place.Read("node/crashmail.prefs"),
            Replaced(Example("scheduling/crashmail.prefs"), "/var/spool/ftn/kestro", place.PathOf("node")));

  // The check runs before anything is written into the directory, to show that it passes just as
  // --init left it.
  RunResult check = RunProgram(place.PathOf("node"), {KESTRO_BINARY, "--check"});
  EXPECT_EQ(check.status, ExitOrdinary) << check.output;
  // Before the first conversion the converted log is empty: nothing to send.
  RunResult first = RunProgram(place.PathOf("node"), {KESTRO_BINARY, "--quiet"});
  EXPECT_EQ(first.status, ExitOrdinary);
  EXPECT_THAT(first.output, HasSubstr(" Nothing to send!"));
  // The journal is on: a request answered is in it.
  place.Write("node/BINKD.LOG", CrLf(Session("First Sysop", "1:105/42")));
  // The log now holds a request from 1:105/42, outside the node's own net 2:250, so this run has
  // something to answer and to journal, unlike the run before it.
  ASSERT_EQ(RunProgram(place.PathOf("node"), {KESTRO_BINARY, "--quiet"}).status, ExitOrdinary);
  EXPECT_THAT(place.Read("node/kestro.jnl"), HasSubstr("1:105/42"));
}

TEST_F(InitTest, TheOperatorsValuesGoIntoEveryFile) {
  // Gives the directory as an absolute path with a slash at its end, and options both as
  // --name=value and as --name value, so both spellings are covered.
  RunResult init = Init({place.PathOf("node/"), "--address=1:234/5", "--subject", "FILES", "--from", "Jane Doe"});
  ASSERT_EQ(init.status, ExitOrdinary) << init.errors;
  // The address is split over three lines, 1, 234 and 5. --own-net was not given, so its line is
  // derived from the address: 1:234/5 gives "1:234/".
  EXPECT_EQ(place.Read("node/KESTRO.CFG"), CrLf({"NETMAIL", "1", "234", "5", "FILES", "Jane Doe", "1:234/", "YES", ""}));
  std::string answer = place.Read("node/MESSAGE.TXT");
  EXPECT_THAT(answer, HasSubstr("The File Desk of 1:234/5\r\n"));
  EXPECT_THAT(answer, HasSubstr("inside net 234 "));
  // A trace of the default address would mean that some line of the text was copied without the
  // operator's value.
  EXPECT_EQ(answer.find("2:250"), std::string::npos);
  std::string prefs = place.Read("node/crashmail.prefs");
  EXPECT_THAT(prefs, HasSubstr("\nAKA 1:234/5\n"));
  EXPECT_THAT(prefs, HasSubstr("\nDEFAULTZONE 1\n"));
  // The directory was named with a slash at its end, yet the path here must have a single slash
  // before NETMAIL.
  EXPECT_THAT(prefs, HasSubstr("\nNETMAIL \"NETMAIL\" 1:234/5 MSG \"" + place.PathOf("node") + "/NETMAIL\"\n"));
  EXPECT_EQ(prefs.find("2:250"), std::string::npos);
  EXPECT_EQ(RunProgram(place.PathOf("node"), {KESTRO_BINARY, "--check"}).status, ExitOrdinary);

  // The own-net text, given, stands as given.
  ASSERT_EQ(Init({"other", "--address=1:234/5", "--own-net=1:"}).status, ExitOrdinary);
  // With no --subject or --from the defaults come in: FILES.ZIP as it stands, and a signature
  // built from the address given, not from 2:250/101.
  EXPECT_EQ(place.Read("other/KESTRO.CFG"),
            CrLf({"NETMAIL", "1", "234", "5", "FILES.ZIP", "Node 1:234/5 File Desk", "1:", "YES", ""}));
}

// On a terminal each value not given is asked, with the default an empty
// answer takes; the defaults follow the address answered first.
TEST_F(InitTest, OnATerminalTheValuesNotGivenAreAsked) {
  if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxScreen screen;
  // Three lines answer three questions: the address, an empty line that takes the offered own net,
  // and the subject. --from is on the command line, so there is no fourth.
  int status = screen.Run(place.path(), "1:234/5\n\nFILES\n", {.before = "", .arguments = "--init node --from Jo",
                                                                  .after = ""});
  EXPECT_EQ(status, ExitOrdinary);
  // The answers were typed ahead, so their echoes and the questions mix
  // on the screen; each question is there whole.
  ScreenRows rows = screen.Capture();
  std::string shown;
  // The rows are joined without line breaks, so a question that runs on from one row to the next
  // can still be found.
  for (int row = 1; row <= 25; ++row) shown += TextAt(rows, row, 1, 80);
  // The own net offered is 1:234/, from the address just typed, although the address question
  // itself offered 2:250/101.
  for (std::string question : {"Address of this node (zone:net/node) [2:250/101]: ",
                               "Own net, the text that marks a request from it [1:234/]: ",
                               "Subject of the answer [FILES.ZIP]: "}) {
    EXPECT_THAT(shown, HasSubstr(question));
  }
  EXPECT_THAT(shown, Not(HasSubstr("Name the answers are signed with"))) << "--from was given";
  EXPECT_EQ(place.Read("node/KESTRO.CFG"), CrLf({"NETMAIL", "1", "234", "5", "FILES", "Jo", "1:234/", "YES", ""}));
}

TEST_F(InitTest, WhatCannotBeANewNodeIsRefusedAndNothingIsTouched) {
  place.MakeDirectory("full");
  // A single empty file with a leading dot is enough to make the directory count as not empty.
  place.Write("full/.hidden", "");
  place.Write("file", "");
  // The bad addresses each break one rule: 2:250 has no node, 2:40000/1 has a net above 32767, and
  // 2:250/101.1 has a part after the node number.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string errors;
  } cases[] = {
      {{"full"}, ExitCannotCreate,
       "kestro --init: " + place.PathOf("full") + ": not an empty directory; name a new one (or an empty one), nothing "
       "was changed\n"},
      {{"file"}, ExitCannotCreate,
       "kestro --init: " + place.PathOf("file") + ": not an empty directory; name a new one (or an empty one), nothing "
       "was changed\n"},
      {{"missing/node"}, ExitCannotCreate,
       "kestro --init: " + place.PathOf("missing/node") + ": cannot make the directory: No such file or directory\n"},
      {{"node", "--address", "2:250"}, ExitUsage,
       "kestro --init: the address '2:250' is no zone:net/node of numbers 0 to 32767; nothing was changed\n"},
      {{"node", "--address", "2:40000/1"}, ExitUsage,
       "kestro --init: the address '2:40000/1' is no zone:net/node of numbers 0 to 32767; nothing was changed\n"},
      {{"node", "--address", "2:250/101.1"}, ExitUsage,
       "kestro --init: the address '2:250/101.1' is no zone:net/node of numbers 0 to 32767; nothing was changed\n"},
      {{"node", "--from", ""}, ExitUsage, "kestro --init: the value '' is empty or holds a control byte; nothing was "
                                          "changed\n"},
      {{"node", "--check"}, ExitUsage,
       "kestro: option --init goes with no option of a run, only with --address, --own-net, --subject and "
       "--from\nTry 'kestro --help' for more information.\n"},
  };
  // Taken once, after the setup and before the first case. Every case is held against it, so a
  // "node" directory left behind by a refused command fails the test too.
  std::string before = Snapshot(place.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    RunResult init = Init(c.arguments);
    EXPECT_EQ(init.status, c.status);
    EXPECT_EQ(init.errors, c.errors);
    EXPECT_EQ(init.output, "");
    EXPECT_EQ(Snapshot(place.path()), before);
  }
  // The reverse of the last case: an option that belongs to --init is refused when --init is
  // absent.
  RunResult alone = RunProgram(place.path(), {KESTRO_BINARY, "--address=1:2/3"});
  EXPECT_EQ(alone.status, ExitUsage);
  EXPECT_THAT(alone.errors, HasSubstr("go with --init only"));
}

}  // namespace
}  // namespace kestro::e2e
