// SPDX-License-Identifier: GPL-2.0-or-later
#include "dispatch/listing.h"

#include <gtest/gtest.h>

#include "helpers/temporary_directory.h"

namespace kestro {
namespace {

// Runs outbound entries through ListingOf against a small node list and checks the entry to
// dispatch, with its sysop name filled in where needed, and whether the address is answered at
// all. The fixture writes List to a temporary directory and loads it into lists_ before each of
// its tests. NotAnsweredLine, which words a refusal from a standing and an address, is tested
// without the fixture.
const std::string List =
    "Zone,2,Europe,Europe,Zone_Two,-,300\r\n"
    "Host,240,Net,Hamburg,Host_Op,-,300\r\n"
    ",1,Box,Hamburg,Anna_Listed,-,300\r\n"
    "Down,4,Gone,Kiel,Dieter_Down,-,300\r\n"
    ",5,Odd,Kiel,Pipe|Name,-,300\r\n"
    "Hold,6,Boss,Bremen,Boris_Boss,-,300\r\n";

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_.Write("NODELIST.TXT", List);
    // These three objects end with SetUp, while the test bodies use lists_ afterwards, so lists_
    // cannot go back to them later.
    platform::PosixDirectoryListing directories;
    platform::PosixStreamFiles files;
    platform::DynamicArchiveLibrary archives;
    lists_ = nodelist::Nodelists({directories, files, archives}, {{directory_ / "NODELIST.TXT", ""}}, {53, 365});
  }
  testing::TemporaryDirectory directory_;
  nodelist::Nodelists lists_;
};

TEST_F(ListingTest, TheListsNameWhereTheRequestGaveNoneNeverABossNameForAPoint) {
  const struct {
    std::string entry;
    // Lifts the refusal of unlisted nodes but not of Down ones: 2:240/99 turns from false to true
    // with it, 2:240/4 stays false.
    bool answerUnlisted;
    std::string dispatched;
    bool answered;
  } rows[] = {
      {"2:240/1  |LOG NAME   |", false, "2:240/1  |LOG NAME   |", true},
      {"2:240/1  ||", false, "2:240/1  |ANNA LISTED   |", true},
      {"2:240/1  |   |", false, "2:240/1  |ANNA LISTED   |", true},
      {"2:240/1  |SYSOP   |", false, "2:240/1  |ANNA LISTED   |", true},
      {"2:240/1@FIDONET  |SYSOP   |", false, "2:240/1@FIDONET  |ANNA LISTED   |", true},
      {"2:240/6.1  |SYSOP   |", false, "2:240/6.1  |SYSOP   |", true},
      {"2:240/6  |SYSOP   |", false, "2:240/6  |BORIS BOSS   |", true},
      // A list's name that would break the entry's shape is not taken.
      {"2:240/5  |SYSOP   |", false, "2:240/5  |SYSOP   |", true},
      {"2:240/4  |SYSOP   |", true, "2:240/4  |DIETER DOWN   |", false},
      {"2:240/4.2  |X   |", true, "2:240/4.2  |X   |", false},
      {"2:240/99  |SYSOP   |", false, "2:240/99  |SYSOP   |", false},
      {"2:240/99  |SYSOP   |", true, "2:240/99  |SYSOP   |", true},
      {"1:105/42  |   |", false, "1:105/42  |   |", true},
      // An entry a run cannot cut is left to dispatch's own stop.
      {"2:240/1", false, "2:240/1", true},
      {"JUNK", false, "JUNK", true},
  };
  for (const auto& row : rows) {
    // 2:240/99 stands in the table twice, so the trace needs the flag to tell the rows apart.
    SCOPED_TRACE(row.entry + (row.answerUnlisted ? " unlisted answered" : ""));
    EntryListing listing = ListingOf(&lists_, row.answerUnlisted, row.entry);
    EXPECT_EQ(listing.entry, row.dispatched);
    EXPECT_EQ(listing.answered, row.answered);
  }
}

TEST_F(ListingTest, WithoutListsEveryEntryIsAnsweredAsItStands) {
  const nodelist::Nodelists none;
  // The cast gives both elements one type, without which the braced list has none to deduce.
  // 2:240/4 is Down in List, so an answer here shows that no list was asked.
  for (const nodelist::Nodelists* lists : {static_cast<const nodelist::Nodelists*>(nullptr), &none}) {
    EntryListing listing = ListingOf(lists, false, "2:240/4  ||");
    EXPECT_EQ(listing.entry, "2:240/4  ||");
    EXPECT_TRUE(listing.answered);
    EXPECT_EQ(listing.standing, nodelist::Standing::Uncovered);
  }
}

TEST(NotAnsweredLineTest, SaysTheAddressAndWhy) {
  EXPECT_EQ(NotAnsweredLine(nodelist::Standing::Down, "2:240/4"), "Not sending to Down node: 2:240/4");
  EXPECT_EQ(NotAnsweredLine(nodelist::Standing::Unlisted, "2:240/99.1"), "Not sending to unlisted node: 2:240/99.1");
}

}  // namespace
}  // namespace kestro
