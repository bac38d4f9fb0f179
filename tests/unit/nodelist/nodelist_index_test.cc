// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/nodelist_index.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro::nodelist {
namespace {

using namespace std::string_literals;

// A list with every keyword, two zones, CR LF line ends and the end byte.
const std::string SmallList =
    ";A Test Nodelist for Friday, February 21, 2026 -- Day number 052 : 0\r\n"
    ";S a comment\r\n"
    "Zone,2,Europe,Europe,Zone_Two,-Unpublished-,300,CM\r\n"
    ",1,Zone_Node,Europe,Z_One,-Unpublished-,300\r\n"
    "Region,24,Germany,DE,Region_Op,-Unpublished-,300\r\n"
    ",5,Region_Node,DE,R_Five,-Unpublished-,300\r\n"
    "Host,250,Net_250,Hamburg,Host_Op,-Unpublished-,300,CM\r\n"
    "Hub,100,Hub_Box,Hamburg,Hub_Op,-Unpublished-,300\r\n"
    ",101,Grey_Box,Hamburg,First_Sysop,49-40-123,300,CM\r\n"
    "Pvt,102,Quiet,Kiel,Pvt_Op,-Unpublished-,300\r\n"
    "Hold,103,Held,Kiel,Hold_Op,49-1,300\r\n"
    "Down,104,Gone,Kiel,Down_Op,49-1,300\r\n"
    "Zone,1,North_America,US,Zone_One,-Unpublished-,300\r\n"
    "Host,105,Net_105,Portland,Host_105,-Unpublished-,300\r\n"
    ",42,Second,Portland,Second_Sysop,1-503,300\r\n"
    "\x1a";

// One address and the answer Find must give for it. Rows with listed set to false leave keyword
// and sysop at their defaults, because the loop moves on before comparing them.
struct FindCase {
  NodeAddress address;
  bool listed;
  Keyword keyword = Keyword::Node;
  std::string_view sysop = {};
};

// An address is built up from the lines above it. "Zone,2" sets zone and net both to 2, so the
// ",1" below it is 2:2/1; "Region,24" and "Host,250" change the net and stand at node 0
// themselves. A Hub leaves the net alone: it is node 100 of net 250, and the ",101" after it is
// still 2:250/101. "Zone,1" starts over, which is why 105/42 is found in zone 1 and not in zone 2.
TEST(NodelistIndexTest, EachLineStandsAtTheAddressItsZoneAndNetGiveIt) {
  NodelistIndex index(SmallList);
  const FindCase rows[] = {
      {{2, 2, 0}, true, Keyword::Zone, "Zone_Two"},
      {{2, 2, 1}, true, Keyword::Node, "Z_One"},
      {{2, 24, 0}, true, Keyword::Region, "Region_Op"},
      {{2, 24, 5}, true, Keyword::Node, "R_Five"},
      {{2, 250, 0}, true, Keyword::Host, "Host_Op"},
      {{2, 250, 100}, true, Keyword::Hub, "Hub_Op"},
      {{2, 250, 101}, true, Keyword::Node, "First_Sysop"},
      {{2, 250, 102}, true, Keyword::Pvt, "Pvt_Op"},
      {{2, 250, 103}, true, Keyword::Hold, "Hold_Op"},
      {{2, 250, 104}, true, Keyword::Down, "Down_Op"},
      {{1, 1, 0}, true, Keyword::Zone, "Zone_One"},
      {{1, 105, 42}, true, Keyword::Node, "Second_Sysop"},
      {{2, 250, 105}, false},
      {{2, 105, 42}, false},
      {{1, 250, 101}, false},
      {{3, 3, 0}, false},
  };
  for (const FindCase& row : rows) {
    SCOPED_TRACE(std::to_string(row.address.zone) + ":" + std::to_string(row.address.net) + "/" +
                 std::to_string(row.address.node));
    std::optional<ListedSystem> found = index.Find(row.address);
    // This must stop the test on a mismatch, since the lines below read through found.
    ASSERT_EQ(found.has_value(), row.listed);
    if (!found) continue;
    EXPECT_EQ(found->keyword, row.keyword);
    EXPECT_EQ(found->sysop, row.sysop);
  }
  EXPECT_EQ(index.Find({2, 250, 101})->system, "Grey_Box");
  EXPECT_EQ(index.Find({2, 250, 101})->location, "Hamburg");
  // Zones come in the order of the list, 2 before 1, not sorted.
  EXPECT_EQ(index.Zones(), (std::vector<uint16_t>{2, 1}));
  EXPECT_TRUE(index.CoversZone(1));
  EXPECT_FALSE(index.CoversZone(3));
  // The header writes the day as "052"; it is read as decimal 52, the leading zero meaning
  // nothing.
  EXPECT_EQ(index.DayNumber(), 52);
  EXPECT_EQ(index.UnreadableCount(), 0u);
  // Zone, Region, Host and Hub lines count as systems too: ten lines under zone 2 and three under
  // zone 1. The two comments and the end byte do not count.
  EXPECT_EQ(index.SystemCount(), 13u);
}

// The same list with its carriage returns taken out must read alike, down to its last system.
TEST(NodelistIndexTest, LineFeedsAloneEndLinesAsWell) {
  std::string lineFeeds;
  for (char c : SmallList) {
    if (c != '\r') lineFeeds += c;
  }
  NodelistIndex index(lineFeeds);
  EXPECT_EQ(index.UnreadableCount(), 0u);
  EXPECT_EQ(index.Find({2, 250, 104})->keyword, Keyword::Down);
  EXPECT_EQ(index.Find({1, 105, 42})->sysop, "Second_Sysop");
}

TEST(NodelistIndexTest, SkipsAndNamesTheLinesItCannotRead) {
  // The row with the NUL needs the s suffix: as a plain literal it would be cut at the NUL and
  // lose the rest of its line. The last row has no line end and must still be read.
  std::string list = ";A Nodelist\r\n"
                     ",1,Before_Any_Zone,x,Nobody,-,300\r\n"
                     "Zone,2,Europe,Europe,Z,-,300\r\n"
                     ",7,Missing_Fields\r\n" +
                     std::string(",8,Long,x,") + std::string(100000, 'L') + ",-,300\r\n" +
                     ",9,Nul\0Inside,x,N,-,300\r\n"s +
                     ",10,End\x1aInside,x,E,-,300\r\n"
                     ",40000,Too_Big,x,B,-,300\r\n"
                     ",11,Fine,x,Fine_Sysop,-,300";
  NodelistIndex index(list);
  const UnreadableLine expected[] = {
      {2, "a system before the first Zone line"}, {4, "fewer than seven fields"},
      {5, "longer than 1024 bytes"},              {6, "a control byte inside the line"},
      {7, "a control byte inside the line"},      {8, "a number outside 0 to 32767"},
  };
  // The sizes must agree before the loop indexes both lists.
  ASSERT_EQ(index.UnreadableLines().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(index.UnreadableLines()[i].number, expected[i].number);
    EXPECT_EQ(index.UnreadableLines()[i].problem, expected[i].problem);
  }
  EXPECT_EQ(index.Find({2, 2, 11})->sysop, "Fine_Sysop");
  EXPECT_FALSE(index.Find({2, 2, 9}));
  // The two are the Zone line itself and node 11; a refused line adds no system.
  EXPECT_EQ(index.SystemCount(), 2u);
}

// The cap bounds what is stored, not what is counted, so a file of pure rubbish cannot fill memory
// with reports.
TEST(NodelistIndexTest, KeepsTheFirstHundredUnreadableLinesAndCountsTheRest) {
  std::string list = "Zone,2,Europe,Europe,Z,-,300\r\n";
  for (int i = 0; i < 5000; ++i) list += "nonsense\r\n";
  NodelistIndex index(list);
  EXPECT_EQ(index.UnreadableCount(), 5000u);
  ASSERT_EQ(index.UnreadableLines().size(), MaxUnreadableLinesKept);
  EXPECT_EQ(index.UnreadableLines().back().number, 101);
}

// The second "Host,2" leads back to net 2 after net 3, so its ",5" has the address 2:2/5 once
// more. It also claims 2:2/0, which the Zone line already holds. Neither later line replaces the
// earlier one.
TEST(NodelistIndexTest, OfTwoLinesWithOneAddressTheFirstCounts) {
  NodelistIndex index("Zone,2,E,E,Z,-,300\n,5,First,x,First_Op,-,300\nHost,3,N,x,H,-,300\n"
                      "Host,2,Again,x,H2,-,300\n,5,Second,x,Second_Op,-,300\n");
  EXPECT_EQ(index.Find({2, 2, 5})->sysop, "First_Op");
  EXPECT_EQ(index.Find({2, 2, 0})->sysop, "Z");
  EXPECT_EQ(index.Find({2, 3, 0})->sysop, "H");
}

TEST(NodelistIndexTest, ChecksTheChecksumTheFirstLineNames) {
  const std::string body = "Zone,2,E,E,Z,-,300\r\n,1,N,x,Op,-,300\r\n";
  const std::string header = ";A Nodelist -- Day number 052 : ";
  // The checksum leaves out the first line, so a bare ";" can stand in for the header while the
  // number is worked out. The end byte is added here to show that it does not disturb the match.
  std::string right = header + std::to_string(ListChecksum(";\n" + body)) + "\r\n" + body + "\x1a";
  // One more than the true value, wrapped at 65536 so that it stays a number a header may name.
  std::string wrong = header + std::to_string((ListChecksum(";\n" + body) + 1) % 65536) + "\r\n" + body;
  EXPECT_EQ(NodelistIndex(right).ChecksumMatches(), std::optional<bool>(true));
  EXPECT_EQ(NodelistIndex(wrong).ChecksumMatches(), std::optional<bool>(false));
  // A header without a checksum gives no answer at all, which differs from a mismatch.
  EXPECT_EQ(NodelistIndex(";A Nodelist\r\n" + body).ChecksumMatches(), std::nullopt);
}

}  // namespace
}  // namespace kestro::nodelist
