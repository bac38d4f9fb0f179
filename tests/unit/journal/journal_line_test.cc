// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal_line.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Covers one journal line from writing to reading: JournalLine makes it from a time, an address, a
// name, a way and a decision, and ParseJournalLine takes it apart again. The network field is not
// passed in but derived from the address, which NetworkOf is tested for alone. Lines written from
// odd input must still parse, while lines edited out of shape must not. This fixed time serves the
// tests that write lines.
const UtcTime Christmas{{2026, 12, 25}, 9, 30, 5};

// Blanks separate the fields, so a blank inside the address becomes an underscore and an empty
// address a dash; the name comes last and may keep its inner blanks. Control bytes turn into caret
// form: byte 7 becomes ^G, as 7 + 64 is the code of G, and DEL becomes ^?.
TEST(JournalLine, WritesSixFieldsAndReadsThemBack) {
  struct Case {
    std::string_view address;
    std::string_view name;
    Way way;
    JournalDecision decision;
    std::string_view line;
  } cases[] = {
      {"2:250/101", "First Sysop", Way::Log, JournalDecision::Answered,
       "2026-12-25T09:30:05Z 2:250/101 fidonet log answered First Sysop\n"},
      {"21:1/100@fsxnet", "  Spaced  Out  ", Way::Hook, JournalDecision::AnsweredBefore,
       "2026-12-25T09:30:05Z 21:1/100@fsxnet fsxnet hook answered-before Spaced  Out\n"},
      {"39:170/1", "", Way::Log, JournalDecision::OwnNet, "2026-12-25T09:30:05Z 39:170/1 zone39 log own-net \n"},
      // Control bytes from the mailer log never reach the journal raw.
      {"2:5020/1\x1b[2J", "Evil\x1b]0;x\x07 Name\x7f", Way::Log, JournalDecision::Refused,
       "2026-12-25T09:30:05Z 2:5020/1^[[2J fidonet log refused Evil^[]0;x^G Name^?\n"},
      {"2:5020/1 junk", "N", Way::Log, JournalDecision::Left, "2026-12-25T09:30:05Z 2:5020/1_junk fidonet log left N\n"},
      {"", "Nobody", Way::Log, JournalDecision::Answered, "2026-12-25T09:30:05Z - unknown log answered Nobody\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Text line = JournalLine(Christmas, c.address, c.name, c.way, c.decision);
    EXPECT_EQ(line, c.line);
    // The parser takes a line without its line feed, so the last byte is cut off here.
    std::optional<JournalRecord> record = ParseJournalLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->second, SecondsOf(Christmas));
    EXPECT_EQ(record->way, c.way);
    EXPECT_EQ(record->decision, c.decision);
    // The name is the rest of the line.
    EXPECT_EQ(line.substr(line.size() - 1 - record->name.size()), std::string(record->name) + "\n");
    // The name ends just before the line feed, so the byte ahead of it sits at size - 2 - name
    // length. This holds for an empty name too: the own-net line ends in a blank and the line
    // feed.
    EXPECT_EQ(line[line.size() - 2 - record->name.size()], ' ');
  }
}

TEST(JournalLine, AnyAddressAndNameKeepsTheLineReadable) {
  std::string longName(5000, 'N');
  std::string allBytes;
  // Includes NUL and the line feed, which written raw would split the line in two.
  for (int byte = 0; byte < 256; ++byte) allBytes += static_cast<char>(byte);
  for (std::string_view text : {std::string_view(longName), std::string_view(allBytes)}) {
    Text line = JournalLine(Christmas, text, text, Way::Log, JournalDecision::Answered);
    // MaxJournalLine does not count the line feed, hence the one more.
    ASSERT_LE(line.size(), MaxJournalLine + 1);
    ASSERT_TRUE(ParseJournalLine(std::string_view(line).substr(0, line.size() - 1)));
  }
}

// A domain goes before the zone: it is lowercased, cut at its first dot and stripped of bytes such
// as blanks. If nothing is left of it, the result is unknown, even where the zone alone would give
// fidonet.
TEST(JournalLine, NetworksComeFromTheDomainOrTheZone) {
  struct Case {
    std::string_view address;
    std::string_view network;
  } cases[] = {
      {"2:250/101", "fidonet"},     {"1:1/1.5", "fidonet"},           {"6:1/1", "fidonet"},
      {"7:1/1", "zone7"},           {"21:4/100@FSXNet", "fsxnet"},    {"2:1/1@fidonet.org", "fidonet"},
      {"2:1/1@", "unknown"},        {"2:1/1@\x1b!", "unknown"},      {"0:1/1", "unknown"},
      {"x:1/1", "unknown"},         {"123456:1/1", "unknown"},        {"  2:1/1", "fidonet"},
      {"", "unknown"},              {"2:1/1@a b", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(NetworkOf(c.address), c.network);
  }
}

TEST(JournalLine, LinesEditedOutOfShapeAreRefused) {
  std::string overlong = "2026-12-25T09:30:05Z 2:1/1 fidonet log answered " + std::string(MaxJournalLine, 'x');
  // The NUL row needs its length of 50 spelled out: 49 bytes up to N and then the NUL, where a
  // plain C string would end.
  std::string_view refused[] = {
      "",
      "2026-12-25T09:30:05Z",
      "2026-12-25T09:30:05Z 2:1/1 fidonet log",
      "2026-12-25T09:30:05Z 2:1/1 fidonet log answerd Name",
      "2026-12-25T09:30:05Z 2:1/1 fidonet mail answered Name",
      "2026-12-25T09:30:05Z  2:1/1 fidonet log answered Name",
      "2026-12-25 09:30:05 2:1/1 fidonet log answered Name",
      "2026-02-29T09:30:05Z 2:1/1 fidonet log answered Name",
      "2026-12-25T24:00:00Z 2:1/1 fidonet log answered Name",
      "1969-12-31T23:59:59Z 2:1/1 fidonet log answered Name",
      "2026-12-25T09:30:05Z 2:1/1 fidonet log answered Na\tme",
      "2026-12-25T09:30:05Z 2:1/1 fidonet log answered Name\r",
      std::string_view("2026-12-25T09:30:05Z 2:1/1 fidonet log answered N\0", 50),
      overlong,
  };
  for (std::string_view line : refused) {
    // Cut to 80 bytes so that the overlong line does not flood the test output.
    SCOPED_TRACE(line.substr(0, 80));
    EXPECT_FALSE(ParseJournalLine(line));
  }
}

}  // namespace
}  // namespace kestro
