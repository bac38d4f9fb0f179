// SPDX-License-Identifier: GPL-2.0-or-later
// The whole FidoNet cycle on loopback with real software: remote systems
// request files from the operator's node over binkp (Debian's binkd on both
// ends), kestro-convert turns the node's binkd log into requests, kestro
// answers them into the netmail area, crashmail packs the answers into the
// outbound, and binkd hands each packet to its requester when it calls
// again.
//
//   A  2:250/101   the operator's node: binkd server, kestro, crashmail
//   B  1:106/5     outside the net, a second address 2:5030/1, a password
//   C  2:5020/7.1  a point outside the net, no password
//   D  2:250/42    inside the operator's net: never answered
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "interop/binkd_node.h"
#include "interop/crashmail_peer.h"

namespace kestro::interop {
namespace {

using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

constexpr char Password[] = "RoundTrip";
const e2e::NodeSettings Settings;  // own node 2:250/101, own net "2:250/"
const Lines AnswerLines = {"Hello,", "", "the files of this system are listed in FILES.ZIP.",
                           "Regards, the operator of 2:250/101"};

struct Remote {
  BinkdSettings settings;
  std::string password;
  std::string toName;  // the name binkd logs, as kestro writes it
};

const Remote B = {{{{1, 106, 5, 0}, {2, 5030, 1, 0}}, "Richard Walker", {}, ""}, Password, "RICHARD WALKER"};
const Remote C = {{{{2, 5020, 7, 1}}, "Oleg Sidorov", {}, ""}, "", "OLEG SIDOROV"};
const Remote D = {{{{2, 250, 42, 0}}, "Colin Hughes", {}, ""}, "", "COLIN HUGHES"};

std::string Link(const Remote& remote) {
  return AddressText(remote.settings.addresses.front()) + "@fidonet - " +
         (remote.password.empty() ? "-" : remote.password);
}

class BinkdRoundTripTest : public e2e::NodeTest {
 protected:
  void SetUp() override {
    if (BinkdNode::Program().empty() || CrashmailPeer::Program().empty()) {
      GTEST_SKIP() << "binkd or crashmail is not installed (Debian packages binkd, crashmail; .ci/run "
                      "installs them)";
    }
    Configure(Settings);
    AnswerText(AnswerLines);
    node.Write("logfile.cfg", e2e::CrLf({"BINKD.LOG"}));
    // crashmail never exports 1.msg: the netmail area starts with its mark.
    node.Write("NETMAIL/1.msg", HighWaterMarkMessage(0));
    tosser = std::make_unique<CrashmailPeer>(node.PathOf("NETMAIL"));

    BinkdSettings operatorNode = {{OwnNode}, "Test Sysop", {Link(B), Link(C), Link(D)}, tosser->OutboundDirectory()};
    a = std::make_unique<BinkdNode>(operatorNode);
    port = BinkdNode::FreePort();
    a->Serve(port);
    for (const Remote* remote : {&B, &C, &D}) remotes.push_back(std::make_unique<BinkdNode>(remote->settings));
  }

  // Every remote requests files and calls A.
  void RemotesRequestAndCall() {
    for (size_t i = 0; i < remotes.size(); ++i) {
      remotes[i]->RequestFiles(OwnNode, {"FILES.ZIP", "NEWFILES"});
      ASSERT_EQ(Call(i), 0);
    }
    a->WaitForSessionsToEnd();
  }
  int Call(size_t remote) { return remotes[remote]->Poll(OwnNode, port, RemoteAt(remote).password); }
  static const Remote& RemoteAt(size_t i) { return *std::vector<const Remote*>{&B, &C, &D}[i]; }

  // The operator's cycle, as kestro.service runs it: convert (each session
  // handed over once), kestro, crashmail's export.
  void OperatorCycle() {
    e2e::RunResult convert =
        e2e::RunProgram(node.path(), {KESTRO_CONVERT_BINARY, "--once", "-o", "BINKD.LOG", a->LogPath()});
    ASSERT_EQ(convert.status, ExitOrdinary) << convert.output;
    e2e::RunResult run = e2e::RunBuiltKestro(node);
    ASSERT_EQ(run.status, ExitOrdinary) << run.output;
    kestroOutput = run.output;
    e2e::RunResult scan = tosser->Scan();
    ASSERT_EQ(scan.status, 0) << scan.output;
  }

  std::unique_ptr<CrashmailPeer> tosser;
  std::unique_ptr<BinkdNode> a;
  std::vector<std::unique_ptr<BinkdNode>> remotes;  // B, C, D
  int port = 0;
  std::string kestroOutput;
};

TEST_F(BinkdRoundTripTest, RequestersOutsideTheNetGetOneAnswerEach) {
  ASSERT_NO_FATAL_FAILURE(RemotesRequestAndCall());
  ASSERT_NO_FATAL_FAILURE(OperatorCycle());
  EXPECT_EQ(node.List("NETMAIL"), (Lines{"1.msg", "2.msg", "3.msg"})) << kestroOutput;
  EXPECT_THAT(node.Read("BINKD.LOG"), HasSubstr("From 1:106/5, 2:5030/1\r\n"));

  for (size_t i = 0; i < remotes.size(); ++i) ASSERT_EQ(Call(i), 0);
  for (size_t i = 0; i < 2; ++i) {
    const Remote& remote = RemoteAt(i);
    SCOPED_TRACE(remote.toName);
    Lines packets = remotes[i]->InboundPackets();
    ASSERT_EQ(packets.size(), 1u) << remotes[i]->Log();
    Packet packet = remotes[i]->ReadInbound(packets[0]);
    EXPECT_EQ(packet.destination, remote.settings.addresses.front());
    EXPECT_EQ(packet.origin, OwnNode);
    ASSERT_EQ(packet.messages.size(), 1u);
    const PackedMessage& answer = packet.messages[0];
    EXPECT_EQ(answer.toName, remote.toName);
    EXPECT_EQ(answer.fromName, Settings.fromName);
    EXPECT_EQ(answer.subject, Settings.subject);
    EXPECT_THAT(answer.text, HasSubstr(e2e::CrLf(AnswerLines)));
  }
  EXPECT_EQ(remotes[2]->InboundPackets(), Lines{}) << "D is in the operator's net";

  // A second round: the same systems request again (binkd now already has
  // a request file of that name); nobody is answered twice.
  ASSERT_NO_FATAL_FAILURE(RemotesRequestAndCall());
  ASSERT_NO_FATAL_FAILURE(OperatorCycle());
  EXPECT_THAT(a->Log(), HasSubstr("] already have "));
  EXPECT_EQ(node.List("NETMAIL"), (Lines{"1.msg", "2.msg", "3.msg"})) << kestroOutput;
  EXPECT_EQ(tosser->OutboundFiles(), Lines{});
  for (size_t i = 0; i < remotes.size(); ++i) {
    ASSERT_EQ(Call(i), 0);
    EXPECT_EQ(remotes[i]->InboundPackets().size(), i < 2 ? 1u : 0u) << RemoteAt(i).toName;
  }

  // The next hour, no session since: the cycle over the same binkd log adds
  // nothing to the history.
  std::string history = node.Read("log.spm");
  ASSERT_NO_FATAL_FAILURE(OperatorCycle());
  EXPECT_EQ(node.Read("log.spm"), history);
  EXPECT_THAT(kestroOutput, HasSubstr(" Nothing to send!"));
}

}  // namespace
}  // namespace kestro::interop
