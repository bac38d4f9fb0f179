// SPDX-License-Identifier: GPL-2.0-or-later
// kestro as binkd's file-request hook on a node set up with Debian's own
// binkd.cfg from the installed package (copied; only the paths, the address,
// the system name, the port and the exec line changed; send-if-pwd stays):
// a system outside the net that calls without a password and requests a
// file receives the answer in that same session, as a packet its tosser
// takes; nobody is answered twice, and the hourly cycle afterwards writes
// nothing new.
//
//   A  2:250/101   the operator's node: binkd server, kestro as its hook
//   B  1:106/5     outside the net, a second address 2:5030/1, no password
//   D  2:250/42    inside the operator's net: never answered
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/node_fixture.h"
#include "fido/stored_message_reader.h"
#include "interop/binkd_node.h"
#include "interop/crashmail_peer.h"

namespace kestro::interop {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Lines = std::vector<std::string>;

const e2e::NodeSettings Settings;  // own node 2:250/101, own net "2:250/"
const Lines AnswerLines = {"Hello,", "the files of this system are listed in FILES.ZIP."};
const BinkdSettings B = {{{1, 106, 5, 0}, {2, 5030, 1, 0}}, "Richard Walker", {}, ""};
const BinkdSettings D = {{{2, 250, 42, 0}}, "Colin Hughes", {}, ""};

// The binkd.cfg the installed binkd package ships, as dpkg lists it; empty
// when there is none.
std::string DebianBinkdCfg() {
  e2e::RunResult listed = e2e::RunProgram("/", {"/usr/bin/dpkg", "-L", "binkd"});
  std::istringstream files(listed.output);
  for (std::string file; std::getline(files, file);) {
    if (file.ends_with("/binkd.cfg")) {
      std::ifstream in(file);
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    }
  }
  return "";
}

// `config` with each line that starts with `keyword` and a blank replaced by
// `line`; fails the test when none does.
void ReplaceLine(std::string& config, const std::string& keyword, const std::string& line) {
  std::istringstream lines(config);
  std::string replaced;
  bool found = false;
  for (std::string each; std::getline(lines, each);) {
    bool match = each.starts_with(keyword) && each.size() > keyword.size() &&
                 (each[keyword.size()] == ' ' || each[keyword.size()] == '\t');
    replaced += (match ? line : each) + "\n";
    found = found || match;
  }
  ASSERT_TRUE(found) << "Debian's binkd.cfg has no line " << keyword;
  config = replaced;
}

// Whether `text` holds `mark` followed by something `after` accepts.
template <typename After>
bool HoldsFollowedBy(std::string_view text, std::string_view mark, After after) {
  for (size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + 1)) {
    if (after(text.substr(at + mark.size()))) return true;
  }
  return false;
}

class BinkdHookTest : public e2e::NodeTest {
 protected:
  void SetUp() override {
    if (BinkdNode::Program().empty() || CrashmailPeer::Program().empty()) {
      GTEST_SKIP() << "binkd or crashmail is not installed (Debian packages binkd, crashmail; .ci/run "
                      "installs them)";
    }
    debianCfg = DebianBinkdCfg();
    if (debianCfg.empty()) GTEST_SKIP() << "the binkd package lists no binkd.cfg (dpkg -L binkd)";
    Configure(Settings);
    AnswerText(AnswerLines);
    a = std::make_unique<BinkdNode>(BinkdSettings{{OwnNode}, "Test Sysop", {}, ""});
    b = std::make_unique<BinkdNode>(B);
    d = std::make_unique<BinkdNode>(D);
    port = BinkdNode::FreePort();
    ASSERT_NO_FATAL_FAILURE(a->ServeWith(OperatorCfg(), port));
  }

  // Debian's binkd.cfg for A.
  std::string OperatorCfg() {
    std::string config = debianCfg;
    ReplaceLine(config, "log", "log " + a->PathOf("binkd.log"));
    ReplaceLine(config, "domain fidonet", "domain fidonet " + a->PathOf("outbound") + " 2");
    ReplaceLine(config, "domain pascalnet", "domain pascalnet " + a->PathOf("pascalne") + " 115");
    ReplaceLine(config, "address", "address 2:250/101@fidonet");
    ReplaceLine(config, "sysname", "sysname \"KESTRO hook test\"");
    ReplaceLine(config, "pid-file", "pid-file " + a->PathOf("binkd.pid"));
    ReplaceLine(config, "inbound", "inbound " + a->PathOf("inbound"));
    ReplaceLine(config, "inbound-nonsecure", "inbound-nonsecure " + a->PathOf("inbound"));
    ReplaceLine(config, "include", "");
    ReplaceLine(config, "exec", "exec \"" + std::string(KESTRO_BINARY) + " -C " + node.path() + " --srif *S\" *.req");
    EXPECT_THAT(config, HasSubstr("\nsend-if-pwd"));
    return config + "\niport " + std::to_string(port) + "\nlisten 127.0.0.1\nbindaddr 127.0.0.1\n";
  }

  int Poll(const BinkdNode& remote) { return remote.Poll(OwnNode, port, ""); }

  std::string debianCfg;
  std::unique_ptr<BinkdNode> a, b, d;
  int port = 0;
};

TEST_F(BinkdHookTest, AnUnprotectedCallerOutsideTheNetGetsItsAnswerInTheSameSession) {
  b->RequestFiles(OwnNode, {"FILES.ZIP"});
  ASSERT_EQ(Poll(*b), 0);
  a->WaitForSessionsToEnd();
  Lines packets = b->InboundPackets();
  ASSERT_EQ(packets.size(), 1u) << a->Log();
  Packet packet = b->ReadInbound(packets[0]);
  EXPECT_EQ(packet.destination, B.addresses.front());
  EXPECT_EQ(packet.origin, OwnNode);
  ASSERT_EQ(packet.messages.size(), 1u);
  const PackedMessage& answer = packet.messages[0];
  EXPECT_EQ(answer.toName, "RICHARD WALKER");
  EXPECT_EQ(answer.fromName, Settings.fromName);
  EXPECT_EQ(answer.subject, Settings.subject);
  EXPECT_THAT(answer.text, HasSubstr("\x01INTL 1:106/5 2:250/101\r"));
  EXPECT_THAT(answer.text, HasSubstr(e2e::CrLf(AnswerLines)));
  EXPECT_EQ(node.List("spool"), Lines{}) << "binkd erases a packet listed with '=' once sent";

  // B's tosser takes the packet into its netmail area.
  e2e::NodeDir bNetmail;
  CrashmailPeer bTosser(bNetmail.path(), B.addresses.front());
  e2e::RunResult tossed = bTosser.Toss(packets[0], b->ReadInboundBytes(packets[0]));
  ASSERT_EQ(tossed.status, 0) << tossed.output;
  Lines messages = bNetmail.List();
  ASSERT_FALSE(messages.empty());
  std::optional<StoredMessageFields> stored = ReadStoredMessage(bNetmail.Read(messages.back()));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->toName, "RICHARD WALKER");
  EXPECT_THAT(stored->text, HasSubstr(e2e::CrLf(AnswerLines)));

  // D is inside the net; B's second request is answered before.
  d->RequestFiles(OwnNode, {"FILES.ZIP"});
  ASSERT_EQ(Poll(*d), 0);
  b->RequestFiles(OwnNode, {"NEWFILES", "FILES.ZIP"});
  ASSERT_EQ(Poll(*b), 0);
  a->WaitForSessionsToEnd();
  EXPECT_EQ(d->InboundPackets(), Lines{});
  EXPECT_EQ(b->InboundPackets().size(), 1u) << "nothing more for B";
  std::string hookLog = node.Read("srif.log");
  EXPECT_THAT(hookLog, HasSubstr(" 1:106/5 \"Richard Walker\" unprotected: answered, "));
  EXPECT_THAT(hookLog, HasSubstr(" 2:250/42 \"Colin Hughes\" unprotected: own net"));
  EXPECT_THAT(hookLog, HasSubstr(" 1:106/5 \"Richard Walker\" unprotected: answered before"));

  // The hourly cycle over A's log writes no new message.
  e2e::RunResult convert =
      e2e::RunProgram(node.path(), {KESTRO_CONVERT_BINARY, "-o", "BINKD.LOG", a->LogPath()});
  ASSERT_EQ(convert.status, 0) << convert.output;
  node.Write("logfile.cfg", e2e::CrLf({"BINKD.LOG"}));
  e2e::RunResult run = e2e::RunBuiltKestro(node, {"-q", "-s"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.output, HasSubstr("Skipping dupe send to: 1:106/5\r\n"));
  EXPECT_EQ(node.List("NETMAIL"), Lines{});

  std::string log = a->Log();
  EXPECT_THAT(log, HasSubstr("listen on 127.0.0.1:")) << "loopback only";
  EXPECT_THAT(log, HasSubstr("parse_response: add file"));
  EXPECT_FALSE(HoldsFollowedBy(log, "parse_response: ", [](std::string_view rest) {
    return !rest.starts_with("add file");
  })) << log;
  EXPECT_FALSE(HoldsFollowedBy(log, "rc=", [](std::string_view rest) {
    return !rest.empty() && rest[0] >= '1' && rest[0] <= '9';
  })) << log;
}

}  // namespace
}  // namespace kestro::interop
