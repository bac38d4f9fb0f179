// SPDX-License-Identifier: GPL-2.0-or-later
// kestro-msgview over the built program: its help, its usage, and a
// one-line error naming each file it cannot show, with a status that says so.
#include <gtest/gtest.h>

#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

// Runs the built message viewer on a temporary NETMAIL directory that holds one message written by
// kestro itself and several variants spoiled by hand. SetUp configures the node, runs kestro once
// so that 1.msg exists, and only then derives the variants from its bytes, so that order has to
// stay. The tests hand View paths relative to the node directory and compare exit status, standard
// output and standard error.
class MsgviewTest : public NodeTest {
 protected:
  void SetUp() override {
    Configure();
    // The second line is an escape sequence that clears a terminal. It ends up in the text of
    // 1.msg, where the caret notation test looks for it.
    AnswerText({"Hello.", "\x1b[2J"});
    Logs({{"MAILER.LOG", Session("First Sysop", "1:105/42")}});
    ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
    node.Write("NETMAIL/short.msg", "too short");
    node.Write("NETMAIL/empty.msg", "");
    node.Write("NETMAIL/random.msg", RandomBytes());
    node.Write("NETMAIL/seadog.msg", WithDate(node.Read("NETMAIL/1.msg"), "Fri 25 Dec 26 09:30"));
    node.Write("NETMAIL/nodate.msg", WithDate(node.Read("NETMAIL/1.msg"), "yesterday"));
    std::string unended = node.Read("NETMAIL/1.msg");
    // Bytes 36 to 71 are overwritten and the size stays the same. The from-name before them keeps
    // its NUL, so the viewer gets past that field and stops at this one.
    unended.replace(36, 36, std::string(36, 'x'));  // the to-name without its NUL
    node.Write("NETMAIL/unended.msg", unended);
    // FTS-0001: the message text is "null terminated"; the NUL is no line.
    node.Write("NETMAIL/closed.msg", node.Read("NETMAIL/1.msg") + std::string(1, '\0'));
  }

  // 300 bytes of a fixed pseudo-random sequence, NULs among them.
  static std::string RandomBytes() {
    std::string bytes;
    // The fixed seed gives the same bytes on every run, and unsigned arithmetic wraps by
    // definition. The first state is 1818089694, whose bits 16 to 23 give the byte 0x5D. At 300
    // bytes the file is longer than the 190-byte header, so it is refused for its contents and not
    // for its length.
    for (unsigned state = 25; bytes.size() < 300;) {
      state = state * 1103515245 + 12345;
      bytes += static_cast<char>(state >> 16);
    }
    return bytes;
  }

  // The message with another date field (20 bytes from offset 144, NUL-filled).
  static std::string WithDate(std::string message, const std::string& date) {
    std::string field = date;
    // Exactly 20 bytes go in for 20 taken out, so the later fields keep their offsets. "Fri 25 Dec
    // 26 09:30" has 19 characters and gets one NUL.
    field.resize(20, '\0');
    return message.replace(144, 20, field);
  }

  RunResult View(const std::vector<std::string>& arguments) {
    return RunProgram(node.path(), Join({{KESTRO_MSGVIEW}, arguments}));
  }
};

TEST_F(MsgviewTest, HelpUsageAndFilesItCannotShow) {
  const std::string usage = "Usage: kestro-msgview FILE...\n";
  const std::string tryHelp = "Try 'kestro-msgview --help' for more information.\n";
  const std::string first = "  From:     Node 2:250/101 File Desk\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;  // its start
    std::string errors;
  } cases[] = {
      {{"--help"}, 0, usage + "Show FidoNet stored messages", ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, "kestro-msgview " KESTRO_VERSION "\n", ""},
      {{}, 2, "", "kestro-msgview: no file named\n" + tryHelp},
      {{"--bogus", "NETMAIL/1.msg"}, 2, "", "kestro-msgview: unknown option --bogus\n" + tryHelp},
      {{"NETMAIL/1.msg"}, 0, first, ""},
      {{"NETMAIL/seadog.msg"}, 0, first, ""},
      {{"NETMAIL/empty.msg"}, 0, "  (an empty file: no message;", ""},
      {{"NETMAIL/9.msg"}, 1, "", "kestro-msgview: NETMAIL/9.msg: No such file or directory\n"},
      {{"NETMAIL"}, 1, "", "kestro-msgview: NETMAIL: Is a directory\n"},
      {{"NETMAIL/short.msg"}, 1, "",
       "kestro-msgview: NETMAIL/short.msg: 9 bytes, shorter than the 190-byte header of a stored message\n"},
      {{"NETMAIL/random.msg"}, 1, "",
       "kestro-msgview: NETMAIL/random.msg: no stored message: no NUL ends its from-name field\n"},
      {{"NETMAIL/unended.msg"}, 1, "",
       "kestro-msgview: NETMAIL/unended.msg: no stored message: no NUL ends its to-name field\n"},
      {{"NETMAIL/nodate.msg"}, 1, "",
       "kestro-msgview: NETMAIL/nodate.msg: no stored message: its date is in neither form of FTS-0001\n"},
      // Each file of several is named; the others are still shown after one
      // that fails, and the status says one failed.
      {{"NETMAIL/9.msg", "NETMAIL/1.msg"}, 1, "NETMAIL/9.msg:\n\nNETMAIL/1.msg:\n" + first,
       "kestro-msgview: NETMAIL/9.msg: No such file or directory\n"},
      {{"NETMAIL/empty.msg", "NETMAIL/random.msg", "NETMAIL/1.msg"}, 1, "NETMAIL/empty.msg:\n  (an empty file",
       "kestro-msgview: NETMAIL/random.msg: no stored message: no NUL ends its from-name field\n"},
      {{"NETMAIL/\x1b[2Jx.msg"}, 1, "", "kestro-msgview: NETMAIL/^[[2Jx.msg: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // The checks below do not stop the loop, so a failure is labelled with the first argument of
    // its case.
    SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments.front());
    RunResult view = View(c.arguments);
    EXPECT_EQ(view.status, c.status);
    EXPECT_TRUE(view.output.starts_with(c.output)) << view.output;
    // starts_with accepts any output when the expected start is empty, so a case that must print
    // nothing needs this separate check.
    if (c.output.empty()) {
      EXPECT_EQ(view.output, "");
    }
    EXPECT_EQ(view.errors, c.errors);
  }
}

TEST_F(MsgviewTest, ControlBytesOfAMessageAreShownInCaretNotation) {
  RunResult view = View({"NETMAIL/1.msg"});
  // The addresses are the requester's from the log in SetUp and the node's own from the default
  // NodeSettings.
  EXPECT_NE(view.output.find("  kludge  ^AINTL 1:105/42 2:250/101\n"), std::string::npos) << view.output;
  EXPECT_NE(view.output.find("  | ^[[2J\n"), std::string::npos) << view.output;
  EXPECT_EQ(view.output.find('\x1b'), std::string::npos);
}

TEST_F(MsgviewTest, TextEndsAtItsClosingNul) {
  RunResult plain = View({"NETMAIL/1.msg"});
  RunResult closed = View({"NETMAIL/closed.msg"});
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(closed.output.find("^@"), std::string::npos) << closed.output;
  // Only the length differs: one byte more.
  EXPECT_NE(plain.output, closed.output);
  std::string lengthShown = "  Length:   " + std::to_string(node.Read("NETMAIL/1.msg").size());
  // The plain file's length is written over the closed file's, after which the outputs must agree
  // byte for byte. This relies on both lengths having the same number of digits, as 400 and 401
  // have.
  EXPECT_EQ(closed.output.replace(closed.output.find("  Length:   "), lengthShown.size(), lengthShown), plain.output);
}

}  // namespace
}  // namespace kestro::e2e
