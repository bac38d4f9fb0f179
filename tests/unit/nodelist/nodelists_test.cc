// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/nodelists.h"

#include <gtest/gtest.h>

#include <string>

#include "helpers/fake_archive_library.h"
#include "helpers/temporary_directory.h"
#include "helpers/zip_archive.h"

namespace kestro::nodelist {
namespace {

using testing::TemporaryDirectory;

// Checks how configured nodelists are found, unpacked and put to use in judging a requester's
// address. Each test writes lists into a temporary directory, builds a Nodelists from settings
// that pair a path with a network name, and asks Judge for a standing. The lists are read during
// construction, so the files must be written first. A list that fails stays in Lists() with its
// problem and takes no part in judging. The last tests cover the rules that turn a standing or a
// name into a decision. February 22 is day 31 + 22 = 53, one day after the lists used here.
constexpr ListDay February22{53, 365};

const std::string FidoList =
    ";A FidoNet Nodelist for Saturday, February 21, 2026 -- Day number 052 : 0\r\n"
    "Zone,2,Europe,Europe,Zone_Two,-Unpublished-,300,CM\r\n"
    "Host,250,Net_250,Hamburg,Host_Op,-Unpublished-,300,CM\r\n"
    "Hub,100,Hub_Box,Hamburg,Hub_Op,-Unpublished-,300\r\n"
    ",101,Grey_Box,Hamburg,First_Sysop,49-40-123,300,CM\r\n"
    "Pvt,102,Quiet,Kiel,Pvt_Op,-Unpublished-,300\r\n"
    "Hold,103,Held,Kiel,Hold_Op,49-1,300\r\n"
    "Down,104,Gone,Kiel,Down_Op,49-1,300\r\n"
    "\x1a";
const std::string OtherNetworkList =
    "Zone,21,fsxNet,World,Zone_21,-Unpublished-,300\r\n"
    "Host,1,Net_1,World,Net_Op,-Unpublished-,300\r\n"
    ",100,Fsx_Box,Perth,Fsx_Sysop,-Unpublished-,300\r\n";

// Real directory, file and archive access over a temporary directory, so that finding and
// unpacking are tested along with the judging.
class NodelistsTest : public ::testing::Test {
 protected:
  // The day is fixed, so the choice of NODELIST.nnn does not depend on when the test runs.
  Nodelists Read(const std::vector<NodelistSetting>& settings) {
    return Nodelists({directories_, files_, archives_}, settings, February22);
  }
  TemporaryDirectory directory_;
  platform::PosixDirectoryListing directories_;
  platform::PosixStreamFiles files_;
  platform::DynamicArchiveLibrary archives_;
};

// An empty sysop means that the judgement must carry no system.
struct JudgeCase {
  std::string_view address;
  Standing standing;
  std::string_view sysop = {};
};

// Uncovered and Unlisted differ: 2:250/999 lies in a zone some list holds and is missing from it,
// while no list here holds zone 1 at all. A point is judged by its boss, so 2:250/104.7 is Down
// because 2:250/104 is. Text that is not a whole address, such as "2:250" or one with junk behind
// it, counts as Uncovered.
TEST_F(NodelistsTest, JudgesEachRequesterByItsListingOrItsBoss) {
  directory_.Write("NODELIST.052", FidoList);
  directory_.Write("fsxnet.txt", OtherNetworkList);
  // The first setting is a base name, to which the day extension is found; the second names its
  // file in full.
  Nodelists lists = Read({{directory_ / "NODELIST", ""}, {directory_ / "fsxnet.txt", "fsxnet"}});
  const JudgeCase rows[] = {
      {"2:250/101", Standing::Listed, "First_Sysop"},
      {"2:250/101@FIDONET", Standing::Listed, "First_Sysop"},
      {"2:250/100", Standing::Listed, "Hub_Op"},
      {"2:250/102", Standing::Listed, "Pvt_Op"},
      {"2:250/103", Standing::Listed, "Hold_Op"},
      {"2:250/104", Standing::Down, "Down_Op"},
      {"2:250/104.7", Standing::Down, "Down_Op"},
      {"2:250/101.12", Standing::Listed, "First_Sysop"},
      {"2:250/0", Standing::Listed, "Host_Op"},
      {"2:250/999", Standing::Unlisted},
      {"2:999/1.3", Standing::Unlisted},
      {"1:105/42", Standing::Uncovered},
      {"21:1/100@fsxnet", Standing::Listed, "Fsx_Sysop"},
      {"21:1/100@FSXNET", Standing::Listed, "Fsx_Sysop"},
      {"21:1/100", Standing::Listed, "Fsx_Sysop"},
      // Zone 21 of another network is none of fsxNet's.
      {"21:1/100@amiganet", Standing::Uncovered},
      {"21:1/101@fsxnet", Standing::Unlisted},
      {"", Standing::Uncovered},
      {"2:250", Standing::Uncovered},
      {"2:250/101 junk", Standing::Uncovered},
  };
  for (const JudgeCase& row : rows) {
    SCOPED_TRACE(row.address);
    Judgement judgement = lists.Judge(row.address);
    EXPECT_EQ(judgement.standing, row.standing);
    // Down carries its system just as Listed does, so a caller can still name who was refused.
    EXPECT_EQ(judgement.system.has_value(), !row.sysop.empty());
    if (judgement.system) {
      EXPECT_EQ(judgement.system->sysop, row.sysop);
    }
  }
}

// "Z52" holds the last two digits of day 052. The day checked below is the full 52.
TEST_F(NodelistsTest, APackedListJudgesAsThePlainOne) {
  directory_.Write("plain/NODELIST.052", FidoList);
  directory_.Write("packed/NODELIST.Z52", testing::ZipArchive({{"NODELIST.052", FidoList}}));
  Nodelists plain = Read({{directory_ / "plain/NODELIST", ""}});
  Nodelists packed = Read({{directory_ / "packed/NODELIST", ""}});
  // Stops with the list's own problem, as the comparisons below would say little about a list that
  // was not taken.
  ASSERT_TRUE(packed.Lists().front().taken()) << packed.Lists().front().problem;
  EXPECT_EQ(packed.Lists().front().DayNumber(), 52);
  // One address for each standing: Listed, Down, Unlisted and Uncovered.
  for (std::string_view address : {"2:250/101", "2:250/104", "2:250/999", "1:1/1"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(packed.Judge(address).standing, plain.Judge(address).standing);
  }
}

TEST_F(NodelistsTest, AListThatCannotBeReadIsKeptWithItsProblemAndCoversNothing) {
  directory_.Write("empty.txt", ";nothing but a comment\r\n");
  directory_.Write("bad.Z52", "PK\x03\x04 not really an archive");
  Nodelists lists = Read({{directory_ / "NODELIST", ""}, {directory_ / "empty.txt", ""}, {directory_ / "bad.Z52", ""}});
  // A failed list keeps its place, so the indexes below follow the order of the settings.
  ASSERT_EQ(lists.Lists().size(), 3u);
  EXPECT_EQ(lists.Lists()[0].problem, "no file NODELIST.nnn or NODELIST.Znn");
  EXPECT_EQ(lists.Lists()[1].problem, "no Zone line");
  // The wording for a broken archive is not pinned down here, just that the list is not taken.
  EXPECT_FALSE(lists.Lists()[2].taken());
  EXPECT_EQ(lists.Judge("2:250/101").standing, Standing::Uncovered);
}

TEST_F(NodelistsTest, WithoutTheArchiveLibraryAPackedListIsUnusableAndAPlainOneServes) {
  directory_.Write("packed/NODELIST.Z52", testing::ZipArchive({{"NODELIST.052", FidoList}}));
  directory_.Write("fsxnet.txt", OtherNetworkList);
  const std::string missing = "libarchive.so.13: cannot open shared object file; install libarchive13";
  testing::FakeArchiveLibrary archives(missing);
  // Built directly and not through Read, which would pass the real archive library.
  Nodelists lists({directories_, files_, archives},
                  {{directory_ / "packed/NODELIST", ""}, {directory_ / "fsxnet.txt", "fsxnet"}}, February22);
  ASSERT_EQ(lists.Lists().size(), 2u);
  EXPECT_EQ(lists.Lists()[0].problem, missing);
  // The file is found before it is unpacked, so its path is known even though the list is
  // unusable.
  EXPECT_EQ(lists.Lists()[0].file.path, directory_ / "packed/NODELIST.Z52");
  EXPECT_TRUE(lists.Lists()[1].taken()) << lists.Lists()[1].problem;
  // The packed list marks this system Down, but an unusable list covers nothing. By the decision
  // table below, Uncovered is answered, so losing a list loosens the refusals and does not shut
  // everyone out.
  EXPECT_EQ(lists.Judge("2:250/104").standing, Standing::Uncovered);
  EXPECT_EQ(lists.Judge("21:1/100@fsxnet").standing, Standing::Listed);
}

// The setting changes the outcome for Unlisted alone. Uncovered is answered even with the setting
// off, since no list speaks about that zone.
TEST(NodelistDecisionTest, DownIsNeverAnsweredUnlistedOnlyWhenAskedFor) {
  const struct {
    Standing standing;
    bool answerUnlisted;
    bool answered;
  } rows[] = {
      {Standing::Uncovered, false, true}, {Standing::Listed, false, true},
      {Standing::Down, false, false},     {Standing::Down, true, false},
      {Standing::Unlisted, false, false}, {Standing::Unlisted, true, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsAnswered(row.standing, row.answerUnlisted), row.answered)
        << static_cast<int>(row.standing) << " " << row.answerUnlisted;
  }
}

// The whole name is compared without regard to case and without trimming, so " Sysop" with its
// leading space counts as a real name. An empty name is a placeholder too.
TEST(NodelistDecisionTest, PlaceholderNamesAreTheOnesMailersPutForNone) {
  for (std::string_view name : {"", "Sysop", "SysOp", "SYSOP"}) EXPECT_TRUE(IsPlaceholderName(name)) << name;
  for (std::string_view name : {"Sysop Two", " Sysop", "Sys", "First Sysop"}) {
    EXPECT_FALSE(IsPlaceholderName(name)) << name;
  }
}

}  // namespace
}  // namespace kestro::nodelist
