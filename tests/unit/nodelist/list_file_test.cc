// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/fake_archive_library.h"
#include "helpers/temporary_directory.h"
#include "helpers/zip_archive.h"

namespace kestro::nodelist {
namespace {

using testing::FakeArchiveLibrary;
using testing::TemporaryDirectory;
using testing::ZipArchive;
using testing::ZipMember;

// Day 53 of a year after a common year: 22 February.
constexpr ListDay February22{53, 365};

// The length of the year before is needed to count back over New Year, so it follows the previous
// year's leap day: 366 on 2025-01-01, but 365 on 2024-12-31. 2024-03-01 is day 31 + 29 + 1 = 61.
TEST(ListFileTest, TodayIsTheDayOfTheYearAndTheYearBeforeIsCounted) {
  const struct {
    platform::LocalTime now;
    int day;
    int daysInLastYear;
  } rows[] = {
      {{2026, 1, 1}, 1, 365},    {{2026, 2, 22}, 53, 365},  {{2026, 12, 31}, 365, 365},
      {{2024, 3, 1}, 61, 365},   {{2024, 12, 31}, 366, 365}, {{2025, 1, 1}, 1, 366},
      {{2001, 1, 5}, 5, 366},    {{2000, 12, 31}, 366, 365},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.now.year) + "-" + std::to_string(row.now.month) + "-" +
                 std::to_string(row.now.day));
    ListDay today = ListDayOf(row.now);
    EXPECT_EQ(today.day, row.day);
    EXPECT_EQ(today.daysInLastYear, row.daysInLastYear);
  }
}

// A list name carries only a day of the year, so the age decides which year is meant. On day 53,
// day 60 is 7 days ahead and gives -7, a list sent out early. Day 61 would be 8 ahead and is taken
// as last year's: 53 - 61 + 365 = 357.
TEST(ListFileTest, AgeCountsBackAcrossTheNewYear) {
  EXPECT_EQ(AgeInDays(52, February22), 1);
  EXPECT_EQ(AgeInDays(365, February22), 53);
  EXPECT_EQ(AgeInDays(53, February22), 0);
  EXPECT_EQ(AgeInDays(60, February22), -7);
  EXPECT_EQ(AgeInDays(61, February22), 357);
  EXPECT_EQ(AgeInDays(366, ListDay{1, 366}), 1);
}

// The files in one directory, the day of the search and the list that must be found. nameDay is
// the full day of the year, also for a .Znn name that shows only two digits of it.
struct Choice {
  std::vector<std::string> files;
  ListDay today;
  std::string chosen;  // empty: none
  int nameDay = 0;
};

// The smallest age wins: on day 53, .052 is 1 day old and .365 is 53. On day 359, .Z52 means day
// 352, because 352 is the nearest day ending in 52, and so beats .345. Where .Z52 and .052 mean
// the same day, the three-digit name is taken. Suffixes such as 000, 367, 53 and 0530 are no day
// of the year in three digits and do not count.
TEST(ListFileTest, TakesTheNewestListOfTheBaseName) {
  const Choice rows[] = {
      {{"NODELIST.051", "NODELIST.052", "NODELIST.365"}, February22, "NODELIST.052", 52},
      {{"NODELIST.051", "NODELIST.365"}, February22, "NODELIST.051", 51},
      {{"NODELIST.330", "NODELIST.358"}, ListDay{360, 365}, "NODELIST.358", 358},
      // Sent out a day before its day: still the newest.
      {{"NODELIST.358", "NODELIST.361"}, ListDay{360, 365}, "NODELIST.361", 361},
      // .Z52 stands for the nearest day before today ending in 52.
      {{"NODELIST.Z52", "NODELIST.345"}, ListDay{359, 365}, "NODELIST.Z52", 352},
      {{"NODELIST.Z52", "NODELIST.051"}, February22, "NODELIST.Z52", 52},
      {{"NODELIST.Z52", "NODELIST.052"}, February22, "NODELIST.052", 52},
      {{"nodelist.z52", "nodelist.045"}, February22, "nodelist.z52", 52},
      // Other names of the directory are none of the list's.
      {{"NODELIST.052", "NODELIST.A53", "NODELIST.53", "NODELIST.0530", "NODELIST.367", "NODELIST.000",
        "NODELISTS.053", "NODEDIFF.053", "NODELIST.X53"},
       February22, "NODELIST.052", 52},
      {{"NODEDIFF.052", "NODELIST.TXT"}, February22, ""},
  };
  for (const Choice& row : rows) {
    SCOPED_TRACE(row.files.front() + " among " + std::to_string(row.files.size()));
    TemporaryDirectory directory;
    // The files hold the same bytes, so their contents cannot decide the choice.
    for (const std::string& name : row.files) directory.Write("lists/" + name, "list");
    platform::PosixDirectoryListing directories;
    ListFile found;
    platform::StreamStatus status = FindListFile(directories, directory / "lists/NODELIST", row.today, found);
    if (row.chosen.empty()) {
      // Nothing was found, so found is not looked at for this row.
      EXPECT_EQ(status.reason(), "no file NODELIST.nnn or NODELIST.Znn");
      continue;
    }
    ASSERT_TRUE(status.ok()) << status.reason();
    EXPECT_EQ(found.path, directory / "lists/" + row.chosen);
    EXPECT_EQ(found.nameDay, row.nameDay);
  }
}

TEST(ListFileTest, AFileNamedItselfIsTakenAndADirectoryNeverIs) {
  TemporaryDirectory directory;
  directory.Write("fsxnet.txt", "list");
  // By name this directory would win, being of day 53 itself, against an age of 3 for the file
  // .050.
  directory.MakeDirectory("NODELIST.053");
  directory.Write("NODELIST.050", "list");
  platform::PosixDirectoryListing directories;
  ListFile found;
  ASSERT_TRUE(FindListFile(directories, directory / "fsxnet.txt", February22, found).ok());
  EXPECT_EQ(found.path, directory / "fsxnet.txt");
  // The name was given in full and holds no day, which is reported as 0.
  EXPECT_EQ(found.nameDay, 0);
  ASSERT_TRUE(FindListFile(directories, directory / "NODELIST", February22, found).ok());
  EXPECT_EQ(found.path, directory / "NODELIST.050");
  EXPECT_EQ(FindListFile(directories, directory / "missing/NODELIST", February22, found).reason(),
            "Path not found");
}

// Reads one file of the directory through the given archive library. The outcome goes to status,
// and the bytes are returned whether or not the read succeeded.
std::string ReadFrom(const TemporaryDirectory& directory, std::string_view name, platform::StreamStatus& status,
                     platform::ArchiveLibrary& archives) {
  platform::PosixStreamFiles files;
  std::string bytes;
  status = ReadListBytes(files, archives, directory / name, bytes);
  return bytes;
}

// For tests that do not replace the archive library: a DynamicArchiveLibrary is made for this one
// call.
std::string ReadFrom(const TemporaryDirectory& directory, std::string_view name, platform::StreamStatus& status) {
  platform::DynamicArchiveLibrary archives;
  return ReadFrom(directory, name, status, archives);
}

// Has CR LF line ends and a closing 0x1A byte, so the comparisons also show that reading changes
// or cuts nothing.
const std::string List = ";A Nodelist -- Day number 052 : 1\r\nZone,2,E,E,Z,-,300\r\n\x1a";

// In NODELIST.Z52 the list stands before a README, whose bytes must not be added. In nested.zip a
// directory entry comes first and must be passed over to reach the list.
TEST(ListFileTest, ReadsAPlainListAndTheFirstFileOfAnArchive) {
  TemporaryDirectory directory;
  directory.Write("NODELIST.052", List);
  directory.Write("NODELIST.Z52", ZipArchive({{"NODELIST.052", List}, {"README", "other"}}));
  directory.Write("nested.zip", ZipArchive({{"lists/", ""}, {"lists/NODELIST.052", List}}));
  for (std::string_view name : {"NODELIST.052", "NODELIST.Z52", "nested.zip"}) {
    SCOPED_TRACE(name);
    platform::StreamStatus status;
    EXPECT_EQ(ReadFrom(directory, name, status), List);
    EXPECT_TRUE(status.ok()) << status.reason();
  }
}

TEST(ListFileTest, RefusesWhatIsTooLargeBrokenOrEmpty) {
  TemporaryDirectory directory;
  // One byte over the limit, used both as a plain file and inside an archive.
  std::string huge(MaxListBytes + 1, ';');
  directory.Write("huge.052", huge);
  directory.Write("huge.Z52", ZipArchive({{"NODELIST.052", huge}}));
  directory.Write("exact.052", std::string(MaxListBytes, ';'));
  std::vector<ZipMember> directories;
  // The loop runs up to and including MaxMembersExamined, so one directory more than is examined
  // stands before the list, which is therefore not reached.
  for (int i = 0; i <= MaxMembersExamined; ++i) directories.push_back({std::to_string(i).append("/"), ""});
  directories.push_back({"NODELIST.052", List});
  directory.Write("deep.Z52", ZipArchive(directories));
  directory.Write("empty.Z52", ZipArchive({}));
  std::string cut = ZipArchive({{"NODELIST.052", List + std::string(5000, 'x')}});
  // Half the archive loses its end, where a zip file keeps the record that leads to its directory.
  directory.Write("cut.Z52", cut.substr(0, cut.size() / 2));
  const struct {
    std::string_view name;
    std::string_view reason;  // empty: only that it failed
  } rows[] = {
      {"huge.052", "larger than 64 MiB"},
      {"huge.Z52", "larger than 64 MiB"},
      {"deep.Z52", "no list inside the archive"},
      {"empty.Z52", ""},
      {"cut.Z52", ""},
      {"missing.052", "No such file or directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform::StreamStatus status;
    ReadFrom(directory, row.name, status);
    // Checked first, because the reason below is meant only for a failed read.
    ASSERT_FALSE(status.ok());
    if (!row.reason.empty()) {
      EXPECT_EQ(status.reason(), row.reason);
    }
  }
  platform::StreamStatus status;
  // The limit itself is still allowed: exactly MaxListBytes are read in full.
  EXPECT_EQ(ReadFrom(directory, "exact.052", status).size(), MaxListBytes);
  EXPECT_TRUE(status.ok());
}

TEST(ListFileTest, TheArchiveLibraryIsLoadedForAPackedListAloneAndMayBeMissing) {
  TemporaryDirectory directory;
  directory.Write("NODELIST.052", List);
  directory.Write("NODELIST.Z52", ZipArchive({{"NODELIST.052", List}}));
  const std::string missing = "libarchive.so.13: cannot open shared object file: No such file or directory";
  for (bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "installed" : "missing");
    // Made anew in each round, so the count of loads starts at 0.
    FakeArchiveLibrary archives = installed ? FakeArchiveLibrary() : FakeArchiveLibrary(missing);
    platform::StreamStatus status;
    EXPECT_EQ(ReadFrom(directory, "NODELIST.052", status, archives), List);
    EXPECT_TRUE(status.ok()) << status.reason();
    // A plain list must be readable without the library, which is why it is read first and the
    // count checked before the packed one.
    EXPECT_EQ(archives.loads(), 0);
    std::string unpacked = ReadFrom(directory, "NODELIST.Z52", status, archives);
    // The load is tried once in both rounds, also when it fails.
    EXPECT_EQ(archives.loads(), 1);
    EXPECT_EQ(status.ok(), installed);
    EXPECT_EQ(unpacked, installed ? List : "");
    if (!installed) {
      // The loader's own message is passed on unchanged, so the user can see which library is
      // absent.
      EXPECT_EQ(status.reason(), missing);
    }
  }
}

}  // namespace
}  // namespace kestro::nodelist
