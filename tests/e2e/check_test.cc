// SPDX-License-Identifier: GPL-2.0-or-later
// kestro --check over small broken node directories: each problem a run
// would stop at or be misled by is named with its file, line and fix, the
// exit status says whether there was one, and the node directory is byte
// for byte the same afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

using Lines = std::vector<std::string>;

const Lines Configuration = {"NETMAIL", "2", "250", "101", "FILES.ZIP", "Node 2:250/101 File Desk", "2:250/", "YES",
                             ""};

// A node a run goes through without a stop: two requests from outside the
// own net, one from inside it, an answer text, a history and a netmail
// directory holding the empty 1.msg the tosser wants.
void WriteGoodNode(const NodeDir& node) {
  // The cases change this node after it is written, so it has to be free of findings itself: an
  // extra one would add a line to the output of every case and break its line count.
  node.Write("KESTRO.CFG", CrLf(Configuration));
  node.Write("logfile.cfg", CrLf({"MAILER.LOG"}));
  node.Write("MAILER.LOG", CrLf(Join({Session("First Sysop", "1:105/42"), Session("Own Sysop", "2:250/7"),
                                      Session("Second Sysop", "2:5020/7.1")})));
  node.Write("MESSAGE.TXT", CrLf({"Your request has reached us."}));
  // The second line has the form of a pending entry as read, address, two spaces, "|", upper-cased
  // name, three spaces, "|". The closing CR LF matters: a history whose last line lacks it is a
  // finding of its own.
  node.Write("log.spm", CrLf({"Log file Started 03-05-1996, at 14:07:33", "3:640/12  |THIRD SYSOP   |"}));
  node.MakeDirectory("NETMAIL");
  // Without this file the check reports that the directory holds no stored message. With it the
  // number 1 is taken, which is why the first answer of a run is expected as 2.msg.
  node.Write("NETMAIL/1.msg", "");
}

// Each line gets a lone LF, the last one included, so the text differs from what CrLf gives only
// in its line ends. The cases can then expect the LF finding alone, with none about a last line
// left open.
std::string LfOnly(const Lines& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

// Counts from 1, as the findings do: WithLine(Configuration, 8, "Y") replaces the element at index
// 7, the "YES". The number must lie in 1 to lines.size(), since the index is not checked. The
// lines come by value, so the shared Configuration stays as it is for the next case.
Lines WithLine(Lines lines, size_t number, const std::string& text) {
  lines[number - 1] = text;
  return lines;
}

// The log with `lines` after one good request.
void WriteLog(const NodeDir& node, const Lines& lines) {
  node.Write("MAILER.LOG", CrLf(Join({Session("First Sysop", "1:105/42"), lines})));
}

// One way to break the good node, with what the check must then print. A case with no findings and
// status 0 states the opposite: that a change which may look like a problem must not be reported.
struct Case {
  const char* name;
  // Applied to a fresh node after WriteGoodNode, so it has to state only the difference and cannot
  // disturb another case.
  std::function<void(const NodeDir&)> change;
  // Each the start of a line of the output.
  Lines findings;
  // The status for at least one problem, which most cases expect. Notes do not raise it: the
  // leftover temporary files have a finding and still expect 0.
  int status = 1;
};

// The findings of a case must be complete, because the number of output lines is compared with
// them, but each may be cut short, because only the start of a line is matched. Numbers in them
// follow from the bytes written. In the history with a byte 26, "Log file Started" and CR LF take
// 16 + 2 bytes, so the marker is at offset 18, and the entry after it is 26 + 2 = 28 bytes. The
// long answer text is 400 lines of 99 + 2 bytes, 40400 in all.
const Case Cases[] = {
    {"missing configuration", [](const NodeDir& n) { n.Remove("KESTRO.CFG"); },
     {"KESTRO.CFG: missing, so every run stops at once with \"File not found\""}},
    {"missing log list", [](const NodeDir& n) { n.Remove("logfile.cfg"); },
     {"logfile.cfg: missing, so every run stops with \"File not found\""}},
    {"missing answer text", [](const NodeDir& n) { n.Remove("MESSAGE.TXT"); },
     {"MESSAGE.TXT: missing, so a run with a request to answer stops with \"File not found\""}},
    {"configuration with LF line ends", [](const NodeDir& n) { n.Write("KESTRO.CFG", LfOnly(Configuration)); },
     {"KESTRO.CFG: its lines end in LF alone (as a Unix editor saves them), and a run reads an LF as part of a "
      "line, so the file reads as one line; give it CR LF line ends: unix2dos KESTRO.CFG (package dos2unix), or "
      "sed -i 's/\\r*$/\\r/' KESTRO.CFG"}},
    // echo MAILER.LOG > logfile.cfg: one cause, one problem.
    {"log list with LF line ends", [](const NodeDir& n) { n.Write("logfile.cfg", "MAILER.LOG\n"); },
     {"logfile.cfg: its lines end in LF alone"}},
    {"log with LF line ends",
     [](const NodeDir& n) { n.Write("MAILER.LOG", LfOnly(Session("First Sysop", "1:105/42"))); },
     {"MAILER.LOG: its lines end in LF alone (as a Unix editor saves them), and a run reads an LF as part of a "
      "line, so the scan reads the log as one line and finds none of its requests"}},
    {"log with LF line ends over 32 KB",
     [](const NodeDir& n) { n.Write("MAILER.LOG", LfOnly(Lines(1000, LogLine("noise from a Linux mailer")))); },
     {"MAILER.LOG: its lines end in LF alone",
      "MAILER.LOG, line 1: longer than the 32766 bytes a line may hold, so every run stops there with \"Out of "
      "string space\" until the log changes"}},
    {"answer text with LF line ends", [](const NodeDir& n) { n.Write("MESSAGE.TXT", "Hello.\nBye.\n"); },
     {"MESSAGE.TXT: its lines end in LF alone (as a Unix editor saves them), and a run reads an LF as part of a "
      "line, so every answer's text is one line holding bare LFs"}},
    {"history with LF line ends",
     [](const NodeDir& n) { n.Write("log.spm", "Log file Started\n3:640/12  |THIRD SYSOP   |\n"); },
     {"log.spm: its lines end in LF alone (as a Unix editor saves them), and a run reads an LF as part of a line, "
      "so the history reads as lines that match no entry, and the systems in them are answered again"}},
    {"configuration of eight lines",
     [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(Lines(Configuration.begin(), Configuration.end() - 1))); },
     {"KESTRO.CFG: 8 lines, 9 are needed, so every run stops at once with \"Input past end of file\"; add the "
      "missing lines"}},
    {"own zone in words", [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(WithLine(Configuration, 2, "two"))); },
     {"KESTRO.CFG, line 2: the own zone \"two\" is not a plain number; a run reads it as 0 and sends every answer "
      "from that zone; write the zone in digits"}},
    {"own net in another notation",
     [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(WithLine(Configuration, 3, "&HFA"))); },
     {"KESTRO.CFG, line 3: the own net \"&HFA\" is not a plain number; a run reads it as 250"}},
    {"own net beyond 16 bits",
     [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(WithLine(Configuration, 3, "40000"))); },
     {"KESTRO.CFG, line 3: the own net \"40000\" is outside -32768 to 32767, so every run stops at once with "
      "\"Overflow\""}},
    {"own zone beyond 16 bits",
     [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(WithLine(Configuration, 2, "70000"))); },
     {"KESTRO.CFG, line 2: the own zone \"70000\" is outside -32768 to 32767, so every run stops at once with "
      "\"Overflow\"; write the node's own zone, a number from 0 to 32767"}},
    {"own-net text of another zone",
     [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(WithLine(Configuration, 2, "1"))); },
     {"KESTRO.CFG, line 7: the own-net text \"2:250/\" names zone 2, but the own zone (line 2) is 1, so every "
      "answer goes out from zone 1 while requests from \"2:250/\" count as the own net; correct line 2 or line 7"}},
    {"own-net text without the slash after the net",
     [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(WithLine(Configuration, 7, "2:250"))); },
     {"KESTRO.CFG, line 7: the own-net text \"2:250\" has no \"/\" after the net, so it also matches the nets "
      "2:2500/ to 2:2509/ and longer ones, whose requests are never answered; write 2:250/"}},
    {"own node with a type mark that does not fit",
     [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(WithLine(Configuration, 4, "1.5%"))); },
     {"KESTRO.CFG, line 4: the own node \"1.5%\" has a type mark that does not fit it, so every run stops at once "
      "with \"Type mismatch\""}},
    {"empty own-net text", [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(WithLine(Configuration, 7, " "))); },
     {"KESTRO.CFG, line 7: empty, so every request counts as one from the own net and nothing is ever answered"}},
    {"direct delivery neither YES nor NO",
     [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(WithLine(Configuration, 8, "Y"))); },
     {"KESTRO.CFG, line 8: \"Y\" is neither YES nor NO; a run takes anything but YES as NO"}},
    {"blank line in the log list",
     [](const NodeDir& n) { n.Write("logfile.cfg", CrLf({"MAILER.LOG", "   ", "MAILER.LOG"})); },
     {"logfile.cfg, line 2: blank, so every run stops there with \"Bad file name or number\"; remove the line"}},
    {"listed log missing", [](const NodeDir& n) { n.Write("logfile.cfg", CrLf({"MAILER.LOG", "gone.log"})); },
     {"logfile.cfg, line 2: the log GONE.LOG is not found (it does not exist), so the scan ends there with "
      "\"GONE.LOG not found!!\" and exit status 0, and the logs listed after it are not read; correct the line or "
      "remove it"}},
    {"converted log not yet written", [](const NodeDir& n) { n.Write("logfile.cfg", CrLf({"BINKD.LOG"})); },
     {"logfile.cfg, line 1: the log BINKD.LOG is not found (it does not exist), so the scan ends there with "
      "\"BINKD.LOG not found!!\" and exit status 0, and the logs listed after it are not read; it is what "
      "kestro-convert writes from binkd's logs, so run kestro-convert first: kestro-convert --once -o "}},
    {"listed log a directory",
     [](const NodeDir& n) {
       // The directory exists under the listed name, so the expected reason is that it is no file,
       // not that it does not exist.
       n.MakeDirectory("LOGS");
       n.Write("logfile.cfg", CrLf({"LOGS"}));
     },
     {"logfile.cfg, line 1: the log LOGS is not found (it is a directory, not a file)"}},
    {"listed log a FIFO",
     [](const NodeDir& n) {
       // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait without
       // end. The case passes only if the check tells the kind of file before it reads. The list
       // names it in lower case and the finding shows it upper-cased.
       mkfifo(n.PathOf("pipe.log").c_str(), 0644);
       n.Write("logfile.cfg", CrLf({"pipe.log"}));
     },
     {"logfile.cfg, line 1: the log PIPE.LOG is not found (it is no regular file (a FIFO, a socket or a device))"}},
    {"listed log without an 8.3 name",
     [](const NodeDir& n) {
       // The log exists under exactly the listed name, so the finding is about the name alone: two
       // dots do not fit 8.3. The suggested name drops the first dot, which leaves the eight
       // characters BINKDLOG and the extension 1.
       n.Write("binkd.log.1", CrLf(Session("First Sysop", "1:105/42")));
       n.Write("logfile.cfg", CrLf({"binkd.log.1"}));
     },
     {"logfile.cfg, line 1: \"binkd.log.1\" is no name DOS allows, and the log \"binkd.log.1\" has no 8.3 name, so "
      "every run stops there with \"Bad file name\"; rename the log (mv binkd.log.1 BINKDLOG.1) or give it that "
      "name with a link (ln -s binkd.log.1 BINKDLOG.1), and list BINKDLOG.1"}},
    {"listed log on another drive", [](const NodeDir& n) { n.Write("logfile.cfg", CrLf({"D:\\LOGS\\X.LOG"})); },
     {"logfile.cfg, line 1: \"D:\\LOGS\\X.LOG\" names a drive other than C:"}},
    {"log line too long", [](const NodeDir& n) { WriteLog(n, {std::string(33000, 'x')}); },
     {"MAILER.LOG, line 6: longer than the 32766 bytes a line may hold, so every run stops there with \"Out of "
      "string space\" until the log changes; shorten or remove the line"}},
    {"From line without a comma",
     [](const NodeDir& n) { WriteLog(n, {LogLine("IMFILREQ 1 entry"), LogLine("From 1:2/3 no comma")}); },
     {"MAILER.LOG, line 7: the From line of a request has no comma at or after column 18, so every run stops "
      "there with \"Illegal function call\" until the log changes"}},
    {"request whose entry grows too long, from the own net",
     [](const NodeDir& n) { WriteLog(n, Session(std::string(20000, 'A'), "2:250/" + std::string(15000, '1'))); },
     {"MAILER.LOG, line 10: the address of a request and the operator's name of the SysOp line before it make a "
      "pending entry longer than 32767 bytes, so every run stops there with \"Illegal function call\""}},
    {"address part beyond 16 bits", [](const NodeDir& n) { WriteLog(n, Request("2:99999/1")); },
     {"MAILER.LOG, line 8: the address \"2:99999/1\" of a request has a part outside -32768 to 32767, so every "
      "run stops with \"Overflow\" when it answers it, until the log changes"}},
    {"address without a zone", [](const NodeDir& n) { WriteLog(n, Request("5020/7")); },
     {"MAILER.LOG, line 8: the address \"5020/7\" of a request is not of the form zone:net/node, so every run "
      "stops with \"Illegal function call\""}},
    {"own-net address beyond 16 bits is never answered", [](const NodeDir& n) { WriteLog(n, Request("2:250/99999")); },
     {}, 0},
    {"history with a byte 26 before its end",
     [](const NodeDir& n) { n.Write("log.spm", "Log file Started\r\n\x1A" "3:640/12  |THIRD SYSOP   |\r\n"); },
     {"log.spm: a byte 26 at offset 18 ends its readable text, so the 28 bytes after it are never looked up and "
      "the systems in them are answered again; remove the byte: tr -d '\\032' < log.spm > log.new && mv log.new "
      "log.spm"}},
    {"history without a final line end",
     [](const NodeDir& n) { n.Write("log.spm", "Log file Started\r\n3:640/12  |THIRD SYSOP   |"); },
     {"log.spm: its last line has no line end, so the next system a run answers is appended to that line, and it "
      "is answered again by every later run; end the line: printf '\\r\\n' >> log.spm"}},
    {"netmail directory missing", [](const NodeDir& n) { std::filesystem::remove_all(n.PathOf("NETMAIL")); },
     {"KESTRO.CFG, line 1: the netmail directory \"NETMAIL\" does not exist, so a run with a request to answer "
      "stops with \"Path not found\"; create it (mkdir -p NETMAIL) or correct the line"}},
    {"netmail directory line empty",
     [](const NodeDir& n) { n.Write("KESTRO.CFG", CrLf(WithLine(Configuration, 1, ""))); },
     {"KESTRO.CFG, line 1: empty, so the answers would be written into the root directory /"}},
    {"message numbered to the end", [](const NodeDir& n) { n.Write("NETMAIL/32767.msg", "x"); },
     {"NETMAIL: holds a message numbered 32767, the highest a message can have, so a run with a request to "
      "answer stops with \"Overflow\""}},
    {"message numbered beyond 16 bits", [](const NodeDir& n) { n.Write("NETMAIL/40000.msg", "x"); },
     {"NETMAIL/40000.msg: its number is beyond 16 bits, so a run with a request to answer stops with "
      "\"Overflow\" in module FIDO"}},
    {"empty netmail directory", [](const NodeDir& n) { n.Remove("NETMAIL/1.msg"); },
     {"NETMAIL: holds no stored message, so the first answer would be 1.msg, which crashmail never exports; "
      "create an empty 1.msg first: touch NETMAIL/1.msg"}},
    {"history a symbolic link of the user's own, kept elsewhere on purpose",
     [](const NodeDir& n) {
       // The history is copied before it is removed, and removed before the link is made, since
       // symlink fails where the name already exists. The target is relative and so is looked up
       // in the directory of the link, the node itself. The link belongs to the user running the
       // check, which is what sets this case apart from WorkFileLinkOfAnotherUser.
       n.Write("elsewhere.spm", n.Read("log.spm"));
       n.Remove("log.spm");
       symlink("elsewhere.spm", n.PathOf("log.spm").c_str());
     },
     {}, 0},
    {"report a dangling symbolic link", [](const NodeDir& n) { symlink("/nonexistent", n.PathOf("kestro.msg").c_str()); },
     {"kestro.msg: a symbolic link to \"/nonexistent\", which leads nowhere, so every run stops there with \"File "
      "not found\"; remove the link (rm kestro.msg)"}},
    {"read-only report",
     [](const NodeDir& n) {
       // Written first and made read-only after, because mode 0444 would keep an ordinary user
       // from writing the content. The case is not skipped for root, whom the host does not hold
       // to that mode, so the finding is expected there as well.
       n.Write("kestro.msg", "old\r\n");
       chmod(n.PathOf("kestro.msg").c_str(), 0444);
     },
     {"kestro.msg: read-only, so every run stops with \"Path/File access error\" when it deletes the last run's "
      "report; make it writable: chmod u+w kestro.msg"}},
    {"answer text too long", [](const NodeDir& n) { n.Write("MESSAGE.TXT", CrLf(Lines(400, std::string(99, 'x')))); },
     {"MESSAGE.TXT: 40400 bytes with its line ends, more than the 32767 one answer may hold"}},
    // System files in the place of work files: a FIFO, or a socket its
    // program left.
    {"history a FIFO",
     [](const NodeDir& n) {
       // mkfifo fails on a name that exists, so the good history has to go first. As its result is
       // not looked at, a FIFO that was not made would show only as a missing finding.
       n.Remove("log.spm");
       mkfifo(n.PathOf("log.spm").c_str(), 0644);
     },
     {"log.spm: a FIFO, not a regular file, so every run stops with \"Path/File access error\" when it adds an "
      "answered system to the history; remove it: rm log.spm"}},
    {"pending list a socket", [](const NodeDir& n) { LeaveSocket(n.PathOf("kestro.log")); },
     {"kestro.log: a socket, not a regular file, so every run stops with \"Path/File access error\" when it "
      "deletes the last run's pending list; remove it: rm kestro.log"}},
    // A process id beyond any the host hands out.
    {"hidden file of a killed kestro-convert", [](const NodeDir& n) { n.Write(".convert-99999999-0.tmp", "half"); },
     {".convert-99999999-0.tmp: the hidden file of a kestro-convert that was killed while it wrote its output; no "
      "run reads it, and the next kestro-convert writing beside it removes it, or remove it: rm "
      ".convert-99999999-0.tmp"},
     0},
    {"temporary file left by a killed run", [](const NodeDir& n) { n.Write("NETMAIL/.kestro-4242-0", "partial"); },
     {"NETMAIL/.kestro-4242-0: a temporary file of a run that was killed while it wrote an answer (or of one "
      "writing now); no tosser reads it, and the next run removes it once its run has ended"}, 0},
};

// True when the text begins the output or follows a line end, so a finding quoted in the middle of
// another line does not count. It matches a prefix: whatever follows the text on that line is left
// unchecked.
bool StartsALine(const std::string& output, const std::string& text) {
  return output.starts_with(text) || output.find("\n" + text) != std::string::npos;
}

// Each case gets its own node, changed before the first snapshot, so that the comparison at the
// end sees only what the check did. The findings are looked for one by one and in no particular
// order; the line count then rules out further ones.
TEST(CheckTest, EachProblemIsNamedAndNothingIsChanged) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    NodeDir node;
    WriteGoodNode(node);
    c.change(node);
    std::string before = Snapshot(node.path());
    RunResult check = RunBuiltKestro(node, {"--check"});
    EXPECT_EQ(check.status, c.status) << check.output;
    for (const std::string& finding : c.findings) EXPECT_TRUE(StartsALine(check.output, finding)) << check.output;
    // Every finding and the summary, one line each.
    size_t lines = static_cast<size_t>(std::count(check.output.begin(), check.output.end(), '\n'));
    // The summary line is the one added. A case with two findings, such as the LF log over 32 KB,
    // needs three lines, and a case with none needs just the summary. An unexpected finding fails
    // here even when all the expected ones are present.
    EXPECT_EQ(lines, c.findings.size() + 1) << check.output;
    EXPECT_TRUE(StartsALine(check.output, "kestro --check: ")) << check.output;
    EXPECT_EQ(check.errors, "");
    EXPECT_EQ(Snapshot(node.path()), before) << "the check changed the node directory";
  }
}

// The whole output is compared, so a single extra note would fail the test. The run comes last
// because it writes to the node: the check has to see the directory as WriteGoodNode left it.
TEST(CheckTest, GoodNodeHasNothingToReport) {
  NodeDir node;
  WriteGoodNode(node);
  RunResult check = RunBuiltKestro(node, {"--check"});
  EXPECT_EQ(check.status, ExitOrdinary);
  EXPECT_EQ(check.output, "kestro --check: nothing found that would stop or mislead a run in " + node.path() + "\n");
  // And the run agrees.
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, ExitOrdinary) << run.output;
  // 1.msg is already there, so the first answer takes the next number. Its presence shows that the
  // run got as far as answering, beyond merely ending with the ordinary status.
  EXPECT_TRUE(node.Exists("NETMAIL/2.msg"));
}

TEST(CheckTest, ProblemsAreCountedAndNotesAreNot) {
  NodeDir node;
  WriteGoodNode(node);
  node.Remove("MESSAGE.TXT");
  node.Write("KESTRO.CFG", CrLf(WithLine(Configuration, 8, "Y")));
  node.Write("NETMAIL/.kestro-1-0", "");
  RunResult check = RunBuiltKestro(node, {"--check"});
  EXPECT_EQ(check.status, ExitWithProblems);
  EXPECT_TRUE(check.output.ends_with("kestro --check: 2 problems found (1 note) in " + node.path() + "\n"))
      << check.output;
}

// Bytes from a log never reach the terminal as they are.
TEST(CheckTest, ControlBytesOfTheNodeAreShownInCaretNotation) {
  NodeDir node;
  WriteGoodNode(node);
  // The net 99999 lies beyond 16 bits, which makes the check quote the address and with it the
  // escape byte. Caret notation shows a control byte as "^" and the character 64 above it: 27 + 64
  // = 91, which is "[", so the escape and the "[31m" after it appear as "^[[31m".
  WriteLog(node, Request("2:99999/1\x1b[31m"));
  RunResult check = RunBuiltKestro(node, {"--check"});
  EXPECT_NE(check.output.find("\"2:99999/1^[[31m\""), std::string::npos) << check.output;
  // Searches the whole output, so the raw byte may not slip through in any other finding or in the
  // summary either.
  EXPECT_EQ(check.output.find('\x1b'), std::string::npos);
}

// A run never writes through a link another user made (the mailer's
// account, in a node directory it may write): every run stops there.
TEST(CheckTest, WorkFileLinkOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  NodeDir node;
  WriteGoodNode(node);
  node.Write("elsewhere.spm", node.Read("log.spm"));
  node.Remove("log.spm");
  ASSERT_EQ(symlink("elsewhere.spm", node.PathOf("log.spm").c_str()), 0);
  // lchown changes the owner of the link itself, where chown would follow it and change
  // elsewhere.spm. The test runs as root here, so the id 65534 makes the link another user's. The
  // calls are asserted because without the foreign owner the same link is a case with no finding.
  ASSERT_EQ(lchown(node.PathOf("log.spm").c_str(), 65534, 65534), 0);
  std::string before = Snapshot(node.path());
  RunResult check = RunBuiltKestro(node, {"--check"});
  EXPECT_EQ(check.status, ExitWithProblems);
  EXPECT_TRUE(StartsALine(check.output, "log.spm: a symbolic link to \"elsewhere.spm\" that belongs to another "
                                        "user, which a run never writes through: every run stops there with "
                                        "\"Path/File access error\"; make it a plain file of the node directory "
                                        "(cp --remove-destination elsewhere.spm log.spm)"))
      << check.output;
  EXPECT_EQ(Snapshot(node.path()), before);
  // Run only after the snapshots are compared, since a run may change the node. It confirms that
  // the finding is true: the run really fails, and does so even as root.
  EXPECT_EQ(RunBuiltKestro(node).status, ExitFailure) << "and a run stops there";
}

// A netmail directory this user may not list is one problem: the numbers
// it holds cannot be seen, and the check says nothing of them.
TEST(CheckTest, NetmailDirectoryTheUserMayNotListIsOneProblem) {
  // Root is not held back by directory modes, so the check must run as another user, and only root
  // can start it as one. Where either root or setpriv is lacking, the test is skipped, not failed.
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  struct Listing {
    mode_t mode;
    const char* finding;
  };
  // The user 65534 neither owns the directory nor shares its group, so the last digit decides.
  // With 0700 it has no rights at all, and the finding is about creating files. With 0733 it may
  // enter and create files but not read the names, and the finding is about listing.
  const Listing cases[] = {
      {0700, "NETMAIL: this user may not create files in the netmail directory"},
      {0733, "NETMAIL: this user may not list the netmail directory, so a run cannot see which numbers are taken"},
  };
  for (const Listing& c : cases) {
    SCOPED_TRACE(c.mode);
    NodeDir node;
    WriteGoodNode(node);
    // Opens the node directory to everyone, so that the user can enter it and the mode of the
    // netmail directory alone decides the expected finding.
    chmod(node.path().c_str(), 0777);
    chmod(node.PathOf("NETMAIL").c_str(), c.mode);
    // Both ids change, and --clear-groups drops the supplementary groups of root, which could
    // otherwise still grant access through the group bits.
    RunResult check = RunProgram(node.path(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups", KESTRO_BINARY, "--check"});
    EXPECT_TRUE(StartsALine(check.output, c.finding)) << check.output;
    // The directory does hold 1.msg, but this user cannot see it. Taking an unreadable directory
    // for an empty one would give the false advice to create that file.
    EXPECT_EQ(check.output.find("holds no stored message"), std::string::npos) << check.output;
  }
}

TEST(CheckTest, NetmailDirectoryTheUserMayNotWriteTo) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  // Only the node directory gets an explicit mode below; the netmail directory keeps the one it
  // was made with, and the first expected finding needs that mode to deny others the right to
  // write.
  NodeDir node;
  WriteGoodNode(node);
  chmod(node.path().c_str(), 0755);  // others may enter the node, not write to it or its netmail directory
  std::string before = Snapshot(node.path());
  RunResult check = RunProgram(node.path(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups", KESTRO_BINARY, "--check"});
  EXPECT_EQ(check.status, ExitWithProblems);
  EXPECT_TRUE(StartsALine(check.output, "NETMAIL: this user may not create files in the netmail directory, so a "
                                        "run with a request to answer stops with \"Path/File access error\""))
      << check.output;
  // The node directory is refused separately from the netmail directory, so both findings are
  // expected. The second names the directory by its full path.
  EXPECT_TRUE(StartsALine(check.output, "the node directory " + node.path() + ": this user may not create files"))
      << check.output;
  // Taken as root, before and after, so the snapshots can read the whole node whatever the modes
  // deny to the user of the check.
  EXPECT_EQ(Snapshot(node.path()), before);
}

}  // namespace
}  // namespace kestro::e2e
