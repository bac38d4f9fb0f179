// SPDX-License-Identifier: GPL-2.0-or-later
// kestro beside a real tosser: after a run, crashmail scans the netmail
// directory and packs kestro's answers into packets for the mailer. The
// packets are decoded and checked destination by destination against what
// kestro was asked to send.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

#include "e2e/node_fixture.h"
#include "fido/stored_message_reader.h"
#include "interop/crashmail_peer.h"

namespace kestro::interop {
namespace {

using e2e::Join;
using e2e::LogLine;
using e2e::RunBuiltKestro;
using e2e::RunResult;
using e2e::Session;
using Lines = std::vector<std::string>;

constexpr int PrivateAttribute = 0x0001;
constexpr int SentAttribute = 0x0008;

// One system kestro answers: where its mailer log session came from, and what
// the packet for it must say.
struct Requester {
  std::string sysop;    // as the log shows it
  std::string address;  // as the log shows it
  FtnAddress destination;
  std::string toName;  // upper-cased, cut so that a NUL ends the field
};

const Requester Walker = {"Richard Walker", "1:106/5", {1, 106, 5, 0}, "RICHARD WALKER"};
const Requester Sidorov = {"Oleg Sidorov", "2:5020/7.1", {2, 5020, 7, 1}, "OLEG SIDOROV"};
const Requester Fairweather = {"Alexander Maximilian Fairweather-Smythe", "3:640/12", {3, 640, 12, 0},
                               "ALEXANDER MAXIMILIAN FAIRWEATHER-SM"};
// Code page 850: u and o umlaut upper-case to their capitals, 0x9A and 0x99.
const Requester Koehler = {"J\x81rgen K\x94hler", "2:2448/1", {2, 2448, 1, 0}, "J\x9aRGEN K\x99HLER"};

const Lines AnswerLines = {"Hello,", "", "thank you for requesting files from this system.",
                           "The list of all files is FILES.ZIP; NEWFILES has this week's arrivals.",
                           "", "Regards, the operator of 2:250/101"};

Lines SessionOf(const Requester& requester) { return Session(requester.sysop, requester.address); }

// A day of the mailer's log: a caller from the own net, requests from outside
// it (one of them a point), and a system that calls and requests twice.
Lines MailerDay() {
  return Join({{LogLine("Waiting for call or event (12 sessions today)")},
               Session("Colin Hughes", "2:250/42"),
               SessionOf(Walker),
               {LogLine("End of session, 2 sent, 0 received, 25 s online"),
                LogLine("Outbound scan: 3 packets, 20480 bytes, 0 file attaches")},
               SessionOf(Sidorov),
               SessionOf(Fairweather),
               SessionOf(Walker),
               SessionOf(Koehler)});
}

std::string ControlLines(const FtnAddress& destination, const std::string& flagsLine) {
  FtnAddress node = destination;
  node.point = 0;
  std::string lines = "\x01INTL " + AddressText(node) + " " + AddressText(OwnNode) + "\r" + flagsLine;
  if (destination.point != 0) lines += "\x01TOPT " + std::to_string(destination.point) + "\r";
  return lines;
}

class CrashmailTest : public e2e::NodeTest {
 protected:
  void SetUp() override {
    if (CrashmailPeer::Program().empty()) {
      GTEST_SKIP() << "crashmail is not installed (Debian package crashmail; .ci/run installs it)";
    }
    tosser = std::make_unique<CrashmailPeer>(node.PathOf("NETMAIL"));
  }

  void ConfigureNode(const e2e::NodeSettings& settings = {}) {
    Configure(settings);
    AnswerText(AnswerLines);
  }
  // The high-water mark crashmail keeps in 1.msg, nothing exported yet.
  void SeedHighWaterMark() { node.Write("NETMAIL/1.msg", HighWaterMarkMessage(0)); }
  Lines Messages() const { return node.List("NETMAIL"); }
  StoredMessageFields Stored(int number) const {
    std::optional<StoredMessageFields> fields = ReadStoredMessage(node.Read("NETMAIL/" + std::to_string(number) + ".msg"));
    if (!fields) throw std::runtime_error(std::to_string(number) + ".msg is shorter than a stored-message header");
    return *fields;
  }

  void Scan() {
    scan = tosser->Scan();
    ASSERT_EQ(scan.status, 0) << scan.output;
  }
  void RunKestroAndCrashmail() {
    RunResult run = RunBuiltKestro(node);
    ASSERT_EQ(run.status, ExitOrdinary) << run.output;
    ASSERT_NO_FATAL_FAILURE(Scan());
  }

  // The outbound holds exactly one packet of normal flavour per requester.
  void ExpectPacketsFor(const std::vector<Requester>& requesters) {
    Lines expected;
    for (const auto& requester : requesters) expected.push_back(NormalFlavourPacketName(requester.destination));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tosser->OutboundFiles(), expected) << "crashmail printed:\n" << scan.output;
  }

  std::unique_ptr<CrashmailPeer> tosser;
  RunResult scan;  // of the last Scan()
};

struct ExportCase {
  const char* name;
  std::string sendDirect;
  std::string flagsLine;
  std::string fromName, subject;              // as configured
  std::string packedFromName, packedSubject;  // as the packet must hold them
};

const ExportCase ExportCases[] = {
    {"MarkedDirect", "YES", "\x01" "FLAGS DIR\r", "Node 2:250/101 File Desk", "FILES.ZIP",
     "Node 2:250/101 File Desk", "FILES.ZIP"},
    {"NotMarkedNamesAndSubjectCut", "NO", "\x01" "FLAGS  \r",
     "The File Desk of Node 2:250/101, Leeds", std::string(64, 'S') + " listing",
     "The File Desk of Node 2:250/101, Le", std::string(64, 'S') + " listin"},
};

void PrintTo(const ExportCase& row, std::ostream* out) { *out << row.name; }

class CrashmailExportTest : public CrashmailTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(CrashmailExportTest, ExportsEveryAnswerForItsDestinationWithFieldsIntact) {
  const ExportCase& row = GetParam();
  e2e::NodeSettings settings;
  settings.sendDirect = row.sendDirect;
  settings.fromName = row.fromName;
  settings.subject = row.subject;
  ConfigureNode(settings);
  Logs({{"MAILER.LOG", MailerDay()}});
  SeedHighWaterMark();

  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary) << run.output;
  const std::vector<Requester> answered = {Walker, Sidorov, Fairweather, Koehler};  // 2.msg to 5.msg
  ASSERT_EQ(Messages(), (Lines{"1.msg", "2.msg", "3.msg", "4.msg", "5.msg"}));
  std::vector<StoredMessageFields> written;
  for (int number = 2; number <= 5; ++number) written.push_back(Stored(number));

  ASSERT_NO_FATAL_FAILURE(Scan());
  // Normal flavour although FLAGS says DIR: crashmail takes the flavour from
  // the attribute word only.
  ExpectPacketsFor(answered);

  for (size_t i = 0; i < answered.size(); ++i) {
    const Requester& to = answered[i];
    SCOPED_TRACE(AddressText(to.destination) + " from " + std::to_string(i + 2) + ".msg");
    Packet packet = tosser->ReadPacket(NormalFlavourPacketName(to.destination));
    EXPECT_EQ(AddressText(packet.destination), AddressText(to.destination));
    EXPECT_EQ(AddressText(packet.origin), AddressText(OwnNode));
    ASSERT_EQ(packet.messages.size(), 1u);
    const PackedMessage& packed = packet.messages[0];
    EXPECT_EQ(packed.destNet, to.destination.net);
    EXPECT_EQ(packed.destNode, to.destination.node);
    EXPECT_EQ(packed.origNet, OwnNode.net);
    EXPECT_EQ(packed.origNode, OwnNode.node);
    EXPECT_NE(packed.attribute & PrivateAttribute, 0) << "Private";
    EXPECT_EQ(packed.toName, to.toName);
    EXPECT_EQ(packed.toName, written[i].toName);
    EXPECT_EQ(packed.fromName, written[i].fromName);
    EXPECT_EQ(packed.subject, written[i].subject);
    EXPECT_EQ(packed.fromName, row.packedFromName);
    EXPECT_EQ(packed.subject, row.packedSubject);
    EXPECT_EQ(packed.dateTime, written[i].dateTime);
    // The stored text goes out unchanged; crashmail adds its own Via line after it.
    std::string text = ControlLines(to.destination, row.flagsLine) + e2e::CrLf(AnswerLines);
    EXPECT_EQ(written[i].text, text);
    EXPECT_EQ(packed.text.substr(0, text.size()), text);
  }
  // crashmail marks what it exported and keeps its mark in 1.msg.
  EXPECT_EQ(Stored(1).replyTo, 5);
  for (int number = 2; number <= 5; ++number) {
    EXPECT_NE(Stored(number).attribute & SentAttribute, 0) << number << ".msg not marked Sent";
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, CrashmailExportTest, ::testing::ValuesIn(ExportCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(CrashmailTest, NextRunIsNumberedAboveWhatCrashmailExported) {
  ConfigureNode();
  SeedHighWaterMark();
  Logs({{"MAILER.LOG", SessionOf(Walker)}});
  ASSERT_NO_FATAL_FAILURE(RunKestroAndCrashmail());
  ExpectPacketsFor({Walker});
  tosser->ClearOutbound();  // the mailer has sent it

  // The next day the log has grown by a new requester and a repeat.
  Logs({{"MAILER.LOG", Join({SessionOf(Walker), SessionOf(Sidorov), SessionOf(Walker)})}});
  ASSERT_NO_FATAL_FAILURE(RunKestroAndCrashmail());
  EXPECT_EQ(Messages(), (Lines{"1.msg", "2.msg", "3.msg"}));
  EXPECT_EQ(Stored(3).toName, Sidorov.toName);
  ExpectPacketsFor({Sidorov});
  EXPECT_EQ(Stored(1).replyTo, 3);
}

// Why the netmail area needs a 1.msg before kestro's first run: crashmail
// never exports 1.msg and writes its mark over it.
TEST_F(CrashmailTest, AnswerNumberedOneIsNeverExported) {
  ConfigureNode();
  Logs({{"MAILER.LOG", Join({SessionOf(Walker), SessionOf(Sidorov)})}});
  ASSERT_NO_FATAL_FAILURE(RunKestroAndCrashmail());
  ExpectPacketsFor({Sidorov});
  EXPECT_EQ(Stored(1).subject, "HighWater mark") << "kestro's first answer was replaced";
}

// The control lines kestro adds with kludges on, as a stored message's text
// holds them: the lines between MSGID and the text.
std::string KludgeLines(const std::string& text) {
  size_t from = text.find("\x01MSGID: ");
  size_t to = text.find("\x01" "CHRS: ", from);
  if (from == std::string::npos || to == std::string::npos) return "";
  return text.substr(from, text.find('\r', to) + 1 - from);
}

// With kludges on, the four lines go out in the packet as kestro wrote them,
// and the requester's crashmail tosses them into its netmail area intact.
TEST_F(CrashmailTest, KludgesTravelIntactToTheRequestersNetmailArea) {
  ConfigureNode();
  node.Write("kestro.conf", "kludges yes\n");
  SeedHighWaterMark();
  Logs({{"MAILER.LOG", SessionOf(Walker)}});
  ASSERT_NO_FATAL_FAILURE(RunKestroAndCrashmail());
  ExpectPacketsFor({Walker});
  std::string kludges = KludgeLines(Stored(2).text);
  ASSERT_NE(kludges, "") << Stored(2).text;
  EXPECT_TRUE(kludges.starts_with("\x01MSGID: 2:250/101 ")) << kludges;
  EXPECT_NE(kludges.find("\r\x01PID: KESTRO "), std::string::npos) << kludges;
  EXPECT_NE(kludges.find("\r\x01TZUTC: "), std::string::npos) << kludges;
  EXPECT_TRUE(kludges.ends_with("\x01" "CHRS: CP850 2\r")) << kludges;

  std::string packet = tosser->PacketBytes(NormalFlavourPacketName(Walker.destination));
  Packet decoded = DecodePacket(packet);
  ASSERT_EQ(decoded.messages.size(), 1u);
  const PackedMessage& packed = decoded.messages[0];
  EXPECT_EQ(KludgeLines(packed.text), kludges) << "in the packet";

  e2e::NodeDir requester;
  requester.MakeDirectory("netmail");
  requester.Write("netmail/1.msg", HighWaterMarkMessage(0));
  CrashmailPeer receiver(requester.PathOf("netmail"), Walker.destination);
  RunResult toss = receiver.Toss("0000abcd.pkt", packet);
  ASSERT_EQ(toss.status, 0) << toss.output;
  Lines tossed = requester.List("netmail");
  ASSERT_EQ(tossed, (Lines{"1.msg", "2.msg"})) << toss.output;
  std::optional<StoredMessageFields> arrived = ReadStoredMessage(requester.Read("netmail/2.msg"));
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->toName, Walker.toName);
  EXPECT_EQ(KludgeLines(arrived->text), kludges) << "in the requester's netmail area";
}

// The crashmail.prefs of kestro --init is complete as it stands: only
// binkd's inbound and outbound are moved from Debian's spool into the test's
// own directory. crashmail exports each answer once (MSG_HIGHWATER), with
// nothing on its output about files it cannot write.
TEST(InitCrashmailTest, ThePrefsOfANewNodeExportEachAnswerOnce) {
  if (CrashmailPeer::Program().empty()) GTEST_SKIP() << "crashmail is not installed";
  e2e::NodeDir place;
  ASSERT_EQ(e2e::RunProgram(place.path(), {KESTRO_BINARY, "--init", "node"}).status, ExitOrdinary);
  std::string prefs = place.Read("node/crashmail.prefs");
  for (std::string bound : {"inb", "outb"}) {
    std::string spool = "/var/spool/ftn/" + bound + "\"";
    for (size_t at = 0; (at = prefs.find(spool, at)) != std::string::npos;) prefs.replace(at, spool.size(), place.PathOf(bound) + "\"");
    place.MakeDirectory(bound);
  }
  place.Write("node/crashmail.prefs", prefs);
  place.Write("node/BINKD.LOG", e2e::CrLf(Join({SessionOf(Walker), SessionOf(Sidorov)})));
  ASSERT_EQ(e2e::RunProgram(place.PathOf("node"), {KESTRO_BINARY, "--quiet"}).status, ExitOrdinary);
  std::vector<std::string> scan = {CrashmailPeer::Program(), "SETTINGS", place.PathOf("node/crashmail.prefs"), "SCAN"};
  RunResult first = e2e::RunProgram(place.PathOf("node"), scan);
  RunResult second = e2e::RunProgram(place.PathOf("node"), scan);
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("2 messages exported"), std::string::npos) << first.output;
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("No messages exported"), std::string::npos) << second.output;
  for (const RunResult& run : {first, second}) EXPECT_EQ(run.output.find("Unable to open"), std::string::npos) << run.output;
  EXPECT_TRUE(place.Exists("node/crashmail/crashmail.stats"));
  EXPECT_TRUE(place.Exists("node/crashmail/crashmail.log"));
}

}  // namespace
}  // namespace kestro::interop
