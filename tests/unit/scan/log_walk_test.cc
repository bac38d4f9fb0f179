// SPDX-License-Identifier: GPL-2.0-or-later
// The walk of the logs in process, with a visitor that records what it
// meets: which requests a log holds, in which order the rules of a request
// apply, where the walk stops and with which step, and what a missing log
// does. Linked with the scan's layer alone, as the run and the check use it.
#include "scan/log_walk.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "helpers/temporary_directory.h"
#include "platform/posix_file_system.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

using Lines = std::vector<std::string>;

using testing::CrLf;

std::string LogLine(const std::string& text) { return "+ 10:41:25  " + text; }
Lines Request(const std::string& sysop, const std::string& address) {
  return {LogLine("SysOp: " + sysop), LogLine("IMFILREQ 0B27A411.REQ"), LogLine("Request FILES.ZIP"),
          LogLine("From " + address + ", 1 file(s) requested")};
}
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Everything the walk hands its visitor, as one line each.
class RecordingVisitor : public LogVisitor {
 public:
  explicit RecordingVisitor(bool missingEndsTheWalk) : missingEnds_(missingEndsTheWalk) {}

  bool Missing(const Text& logName) override {
    events.push_back("missing " + logName);
    return missingEnds_;
  }
  void Opened(const Text& logName) override { events.push_back("opened " + logName); }
  void Counted(size_t count) override { counted += count; }
  void Found(const Text& entry, int64_t number) override {
    events.push_back("found " + std::to_string(number) + " " + entry);
  }
  void PassedOver(std::string_view address, std::string_view sysopName) override {
    events.push_back("passed over " + Text(address) + " " + Text(sysopName));
  }

  Lines events;
  size_t counted = 0;

 private:
  bool missingEnds_;
};

struct Walked {
  Lines events;
  size_t counted = 0;
  std::optional<Failure> stop;
};

Walked Walk(const std::vector<std::pair<std::string, Lines>>& logs, const Lines& list,
            const std::vector<Text>& ownNets = {"2:250/"}, bool missingEnds = true) {
  testing::TemporaryDirectory node;
  for (const auto& [name, lines] : logs) node.Write(name, CrLf(lines));
  node.Write("logfile.cfg", CrLf(list));
  platform::PosixFileSystem fileSystem(node.path());
  FileTable files(fileSystem);
  DirectoryLookup lookup(fileSystem);
  RecordingVisitor visitor(missingEnds);
  ScanState state;
  Walked walked;
  walked.stop = FailureOf([&] { WalkLogs(files, lookup, ownNets, state, visitor); });
  walked.events = visitor.events;
  walked.counted = visitor.counted;
  return walked;
}

TEST(LogWalkTest, FindsTheRequestsOfEveryLogInOrder) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Lines>> logs;
    Lines events;
  } cases[] = {
      {"one request from outside, one from the own net",
       {{"MAILER.LOG", Join({Request("First Sysop", "1:105/42"), Request("Own Sysop", "2:250/7")})}},
       {"opened MAILER.LOG", "found 4 1:105/42  |First Sysop   |", "passed over 2:250/7 Own Sysop"}},
      {"the SysOp line of one log names the requester in the next",
       {{"FIRST.LOG", {LogLine("SysOp: Early Bird")}},
        {"SECOND.LOG", {LogLine("IMFILREQ x"), LogLine("From 1:105/42, x")}}},
       {"opened FIRST.LOG", "opened SECOND.LOG", "found 2 1:105/42  |Early Bird   |"}},
      {"only From 1 to From 6 end a request; the line after the request mark may be one",
       {{"MAILER.LOG",
         {LogLine("IMFILREQ x"), LogLine("From 7:1/1, x"), LogLine("From 0:1/1, x"), LogLine("From 6:1/1, x")}}},
       {"opened MAILER.LOG", "found 4 6:1/1  |   |"}},
      {"lines on the way that hold \"From \" but no From line, and more than a read window of them",
       {{"MAILER.LOG", Join({{LogLine("IMFILREQ x")}, Lines(3, LogLine("From the archive, x")),
                             Lines(10000, LogLine("Request FILES.ZIP, no password")), {LogLine("From 3:1/1, x")}})}},
       {"opened MAILER.LOG", "found 10005 3:1/1  |   |"}},
      {"a request mark whose From line never comes",
       {{"MAILER.LOG", {LogLine("SysOp: Someone"), LogLine("IMFILREQ x"), LogLine("no From here")}}},
       {"opened MAILER.LOG"}},
  };
  for (const Case& c : cases) {
    Lines list;
    for (const auto& [name, lines] : c.logs) list.push_back(name);
    Walked walked = Walk(c.logs, list);
    EXPECT_FALSE(walked.stop) << c.what << ": " << walked.stop->Line();
    EXPECT_EQ(walked.events, c.events) << c.what;
  }
}

// A listed log that is missing ends the walk when the visitor says so (the
// run), and leaves the logs after it to be walked when it does not (the
// check); a blank line and a name DOS refuses stop the walk, naming the
// list's line.
TEST(LogWalkTest, MissingAndRefusedListedLogs) {
  std::vector<std::pair<std::string, Lines>> logs = {{"MAILER.LOG", Request("First Sysop", "1:105/42")}};
  Walked ending = Walk(logs, {"GONE.LOG", "MAILER.LOG"});
  EXPECT_EQ(ending.events, (Lines{"missing GONE.LOG"}));
  Walked goingOn = Walk(logs, {"GONE.LOG", "MAILER.LOG"}, {"2:250/"}, false);
  EXPECT_EQ(goingOn.events, (Lines{"missing GONE.LOG", "opened MAILER.LOG", "found 4 1:105/42  |First Sysop   |"}));

  struct Refused {
    const char* listed;
    std::string message, file;
  } refusals[] = {{"", "Bad file name or number", "logfile.cfg"}, {"MAIL+ER.LOG", "Bad file name", "MAIL+ER.LOG"}};
  for (const Refused& r : refusals) {
    Walked refused = Walk(logs, {"MAILER.LOG", r.listed});
    ASSERT_TRUE(refused.stop) << '"' << r.listed << '"';
    EXPECT_EQ(refused.stop->message, r.message) << '"' << r.listed << '"';
    EXPECT_EQ(refused.stop->file, r.file) << '"' << r.listed << '"';
    EXPECT_EQ(refused.events.size(), 2U) << "the log before it was walked";
  }
  EXPECT_EQ(Walk(logs, {"MAIL+ER.LOG"}).stop->step, LookingUpAListedLog);
}

// The rules of a request in the run's order: the address is read and the
// entry's length checked whatever the net, so a request that cannot make an
// entry stops the walk even from the own net; each stop names the log and
// the From line.
TEST(LogWalkTest, StopsOfARequestNameTheLogAndTheFromLine) {
  const std::string longName(20000, 'A');
  const std::string longNumber(15000, '1');
  struct Case {
    const char* what;
    Lines log;
    Step step;
    std::string message;
  } cases[] = {
      {"a From line without its comma", {LogLine("IMFILREQ x"), LogLine("From 1:105/42 and no comma")},
       ReadingARequestAddress, "Illegal function call"},
      {"an entry too long from outside", Request(longName, "1:105/" + longNumber), ComposingARequestEntry,
       "Illegal function call"},
      {"an entry too long from the own net", Request(longName, "2:250/" + longNumber), ComposingARequestEntry,
       "Illegal function call"},
  };
  for (const Case& c : cases) {
    Lines log = Join({Request("First Sysop", "1:105/42"), c.log});
    Walked walked = Walk({{"MAILER.LOG", log}}, {"MAILER.LOG"});
    ASSERT_TRUE(walked.stop) << c.what;
    EXPECT_EQ(walked.stop->step, c.step) << c.what;
    EXPECT_EQ(walked.stop->message, c.message) << c.what;
    EXPECT_EQ(walked.stop->file, "MAILER.LOG") << c.what;
    EXPECT_EQ(walked.stop->line, static_cast<int64_t>(log.size())) << c.what;
    EXPECT_EQ(walked.events, (Lines{"opened MAILER.LOG", "found 4 1:105/42  |First Sysop   |"})) << c.what;
  }
}

TEST(LogWalkTest, CountsEveryLineOfEveryLog) {
  Lines plain(700, LogLine("nothing to see"));
  Walked walked = Walk({{"A.LOG", plain}, {"B.LOG", Join({plain, Request("First Sysop", "1:105/42")})}},
                       {"A.LOG", "B.LOG"});
  // The lines after a request mark up to its From line are read on, not
  // counted.
  EXPECT_EQ(walked.counted, 700U + 700U + 2U);
}

}  // namespace
}  // namespace kestro
