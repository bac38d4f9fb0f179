// SPDX-License-Identifier: GPL-2.0-or-later
// Where a configured nodelist is, and its bytes. A network publishes its
// list daily or weekly as NODELIST.nnn (nnn the day of the year) or packed
// as NODELIST.Znn (a ZIP archive, nn the day's last two digits), and an
// operator names either one file or the base name (/var/lib/ftn/NODELIST)
// whose newest file is to be taken. The newest is the one whose day lies
// closest before today, counting back across the new year, so that .002
// is newer than .365 in January; a list dated up to a week ahead (lists
// are sent out before their day) counts as the newest.
//
// Every file is read through platform::StreamFiles and bounded: a list or
// an archive member past MaxListBytes is refused, not read on.
#pragma once

#include <cstddef>
#include <string>

#include "platform/archive_library.h"
#include "platform/directory_listing.h"
#include "platform/stream_files.h"
#include "platform/wall_clock.h"

namespace kestro::nodelist {

// Far beyond any network's list (FidoNet's own is about 1.5 MB).
inline constexpr size_t MaxListBytes = 64u << 20;
// A ZIP archive is read up to its first regular member among this many.
inline constexpr int MaxMembersExamined = 64;
// A list dated up to this many days after today is taken as today's.
inline constexpr int DaysAheadAllowed = 7;

// Today as the day numbers of lists count: the day of the year (1 to 366)
// and the length of the year before.
struct ListDay {
  int day = 1;
  int daysInLastYear = 365;
};
ListDay ListDayOf(const platform::LocalTime& now);

// How many days before `today` day number `day` was, across the new year
// when it lies later in the year than today (beyond DaysAheadAllowed);
// negative for a list dated ahead.
int AgeInDays(int day, ListDay today);

// The file a configured path stands for.
struct ListFile {
  std::string path;
  // The day its name gives (for .Znn the nearest day before today that ends
  // in nn), 0 when it was named as a file.
  int nameDay = 0;
};

// `configured` itself when it is a regular file; otherwise the newest
// file of its directory whose name is its last component (letter case
// ignored), a dot and three digits or "Z" and two digits.
// Failures: the directory cannot be listed; no such file ("no file
// <base>.nnn or <base>.Znn").
platform::StreamStatus FindListFile(platform::DirectoryListing& directories, const std::string& configured,
                                    ListDay today, ListFile& found);

// The list in the file at `path`: its bytes, or those of the first regular
// member when it is a ZIP archive (it starts "PK\3\4", or "PK\5\6" when
// empty), unpacked by `archives`, which is loaded only then.
// Failures: the host's, when the file cannot be read; "larger than 64 MiB"
// for the file or the member; for an archive, the reason the library
// cannot be loaded (what to install) or its own reason when the archive
// cannot be unpacked; "no list inside the archive" when no regular member
// stands among the first MaxMembersExamined.
platform::StreamStatus ReadListBytes(platform::StreamFiles& files, platform::ArchiveLibrary& archives,
                                     const std::string& path, std::string& bytes);

}  // namespace kestro::nodelist
