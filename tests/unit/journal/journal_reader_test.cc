// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "helpers/faulty_file_system.h"
#include "helpers/temporary_directory.h"
#include "journal/journal_keep.h"
#include "journal/journal_writer.h"
#include "platform/posix_file_system.h"
#include "platform/stream_files.h"

namespace kestro {
namespace {

// The names of the taken records, and where their lines began.
class NameSink final : public JournalSink {
 public:
  // Makes a string of its own from the name, so the list stays valid after the call. Entry i of
  // both vectors belongs to the same record.
  void Take(const JournalRecord& record) override {
    names.emplace_back(record.name);
    offsets.push_back(record.offset);
  }
  std::vector<std::string> names;
  std::vector<int64_t> offsets;
};

// Puts the name in raw, without the cleaning JournalLine does, so that a test can plant a control
// byte or a name far too long.
std::string Line(std::string_view time, std::string_view name) {
  return std::string(time) + " 2:250/101 fidonet log answered " + std::string(name) + "\n";
}

const std::string First = Line("2026-12-01T10:00:00Z", "one");
const std::string Second = Line("2026-12-02T10:00:00Z", "two");

// What one scan gave: the names taken in order, the count of lines seen and how many of those were
// skipped.
struct Outcome {
  std::vector<std::string> names;
  uint64_t lines;
  uint64_t skipped;
};

// Read on 2026-12-25.
Outcome Scan(std::string_view journal, size_t piece) {
  // The scanner reports through both objects, so they are made before it and read only after
  // Finish. A half line at the end can be judged only there, because Feed cannot know that no more
  // bytes follow.
  NameSink sink;
  JournalReading reading;
  JournalScanner scanner(sink, reading, SecondsOf({{2026, 12, 25}, 12, 0, 0}));
  for (size_t at = 0; at < journal.size(); at += piece) scanner.Feed(journal.substr(at, piece));
  scanner.Finish();
  return {sink.names, reading.lines, reading.skipped};
}

// Dates may step back a little but not a day: 30 minutes back is taken, 24 hours back is skipped.
// A line skipped for that does not hold up the ones after it. With "ahead" on 20 December, "two"
// on the 2nd is lost, yet "three" on the 3rd is taken.
TEST(JournalScanner, HostileLinesAreSkippedAndCountedInPiecesOfAnySize) {
  struct Case {
    const char* what;
    std::string journal;
    std::vector<std::string> names;
    uint64_t skipped;
  } cases[] = {
      {"plain", First + Second, {"one", "two"}, 0},
      {"a field missing", First + "2026-12-01T11:00:00Z 2:250/101 fidonet log\n" + Second, {"one", "two"}, 1},
      {"a byte below 32", First + Line("2026-12-01T11:00:00Z", "bell\x07") + Second, {"one", "two"}, 1},
      {"a 100,000-byte line", First + std::string(100000, 'x') + "\n" + Second, {"one", "two"}, 1},
      {"a well-formed line made too long", First + Line("2026-12-01T11:00:00Z", std::string(600, 'n')) + Second,
       {"one", "two"}, 1},
      {"a half line at the end", First + Second + "2026-12-03T10:00", {"one", "two"}, 1},
      {"a half line ended by a later writer", First + "2026-12-01T1\n" + Second, {"one", "two"}, 1},
      {"a line dated a day back", Second + First + Line("2026-12-02T11:00:00Z", "three"), {"two", "three"}, 1},
      {"a line dated an hour back: a clock step", Line("2026-12-02T10:30:00Z", "late") + Second,
       {"late", "two"}, 0},
      {"one line dated far ahead costs the line after it",
       First + Line("2026-12-20T00:00:00Z", "ahead") + Second + Line("2026-12-03T10:00:00Z", "three"),
       {"one", "ahead", "three"}, 1},
      {"a line from the future", First + Line("2026-12-25T12:00:01Z", "ahead") + Second, {"one", "two"}, 1},
      {"empty lines", "\n\n" + First, {"one"}, 2},
      {"nothing", "", {}, 0},
  };
  for (const Case& c : cases) {
    // Pieces of one byte split each line everywhere, while 1 << 20 bytes hold the longest journal
    // here in one piece. The outcome must not depend on the cut.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      Outcome outcome = Scan(c.journal, piece);
      EXPECT_EQ(outcome.names, c.names);
      EXPECT_EQ(outcome.skipped, c.skipped);
      // Each line is either taken or skipped, empty ones included: two empty lines and First make
      // 3 = 1 + 2.
      EXPECT_EQ(outcome.lines, c.names.size() + c.skipped);
    }
  }
}

// The order of the members matters: fileSystem is built from the path of node, so node must come
// first, and it is destroyed last.
class JournalFiles : public ::testing::Test {
 protected:
  testing::TemporaryDirectory node;
  platform::PosixFileSystem fileSystem{node.path()};
  platform::PosixStreamFiles streams;

  std::vector<std::string> Names() {
    NameSink sink;
    JournalReading reading;
    // EXPECT and not ASSERT, since a fatal assertion returns void and cannot stand in a function
    // that returns a value.
    EXPECT_TRUE(ReadJournal(fileSystem, sink, reading).ok());
    return sink.names;
  }
};

TEST_F(JournalFiles, NoJournalIsFileNotFound) {
  NameSink sink;
  JournalReading reading;
  platform::Status status = ReadJournal(fileSystem, sink, reading);
  EXPECT_EQ(status.message(), "File not found");
}

TEST_F(JournalFiles, WriterCreatesTheJournalAndEndsAHalfLineFirst) {
  {
    JournalWriter writer(fileSystem);
    ASSERT_TRUE(writer.Append(First).ok());
  }
  EXPECT_EQ(node.Read("kestro.jnl"), First);
  node.Write("kestro.jnl", First + "2026-12-01T1");
  {
    // A new writer meets the half line left in the file. It ends that line with one line feed
    // before its first Append and adds none before the second.
    JournalWriter writer(fileSystem);
    ASSERT_TRUE(writer.Append(Second).ok());
    ASSERT_TRUE(writer.Append(Second).ok());
  }
  EXPECT_EQ(node.Read("kestro.jnl"), First + "2026-12-01T1\n" + Second + Second);
  // The ended half line is now a line of its own, which the reader skips without losing its
  // neighbours.
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two", "two"}));
}

// The host cuts back what a failed write added (FileSystem::WriteAt); the
// writer must not count the failed line as written either.
TEST_F(JournalFiles, ALineTheDiskRefusedIsNotCountedAsWritten) {
  node.Write("kestro.jnl", First);
  testing::FaultyFileSystem faulty(fileSystem);
  faulty.FailCall(testing::FaultyFileSystem::Call::WriteAt, ENOSPC);
  JournalWriter writer(faulty);
  EXPECT_EQ(writer.Append(Second).message(), "Disk full");
  EXPECT_EQ(node.Read("kestro.jnl"), First);
  faulty.HealCall(testing::FaultyFileSystem::Call::WriteAt);
  // The same writer goes on, as its own idea of where the file ends is under test. Had it moved on
  // by the failed line, Second would not land right behind First.
  ASSERT_TRUE(writer.Append(Second).ok());
  EXPECT_EQ(node.Read("kestro.jnl"), First + Second);
}

// The undated line shares the fate of what stands around it: it goes when October is dropped after
// it or before it, and stays when nothing is old enough to drop.
TEST_F(JournalFiles, KeepDropsWholeMonthsFromTheFrontAndCopiesTheRestUnchanged) {
  const std::string october = Line("2026-10-31T23:59:59Z", "oct");
  const std::string november = Line("2026-11-01T00:00:00Z", "nov");
  const std::string hostile = "edited by hand\n";
  const int64_t today = DayNumber({2026, 12, 25});
  struct Case {
    const char* what;
    std::string journal;
    int keepDays;
    std::string kept;
  } cases[] = {
      // 2026-12-25 less 40 days is 2026-11-15: November is kept whole.
      {"a month before", hostile + october + november + First, 40, november + First},
      {"nothing old", hostile + november + First, 40, hostile + november + First},
      {"all old", october + hostile, 1, ""},
      {"the default", october + november, DefaultJournalKeepDays, october + november},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    node.Write("kestro.jnl", c.journal);
    EXPECT_EQ(DropOldMonths(fileSystem, streams, today, c.keepDays), "");
    EXPECT_EQ(node.Read("kestro.jnl"), c.kept);
    // No second file, such as a temporary copy, may stay behind.
    EXPECT_EQ(node.List(), std::vector<std::string>{"kestro.jnl"});
  }
  // A missing journal gives the same result as the runs above, and none is created.
  node.Remove("kestro.jnl");
  EXPECT_EQ(DropOldMonths(fileSystem, streams, today, 40), "");
  EXPECT_FALSE(node.Exists("kestro.jnl"));
}

}  // namespace
}  // namespace kestro
