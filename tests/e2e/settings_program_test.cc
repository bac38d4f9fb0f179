// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file of a node directory as the built program meets it:
// without it, or with one that sets nothing, a run writes what it always
// wrote; its own-net lines pass requests over; a wrong line stops the run
// before it touches anything, and the check names the same line.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/node_fixture.h"
#include "helpers/scoped_time_zone.h"

namespace kestro::e2e {
namespace {

using Lines = std::vector<std::string>;

// The stored message a run writes for the example node's first answer, the
// 20 bytes of its date and time left out: the FTS-0001 header, the INTL and
// FLAGS control lines, MESSAGE.TXT.
std::string ExampleAnswerWithoutDate(const NodeDir& node) {
  auto field = [](std::string text, size_t size) {
    text.resize(size, '\0');
    return text;
  };
  auto words = [](std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) {
      bytes += static_cast<char>(value & 0xFF);
      bytes += static_cast<char>((value >> 8) & 0xFF);
    }
    return bytes;
  };
  // timesRead, destNode, origNode, cost, origNet, destNet, zero area,
  // replyTo, Attribute (Private and Local), nextReply.
  return field("Node 2:250/101 File Desk", 36) + field("RICHARD WALKER", 36) + field("FILES.ZIP", 72) +
         words({0, 5, 101, 0, 250, 106, 0, 0, 0, 0, 0, 257, 0}) + "\x01INTL 1:106/5 2:250/101\r\x01" "FLAGS DIR\r" +
         node.Read("MESSAGE.TXT");
}

std::string WithoutDate(std::string message) { return message.erase(144, 20); }

// Everything a run of the example node prints and writes, the clock's
// texts aside: transcript, work files, answers.
std::string ExampleRun(const std::string& settings, bool withSettings) {
  NodeDir node;
  std::filesystem::copy(KESTRO_EXAMPLE_NODE, node.path(), std::filesystem::copy_options::recursive);
  if (withSettings) node.Write("kestro.conf", settings);
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(WithoutDate(node.Read("NETMAIL/2.msg")), ExampleAnswerWithoutDate(node));
  std::string history = node.Read("log.spm");
  return run.output + node.Read("kestro.log") + node.Read("kestro.msg").substr(17) +
         history.substr(history.find("\r\n")) + WithoutDate(node.Read("NETMAIL/2.msg")) +
         WithoutDate(node.Read("NETMAIL/3.msg")) + std::to_string(node.List("NETMAIL").size());
}

TEST(SettingsProgramTest, WithoutSettingsTheExampleNodeRunsAsItAlwaysDid) {
  std::string plain = ExampleRun("", false);
  EXPECT_EQ(ExampleRun("", true), plain) << "an empty kestro.conf";
  EXPECT_EQ(ExampleRun("# settings of this node\n\n  # none yet\r\n", true), plain) << "only comments";
}

class SettingsRunTest : public NodeTest {
 protected:
  void SetUp() override {
    Configure();
    Logs({{"MAILER.LOG", Join({Session("Fido Sysop", "1:105/42"), Session("Fsx Sysop", "21:1/100"),
                               Session("Amiga Sysop", "39:901/1")})}});
    AnswerText({"Hello."});
  }
};

TEST_F(SettingsRunTest, OwnNetLinesPassTheirRequestsOver) {
  node.Write("kestro.conf", "own-net 21:1/\nOWN-NET 39:\n");
  RunResult run = RunBuiltKestro(node, {"--quiet"});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_EQ(node.Read("kestro.log"), CrLf({"1:105/42  |Fido Sysop   |"}));
}

TEST_F(SettingsRunTest, ConfigNamesTheFileRelativeToWhereKestroStarted) {
  NodeDir elsewhere;
  elsewhere.Write("other.conf", "own-net 1:105/\n");
  node.Write("kestro.conf", "own-net 21:\n");
  RunResult run = RunProgram(elsewhere.path(), {KESTRO_BINARY, "-q", "-C", node.path(), "--config", "other.conf"});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_EQ(node.Read("kestro.log"), CrLf({"21:1/100  |Fsx Sysop   |", "39:901/1  |Amiga Sysop   |"}));
}

TEST_F(SettingsRunTest, AWrongLineStopsTheRunBeforeItTouchesAnythingAndTheCheckNamesIt) {
  node.Write("kestro.conf", "# fidonet and fsxnet\nown-net 21:\nkludge yes\n");
  std::string before = Snapshot(node.path());
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "kestro: " + node.path() +
                            "/kestro.conf, line 3: unknown keyword \"kludge\"; kestro.conf(5) lists the keywords\n");
  EXPECT_EQ(Snapshot(node.path()), before);

  RunResult check = RunBuiltKestro(node, {"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(check.output.starts_with("kestro.conf, line 3: unknown keyword \"kludge\"; kestro.conf(5) lists the "
                                       "keywords, so every run stops at once with exit status 2"))
      << check.output;
  EXPECT_EQ(Snapshot(node.path()), before);
}

// The control lines of a stored message, each without its byte 1 and CR.
Lines ControlLinesOf(const std::string& message) {
  Lines lines;
  for (size_t at = 190; at < message.size() && message[at] == '\x01';) {
    size_t end = message.find('\r', at);
    lines.push_back(message.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return lines;
}

std::string SerialOf(const std::string& msgidLine) { return msgidLine.substr(msgidLine.rfind(' ') + 1); }

bool IsSerial(const std::string& text) {
  return text.size() == 8 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(SettingsRunTest, KludgesAddMsgidPidTzutcAndChrsAfterTheOtherControlLines) {
  node.Write("kestro.conf", "kludges yes\n");
  Logs({{"MAILER.LOG", Join({Session("Fido Sysop", "1:105/42"), Session("Point Sysop", "2:5020/7.1")})}});
  testing::ScopedTimeZone zone("<-0930>9:30");
  RunResult run = RunBuiltKestro(node, {"--quiet"});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Lines first = ControlLinesOf(node.Read("NETMAIL/1.msg"));
  Lines second = ControlLinesOf(node.Read("NETMAIL/2.msg"));
  ASSERT_EQ(first.size(), 6u);
  ASSERT_EQ(second.size(), 7u);
  EXPECT_EQ(Lines(first.begin(), first.begin() + 2), (Lines{"INTL 1:105/42 2:250/101", "FLAGS DIR"}));
  EXPECT_EQ(Lines(second.begin(), second.begin() + 3), (Lines{"INTL 2:5020/7 2:250/101", "FLAGS DIR", "TOPT 1"}));
  for (const Lines& lines : {first, second}) {
    Lines kludges(lines.end() - 4, lines.end());
    EXPECT_TRUE(kludges[0].starts_with("MSGID: 2:250/101 ")) << kludges[0];
    EXPECT_TRUE(IsSerial(SerialOf(kludges[0]))) << kludges[0];
    EXPECT_EQ(kludges[1], "PID: KESTRO " KESTRO_VERSION);
    EXPECT_EQ(kludges[2], "TZUTC: -0930");
    EXPECT_EQ(kludges[3], "CHRS: CP850 2");
  }
  EXPECT_NE(first[2], second[3]) << "one serial for each answer";
  std::string message = node.Read("NETMAIL/1.msg");
  EXPECT_TRUE(message.ends_with("\x01" "CHRS: CP850 2\rHello.\r\n")) << "the text follows at once";
}

TEST_F(SettingsRunTest, TheCharsetFollowsTheAnswerText) {
  struct Case {
    const char* name;
    std::string conf;
    std::string answer;
    std::string chrs;  // the last control line
  } cases[] = {
      {"UTF-8", "kludges yes\n", "Gr\xc3\xbc\xc3\x9f" "e", "CHRS: UTF-8 4"},
      {"CP850", "kludges yes\ncharset cp437\n", "Gr\x81\xe1" "e", "CHRS: CP437 2"},
      {"ASCII, charset none", "kludges yes\ncharset none\n", "Hello.", "TZUTC: "},
      {"CP850, charset LATIN-1", "kludges yes\ncharset LATIN-1\n", "Gr\x81\xe1" "e", "CHRS: LATIN-1 2"},
  };
  Logs({{"MAILER.LOG", Session("Fido Sysop", "1:105/42")}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node.Remove("log.spm");
    node.Remove("NETMAIL/1.msg");
    node.Write("kestro.conf", c.conf);
    AnswerText({c.answer});
    RunResult run = RunBuiltKestro(node, {"--quiet"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    Lines lines = ControlLinesOf(node.Read("NETMAIL/1.msg"));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with(c.chrs)) << lines.back();
  }
}

// A node in FidoNet zone 2 with addresses in fsxNet (zone 21) and, as a
// point, in AmigaNet (zone 39): each requester is answered from the address
// in its zone, which INTL, FMPT, MSGID and the header all carry; a zone no
// address names gets KESTRO.CFG's.
TEST_F(SettingsRunTest, AnAnswerGoesOutFromTheAddressInTheRequestersZone) {
  node.Write("kestro.conf",
             "kludges yes\naddress 21:1/195@fsxnet\naddress 21:3/9@othernet\naddress 39:901/1.7@amiganet\n");
  RunResult run = RunBuiltKestro(node, {"--quiet"});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  struct Case {
    const char* message;
    int origNet, origNode;
    Lines lines;  // INTL to MSGID, the serial left out
  } cases[] = {
      {"NETMAIL/1.msg", 250, 101, {"INTL 1:105/42 2:250/101", "FLAGS DIR", "MSGID: 2:250/101"}},
      {"NETMAIL/2.msg", 1, 195, {"INTL 21:1/100 21:1/195", "FLAGS DIR", "MSGID: 21:1/195@fsxnet"}},
      {"NETMAIL/3.msg", 901, 1, {"INTL 39:901/1 39:901/1", "FLAGS DIR", "FMPT 7", "MSGID: 39:901/1.7@amiganet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string message = node.Read(c.message);
    ASSERT_GT(message.size(), 190u);
    Lines lines = ControlLinesOf(message);
    ASSERT_GE(lines.size(), c.lines.size());
    lines.resize(c.lines.size());
    lines.back() = lines.back().substr(0, lines.back().rfind(' '));
    EXPECT_EQ(lines, c.lines);
    auto word = [&](size_t at) { return static_cast<int>(static_cast<unsigned char>(message[at]) | static_cast<unsigned char>(message[at + 1]) << 8); };
    EXPECT_EQ(word(172), c.origNet) << "origNet";
    EXPECT_EQ(word(168), c.origNode) << "origNode";
  }
}

// A sequence directory that is not there stops the run at its first answer,
// before the answer is written; the check says so beforehand.
TEST_F(SettingsRunTest, AMissingSequenceDirectoryStopsTheFirstAnswerAndTheCheckSaysSo) {
  NodeDir elsewhere;
  std::string sequence = elsewhere.PathOf("seq");
  node.Write("kestro.conf", "kludges yes\nmsgid-sequence " + sequence + "\n");
  RunResult check = RunBuiltKestro(node, {"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(check.output.starts_with(sequence + ": the msgid-sequence directory of kestro.conf is missing"))
      << check.output;
  RunResult run = RunBuiltKestro(node, {"--quiet"});
  EXPECT_EQ(run.status, 255);
  EXPECT_THAT(run.output, ::testing::ContainsRegex(FailureLine("Path not found")));
  EXPECT_EQ(node.List("NETMAIL"), Lines{}) << "no answer without its serial";

  elsewhere.MakeDirectory("seq");
  RunResult clean = RunBuiltKestro(node, {"--check"});
  EXPECT_EQ(clean.output.find("msgid-sequence"), std::string::npos) << clean.output;
  ASSERT_EQ(RunBuiltKestro(node, {"--quiet"}).status, 0);
  EXPECT_EQ(node.List("NETMAIL").size(), 3u);
  EXPECT_EQ(elsewhere.List("seq").size(), 1u);
}

}  // namespace
}  // namespace kestro::e2e
