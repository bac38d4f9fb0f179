// SPDX-License-Identifier: GPL-2.0-or-later
// The request journal as runs write it, and kestro --report over it: the
// report counts what the runs decided, skips what was edited into the
// journal by hand, keeps 80 columns, draws the chart the journal holds and
// posts itself as a stored message.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

// How many lines of `text` hold `part`.
size_t LinesHolding(const std::string& text, std::string_view part) {
  // Counts lines, not occurrences: a line that holds `part` twice adds one. The tests rely on this
  // to equate lines with requests or decisions.
  size_t count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

// A newline at the end adds no empty line, while a last line without one is still returned.
// Carriage returns stay in the lines.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The count the report gives for `decision` ("answered", "own net", ...).
std::string ReportedCount(const std::string& report, const std::string& decision) {
  // The two spaces after the name tell "answered" from "answered before", where a single space
  // follows the word. The count is what stands after the last space, so "answered    12" gives
  // "12". With no such line the result is a text that equals no number, and the failed comparison
  // then names the missing decision.
  for (const std::string& line : LinesOf(report)) {
    if (line.starts_with(decision + "  ")) return line.substr(line.find_last_of(' ') + 1);
  }
  return "<no line for " + decision + ">";
}

// Builds one whole line, newline included, with "fidonet" and "log" fixed. The name comes last and
// may hold spaces, as in "Good Sysop".
std::string JournalLine(std::string_view time, std::string_view address, std::string_view decision,
                        std::string_view name) {
  return std::string(time) + " " + std::string(address) + " fidonet log " + std::string(decision) + " " +
         std::string(name) + "\n";
}

class JournalReportTest : public NodeTest {
 protected:
  // Every test starts from a configured node with an answer text but without a kestro.conf of its
  // own; tests that need settings write them before the run.
  void SetUp() override {
    Configure();
    AnswerText({"Thanks for calling."});
  }
  void Settings(const std::string& lines) { node.Write("kestro.conf", lines); }
  // Takes the arguments by value so that --report can be put in front of them. Called without any,
  // it asks for the report over its default span.
  RunResult Report(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), "--report");
    return RunBuiltKestro(node, arguments);
  }
};

TEST_F(JournalReportTest, APlainRunAndJournalNoWriteNoJournal) {
  // The log holds a request from outside the own net, so the missing journal is due to the
  // settings and not to a run without work. No kestro.conf and "journal no" must come to the same.
  Logs({{"MAILER.LOG", Session("Far Away", "1:1/1")}});
  ASSERT_EQ(RunBuiltKestro(node, {"-q", "-s"}).status, ExitOrdinary);
  EXPECT_FALSE(node.Exists("kestro.jnl"));
  Settings("journal no\n");
  ASSERT_EQ(RunBuiltKestro(node, {"-q", "-s"}).status, ExitOrdinary);
  EXPECT_FALSE(node.Exists("kestro.jnl"));
}

// Runs over generated logs: what the report counts is what the runs did,
// counted apart from the journal: the answers in the netmail directory, the
// dupes in the transcripts, the own-net requests in the logs.
TEST_F(JournalReportTest, TheReportCountsWhatTheRunsDecided) {
  Settings("journal yes\n");
  size_t ownNet = 0;
  size_t dupes = 0;
  size_t requests = 0;
  // Each seed gives a different log under the same name, while the netmail directory and the
  // journal carry over from run to run. The counts from logs and transcripts are therefore summed
  // over the rounds.
  for (int seed : {3, 5, 8}) {
    RunResult log = RunProgram(node.path(), {KESTRO_LOG_GENERATOR, "--lines", "4000", "--freq-every", "40",
                                             "--seed", std::to_string(seed), "--own-net-share", "0.3"});
    ASSERT_EQ(log.status, 0);
    node.Write("MAILER.LOG", log.output);
    node.Write("logfile.cfg", "MAILER.LOG\r\n");
    requests += LinesHolding(log.output, "IMFILREQ");
    ownNet += LinesHolding(log.output, "From 2:250/");
    RunResult run = RunBuiltKestro(node, {"-q", "-s"});
    ASSERT_EQ(run.status, ExitOrdinary) << run.output;
    dupes += LinesHolding(run.output, "Skipping dupe send to: ");
  }
  // Counted once, after the last run, because the answers of all three runs lie in the directory
  // together.
  size_t answers = node.List("NETMAIL").size();
  // These guards make sure that each kind did occur; with a count of zero the comparisons below
  // would prove little.
  ASSERT_GT(answers, 0u);
  ASSERT_GT(dupes, 0u);
  ASSERT_GT(ownNet, 0u);
  // Every request must have ended in exactly one of the three ways. This ties the independent
  // counts together before the journal is held against them.
  ASSERT_EQ(answers + dupes + ownNet, requests);

  std::string journal = node.Read("kestro.jnl");
  // The spaces on both sides matter: " answered " does not match " answered-before ", which has a
  // hyphen after the word.
  EXPECT_EQ(LinesHolding(journal, " answered "), answers);
  EXPECT_EQ(LinesHolding(journal, " answered-before "), dupes);
  EXPECT_EQ(LinesHolding(journal, " own-net "), ownNet);

  // No span is given, so the default one has to take in the runs just made.
  RunResult report = Report();
  ASSERT_EQ(report.status, ExitOrdinary) << report.errors;
  EXPECT_EQ(ReportedCount(report.output, "answered"), std::to_string(answers));
  EXPECT_EQ(ReportedCount(report.output, "answered before"), std::to_string(dupes));
  EXPECT_EQ(ReportedCount(report.output, "own net"), std::to_string(ownNet));
  EXPECT_EQ(ReportedCount(report.output, "refused"), "0");
  EXPECT_EQ(LinesHolding(report.output, std::to_string(requests) + " requests from "), 1u);
  // A journal written by the runs alone must be read without a single line being skipped.
  EXPECT_EQ(report.output.find("skipped"), std::string::npos);
}

// The nodelist's refusals as the transcript shows them ("Not sending to
// ..."), counted against the journal and the report: an unlisted system is
// refused, a Down node left for the run that finds it up again.
TEST_F(JournalReportTest, TheNodelistsDecisionsAreJournaled) {
  // Node 1:106/5 is listed and 1:106/6 is Down, while 1:106/99 is not in the list. With the sysop
  // from 2:250/7 the four sessions below give one request each that is answered, left, refused and
  // own net.
  node.Write("NODELIST.TXT", CrLf({"Zone,1,America,US,Z1,-,300", "Host,106,Net,Portland,H,-,300",
                                   ",5,Box,Portland,Richard_Walker,-,300", "Down,6,Gone,Portland,D,-,300"}));
  Settings("journal yes\nnodelist NODELIST.TXT\n");
  Logs({{"MAILER.LOG", Join({Session("Richard Walker", "1:106/5"), Session("Dieter Down", "1:106/6"),
                             Session("Nobody Listed", "1:106/99"), Session("Own Sysop", "2:250/7")})}});
  RunResult run = RunBuiltKestro(node, {"-q", "-s"});
  ASSERT_EQ(run.status, ExitOrdinary) << run.output;
  size_t unlisted = LinesHolding(run.output, "Not sending to unlisted node: ");
  size_t down = LinesHolding(run.output, "Not sending to Down node: ");
  // Without this, two counts of zero from a changed transcript text could agree with an empty
  // journal.
  ASSERT_EQ(unlisted + down, 2u) << run.output;
  std::string journal = node.Read("kestro.jnl");
  EXPECT_EQ(LinesHolding(journal, " log refused "), unlisted);
  EXPECT_EQ(LinesHolding(journal, " log left "), down);
  EXPECT_NE(journal.find(" 1:106/6 fidonet log left Dieter Down\n"), std::string::npos) << journal;
  RunResult report = Report();
  EXPECT_EQ(ReportedCount(report.output, "refused"), std::to_string(unlisted));
  // The journal's word "left" appears in the report as "left for a later run", so the two are
  // looked up under different names.
  EXPECT_EQ(ReportedCount(report.output, "left for a later run"), std::to_string(down));
  EXPECT_EQ(ReportedCount(report.output, "answered"), "1");
  EXPECT_EQ(ReportedCount(report.output, "own net"), "1");
}

TEST_F(JournalReportTest, HostileJournalLinesAreSkippedAndCountedAtTheEnd) {
  // Only this line and the one named "Later" are good. The other five lack fields, hold a control
  // byte, run to 100,000 bytes, go back in time from 20 to 1 December, or break off without a
  // newline, which gives the 5 expected at the end.
  std::string good = JournalLine("2026-12-20T10:00:00Z", "1:1/1", "answered", "Good Sysop");
  node.Write("kestro.jnl", good +                                                    //
                               "2026-12-20T10:00:01Z 1:1/1 fidonet log\n" +            // fields missing
                               JournalLine("2026-12-20T10:00:02Z", "1:1/1", "answered", "Bell\x07") +
                               std::string(100000, 'A') + "\n" +                       // 100,000 bytes
                               JournalLine("2026-12-01T10:00:00Z", "1:1/2", "answered", "Too Early") +
                               JournalLine("2026-12-21T10:00:00Z", "1:1/3", "answered-before", "Later") +
                               "2026-12-21T11:00:00Z 1:1/3 fidonet lo");               // cut off
  // The span starts in November so that the line of 1 December lies inside it: it must be skipped
  // for being out of order, not left out for its date.
  RunResult report = Report({"--since", "2026-11-01", "--until", "2026-12-31"});
  ASSERT_EQ(report.status, ExitOrdinary) << report.errors;
  EXPECT_EQ(ReportedCount(report.output, "answered"), "1");
  EXPECT_EQ(ReportedCount(report.output, "answered before"), "1");
  EXPECT_TRUE(report.output.ends_with(
      "\n5 journal lines skipped: not well formed, cut off or out of date order.\n"))
      << report.output;
}

TEST_F(JournalReportTest, NamesOfAnyLengthAndByteKeepTheColumns) {
  std::string journal;
  std::string highBytes;
  // All 128 byte values above ASCII go into every name, so each has to come out in a form that
  // keeps the line's width.
  for (int byte = 128; byte < 256; ++byte) highBytes += static_cast<char>(byte);
  // The addresses and network names differ by their number, so the report gets 20 separate
  // systems. An address alone is 79 or 80 bytes long, too much for a line that must stay below 80
  // with its other columns.
  for (int i = 0; i < 20; ++i) {
    std::string address = "2:5020/" + std::string(40, '7') + std::to_string(i) + "@" + std::string(30, 'd');
    journal += "2026-12-20T10:00:00Z " + address + " " + std::string(24, 'n') + std::to_string(i) + " log answered " +
               std::string(300, 'W') + highBytes + "^[[2J\n";
  }
  node.Write("kestro.jnl", journal);
  for (std::string charset : {"ascii", "cp437"}) {
    RunResult report = Report({"--since", "2026-12-14", "--until", "2026-12-20", "--charset", charset});
    ASSERT_EQ(report.status, ExitOrdinary) << report.errors;
    for (const std::string& line : LinesOf(report.output)) {
      // Both character sets use one byte for a character, so the size in bytes is the width in
      // columns: 79 at most.
      EXPECT_LT(line.size(), 80u) << charset << ": " << line;
      // The cast matters where char is signed: a byte such as 0xC4 would be negative there and
      // fail the test although it is no control byte.
      for (char c : line) ASSERT_GE(static_cast<unsigned char>(c), 32) << charset << ": " << line;
    }
  }
}

TEST_F(JournalReportTest, WrongSpansAndStrayOptionsAreUsageErrorsThatTouchNothing) {
  // With a good journal in place, a refusal can only come from the arguments.
  node.Write("kestro.jnl", JournalLine("2026-12-20T10:00:00Z", "1:1/1", "answered", "A"));
  std::string before = Snapshot(node.path());
  // The first two spans end before they begin, and 30 February is no date. --since and --svg
  // appear without --report, and --post fails because no kestro.conf names an area.
  const std::vector<std::string> refused[] = {
      {"--report", "--since", "2026-12-21", "--until", "2026-12-20"},
      {"--report", "--since", "today", "--until", "today-1"},
      {"--report", "--since", "2026-02-30"},
      {"--report", "--until", "yesterday"},
      {"--report", "--charset", "utf8"},
      {"--report", "--check"},
      {"--since", "2026-12-01"},
      {"--svg", "chart.svg"},
      {"--report", "--post"},  // no report-area
  };
  for (const auto& arguments : refused) {
    // Uses the second argument as the label, so every case in the table must have at least two.
    SCOPED_TRACE(arguments[1]);
    RunResult run = RunBuiltKestro(node, arguments);
    EXPECT_EQ(run.status, ExitUsage) << run.output;
    EXPECT_NE(run.errors, "");
    EXPECT_EQ(Snapshot(node.path()), before);
  }
}

// The chart read as XML by Python's own parser: every part of every bar is
// a day's count of one decision, as the journal has it, and its height is
// in proportion to that count.
TEST_F(JournalReportTest, TheChartIsXmlAndItsBarsAreTheJournals) {
  // Holds only pairs that occur. A bar drawn for a count of zero would add a key to `drawn` and
  // make the two maps differ.
  std::map<std::string, int> expected;  // "day decision" -> requests
  std::string journal;
  const char* decisions[] = {"answered", "answered-before", "own-net", "refused", "left"};
  for (int day = 14; day <= 20; ++day) {
    // Gives the days uneven loads from 1 to 10 requests: day 14 has 98 % 11 = 10, day 19 has 133 %
    // 11 = 1.
    for (int i = 0; i < (day * 7) % 11; ++i) {
      // Starting at the day's number shifts the decisions from day to day. Day 14 gets each of the
      // five twice, while day 19 gets one "left", since 19 % 5 = 4.
      std::string decision = decisions[(day + i) % 5];
      journal += JournalLine("2026-12-" + std::to_string(day) + "T10:00:00Z", "1:1/" + std::to_string(i), decision,
                             "Sysop");
      ++expected["2026-12-" + std::to_string(day) + " " + decision];
    }
  }
  node.Write("kestro.jnl", journal);
  RunResult chart = Report({"--since", "2026-12-14", "--until", "2026-12-20", "--svg", "chart.svg"});
  ASSERT_EQ(chart.status, ExitOrdinary) << chart.errors;
  EXPECT_EQ(chart.output, "");
  // A failed assert or a parse error ends Python with a nonzero status, which the check on
  // `parsed` catches. ElementTree puts the namespace in braces before each tag, hence the prefix.
  // Only rectangles of class "bar" are printed, so others in the drawing do not count.
  const char* script =
      "import sys, xml.etree.ElementTree as ET\n"
      "svg = '{http://www.w3.org/2000/svg}'\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "assert root.tag == svg + 'svg'\n"
      "assert root.find(svg + 'title') is not None\n"
      "for bar in root.iter(svg + 'rect'):\n"
      "    if bar.get('class') == 'bar':\n"
      "        print(bar.get('data-day'), bar.get('data-decision'), bar.get('data-count'), bar.get('height'))\n";
  RunResult parsed = RunProgram(node.path(), {"/usr/bin/python3", "-c", script, node / "chart.svg"});
  ASSERT_EQ(parsed.status, 0) << parsed.errors;
  std::map<std::string, int> drawn;
  // Zero means that no bar has been read yet. The first bar sets the scale, and the rest must
  // match it within 0.02, so the test does not depend on the chart's actual size.
  double heightPerRequest = 0;
  for (const std::string& line : LinesOf(parsed.output)) {
    std::istringstream fields(line);
    std::string day, decision;
    int count = 0;
    double height = 0;
    fields >> day >> decision >> count >> height;
    drawn[day + " " + decision] += count;
    if (heightPerRequest == 0) heightPerRequest = height / count;
    EXPECT_NEAR(height, heightPerRequest * count, 0.02) << line;
  }
  EXPECT_EQ(drawn, expected);
}

TEST_F(JournalReportTest, PostWritesTheReportAsAStoredMessageIntoTheArea) {
  node.MakeDirectory("STATS");
  Settings("report-area STATS\nreport-to Everybody\n");
  node.Write("kestro.jnl", JournalLine("2026-12-20T10:00:00Z", "1:1/1", "answered", "A"));
  RunResult post = Report({"--since", "2026-12-14", "--until", "2026-12-20", "--post"});
  ASSERT_EQ(post.status, ExitOrdinary) << post.errors;
  EXPECT_EQ(post.output, "kestro --report: posted as message 1 in STATS\n");
  std::string message = node.Read("STATS/1.msg");
  // A stored message has a fixed header of 190 bytes. The assertion also protects the substr calls
  // below, which throw when they start past the end.
  ASSERT_GT(message.size(), 190u);
  // Sender, recipient and subject sit at offsets 0, 36 and 72 of the header. Each length counts
  // the closing NUL, such as 24 characters and 1 here, so a longer text in the field would fail.
  EXPECT_EQ(message.substr(0, 25), std::string("Node 2:250/101 File Desk") + '\0');
  EXPECT_EQ(message.substr(36, 10), std::string("Everybody") + '\0');
  EXPECT_EQ(message.substr(72, 39), std::string("File requests 2026-12-14 to 2026-12-20") + '\0');
  // The literal is split after \x01 because F is a hex digit and would otherwise be read as part
  // of the escape.
  const std::string control = "\x01INTL 2:250/101 2:250/101\r\x01" "FLAGS  \r";
  EXPECT_EQ(message.substr(190, control.size()), control);
  // The same span is reported again, this time to the output, to get the text that the message
  // must carry.
  RunResult shown = Report({"--since", "2026-12-14", "--until", "2026-12-20"});
  std::string body = shown.output;
  // The message ends its lines with CR LF. Stepping by 2 passes the pair just written; a step of 1
  // would find the same newline again and never finish. The comparison runs to the end of the
  // file, so nothing may follow the text.
  for (size_t at = 0; (at = body.find('\n', at)) != std::string::npos; at += 2) body.replace(at, 1, "\r\n");
  EXPECT_EQ(message.substr(190 + control.size()), body);
}

// With kludges yes a posted report carries the control lines of an answer;
// its CHRS names code page 437 when the report is drawn in it.
TEST_F(JournalReportTest, APostedReportCarriesTheKludgesOfAnAnswer) {
  node.MakeDirectory("STATS");
  node.Write("kestro.jnl", JournalLine("2026-12-20T10:00:00Z", "1:1/1", "answered", "A"));
  for (std::string charset : {"ascii", "cp437"}) {
    SCOPED_TRACE(charset);
    Settings("report-area STATS\nkludges yes\n");
    // With -q the "posted as message" line is left out, so the output must be empty.
    RunResult post = Report({"--since", "2026-12-14", "--until", "2026-12-20", "--post", "--charset", charset, "-q"});
    ASSERT_EQ(post.status, ExitOrdinary) << post.errors;
    EXPECT_EQ(post.output, "");
    std::vector<std::string> posted = node.List("STATS");
    std::string message = node.Read("STATS/" + posted.back());
    EXPECT_NE(message.find("\x01MSGID: 2:250/101 "), std::string::npos);
    EXPECT_NE(message.find("\x01PID: KESTRO "), std::string::npos);
    // Checks both directions at once: the CHRS line must be there for cp437 and must be absent for
    // ascii.
    EXPECT_EQ(message.find("\x01" "CHRS: CP437 2\r") != std::string::npos, charset == "cp437");
    // Clears the area so that the next round looks at its own message.
    node.Remove("STATS/" + posted.back());
  }
}

TEST_F(JournalReportTest, ARunDropsTheMonthsPastJournalKeep) {
  Settings("journal yes\njournal-keep 30\n");
  // A date in 2020 is more than 30 days past whenever the test runs. The lines are well formed, so
  // it is their age that removes them.
  std::string old = JournalLine("2020-01-05T10:00:00Z", "1:1/1", "answered", "Long Ago");
  node.Write("kestro.jnl", old + old);
  Logs({{"MAILER.LOG", Session("Far Away", "1:1/9")}});
  ASSERT_EQ(RunBuiltKestro(node, {"-q", "-s"}).status, ExitOrdinary);
  std::vector<std::string> lines = LinesOf(node.Read("kestro.jnl"));
  // Both old lines must be gone and the run's own answer kept, so dropping does not cost the new
  // entry.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" 1:1/9 fidonet log answered Far Away"), std::string::npos);
}

}  // namespace
}  // namespace kestro::e2e
