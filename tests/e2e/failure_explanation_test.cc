// SPDX-License-Identifier: GPL-2.0-or-later
// A stopped run explains its failure on standard error, one line naming the
// file, the step and the likely cause, while the failure line on standard
// output stays as it always was.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

using Lines = std::vector<std::string>;

const Lines Configuration = {"NETMAIL", "2", "250", "101", "FILES.ZIP", "Me", "2:250/", "YES", ""};

class FailureExplanationTest : public NodeTest {
 protected:
  // Builds a node that runs without a failure, as the last test shows, so a failure in a case is
  // the work of that case's change. The cases copy these files and leave this directory as it is.
  void SetUp() override {
    node.Write("KESTRO.CFG", CrLf(Configuration));
    node.MakeDirectory("NETMAIL");
    Logs({{"MAILER.LOG", Session("First Sysop", "1:105/42")}});
    AnswerText({"Hello."});
  }
};

// The README's list of failure addresses names the step of the address in
// the failure line with the words the explanation uses.
void ExpectListedWithItsStep(const RunResult& run) {
  // Read once, on the first call, and kept for later cases. A README that cannot be opened gives
  // an empty string, which shows below as an address that is not in the list.
  static const std::string readme = [] {
    std::ifstream in(KESTRO_README, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  // The failure line comes after the rest of the transcript, so the search runs from the end. A
  // failed ASSERT returns from this function only, and the caller's loop goes on with its next
  // case.
  size_t at = run.output.rfind(" at address ");
  ASSERT_NE(at, std::string::npos);
  // " at address " is 12 characters long, so the address begins 12 past the match; 9 characters
  // are taken.
  std::string address = run.output.substr(at + 12, 9);
  // The line break and the bars tie the match to the first column of a table row; the same address
  // elsewhere in the README does not count.
  size_t row = readme.find("\n| " + address + " | ");
  ASSERT_NE(row, std::string::npos) << address << " is not in the list";
  size_t wordsAt = row + std::string("\n| ").size() + address.size() + std::string(" | ").size();
  std::string words = readme.substr(wordsAt, readme.find(" | ", wordsAt) - wordsAt);
  // The colons on both sides make the words the whole step, as in "KESTRO.CFG: reading the
  // configuration: 8 lines"; a row that holds just a part of the step, such as "configuration",
  // fails.
  EXPECT_NE(run.errors.find(": " + words + ": "), std::string::npos) << address << " is listed as " << words;
}

// One way to break a good node and what kestro says of it. message and module go into the pattern
// of the failure line on standard output, while explanation is the whole of standard error, line
// end included.
struct Case {
  const char* name;
  std::function<void(const NodeDir&)> change;
  std::string message;  // of the failure line
  std::string module;
  std::string explanation;
};

TEST_F(FailureExplanationTest, EachFailureIsExplainedInOneLine) {
  const Case cases[] = {
      {"missing configuration", [](const NodeDir& n) { n.Remove("KESTRO.CFG"); }, "File not found", "KESTRO",
       "kestro: KESTRO.CFG: reading the configuration: the configuration is missing; kestro works in the current "
       "directory, or in the one given with -C (run kestro --check)\n"},
      {"configuration of eight lines",
       [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(Lines(Configuration.begin(), Configuration.end() - 1))); },
       "Input past end of file", "KESTRO",
       "kestro: KESTRO.CFG: reading the configuration: 8 lines, 9 are needed; a file saved with LF-only line ends "
       "reads as one line (run kestro --check)\n"},
      {"configuration with LF line ends", [](const NodeDir& n) { n.Write("KESTRO.CFG", "NETMAIL\n2\n250\n"); },
       "Input past end of file", "KESTRO",
       "kestro: KESTRO.CFG: reading the configuration: 1 line, 9 are needed; a file saved with LF-only line ends "
       "reads as one line (run kestro --check)\n"},
      {"own net beyond 16 bits",
       [](const NodeDir& n) {
         // A copy, since Configuration is shared by the cases. 40000 is above 32767, the top of a
         // signed 16-bit number.
         Lines lines = Configuration;
         lines[2] = "40000";
         n.Write("KESTRO.CFG", CrLf(lines));
       },
       "Overflow", "KESTRO",
       "kestro: KESTRO.CFG, line 3: reading the configuration: the own net is outside -32768 to 32767 (run kestro "
       "--check)\n"},
      {"missing log list", [](const NodeDir& n) { n.Remove("logfile.cfg"); }, "File not found", "KESTRO",
       "kestro: logfile.cfg: reading the log list: the log list is missing; it names the mailer logs, one per line "
       "(run kestro --check)\n"},
      {"blank line in the log list", [](const NodeDir& n) { n.Write("logfile.cfg", CrLf({"MAILER.LOG", ""})); },
       "Bad file name or number", "KESTRO",
       "kestro: logfile.cfg, line 2: reading the log list: a blank line in the log list; remove it (run kestro "
       "--check)\n"},
      {"log list with LF line ends", [](const NodeDir& n) { n.Write("logfile.cfg", "MAILER.LOG\nOTHER.LOG\n"); },
       "Bad file name", "KESTRO",
       "kestro: MAILER.LOG^JOTHER.LOG^J: reading the log list: the name holds control bytes: the list it came from "
       "has LF-only line ends (run kestro --check)\n"},
      {"From line without a comma",
       [](const NodeDir& n) {
         n.Write("MAILER.LOG", CrLf({LogLine("noise"), LogLine("IMFILREQ 1"), LogLine("From 1:105/42 no comma")}));
       },
       "Illegal function call", "KESTRO",
       "kestro: MAILER.LOG, line 3: scanning a log: the From line of a request has no comma at or after column "
       "18; it stops every run until the log changes (run kestro --check)\n"},
      {"request whose entry grows too long",
       [](const NodeDir& n) {
         // The name of 20000 characters and the address of 15000 and a few more each stay below
         // the limits for a line and an entry, but together they pass 32767. So the joined entry
         // fails and not the reading of a line.
         n.Write("MAILER.LOG", CrLf(Session(std::string(20000, 'A'), "1:105/" + std::string(15000, '1'))));
       },
       "Illegal function call", "KESTRO",
       "kestro: MAILER.LOG, line 5: scanning a log: the address of a request and the operator's name of the SysOp "
       "line before it make a pending entry longer than 32767 bytes; it stops every run until the log changes "
       "(run kestro --check)\n"},
      {"log line too long",
       [](const NodeDir& n) { n.Write("MAILER.LOG", CrLf({LogLine("noise"), "SysOp:" + std::string(33000, 'x')})); },
       "Out of string space", "KESTRO",
       "kestro: MAILER.LOG, line 2: scanning a log: a line longer than 32766 bytes stops every run until the log "
       "changes; a file saved with LF-only line ends reads as one long line (run kestro --check)\n"},
      {"missing answer text", [](const NodeDir& n) { n.Remove("MESSAGE.TXT"); }, "File not found", "KESTRO",
       "kestro: MESSAGE.TXT: reading the answer text: the answer text is missing (run kestro --check)\n"},
      {"address part beyond 16 bits",
       [](const NodeDir& n) { n.Write("MAILER.LOG", CrLf(Join({Session("A", "1:1/1"), Request("1:99999/1")}))); },
       "Overflow", "KESTRO",
       "kestro: KESTRO.LOG, line 2: reading an address number of a pending entry: an address part of this "
       "request is outside -32768 to 32767; the request came from a mailer log and stops every run until the log "
       "changes (run kestro --check)\n"},
      {"netmail directory missing", [](const NodeDir& n) { std::filesystem::remove(n.PathOf("NETMAIL")); },
       "Path not found", "FIDO",
       "kestro: NETMAIL\\1.MSG: writing a stored message: the netmail directory of line 1 of KESTRO.CFG does not "
       "exist (run kestro --check)\n"},
      {"message numbered to the end", [](const NodeDir& n) { n.Write("NETMAIL/32767.msg", ""); }, "Overflow", "FIDO",
       "kestro: NETMAIL\\32767.MSG: writing a stored message: a message numbered 32767 or higher is in the "
       "netmail directory; renumber or move the messages (run kestro --check)\n"},
      {"read-only report",
       [](const NodeDir& n) {
         // Written before the mode is set, as the mode could refuse the write. On POSIX systems a
         // file's own mode does not keep it from being deleted, so the expected error needs kestro
         // to heed the read-only bit.
         n.Write("kestro.msg", "old\r\n");
         chmod(n.PathOf("kestro.msg").c_str(), 0444);
       },
       "Path/File access error", "KESTRO",
       "kestro: KESTRO.MSG: deleting the last run's pending list and report: this user may not use it so: a "
       "read-only file, a file with a second hard link, a directory, FIFO, socket or device of that name, a "
       "directory that refuses new files, or a file or link of another user (run kestro --check)\n"},
      // A socket refuses to be opened as no FIFO does: no missing drive.
      {"pending list a socket", [](const NodeDir& n) { LeaveSocket(n.PathOf("kestro.log")); },
       "Path/File access error", "KESTRO",
       "kestro: KESTRO.LOG: appending a line to a work file: this user may not use it so: a read-only file, a file "
       "with a second hard link, a directory, FIFO, socket or device of that name, a directory that refuses new "
       "files, or a file or link of another user (run kestro --check)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new node for each case, so that one case's damage does not reach the next.
    NodeDir fresh;
    for (const char* name : {"KESTRO.CFG", "logfile.cfg", "MAILER.LOG", "MESSAGE.TXT"}) {
      fresh.Write(name, node.Read(name));
    }
    // Made before the change, because one case removes this directory, which
    // std::filesystem::remove can do just while it is empty, and another puts a message into it.
    fresh.MakeDirectory("NETMAIL");
    c.change(fresh);
    RunResult run = RunBuiltKestro(fresh);
    EXPECT_EQ(run.status, ExitFailure);
    // The tail from the last match on must fit the pattern as a whole, so nothing unexpected may
    // follow the failure line. Without a match rfind gives npos and substr throws, which ends the
    // test with the later cases untried.
    EXPECT_THAT(run.output.substr(run.output.rfind("\r\n" + c.message)),
                ::testing::MatchesRegex(FailureLine(c.message, c.module)));
    EXPECT_EQ(run.errors, c.explanation);
    ExpectListedWithItsStep(run);
  }
}

TEST_F(FailureExplanationTest, OrdinaryRunWritesNothingOnStandardError) {
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, ExitOrdinary);
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace kestro::e2e
