// SPDX-License-Identifier: GPL-2.0-or-later
// Whole conversions over logs written from what binkd 1.1a and ifcico log:
// the inputs in memory, read a few bytes at a time, and the output and the
// warnings compared whole.
#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>
#include <string>
#include <vector>

#include "helpers/memory_stream_files.h"
#include "mailerlogs/session_book.h"
#include "programs/convert/convert_run.h"

namespace kestro::convert {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

constexpr char Time[] = "10:00:00";

// A binkd line of process `pid`.
std::string B(int pid, const std::string& text, char mark = '+') {
  // B(101, "connected", ' ') gives "  23 Dec 10:00:00 [101] connected": the mark, the day before
  // the month, the clock, and the process id that ties the line to its session.
  return std::string(1, mark) + " 23 Dec " + Time + " [" + std::to_string(pid) + "] " + text;
}
// An ifcico line of process `pid`, as syslog writes it.
std::string I(int pid, const std::string& text) {
  // Syslog puts the month before the day, and the converted header keeps the order of its log:
  // "ifcico [900] Dec 23" here, but "binkd [101] 23 Dec" for a line of B.
  return std::string("Dec 23 ") + Time + " node ifcico[" + std::to_string(pid) + "]: " + text;
}

// The start of a session the remote called in: its name, its addresses.
Lines Incoming(int pid, const std::string& sysop, const Lines& addresses, bool password) {
  Lines lines = {"", B(pid, "incoming session with 127.0.0.1"), B(pid, "SYS Some System", '-'),
                 B(pid, "ZYZ " + sysop, '-'), B(pid, "VER binkd/1.1a-115/Linux binkp/1.1", '-')};
  for (const auto& address : addresses) lines.push_back(B(pid, "addr: " + address));
  lines.push_back(B(pid, "OPT NDA EXTCMD CRYPT GZ", '-'));
  // This line alone turns "unprotected" into "password protected" in the expected header. Leaving
  // it out also makes the result one line shorter, which moves the line numbers a warning names.
  if (password) lines.push_back(B(pid, "pwd protected session (MD5)"));
  return lines;
}
// A transfer begun is not yet a request: the case where this line is followed by an interruption
// expects no output. What counts is the "rcvd" line, or "already have" for a file that is there
// from before.
std::string Receiving(int pid) { return B(pid, "receiving 9c473a88.req (21 byte(s), off 0)", '-'); }
// The address in this line is the requester: it goes first in the From line, wherever it stood
// among the "addr:" lines. The date and clock of the written request are taken from this line as
// well, not from the start or the end of the session.
std::string Rcvd(int pid, const std::string& address) {
  return B(pid, "rcvd: 9c473a88.req (21, 21.00 CPS, " + address + ")");
}
// This line closes the session and makes the converter write it. A "failed" outcome changes
// nothing for a request that arrived before it. The word "from" marks an incoming call; the case
// of an outgoing one spells out its own line with "to".
std::string Done(int pid, const std::string& address, const std::string& outcome = "OK") {
  return B(pid, "done (from " + address + ", " + outcome + ", S/R: 0/1 (0/21 bytes))");
}
// A whole incoming session in which one request arrived.
Lines Requesting(int pid, const std::string& sysop, const std::string& address, bool password = true) {
  // With a password this makes 11 lines, 8 of them from Incoming, and "rcvd" is the tenth. Four
  // such sessions in one log thus have their "rcvd" lines at 10, 21, 32 and 43, and the first
  // three are the numbers the zone warnings name.
  Lines lines = Incoming(pid, sysop, {address}, password);
  for (const auto& line : {Receiving(pid), Rcvd(pid, address), Done(pid, address)}) lines.push_back(line);
  return lines;
}
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One request as written: "SysOp:" line, "IMFILREQ" line with `header`
// after the mark, From line.
std::string Request(const std::string& sysop, const std::string& header, const std::string& from) {
  // The output ends its lines with CR LF although the logs end theirs with LF. The 12 spaces
  // before From are as wide as "+ 10:00:00  ", so the three texts begin in the same column. `from`
  // brings its own comma: one address gives "From 1:106/5,", two give "From 1:106/5, 2:5030/1".
  return std::string("+ ") + Time + "  SysOp: " + sysop + "\r\n+ " + Time + "  IMFILREQ " + header +
         "\r\n            " + from + "\r\n";
}

struct Log {
  // The name serves both as the path the converter opens and as the prefix of its warnings, as in
  // "first:2:". Line numbers begin again at 1 in each log.
  std::string name;
  Lines lines;
};

// A row is one whole run. The two members with defaults stand last, so a row that expects no
// warning and leaves the option off can stop after `expected`.
struct ConversionCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // Read in this order as one stream, the older log first: a session begun in "binkd.1" is ended
  // by its "done" line in "binkd".
  std::vector<Log> logs;
  std::string expected;
  std::string warnings = "";
  bool protectedOnly = false;
};

std::string Text(const Lines& lines) {
  std::string text;
  // The last line gets its newline too, so no log in the table ends in the middle of a line.
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Must stay above the table: within a file, objects set up at run time are built in the order they
// are defined, and the rows copy this one. The converter drops the part from the @ on, so it is
// written as "1:106/5".
const std::string Walker = "1:106/5@fidonet";

// Files are counted by their ending in either case: "9c473a88.req" and "1a2b3c4d.REQ" make 2
// requests, the .pkt beside them none. Zones are judged by their first digit, so 10 passes and 80
// does not. A warning names the line of the request, not of the session's end. In the sysop name
// control bytes and | become spaces, the ends are trimmed, 300 letters are cut to 128 and an empty
// name becomes "Sysop". The row with control bytes in its clock needs the s after its literal, as
// a plain literal would end at the \0.
const ConversionCase Cases[] = {
    {"OneSessionAllAddressesAfterTheComma",
     {{"binkd", Join({Incoming(101, "Richard Walker", {Walker, "2:5030/1@fidonet"}, true),
                      {Receiving(101), Rcvd(101, Walker), Done(101, Walker),
                       B(101, "session closed, quitting...", ' ')}})}},
     Request("Richard Walker", "binkd [101] 23 Dec, 1 request, password protected",
             "From 1:106/5, 2:5030/1")},
    {"InterleavedSessionsEachWithItsOwnNameInTheOrderTheyEnd",
     {{"binkd", Join({Incoming(101, "First Caller", {Walker}, false),
                      Incoming(102, "Second Caller", {"3:640/12@fidonet"}, false),
                      {Rcvd(102, "3:640/12@fidonet"), Rcvd(101, Walker), Done(102, "3:640/12@fidonet"),
                       Done(101, Walker)}})}},
     Request("Second Caller", "binkd [102] 23 Dec, 1 request, unprotected", "From 3:640/12,") +
         Request("First Caller", "binkd [101] 23 Dec, 1 request, unprotected", "From 1:106/5,")},
    {"SessionBegunInTheRotatedLogCountsOnce",
     {{"binkd.1", Join({Incoming(101, "Richard Walker", {Walker}, true), {Receiving(101), Rcvd(101, Walker)}})},
      {"binkd", {B(101, "sending 00fa0065.out as 00fa0065.pkt (120)"), Done(101, Walker)}}},
     Request("Richard Walker", "binkd [101] 23 Dec, 1 request, password protected", "From 1:106/5,")},
    {"SessionStillOpenAtTheEndIsLeftForALaterRun",
     {{"binkd", Join({Incoming(101, "Richard Walker", {Walker}, true), {Rcvd(101, Walker)}})}},
     ""},
    {"BeginEndsEverySessionStillOpen",
     {{"binkd", Join({Incoming(101, "Cut Short", {Walker}, false), {Rcvd(101, Walker)},
                      {"", B(90, "BEGIN, binkd/1.1a-115/Linux -s binkd.cfg", ' ')},
                      // The id comes back in the new binkd; its lines are a new session's.
                      {Done(101, Walker)}})}},
     Request("Cut Short", "binkd [101] 23 Dec, 1 request, unprotected", "From 1:106/5,")},
    {"ReusedProcessIdIsANewSession",
     {{"binkd", Join({Requesting(101, "First Caller", Walker), Requesting(101, "Later Caller", "2:5020/7@fidonet")})}},
     Request("First Caller", "binkd [101] 23 Dec, 1 request, password protected", "From 1:106/5,") +
         Request("Later Caller", "binkd [101] 23 Dec, 1 request, password protected", "From 2:5020/7,")},
    {"AlreadyHaveIsARequestThatArrived",
     {{"binkd", Join({Incoming(101, "Colin Hughes", {"2:250/42@fidonet"}, false),
                      {B(101, "already have 9c473a88.req (/var/spool/ftn/inb/9c473a88.req, 11 byte(s))"),
                       Done(101, "2:250/42@fidonet")}})}},
     Request("Colin Hughes", "binkd [101] 23 Dec, 1 request, unprotected", "From 2:250/42,")},
    {"InterruptedTransferIsNoRequest",
     {{"binkd", Join({Incoming(101, "Richard Walker", {Walker}, true),
                      {Receiving(101), B(101, "receiving of 9c473a88.req interrupted at 10", '?'),
                       Done(101, Walker, "failed")}})}},
     ""},
    {"FailedSessionCountsTheRequestThatArrived",
     {{"binkd", Join({Incoming(101, "Richard Walker", {Walker}, true),
                      {Receiving(101), Rcvd(101, Walker), B(101, "sending 00fa0065.out as 00fa0065.pkt (120)"),
                       B(101, "recv: connection closed by foreign host", '?'), Done(101, Walker, "failed")}})}},
     Request("Richard Walker", "binkd [101] 23 Dec, 1 request, password protected", "From 1:106/5,")},
    {"FailedPasswordWithoutRequestIsNothing",
     {{"binkd", Join({Incoming(101, "Richard Walker", {Walker}, false),
                      {B(101, "`CRAM-MD5-c843659c9ff9cf4595ed011a0ecd153b': incorrect password", '?'),
                       Done(101, Walker, "failed")}})}},
     ""},
    {"SeveralRequestsInOneSessionAreOneRequest",
     {{"binkd", Join({Incoming(101, "Richard Walker", {Walker}, true),
                      {Rcvd(101, Walker), B(101, "rcvd: 1a2b3c4d.REQ (9, 9.00 CPS, 1:106/5@fidonet)"),
                       B(101, "rcvd: 00fa0065.pkt (900, 900.00 CPS, 1:106/5@fidonet)"), Done(101, Walker)}})}},
     Request("Richard Walker", "binkd [101] 23 Dec, 2 requests, password protected", "From 1:106/5,")},
    {"PacketsAloneAreNoRequest",
     {{"binkd", Join({Incoming(101, "Richard Walker", {Walker}, true),
                      {B(101, "rcvd: 00fa0065.pkt (900, 900.00 CPS, 1:106/5@fidonet)"), Done(101, Walker)}})}},
     ""},
    {"RefusedAddressesAreLeftOut",
     {{"binkd", Join({Incoming(101, "Richard Walker",
                               {Walker, "2:5030/1@fidonet (n/a or busy)", "2:5040/1@fidonet (unresolvable)",
                                "2:5050/1@fidonet"},
                               true),
                      {Rcvd(101, Walker), Done(101, Walker)}})}},
     Request("Richard Walker", "binkd [101] 23 Dec, 1 request, password protected", "From 1:106/5, 2:5050/1")},
    {"RequesterIsTheAddressBinkdAnswersWithTheOthersAfterIt",
     {{"binkd", Join({Incoming(101, "Richard Walker", {"2:5030/1@fidonet", Walker, "2:250/3@fidonet"}, true),
                      {Rcvd(101, Walker), Done(101, Walker)}})}},
     Request("Richard Walker", "binkd [101] 23 Dec, 1 request, password protected",
             "From 1:106/5, 2:5030/1, 2:250/3")},
    {"PointKeepsItsPoint",
     {{"binkd", Requesting(101, "Oleg Sidorov", "2:5020/7.1@fidonet", false)}},
     Request("Oleg Sidorov", "binkd [101] 23 Dec, 1 request, unprotected", "From 2:5020/7.1,")},
    {"OutgoingSessionFromCallToDone",
     {{"binkd", {"", B(200, "call to 1:106/5@fidonet"), B(200, "trying 127.0.0.1 [127.0.0.1]:24554...", ' '),
                 B(200, "connected", ' '), B(200, "outgoing session with 127.0.0.1:24554"),
                 B(200, "ZYZ Richard Walker", '-'), B(200, "addr: 1:106/5@fidonet"),
                 B(200, "pwd protected session (MD5)"), Rcvd(200, Walker),
                 B(200, "done (to 1:106/5@fidonet, OK, S/R: 0/1 (0/21 bytes))")}}},
     Request("Richard Walker", "binkd [200] 23 Dec, 1 request, password protected", "From 1:106/5,")},
    {"LinesOfASessionBegunBeforeTheLogsAreOfNoSession",
     {{"binkd", {Rcvd(101, Walker), Done(101, Walker), B(100, "rc(101)=0", ' ')}}},
     ""},
    {"HostileNamesBecomePlainText",
     {{"binkd", Join({Requesting(101, "  Evil\x1b[2J|Name\x1a\x7f\t ", Walker),
                      Requesting(102, "", "2:5020/7@fidonet"),
                      Requesting(103, std::string(300, 'N'), "3:640/12@fidonet")})}},
     Request("Evil [2J Name", "binkd [101] 23 Dec, 1 request, password protected", "From 1:106/5,") +
         Request("Sysop", "binkd [102] 23 Dec, 1 request, password protected", "From 2:5020/7,") +
         Request(std::string(128, 'N'), "binkd [103] 23 Dec, 1 request, password protected", "From 3:640/12,")},
    // Any byte can stand in a log's clock; copied raw, a CR would end KESTRO's
    // line before the name's column and byte 26 its reading of the whole log.
    {"ControlBytesInTheLoggedClockBecomeSpaces",
     {{"binkd", Join({Incoming(101, "Richard Walker", {Walker}, true),
                      {"+ 2\x1a De\0 1\r:0\x1b:00 [101] rcvd: 9c473a88.req (21, 21.00 CPS, 1:106/5@fidonet)"s,
                       Done(101, Walker)}})}},
     "+ 1 :0 :00  SysOp: Richard Walker\r\n"
     "+ 1 :0 :00  IMFILREQ binkd [101] 2  De , 1 request, password protected\r\n"
     "            From 1:106/5,\r\n"},
    {"SessionWithoutZyzIsSysop",
     {{"binkd", {B(101, "incoming session with 127.0.0.1"), B(101, "addr: 1:106/5@fidonet"), Rcvd(101, Walker),
                 Done(101, Walker)}}},
     Request("Sysop", "binkd [101] 23 Dec, 1 request, unprotected", "From 1:106/5,")},
    {"ZonesKestroCannotReadAreSkippedWithAWarning",
     {{"binkd", Join({Requesting(101, "Zone Seven", "7:1/1@fidonet"), Requesting(102, "Zone Eighty", "80:1/1@fidonet"),
                      Requesting(103, "Zone Naught", "0:1/1@fidonet"), Requesting(104, "Zone Ten", "10:1/1@fidonet")})}},
     Request("Zone Ten", "binkd [104] 23 Dec, 1 request, password protected", "From 10:1/1,"),
     "kestro-convert: binkd:10: warning: request from 7:1/1 skipped: KESTRO reads requesters of zones "
     "beginning with 1 to 6 only\n"
     "kestro-convert: binkd:21: warning: request from 80:1/1 skipped: KESTRO reads requesters of zones "
     "beginning with 1 to 6 only\n"
     "kestro-convert: binkd:32: warning: request from 0:1/1 skipped: KESTRO reads requesters of zones "
     "beginning with 1 to 6 only\n"},
    {"BadAddressesAreSkippedWithAWarningNamingLogAndLine",
     {{"first", {B(101, "incoming session with 127.0.0.1"), B(101, "addr: 1:106/x@fidonet"),
                 B(101, "addr: 2:5020/32768@fidonet"), B(101, "addr: 2:5020/7\x1b@fidonet"),
                 B(101, "addr: 2:5030/1@fidonet")}},
      {"second", {Rcvd(101, "1:-1/5@fidonet"), Done(101, Walker)}}},
     Request("Sysop", "binkd [101] 23 Dec, 1 request, unprotected", "From 2:5030/1,"),
     "kestro-convert: first:2: warning: address \"1:106/x@fidonet\" is not zone:net/node[.point] with "
     "numbers 0 to 32767; skipped\n"
     "kestro-convert: first:3: warning: address \"2:5020/32768@fidonet\" is not zone:net/node[.point] with "
     "numbers 0 to 32767; skipped\n"
     "kestro-convert: first:4: warning: address \"2:5020/7\\x1b@fidonet\" is not zone:net/node[.point] "
     "with numbers 0 to 32767; skipped\n"
     "kestro-convert: second:1: warning: address \"1:-1/5@fidonet\" is not zone:net/node[.point] with "
     "numbers 0 to 32767; skipped\n"},
    {"SessionWithNoValidAddressIsSkippedWithAWarning",
     {{"binkd", {B(101, "incoming session with 127.0.0.1"), B(101, "ZYZ Nobody"), Rcvd(101, "?"), Done(101, "?")}}},
     "",
     "kestro-convert: binkd:3: warning: address \"?\" is not zone:net/node[.point] with numbers 0 to 32767; "
     "skipped\n"
     "kestro-convert: binkd:3: warning: request in a session without a valid address skipped\n"},
    {"ProtectedOnlyLeavesUnprotectedSessionsOut",
     {{"binkd", Join({Requesting(101, "With Password", Walker, true),
                      Requesting(102, "Without Password", "2:5020/7@fidonet", false)})}},
     Request("With Password", "binkd [101] 23 Dec, 1 request, password protected", "From 1:106/5,"), "", true},
    {"IfcicoSession",
     {{"ifcico.log", {I(900, "options: Call Hold PUA WaZOO EMSI Freqs Zmodem ZedZap Janus Hydra Tcp Txy"),
                      I(900, "start inbound EMSI session"), I(900, "remote  address: 1:106/5@fidonet"),
                      I(900, "remote  address: 2:250/3@fidonet"), I(900, "remote   system: Some System"),
                      I(900, "remote operator: Richard Walker"),
                      I(900, "remote gave correct password, protected EMSI session"),
                      I(900, "remote requested \"no pickup\", no send"),
                      I(900, "remote requested \"FILES.ZIP\" (update 0, password \"\")"),
                      I(900, "remote requested \"NEWFILES\" (update 0, password \"\")"),
                      I(900, "0 of 1 calls, maxrc=0")}}},
     Request("Richard Walker", "ifcico [900] Dec 23, 2 requests, password protected", "From 1:106/5, 2:250/3")},
    {"IfcicoSessionWithoutRequestsAndOneStillRunning",
     {{"ifcico.log", {I(900, "remote  address: 1:106/5@fidonet"), I(900, "remote operator: No Request"),
                      I(900, "0 of 1 calls, maxrc=0"), I(901, "remote  address: 2:5020/7@fidonet"),
                      I(901, "remote requested \"FILES.ZIP\" (update 0, password \"\")")}}},
     ""},
    {"BothMailersInOneStreamKeepTheirSessionsApart",
     {{"mixed", {B(77, "incoming session with 127.0.0.1"), I(77, "remote  address: 2:5020/7@fidonet"),
                 I(77, "remote operator: Ifcico Caller"), B(77, "ZYZ Binkd Caller"), B(77, "addr: 1:106/5@fidonet"),
                 I(77, "remote requested \"FILES.ZIP\" (update 0, password \"\")"), Rcvd(77, Walker),
                 I(77, "1 of 1 calls, maxrc=0"), Done(77, Walker)}}},
     Request("Ifcico Caller", "ifcico [77] Dec 23, 1 request, unprotected", "From 2:5020/7,") +
         Request("Binkd Caller", "binkd [77] 23 Dec, 1 request, unprotected", "From 1:106/5,")},
};

// GoogleTest finds this through the namespace of the row's type and prints the name in its
// messages; without it, it would fall back to a dump of the row's bytes.
void PrintTo(const ConversionCase& row, std::ostream* out) { *out << row.name; }

class LogConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(LogConversionTest, WritesTheRequestsOfEndedSessions) {
  const ConversionCase& row = GetParam();
  // Inside kestro::convert a plain `testing` means the namespace of the project's helpers, so
  // GoogleTest's own names need the leading colons used elsewhere in this file.
  testing::MemoryStreamFiles files;
  Options options;
  options.outputPath = "node/BINKD.LOG";
  options.protectedOnly = row.protectedOnly;
  // The order of options.inputs decides the order of reading, so it has to follow the row's order
  // and not that of the names.
  for (const auto& log : row.logs) {
    files.inputs[log.name] = Text(log.lines);
    options.inputs.push_back(log.name);
  }
  std::ostringstream diagnostics;
  // Warnings do not change the exit status: rows whose addresses or zones are skipped expect the
  // ordinary one too.
  EXPECT_EQ(ConvertLogs(options, files, diagnostics), ExitOrdinary);
  EXPECT_EQ(files.files["node/BINKD.LOG"], row.expected);
  // Compared whole, so a row without warnings also proves that nothing was said.
  EXPECT_EQ(diagnostics.str(), row.warnings);
  EXPECT_FALSE(files.hiddenFileLeft());
}

// The function takes the test's name from the row, so that a failing case is named in the report
// instead of numbered.
INSTANTIATE_TEST_SUITE_P(Logs, LogConversionTest, ::testing::ValuesIn(Cases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(StreamConversionTest, StandardInputToStandardOutputWithCrLfInput) {
  testing::MemoryStreamFiles files;
  std::string log = Text(Requesting(101, "Richard Walker", Walker));
  // Turns each LF into CR LF. After the insertion the LF stands at at + 1, so the search goes on
  // from at + 2; from at + 1 it would find the same LF again and never end. In "a\nb\n" the first
  // is found at 1, and after the insertion the next at 4.
  for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 2)) log.insert(at, "\r");
  files.standardInput = log;
  Options options;
  // The input "-" is standard input. outputPath keeps its default, and the output is then expected
  // on standard output.
  options.inputs = {"-"};
  std::ostringstream diagnostics;
  EXPECT_EQ(ConvertLogs(options, files, diagnostics), ExitOrdinary);
  // The same text as for a log with plain LF: the CR before it must not become part of a name, an
  // address or the "done" line that ends the session.
  EXPECT_EQ(files.standardOutput,
            Request("Richard Walker", "binkd [101] 23 Dec, 1 request, password protected", "From 1:106/5,"));
  EXPECT_TRUE(files.files.empty());
}

// A mailer killed again and again leaves sessions that never end: the book
// drops them (never writing them, even when their end comes after all) and
// says so, so that memory stays bounded whatever the logs hold.
TEST(StreamConversionTest, SessionsThatNeverEndAreDroppedWithAWarning) {
  struct Case {
    const char* name;
    Lines lines;
    std::string warning;
  };
  Lines tooMany = Join({Incoming(1, "Killed Early", {Walker}, false), {Rcvd(1, Walker)}});
  // Processes 2 to 4097 open 4096 sessions, the number the limit allows; with process 1 there are
  // 4097, just one too many. The oldest one goes. The others are still open at the end, which
  // brings neither output nor a warning.
  for (int pid = 2; pid <= static_cast<int>(MaxOpenSessions) + 1; ++pid) {
    tooMany.push_back(B(pid, "incoming session with 127.0.0.1"));
  }
  // The end of the dropped session comes after all: it must neither bring the session back nor
  // cause a second warning.
  tooMany.push_back(Done(1, Walker));
  Lines tooLong = Join({Incoming(1, "Killed Early", {Walker}, false), {Rcvd(1, Walker)}});
  // The added lines belong to process 2, which has no session of its own. So what is counted is
  // the lines of the logs since the session began, and not the lines of the session itself.
  tooLong.resize(tooLong.size() + MaxSessionLines, B(2, "sending 00fa0065.out as 00fa0065.pkt (120)"));
  tooLong.push_back(Done(1, Walker));
  const Case cases[] = {
      {"more sessions open than the limit", tooMany,
       "kestro-convert: binkd:2: warning: the session of process 1 begun here is dropped, never written: more "
       "than 4096 sessions were open at once\n"},
      {"a session open too many lines", tooLong,
       "kestro-convert: binkd:2: warning: the session of process 1 begun here is dropped, never written: it has "
       "had no end for 100000 lines of the logs\n"},
  };
  for (const Case& c : cases) {
    testing::MemoryStreamFiles files;
    files.inputs["binkd"] = Text(c.lines);
    Options options;
    options.outputPath = "node/BINKD.LOG";
    options.inputs = {"binkd"};
    std::ostringstream diagnostics;
    EXPECT_EQ(ConvertLogs(options, files, diagnostics), ExitOrdinary) << c.name;
    // Nothing is written, although process 1 had both its request and its end in the log.
    EXPECT_EQ(files.files["node/BINKD.LOG"], "") << c.name;
    EXPECT_EQ(diagnostics.str(), c.warning) << c.name;
  }
}

TEST(StreamConversionTest, ManyDroppedSessionsGiveAPageOfWarningsAndOneLineForTheRest) {
  Lines lines;
  // Opens 4096 + 150 sessions that never end, so the oldest 150 are dropped. There is no empty
  // line in front here: process n begins on line n, and the numbers in the warnings are those of
  // the processes.
  for (int pid = 1; pid <= static_cast<int>(MaxOpenSessions) + 150; ++pid) {
    lines.push_back(B(pid, "incoming session with 127.0.0.1"));
  }
  testing::MemoryStreamFiles files;
  files.inputs["binkd"] = Text(lines);
  Options options;
  options.outputPath = "node/BINKD.LOG";
  options.inputs = {"binkd"};
  std::ostringstream diagnostics;
  EXPECT_EQ(ConvertLogs(options, files, diagnostics), ExitOrdinary);
  std::string text = diagnostics.str();
  // The first 100 dropped sessions get a warning each, and one more line stands for the other 50.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 101);
  // The last session to get a warning of its own.
  EXPECT_NE(text.find("kestro-convert: binkd:100: warning: the session of process 100 begun here is dropped"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("kestro-convert: binkd:150: warning: 50 more sessions begun up to here were dropped, "
                             "never written, as the ones above\n"))
      << text.substr(text.size() - 200);
}

struct FailureCase {
  const char* name;
  std::vector<std::string> inputs;
  std::string unreadable;
  // Bytes the output may take before the host reports a full disk; npos sets no limit.
  size_t roomForBytes;
  // The whole text of the diagnostics: the file that failed, an input or the output, and the
  // host's reason.
  std::string message;
};

// In each row "binkd.1" is read first and holds a complete request, so the failure comes when
// there is already something to write. In the last row that request alone takes 35 + 72 + 27 = 134
// bytes, more than the 100 there is room for.
const FailureCase FailureCases[] = {
    {"MissingInput", {"binkd.1", "binkd.2", "binkd"}, "", std::string::npos,
     "kestro-convert: binkd.2: No such file or directory\n"},
    {"UnreadableInput", {"binkd.1", "binkd"}, "binkd", std::string::npos, "kestro-convert: binkd: Input/output error\n"},
    {"DiskFull", {"binkd.1", "binkd"}, "", 100, "kestro-convert: node/BINKD.LOG: No space left on device\n"},
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class ConversionFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConversionFailureTest, NamesTheFileAndLeavesTheOutputAsItWas) {
  const FailureCase& row = GetParam();
  testing::MemoryStreamFiles files;
  // Put there before the run, so that the check at the end can tell an output left alone from one
  // emptied or half written.
  files.files["node/BINKD.LOG"] = "the previous conversion\r\n";
  // Both logs exist in every case; which of them are read is up to the row, and "binkd.2" is never
  // made.
  files.inputs["binkd.1"] = Text(Requesting(101, "Richard Walker", Walker));
  files.inputs["binkd"] = Text(Requesting(102, "Oleg Sidorov", "2:5020/7.1@fidonet"));
  files.unreadable = row.unreadable;
  files.roomForBytes = row.roomForBytes;
  Options options;
  options.outputPath = "node/BINKD.LOG";
  options.inputs = row.inputs;
  std::ostringstream diagnostics;
  // Unlike a skipped address, a file that cannot be read or written ends the run with the other
  // exit status.
  EXPECT_EQ(ConvertLogs(options, files, diagnostics), ExitWithProblems);
  EXPECT_EQ(diagnostics.str(), row.message);
  // The output is replaced as a whole or not at all: the request converted before the failure must
  // not show up in it.
  EXPECT_EQ(files.files["node/BINKD.LOG"], "the previous conversion\r\n");
  // Nor may a failed run leave its unfinished work behind under a hidden name.
  EXPECT_FALSE(files.hiddenFileLeft());
}

INSTANTIATE_TEST_SUITE_P(Failures, ConversionFailureTest, ::testing::ValuesIn(FailureCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kestro::convert
