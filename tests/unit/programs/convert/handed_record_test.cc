// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/convert/handed_record.h"

#include <gtest/gtest.h>

#include "helpers/memory_stream_files.h"
#include "mailerlogs/diagnostics.h"

namespace kestro::convert {
namespace {

using testing::MemoryStreamFiles;

const std::string Walker =
    "+ 23:29:07  SysOp: Richard Walker\r\n"
    "+ 23:29:07  IMFILREQ binkd [100] 23 Dec, 1 request, unprotected\r\n"
    "            From 1:106/5, 2:5030/1\r\n";
// What dispatch appends to the history for it.
const std::string WalkerLine = "1:106/5  |RICHARD WALKER   |\r\n";

TEST(HandedRecordTest, ASessionIsHandedOverUntilTheHistoryHoldsItsLinePastWhereItWasHanded) {
  const std::string Before = "0123456\r\n\r\n";  // the history when the session was handed over
  struct Case {
    const char* name;
    std::string history;  // at the next conversion
    bool handedAgain;
  } cases[] = {
      {"no run since", Before, true},
      {"the line appended", Before + WalkerLine, false},
      {"half appended, no CR LF yet", Before + WalkerLine.substr(0, 20), true},
      {"a line that only holds it", Before + "X" + WalkerLine, true},
      // The same system's line standing before where the session was handed
      // over (from an earlier session): no run has finished with this one.
      {"only before", WalkerLine + "\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandedRecord handed = Decide({Walker}, {}, HistoryTail{Before.size(), {}}).record;
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed.begin()->second.historyOffset, Before.size());
    MemoryStreamFiles files;
    files.inputs["node/BINKD.LOG.handed"] = RecordText(handed);
    files.inputs["node/log.spm"] = c.history;
    HandedRecord read = ReadHandedRecord(files, "node/BINKD.LOG.handed");
    HandOver next = Decide({Walker}, read, ReadHistoryTail(files, "node", FirstWaitingOffset(read)));
    EXPECT_EQ(next.output, c.handedAgain ? Walker : "");
    EXPECT_EQ(next.record.begin()->second.done, !c.handedAgain);
  }
}

TEST(HandedRecordTest, TheRecordKeepsOnlyTheSessionsOfTheLogsAndPassesOverWhatItCannotRead) {
  MemoryStreamFiles files;
  files.inputs["BINKD.LOG.handed"] = "# heading\n"
                                     "done " + Printable(Walker) + "\n"
                                     "handed x12 not a number\n"
                                     "handed 12\n"
                                     "done gone from the logs\n"
                                     "handed 7 " + Printable("another") + "\n";
  HandedRecord read = ReadHandedRecord(files, "BINKD.LOG.handed");
  EXPECT_EQ(read.size(), 3u);
  EXPECT_EQ(FirstWaitingOffset(read), 7u);
  HandOver next = Decide({Walker}, read, {});
  EXPECT_EQ(next.output, "");
  EXPECT_EQ(RecordText(next.record), "# kestro-convert --once: the sessions handed over to KESTRO\n"
                                     "done " + Printable(Walker) + "\n");
  // No record, no history: every session is new.
  EXPECT_EQ(Decide({Walker}, ReadHandedRecord(files, "missing"), ReadHistoryTail(files, ".", 0)).output, Walker);
}

}  // namespace
}  // namespace kestro::convert
