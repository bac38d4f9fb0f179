// kestro-msgview over the built program: its help, its usage, and a
// one-line error naming each file it cannot show, with a status that says so.
#include <gtest/gtest.h>

#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

class MsgviewTest : public NodeTest {
 protected:
  void SetUp() override {
    Configure();
    AnswerText({"Hello.", "\x1b[2J"});
    Logs({{"MAILER.LOG", Session("First Sysop", "1:105/42")}});
    ASSERT_EQ(RunKestro(node).status, ExitOrdinary);
    node.Write("NETMAIL/short.msg", "too short");
  }

  RunResult View(const std::vector<std::string>& arguments) {
    return RunProgram(node.path(), Join({{KESTRO_MSGVIEW}, arguments}));
  }
};

TEST_F(MsgviewTest, HelpUsageAndFilesItCannotShow) {
  const std::string usage = "Usage: kestro-msgview FILE...\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;  // its start
    std::string errors;
  } cases[] = {
      {{"--help"}, 0, usage + "Show FidoNet stored messages", ""},
      {{"-h"}, 0, usage, ""},
      {{}, 2, "", usage},
      {{"--bogus", "NETMAIL/1.msg"}, 2, "", "kestro-msgview: unknown option --bogus\n" + usage},
      {{"NETMAIL/1.msg"}, 0, "  From:     Node 2:250/101 File Desk\n", ""},
      {{"NETMAIL/9.msg"}, 1, "", "kestro-msgview: NETMAIL/9.msg: No such file or directory\n"},
      {{"NETMAIL"}, 1, "", "kestro-msgview: NETMAIL: Is a directory\n"},
      {{"NETMAIL/short.msg"}, 1, "",
       "kestro-msgview: NETMAIL/short.msg: 9 bytes, shorter than the 190-byte header of a stored message\n"},
      // The others are still shown.
      {{"NETMAIL/9.msg", "NETMAIL/1.msg"}, 1, "  From:     Node 2:250/101 File Desk\n",
       "kestro-msgview: NETMAIL/9.msg: No such file or directory\n"},
      {{"NETMAIL/\x1b[2Jx.msg"}, 1, "", "kestro-msgview: NETMAIL/^[[2Jx.msg: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments.front());
    RunResult view = View(c.arguments);
    EXPECT_EQ(view.status, c.status);
    EXPECT_TRUE(view.output.starts_with(c.output)) << view.output;
    if (c.output.empty()) {
      EXPECT_EQ(view.output, "");
    }
    EXPECT_EQ(view.errors, c.errors);
  }
}

TEST_F(MsgviewTest, ControlBytesOfAMessageAreShownInCaretNotation) {
  RunResult view = View({"NETMAIL/1.msg"});
  EXPECT_NE(view.output.find("  kludge  ^AINTL 1:105/42 2:250/101\n"), std::string::npos) << view.output;
  EXPECT_NE(view.output.find("  | ^[[2J\n"), std::string::npos) << view.output;
  EXPECT_EQ(view.output.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace kestro::e2e
