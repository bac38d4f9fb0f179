// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/nodelist_line.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro::nodelist {
namespace {

// Checks the reading of single nodelist lines, apart from any zone or net they belong to. A table
// pairs raw lines with the kind, fields or problem that ReadNodelistLine must give, and one loop
// runs through it. The remaining tests cover text fields kept as written, the day number and
// checksum named in the header, and the checksum computed over the list. The defaults below let a
// row for a comment or blank line name just its kind.
struct LineCase {
  std::string line;
  LineKind kind;
  Keyword keyword = Keyword::Node;
  uint16_t number = 0;
  std::string_view sysop = {};
  std::string_view problem = {};
};

// FTS-5000: "keyword, number, system name, location, sysop name, phone,
// speed, flags", with underscores for spaces; ";" starts a comment.
const LineCase LineCases[] = {
    {",101,Grey_Node,Hamburg,First_Sysop,49-40-123,300,CM,IBN", LineKind::Data, Keyword::Node, 101, "First_Sysop"},
    {"Zone,2,Europe,Europe,Zone_Two,-Unpublished-,300,CM", LineKind::Data, Keyword::Zone, 2, "Zone_Two"},
    {"Region,24,Germany,DE,R24,-Unpublished-,300", LineKind::Data, Keyword::Region, 24, "R24"},
    {"Host,250,Net_250,Hamburg,Host_Op,-Unpublished-,300,CM", LineKind::Data, Keyword::Host, 250, "Host_Op"},
    {"Hub,100,Hub,Hamburg,Hub_Op,-Unpublished-,300", LineKind::Data, Keyword::Hub, 100, "Hub_Op"},
    {"Pvt,102,Quiet,Kiel,Pvt_Op,-Unpublished-,300", LineKind::Data, Keyword::Pvt, 102, "Pvt_Op"},
    {"Hold,103,Held,Kiel,Hold_Op,49-1,300", LineKind::Data, Keyword::Hold, 103, "Hold_Op"},
    {"Down,104,Gone,Kiel,Down_Op,49-1,300", LineKind::Data, Keyword::Down, 104, "Down_Op"},
    // Keywords in any case; the largest number; empty fields past the number.
    {"DOWN,32767,,,,,", LineKind::Data, Keyword::Down, 32767, ""},
    {"pvt,0,a,b,c,d,e", LineKind::Data, Keyword::Pvt, 0, "c"},
    {";A FidoNet Nodelist for Friday, December 25, 2026 -- Day number 359 : 12345", LineKind::Comment},
    {";S \x01 control bytes in a comment are no matter", LineKind::Comment},
    {"", LineKind::Blank},
    {"\x1a", LineKind::Blank},
    {",101,Grey,Hamburg,Sysop,phone", LineKind::Unreadable, {}, 0, {}, "fewer than seven fields"},
    {"Point,1,a,b,c,d,e", LineKind::Unreadable, {}, 0, {}, "an unknown keyword"},
    {" Host,1,a,b,c,d,e", LineKind::Unreadable, {}, 0, {}, "an unknown keyword"},
    {",32768,a,b,c,d,e", LineKind::Unreadable, {}, 0, {}, "a number outside 0 to 32767"},
    {",-1,a,b,c,d,e", LineKind::Unreadable, {}, 0, {}, "a number outside 0 to 32767"},
    {",,a,b,c,d,e", LineKind::Unreadable, {}, 0, {}, "a number outside 0 to 32767"},
    {",000101,a,b,c,d,e", LineKind::Data, Keyword::Node, 101, "c"},
    {",99999999999999999999,a,b,c,d,e", LineKind::Unreadable, {}, 0, {}, "a number outside 0 to 32767"},
    {",1 ,a,b,c,d,e", LineKind::Unreadable, {}, 0, {}, "a number outside 0 to 32767"},
    {std::string(",1,a,b,\0c,d,e", 13), LineKind::Unreadable, {}, 0, {}, "a control byte inside the line"},
    {",1,a,b,c\x1a,d,e", LineKind::Unreadable, {}, 0, {}, "a control byte inside the line"},
    {",1,a,b,c,d,e\r", LineKind::Unreadable, {}, 0, {}, "a control byte inside the line"},
    {",1,a,b,c,d,e\x7f", LineKind::Unreadable, {}, 0, {}, "a control byte inside the line"},
    {",1,a,b,c,d,e," + std::string(MaxLineLength - 13, 'X'), LineKind::Data, Keyword::Node, 1, "c"},
    {",1,a,b,c,d,e," + std::string(MaxLineLength - 12, 'X'), LineKind::Unreadable, {}, 0, {}, "longer than 1024 bytes"},
    {";" + std::string(100000, 'X'), LineKind::Unreadable, {}, 0, {}, "longer than 1024 bytes"},
};

// The table holds pairs on either side of a limit. The number 32767 is read and 32768 refused. The
// prefix ",1,a,b,c,d,e," is 13 bytes long, so with MaxLineLength - 13 more the line has exactly
// the allowed length, and with one more it is refused. Leading zeros do no harm: "000101" is 101.
TEST(NodelistLineTest, ReadsEachKindOfLineAndRefusesWhatItCannotTrust) {
  for (const LineCase& row : LineCases) {
    // Cut to 80 bytes because one row is over 100000 bytes long and would swamp a failure message.
    SCOPED_TRACE(row.line.substr(0, 80));
    LineReading reading = ReadNodelistLine(row.line);
    EXPECT_EQ(reading.kind, row.kind);
    // Compared for all kinds: a line that was read, a comment and a blank must leave the problem
    // empty.
    EXPECT_EQ(reading.problem, row.problem);
    // The fields carry a meaning for data lines alone, so the other kinds stop here.
    if (row.kind != LineKind::Data) continue;
    EXPECT_EQ(reading.fields.keyword, row.keyword);
    EXPECT_EQ(reading.fields.number, row.number);
    EXPECT_EQ(reading.fields.sysop, row.sysop);
  }
}

// Underscores stay in the fields as read; turning them into spaces is a separate step, which
// SpacedName does for "Anna_Sysop".
TEST(NodelistLineTest, KeepsTheSystemAndLocationFieldsAsWritten) {
  LineReading reading = ReadNodelistLine("Hold,7,The_Grey_Box,Hamburg_DE,Anna_Sysop,-Unpublished-,300,CM");
  ASSERT_EQ(reading.kind, LineKind::Data);
  EXPECT_EQ(reading.fields.system, "The_Grey_Box");
  EXPECT_EQ(reading.fields.location, "Hamburg_DE");
  EXPECT_EQ(SpacedName(reading.fields.sysop), "Anna Sysop");
}

// The two numbers are read independently, so a bad one does not spoil the other: day 367 gives 0
// but its checksum 1 is still returned. Day 0 means no usable day, and the highest accepted is
// 366.
TEST(NodelistLineTest, ReadsTheDayNumberAndChecksumOfTheFirstLine) {
  const struct {
    std::string_view line;
    int day;
    // Wider than 16 bits because -1 stands for no checksum, while 0 is a real value that a header
    // may name. 65536 does not fit a CRC-16 and so also gives -1.
    long checksum;
  } rows[] = {
      {";A FidoNet Nodelist for Friday, December 25, 2026 -- Day number 359 : 12345", 359, 12345},
      {";A fsxNet Nodelist for Monday, February 21, 2026 -- Day number 052 : 0", 52, 0},
      {";A Nodelist -- Day number 366", 366, -1},
      {";A Nodelist -- Day number 367 : 1", 0, 1},
      {";A Nodelist -- Day number 0 : 65536", 0, -1},
      {";A Nodelist -- Day number : 12", 0, 12},
      {";A Nodelist for Friday", 0, -1},
      {";A Nodelist -- Day number 9999999999999 : 1", 0, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(HeaderDayNumber(row.line), row.day);
    EXPECT_EQ(HeaderChecksum(row.line), row.checksum);
  }
}

// FTS-5000: the checksum is the CRC-16 (CCITT polynomial) of the file after
// the first line's CR LF, the end-of-file byte left out. The check value of
// this CRC (XMODEM) over "123456789" is 0x31C3.
TEST(NodelistLineTest, ChecksumIsTheCrcOfWhatFollowsTheFirstLine) {
  // The first line is left out together with its line end, so changing its text or ending it with
  // a bare LF, as below, gives the same value.
  EXPECT_EQ(ListChecksum(";first line\r\n123456789"), 0x31C3);
  EXPECT_EQ(ListChecksum(";first line\r\n123456789\x1a"), 0x31C3);
  EXPECT_EQ(ListChecksum(";other first line\n123456789"), 0x31C3);
  // With nothing after the first line the CRC keeps its starting value, 0.
  EXPECT_EQ(ListChecksum(";only a first line"), 0);
}

}  // namespace
}  // namespace kestro::nodelist
