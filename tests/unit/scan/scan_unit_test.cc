// SPDX-License-Identifier: GPL-2.0-or-later
// The run's scan in process, on the fakes of the console's devices: what a
// walk of the logs makes of the pending list, the report, the redirected
// transcript and the chirps. Linked with the scan's layer alone: a call of
// the scan into dispatch or the driver is a link error here.
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers/run_rig.h"
#include "helpers/temporary_directory.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

using Lines = std::vector<std::string>;

using testing::CrLf;

Lines Session(const std::string& sysop, const std::string& address) {
  return {"+ 10:41:25  SysOp: " + sysop, "+ 10:41:25  IMFILREQ 0B27A411.REQ",
          "+ 10:41:25  From " + address + ", 1 file(s) requested"};
}

struct Scanned {
  std::string pending, report, transcript;
  double freqCount = 0;
  size_t tones = 0;
};

Scanned Scan(const std::vector<Lines>& sessions, const std::vector<std::string>& moreOwnNets = {}) {
  testing::TemporaryDirectory node;
  Lines log;
  for (const Lines& session : sessions) log.insert(log.end(), session.begin(), session.end());
  node.Write("MAILER.LOG", CrLf(log));
  node.Write("logfile.cfg", CrLf({"MAILER.LOG"}));
  testing::RunRig rig(node.path());
  ScanServices services{rig.files, rig.lookup, rig.screen, rig.tones};
  ScanState state;
  ScanLogs(services, "  2:250/  ", state, moreOwnNets);
  rig.tones.WaitUntilIdle();
  rig.screen.Finish();
  Scanned scanned{node.Read("kestro.log"), node.Read("kestro.msg"), rig.terminal.Output(), state.freqCount, 0};
  std::vector<testing::SpeakerEvent> events = rig.speaker.Events();
  scanned.tones = static_cast<size_t>(
      std::count_if(events.begin(), events.end(), [](const testing::SpeakerEvent& e) { return e.divisor != 0; }));
  return scanned;
}

// Each request from outside the own nets joins the pending list and the
// report and chirps (four tones); one from an own net (line 7 trimmed, or a
// further text of the settings file) does none of it.
TEST(ScanUnitTest, QueuesAndChirpsForRequestsFromOutsideTheOwnNets) {
  struct Case {
    const char* what;
    std::vector<Lines> sessions;
    std::vector<std::string> moreOwnNets;
    Lines entries;
  } cases[] = {
      {"one outside, one inside", {Session("First Sysop", "1:105/42"), Session("Own Sysop", "2:250/7")}, {},
       {"1:105/42  |First Sysop   |"}},
      {"a further own net", {Session("First Sysop", "1:105/42"), Session("Near Sysop", "2:5020/7")}, {"2:5020/"},
       {"1:105/42  |First Sysop   |"}},
      {"none outside", {Session("Own Sysop", "2:250/7")}, {}, {}},
  };
  for (const Case& c : cases) {
    Scanned scanned = Scan(c.sessions, c.moreOwnNets);
    EXPECT_EQ(scanned.pending, c.entries.empty() ? "<missing kestro.log>" : CrLf(c.entries)) << c.what;
    EXPECT_EQ(scanned.report, c.entries.empty() ? "<missing kestro.msg>" : CrLf(c.entries)) << c.what;
    EXPECT_EQ(scanned.freqCount, static_cast<double>(c.entries.size())) << c.what;
    EXPECT_EQ(scanned.tones, 4 * c.entries.size()) << c.what;
    bool counted = scanned.transcript.find("# of FREQ's not in your net:  1\r\n") != std::string::npos;
    EXPECT_EQ(counted, !c.entries.empty()) << c.what << "\n" << scanned.transcript;
    EXPECT_NE(scanned.transcript.find("Processing Log File  1  ...\r\n"), std::string::npos) << c.what;
  }
}

// A missing log is said on the screen and ends the scan: the logs after it
// are not read.
TEST(ScanUnitTest, AMissingLogEndsTheScan) {
  testing::TemporaryDirectory node;
  node.Write("LATER.LOG", CrLf(Session("First Sysop", "1:105/42")));
  node.Write("logfile.cfg", CrLf({"GONE.LOG", "LATER.LOG"}));
  testing::RunRig rig(node.path());
  ScanServices services{rig.files, rig.lookup, rig.screen, rig.tones};
  ScanState state;
  ScanLogs(services, "2:250/", state);
  rig.screen.Finish();
  EXPECT_NE(rig.terminal.Output().find("GONE.LOG not found!!\r\n"), std::string::npos);
  EXPECT_FALSE(node.Exists("kestro.log"));
  EXPECT_EQ(state.logNumber, 1);
}

}  // namespace
}  // namespace kestro
