// SPDX-License-Identifier: GPL-2.0-or-later
// The built kestro as the mailer's file-request hook (--srif): one answer per
// system, as a packet listed in the response file, decided as the hourly
// cycle (kestro-convert, then a run) decides the same session; a response
// file and status 0 whatever happens, nothing on standard output, one line
// per call in SRIF.LOG.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "e2e/node_fixture.h"
#include "fido/packet.h"
#include "fido/stored_message.h"

namespace kestro::e2e {
namespace {

// What the mailer knows of one session. The defaults are an unprotected session of a system with
// two addresses; the tests expect the answer to go to the first, 1:106/5.
struct Srif {
  std::string sysop = "Richard Walker";
  std::vector<std::string> akas = {"1:106/5@fidonet", "2:5030/1@fidonet"};
  bool isProtected = false;
};

// binkd's log of a session of `srif`'s system with a request arrived, as
// kestro-convert reads it.
std::string BinkdLog(const Srif& srif) {
  std::string mark = "+ 23 Dec 23:29:07 [5811] ";
  std::string log = mark + "incoming session with 127.0.0.1\n" + mark + "ZYZ " + srif.sysop + "\n";
  for (const std::string& aka : srif.akas) log += mark + "addr: " + aka + "\n";
  log += mark + "rcvd: c271a4a2.req (11, 11.00 CPS, " + srif.akas.front() + ")\n";
  return log + mark + "done (from " + srif.akas.front() + ", OK, S/R: 0/1 (0/11 bytes))\n";
}

class HookTest : public NodeTest {
 protected:
  // inbound must be there before a call: the hook does not create the directory of the response
  // file, as the test of failures shows with missing/y.rsp.
  void SetUp() override {
    Configure();
    AnswerText({"Hello from the file desk.", "Bye."});
    node.MakeDirectory("inbound");
  }

  // The hook called for `srif` as binkd calls it; the SRIF file and the
  // response file in "inbound".
  RunResult Hook(const Srif& srif, std::vector<std::string> options = {}) {
    std::string text = "Sysop " + srif.sysop + "\n";
    for (const std::string& aka : srif.akas) text += "AKA " + aka + "\n";
    text += "Baud 115200\nTime -1\nRequestList " + node.PathOf("inbound/x.req") + "\nResponseList " +
            node.PathOf("inbound/x.rsp") + "\nRemoteStatus " + (srif.isProtected ? "PROTECTED" : "UNPROTECTED") +
            "\nSystemStatus UNLISTED\n";
    node.Write("inbound/x.srf", text);
    // A response left by an earlier call must not pass for one of this call.
    node.Remove("inbound/x.rsp");
    std::vector<std::string> arguments = {"-C", node.path(), "--srif", node.PathOf("inbound/x.srf")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunBuiltKestro(node, arguments);
  }

  // The hourly cycle over binkd's log of the same session.
  RunResult HourlyRun(const Srif& srif) {
    // The same session goes the long way: binkd's log is converted to BINKD.LOG, which then
    // becomes the one log in the list. Replacing logfile.cfg keeps the run from reading other
    // logs.
    node.Write("binkd", BinkdLog(srif));
    RunResult converted =
        RunProgram(node.path(), {KESTRO_CONVERT_BINARY, "-o", node.PathOf("BINKD.LOG"), node.PathOf("binkd")});
    EXPECT_EQ(converted.status, 0) << converted.errors;
    node.Write("logfile.cfg", CrLf({"BINKD.LOG"}));
    return RunBuiltKestro(node, {"-q", "-s"});
  }

  // The text between the last two line ends. Searching from end - 1 keeps the second rfind from
  // finding the last line end again: for the six bytes a CR LF b CR LF, end is 4 and start is 1,
  // so one character from 3 on is returned, the b. A log of one line has no earlier line end and
  // is taken from 0.
  std::string LastLogLine() {
    std::string log = node.Read("srif.log");
    size_t end = log.rfind("\r\n");
    size_t start = log.rfind("\r\n", end - 1);
    return log.substr(start == std::string::npos ? 0 : start + 2, end - (start == std::string::npos ? 0 : start + 2));
  }
};

// The history log.spm joins the two ways of answering: the hook adds the system to it with the
// answer, and a second call and the hourly run both find the system there and answer no more.
TEST_F(HookTest, AnswersOnceAndTheHourlyRunSkipsTheSameSession) {
  RunResult hook = Hook({});
  EXPECT_EQ(hook.status, 0);
  EXPECT_EQ(hook.output, "") << "the hook prints nothing on standard output";
  EXPECT_EQ(hook.errors, "");
  std::vector<std::string> spooled = node.List("spool");
  ASSERT_EQ(spooled.size(), 1u);
  EXPECT_EQ(node.Read("inbound/x.rsp"), std::string("=").append(node.PathOf("spool/" + spooled[0])).append("\n"))
      << "'=': the mailer erases the packet once sent";
  EXPECT_TRUE(node.Read("log.spm").ends_with("1:106/5  |RICHARD WALKER   |\r\n"));
  EXPECT_TRUE(LastLogLine().ends_with(" 1:106/5 \"Richard Walker\" unprotected: answered, " + spooled[0]))
      << LastLogLine();
  EXPECT_FALSE(node.Exists("KESTRO.LOG")) << "the hook touches no pending list";
  EXPECT_FALSE(node.Exists("KESTRO.MSG")) << "nor the report";

  RunResult again = Hook({});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(node.Read("inbound/x.rsp"), "");
  EXPECT_TRUE(LastLogLine().ends_with(": answered before")) << LastLogLine();

  RunResult hourly = HourlyRun({});
  EXPECT_NE(hourly.output.find("Skipping dupe send to: 1:106/5\r\n"), std::string::npos) << hourly.output;
  // The first call's packet is still in the spool, but it is too young for the run to deliver, so
  // NETMAIL stays empty.
  EXPECT_EQ(node.List("NETMAIL"), std::vector<std::string>{});
}

TEST_F(HookTest, ThePacketCarriesTheStoredMessageOfTheRun) {
  for (const Srif& srif : {Srif{}, Srif{"Point Person", {"1:234/567.8@fidonet"}, true}}) {
    SCOPED_TRACE(srif.akas.front());
    // The history would stop a second answer to the same system, so it is removed before the
    // hook's call and again before the run.
    node.Remove("log.spm");
    ASSERT_EQ(Hook(srif).status, 0);
    // This test leaves the first pass's packet in the spool, so in the second pass back() relies
    // on the newest packet being listed last.
    std::string packet = node.Read("spool/" + node.List("spool").back());
    std::optional<ComposedMessage> packed = ReadPacketMessage(packet);
    ASSERT_TRUE(packed.has_value());

    node.Remove("log.spm");
    HourlyRun(srif);
    std::vector<std::string> stored = node.List("NETMAIL");
    ASSERT_EQ(stored.size(), 1u);
    std::string expected = node.Read("NETMAIL/" + stored[0]);
    node.Remove("NETMAIL/" + stored[0]);
    // The same message but for the moment it was composed.
    std::string fromPacket = StoredMessageBytes(*packed);
    // Checked first, as the replacement below uses the same offsets in both messages. It
    // overwrites the date field and keeps the length, so a difference in a byte elsewhere still
    // fails.
    ASSERT_EQ(fromPacket.size(), expected.size());
    fromPacket.replace(stored_header::DateTime, stored_header::DateTimeSize,
                       expected.substr(stored_header::DateTime, stored_header::DateTimeSize));
    EXPECT_EQ(fromPacket, expected);
  }
}

// With kludges on, the packet's text carries MSGID, PID, TZUTC and CHRS
// after INTL and FLAGS, from the node's own serial counter, as the stored
// message of a run does.
TEST_F(HookTest, WithKludgesThePacketCarriesMsgidPidTzutcAndChrs) {
  node.Write("kestro.conf", "kludges yes\n");
  ASSERT_EQ(Hook({}).status, 0);
  std::vector<std::string> spooled = node.List("spool");
  ASSERT_EQ(spooled.size(), 1u);
  std::optional<ComposedMessage> packed = ReadPacketMessage(node.Read("spool/" + spooled[0]));
  ASSERT_TRUE(packed.has_value());
  std::vector<std::string> lines;
  // Kludge lines stand at the front of the text, begun by byte 1 and ended by CR. The loop takes
  // them without those two bytes and stops at the first line that begins otherwise, the answer
  // text.
  for (size_t at = 0; at < packed->text.size() && packed->text[at] == '\x01';) {
    size_t end = packed->text.find('\r', at);
    lines.push_back(packed->text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 6u) << packed->text;
  EXPECT_EQ(lines[0], "INTL 1:106/5 2:250/101");
  EXPECT_EQ(lines[1], "FLAGS DIR");
  EXPECT_TRUE(lines[2].starts_with("MSGID: 2:250/101 ")) << lines[2];
  EXPECT_EQ(lines[2].size(), std::string("MSGID: 2:250/101 ").size() + 8) << lines[2];
  EXPECT_EQ(lines[3], "PID: KESTRO " KESTRO_VERSION);
  EXPECT_TRUE(lines[4].starts_with("TZUTC: ")) << lines[4];
  EXPECT_EQ(lines[5], "CHRS: CP850 2");
  EXPECT_TRUE(packed->text.ends_with("\rHello from the file desk.\r\nBye.\r\n"));
  EXPECT_EQ(node.Read(".kestro.msgid").size(), 9u) << "the serial from the node's counter";
}

// The SRIF file names the requester's domain: of the node's addresses in
// its zone, the one of that domain answers.
TEST_F(HookTest, TheRequestersDomainChoosesAmongTheAddressesOfItsZone) {
  // The order matters: fsxnet comes first, so it answers zone 21 where the domain is absent or
  // unknown. Domains match whatever their case, othernet finding OtherNet. A requester from zone 1
  // finds no address of its zone here and is answered from 2:250/101.
  node.Write("kestro.conf", "address 21:1/195@fsxnet\naddress 21:3/9@OtherNet\n");
  struct Case {
    std::string aka;
    std::string intl;
  } cases[] = {
      {"21:1/100@othernet", "INTL 21:1/100 21:3/9"},
      {"21:1/100@fsxnet", "INTL 21:1/100 21:1/195"},
      {"21:1/100", "INTL 21:1/100 21:1/195"},
      {"21:1/100@unknown", "INTL 21:1/100 21:1/195"},
      {"1:106/5@fidonet", "INTL 1:106/5 2:250/101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aka);
    // 21:1/100 asks four times; with the history kept, the later calls would end as answered
    // before.
    node.Remove("log.spm");
    ASSERT_EQ(Hook({"Other Sysop", {c.aka}}).status, 0);
    std::optional<ComposedMessage> packed = ReadPacketMessage(node.Read("spool/" + node.List("spool").back()));
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(packed->text.substr(1, packed->text.find('\r') - 1), c.intl);
    node.Remove("spool/" + node.List("spool").back());
  }
}

TEST_F(HookTest, RequestsNotAnsweredLeaveAnEmptyResponse) {
  // One address in the own net is enough: in the first case it is the second one, 2:250/7. The
  // last case keeps the default session, which is unprotected, and is refused for its option
  // alone.
  struct Case {
    const char* what;
    Srif srif;
    std::vector<std::string> options;
    std::string logged;
  } const cases[] = {
      {"any address in the own net", {"Own Sysop", {"1:106/9", "2:250/7"}}, {}, "own net"},
      {"a zone KESTRO cannot read", {"Far Away", {"7:1/1"}}, {}, "refused: KESTRO answers zones beginning with 1 to 6 only"},
      {"no valid address", {"Nowhere", {"garbage"}}, {}, "refused: no valid address in the AKA lines"},
      {"an unprotected session with --protected-only", {}, {"--protected-only"},
       "refused: unprotected session (--protected-only)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::string history = node.Read("log.spm");
    RunResult hook = Hook(test.srif, test.options);
    EXPECT_EQ(hook.status, 0);
    EXPECT_EQ(hook.output + hook.errors, "");
    EXPECT_EQ(node.Read("inbound/x.rsp"), "");
    EXPECT_TRUE(LastLogLine().ends_with(": " + test.logged)) << LastLogLine();
    EXPECT_EQ(node.Read("log.spm"), history) << "nothing a run would not queue joins the history";
    // The spool need not exist yet, and asking for it first keeps List from being called on a
    // missing directory.
    EXPECT_FALSE(node.Exists("spool") && !node.List("spool").empty());
  }
}

TEST_F(HookTest, AFailureIsOneLineOnStandardErrorAndInTheLogAndStillStatusZero) {
  // The SRIF file can be read and the response file written here, so just the answer text fails,
  // and the failure reaches SRIF.LOG with the requester's name as well as standard error.
  RunResult missingText = [&] {
    node.Remove("MESSAGE.TXT");
    return Hook({});
  }();
  EXPECT_EQ(missingText.status, 0);
  EXPECT_EQ(missingText.output, "");
  EXPECT_EQ(missingText.errors, "kestro --srif: File not found (MESSAGE.TXT)\n");
  EXPECT_EQ(node.Read("inbound/x.rsp"), "");
  EXPECT_TRUE(LastLogLine().ends_with("unprotected: failed: File not found (MESSAGE.TXT)")) << LastLogLine();
  // A history line would make the next call skip the system, though it was sent nothing.
  EXPECT_FALSE(node.Read("log.spm").ends_with("|RICHARD WALKER   |\r\n")) << "a failed answer is tried again";

  // MESSAGE.TXT is still missing, yet the one line on standard error names the response list: the
  // hook stops there before it needs the answer text.
  node.Write("inbound/y.srf", "AKA 1:1/1\nResponseList " + node.PathOf("missing/y.rsp") + "\n");
  RunResult missingDirectory = RunBuiltKestro(node, {"--srif", node.PathOf("inbound/y.srf")});
  EXPECT_EQ(missingDirectory.status, 0);
  EXPECT_EQ(missingDirectory.errors, "kestro --srif: No such file or directory (writing the response list " +
                                         node.PathOf("missing/y.rsp") + ")\n");

  node.Write("inbound/z.srf", "AKA 1:1/1\n");
  EXPECT_EQ(RunBuiltKestro(node, {"--srif", node.PathOf("inbound/z.srf")}).errors,
            "kestro --srif: the SRIF file names no ResponseList\n");
  RunResult noSrif = RunBuiltKestro(node, {"--srif", node.PathOf("inbound/none.srf")});
  EXPECT_EQ(noSrif.status, 0);
  EXPECT_EQ(noSrif.errors, "kestro --srif: No such file or directory (reading the SRIF file " +
                               node.PathOf("inbound/none.srf") + ")\n");
  EXPECT_EQ(node.Read("log.spm").find("1:1/1"), std::string::npos);
}

TEST_F(HookTest, ReadsTheSettingsFileAsARunDoes) {
  // This puts the default requester, 1:106/5, inside the own net; without the setting the same
  // session is answered.
  node.Write("kestro.conf", "own-net 1:106/\n");
  RunResult ownNet = Hook({});
  EXPECT_EQ(ownNet.status, 0);
  EXPECT_TRUE(LastLogLine().ends_with(": own net")) << LastLogLine();

  // The setting is called kludges, so this file is in error at its first line. The hook then
  // answers nobody instead of going on without the setting.
  node.Write("kestro.conf", "kludge yes\n");
  RunResult wrong = Hook({});
  EXPECT_EQ(wrong.status, 0) << "the mailer drops the whole response list of a hook that fails";
  EXPECT_EQ(node.Read("inbound/x.rsp"), "");
  EXPECT_NE(wrong.errors.find("kestro --srif: "), std::string::npos);
  EXPECT_NE(wrong.errors.find("kestro.conf, line 1"), std::string::npos) << wrong.errors;
  EXPECT_EQ(node.Read("log.spm").find("RICHARD WALKER"), std::string::npos);
}

// With journal yes, hook calls and runs keep one journal: the report counts
// what the hook's log and the run's transcript say was decided, and a
// leftover packet the run delivers is no second answer.
TEST_F(HookTest, HookCallsAndRunsKeepOneJournalTheReportCounts) {
  node.Write("kestro.conf", "journal yes\n");
  const Srif calls[] = {{}, {}, {"Own Sysop", {"2:250/7"}}, {"Far Away", {"7:1/1"}}, {"Nowhere", {"garbage"}}};
  std::map<std::string, int> logged;
  for (const Srif& srif : calls) {
    ASSERT_EQ(Hook(srif).status, 0);
    std::string line = LastLogLine();
    // The outcome follows the first ": " after "protected", a word that "unprotected" holds too,
    // so what stands earlier in the line cannot be taken for it. Cutting at the next comma or
    // colon turns "answered, " with its packet name into "answered", and both refusals, whatever
    // their reason, into "refused".
    std::string outcome = line.substr(line.find(": ", line.find("protected")) + 2);
    ++logged[outcome.substr(0, outcome.find_first_of(",:"))];
  }
  // The answer's packet, never sent, is delivered by the run: a decision
  // the hook noted already.
  for (const std::string& packet : node.List("spool")) {
    std::filesystem::last_write_time(node.PathOf("spool/" + packet),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(61));
  }
  // The run meets the system twice. The leftover packet becomes 1.msg, and the request in the log
  // is skipped, because the history has had the system since the first hook call.
  RunResult hourly = HourlyRun({});
  ASSERT_EQ(node.List("NETMAIL"), std::vector<std::string>{"1.msg"});
  // The run's skip is a decision of its own and is added below to the one the hook logged, so the
  // report has to show 2 for answered before.
  int dupes = hourly.output.find("Skipping dupe send to: 1:106/5") != std::string::npos ? 1 : 0;
  EXPECT_EQ(logged, (std::map<std::string, int>{{"answered", 1}, {"answered before", 1}, {"own net", 1},
                                                {"refused", 2}}));
  std::string journal = node.Read("kestro.jnl");
  // The word before the outcome tells where the decision was made, hook or log. Where the address
  // came without a domain, as 7:1/1 did, zone7 stands in the domain's place.
  EXPECT_NE(journal.find(" 1:106/5 fidonet hook answered Richard Walker\n"), std::string::npos) << journal;
  EXPECT_NE(journal.find(" 1:106/5 fidonet log answered-before Richard Walker\n"), std::string::npos) << journal;
  EXPECT_NE(journal.find(" 7:1/1 zone7 hook refused Far Away\n"), std::string::npos) << journal;

  RunResult report = RunBuiltKestro(node, {"--report"});
  ASSERT_EQ(report.status, 0) << report.errors;
  for (const auto& [words, count] : std::map<std::string, int>{{"answered", logged["answered"]},
                                                              {"answered before", logged["answered before"] + dupes},
                                                              {"own net", logged["own net"]},
                                                              {"refused", logged["refused"]}}) {
    // A report row is 40 characters wide with the count at its right edge: "answered" takes 8 and
    // "1" takes 1, which leaves 31 spaces. The line break searched for in front keeps the words
    // from matching inside a longer label.
    std::string row = words + std::string(40 - words.size() - std::to_string(count).size(), ' ') +
                      std::to_string(count) + "\n";
    EXPECT_NE(report.output.find("\n" + row), std::string::npos) << row << report.output;
  }
}

// With nodelists the hook decides as a run does: a Down node and an unlisted
// one are refused and not recorded, the log line saying why; the list's
// name stands where the mailer handed over "SysOp".
TEST_F(HookTest, DecidesByTheNodelistAsARunDoes) {
  node.Write("NODELIST.TXT", CrLf({"Zone,1,America,US,Z1,-,300", "Host,106,Net,Portland,H,-,300",
                                   ",5,Box,Portland,Richard_Walker,-,300", "Down,6,Gone,Portland,D,-,300",
                                   ",8,Named,Portland,Nora_Named,-,300"}));
  node.Write("kestro.conf", "nodelist NODELIST.TXT\n");
  const struct {
    Srif srif;
    std::string logged;
  } refused[] = {
      {{"Dieter Down", {"1:106/6@fidonet"}}, "refused: marked Down in the nodelist"},
      {{"Nobody", {"1:106/99@fidonet"}}, "refused: not in the nodelist of its zone (unlisted answer not set)"},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.logged);
    std::string history = node.Read("log.spm");
    EXPECT_EQ(Hook(row.srif).status, 0);
    EXPECT_EQ(node.Read("inbound/x.rsp"), "");
    EXPECT_TRUE(LastLogLine().ends_with(": " + row.logged)) << LastLogLine();
    EXPECT_EQ(node.Read("log.spm"), history);
  }
  // The list's name for node 8 is used, with its underscore turned into a space, and the history
  // holds it in upper case like other names.
  RunResult named = Hook({"SysOp", {"1:106/8@fidonet"}});
  EXPECT_EQ(named.output + named.errors, "");
  EXPECT_NE(node.Read("inbound/x.rsp"), "");
  EXPECT_TRUE(node.Read("log.spm").ends_with("1:106/8  |NORA NAMED   |\r\n")) << node.Read("log.spm");
}

// A session that broke before the packet was sent leaves it in the spool.
TEST_F(HookTest, APacketLeftOverIsDeliveredOnceByTheNextRunOnceItIsOld) {
  ASSERT_EQ(Hook({}).status, 0);
  std::string packet = "spool/" + node.List("spool").front();
  // Read now, because the run that delivers the packet also removes its file.
  std::optional<ComposedMessage> answer = ReadPacketMessage(node.Read(packet));
  ASSERT_TRUE(answer.has_value());
  // With no logs to scan, whatever a run writes to NETMAIL comes from the spool.
  node.Write("logfile.cfg", "");

  RunResult young = RunBuiltKestro(node, {"-q", "-s"});
  EXPECT_EQ(young.status, 0);
  EXPECT_EQ(node.List("NETMAIL"), std::vector<std::string>{}) << "the mailer may still be sending it";
  EXPECT_TRUE(node.Exists(packet));

  // A packet's age is taken from its file time, so setting that back stands in for an hour's wait.
  std::filesystem::last_write_time(node.PathOf(packet),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::minutes(61));
  RunResult old = RunBuiltKestro(node, {"-q", "-s"});
  EXPECT_EQ(old.status, 0);
  EXPECT_EQ(old.output, young.output) << "the run's transcript is the same";
  EXPECT_EQ(node.List("NETMAIL"), std::vector<std::string>{"1.msg"});
  // Byte for byte, date included: the message delivered is the one composed at the hook call, not
  // a new one made by the run.
  EXPECT_EQ(node.Read("NETMAIL/1.msg"), StoredMessageBytes(*answer));
  EXPECT_FALSE(node.Exists(packet));
  EXPECT_TRUE(LastLogLine().ends_with(" 1:106/5 leftover " + packet.substr(6) +
                                      " delivered through the netmail directory as 1.msg"))
      << LastLogLine();

  ASSERT_EQ(RunBuiltKestro(node, {"-q", "-s"}).status, 0);
  EXPECT_EQ(node.List("NETMAIL"), std::vector<std::string>{"1.msg"}) << "never again";
}

TEST_F(HookTest, ALeftoverWhoseMessageCannotBeWrittenStaysInTheSpool) {
  ASSERT_EQ(Hook({}).status, 0);
  std::string packet = "spool/" + node.List("spool").front();
  std::string bytes = node.Read(packet);
  std::filesystem::last_write_time(node.PathOf(packet),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  node.Write("logfile.cfg", "");
  // Without the directory the stored message cannot be written and the run stops. The packet must
  // outlast that: the history has the system already, so an answer lost here would not be composed
  // again for the same request.
  node.Remove("NETMAIL");
  RunResult stopped = RunBuiltKestro(node, {"-q", "-s"});
  EXPECT_EQ(stopped.status, 255);
  EXPECT_NE(stopped.output.find("Path not found"), std::string::npos) << stopped.output;
  std::vector<std::string> spooled = node.List("spool");
  ASSERT_EQ(spooled.size(), 1u);
  EXPECT_EQ(node.Read("spool/" + spooled[0]), bytes) << "the answer waits for the next run";
}

TEST_F(HookTest, TheCheckNamesWhatTheSpoolHolds) {
  ASSERT_EQ(Hook({}).status, 0);
  std::string packet = node.List("spool").front();
  node.Write("logfile.cfg", "");
  node.Write("NETMAIL/1.msg", "");  // the tosser's mark: no problem of the netmail directory
  RunResult young = RunBuiltKestro(node, {"--check"});
  EXPECT_EQ(young.output.find("spool/"), std::string::npos) << "a packet the mailer may be sending: " << young.output;

  std::filesystem::last_write_time(node.PathOf("spool/" + packet),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  // The check has to tell a foreign file from an unsent answer. Both are notes, which leave the
  // status at 0.
  node.Write("spool/0badf00d.pkt", "not a packet");
  std::string before = Snapshot(node.path());
  RunResult check = RunBuiltKestro(node, {"--check"});
  EXPECT_EQ(check.status, 0) << "notes only: " << check.output;
  EXPECT_NE(check.output.find("spool/" + packet + ": an answer to 1:106/5 that the mailer has not sent (its "
                              "session broke); the next run delivers it through the netmail directory\n"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("spool/0badf00d.pkt: is no answer of the file-request hook, so no run delivers it"),
            std::string::npos)
      << check.output;
  EXPECT_EQ(Snapshot(node.path()), before) << "the check changes nothing";

  // The directory has to go first, as a link cannot be created over it. A spool that is a link
  // counts as a problem and not as a note, so the status becomes 1.
  std::filesystem::remove_all(node.PathOf("spool"));
  std::filesystem::create_directory_symlink(node.PathOf("NETMAIL"), node.PathOf("spool"));
  RunResult linked = RunBuiltKestro(node, {"--check"});
  EXPECT_EQ(linked.status, 1);
  EXPECT_NE(linked.output.find("spool: cannot be used by the file-request hook"), std::string::npos)
      << linked.output;
}

}  // namespace
}  // namespace kestro::e2e
