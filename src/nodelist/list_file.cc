// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/list_file.h"

#include <vector>

#include "nodelist/nodelist_line.h"
#include "platform/file_system.h"
#include "runtime/text.h"

namespace kestro::nodelist {
namespace {

constexpr size_t ReadChunk = 1u << 20;
// States MaxListBytes in words, so the two have to change together.
constexpr std::string_view TooLarge = "larger than 64 MiB";
// A ZIP archive starts with its first member's header, or, empty, with
// the end of its directory.
constexpr std::string_view ZipSignature = "PK\x03\x04";
constexpr std::string_view EmptyZipSignature = "PK\x05\x06";

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The newest day ending in `lastTwo` (0 to 99) that a .Znn name can stand for.
int NearestDayEndingIn(int lastTwo, ListDay today) {
  int best = 0;
  // Tries the up to four days that share the two digits and keeps the one of least age. For 05 on
  // day 210 these are 5, 105, 205 and 305, with ages 205, 105, 5 and, across a 365-day last year,
  // 270, so 205 wins. For 00 the loop starts at day 0, which is no day and is passed over.
  for (int day = lastTwo; day <= 366; day += 100) {
    if (day >= 1 && (best == 0 || AgeInDays(day, today) < AgeInDays(best, today))) best = day;
  }
  return best;
}

// The day `name` stands for as a list of `base` (0 when it is none).
int NameDay(std::string_view name, std::string_view base, ListDay today) {
  // The exact length leaves three bytes after the dot, so the indexes 0 to 2 into `extension`
  // below are in range.
  if (name.size() != base.size() + 4 || name[base.size()] != '.') return 0;
  if (!SameIgnoringCase(name.substr(0, base.size()), base)) return 0;
  std::string_view extension = name.substr(base.size() + 1);
  if (!IsDigitByte(extension[1]) || !IsDigitByte(extension[2])) return 0;
  int lastTwo = (extension[1] - '0') * 10 + (extension[2] - '0');
  if (LowerCase(extension[0]) == 'z') return NearestDayEndingIn(lastTwo, today);
  if (!IsDigitByte(extension[0])) return 0;
  int day = (extension[0] - '0') * 100 + lastTwo;
  // ".000" and ".367" and above are well-formed but name no day, so they count as no list.
  return day >= 1 && day <= 366 ? day : 0;
}

// One reading of an archive in memory, freed at the end of the scope.
class ArchiveReading {
 public:
  explicit ArchiveReading(const platform::ArchiveFunctions& library)
      : library_(library), reader_(library.readNew()) {}
  ~ArchiveReading() { library_.readFree(reader_); }
  // A copy would free the same reader a second time in its destructor.
  ArchiveReading(const ArchiveReading&) = delete;
  ArchiveReading& operator=(const ArchiveReading&) = delete;

  platform::StreamStatus Open(std::string_view packed) {
    library_.supportFormatZip(reader_);
    // libarchive reads from this memory while it unpacks and makes no copy of its own, so the
    // bytes behind `packed` must stay in place until the reading is over.
    if (library_.openMemory(reader_, packed.data(), packed.size()) != ARCHIVE_OK) return Failure();
    return {};
  }

  // The first regular member among the first MaxMembersExamined.
  platform::StreamStatus ReadFirstFile(std::string& bytes) {
    archive_entry* entry = nullptr;
    // Directories and other entries that are not regular files are stepped over, but they count
    // towards the limit, so an archive full of them cannot hold the loop for long.
    for (int examined = 0; examined < MaxMembersExamined; ++examined) {
      int got = library_.nextHeader(reader_, &entry);
      if (got == ARCHIVE_EOF) break;
      // ARCHIVE_WARN still delivers a usable entry; any other result than these two ends the
      // reading with the library's reason.
      if (got != ARCHIVE_OK && got != ARCHIVE_WARN) return Failure();
      if (library_.entryFiletype(entry) == AE_IFREG) return ReadMember(bytes);
    }
    return platform::StreamStatus::Failed("no list inside the archive");
  }

 private:
  platform::StreamStatus Failure() {
    const char* why = library_.errorString(reader_);
    return platform::StreamStatus::Failed(why != nullptr ? why : "the archive cannot be unpacked");
  }

  platform::StreamStatus ReadMember(std::string& bytes) {
    std::vector<char> chunk(ReadChunk);
    while (true) {
      la_ssize_t count = library_.readData(reader_, chunk.data(), chunk.size());
      if (count < 0) return Failure();
      if (count == 0) return {};
      // Tested before the append, on the unpacked size: a small archive can unpack to far more
      // than its own length. Exactly MaxListBytes is still accepted. The cast is sound because
      // negative counts and 0 have returned above.
      if (bytes.size() + static_cast<size_t>(count) > MaxListBytes) {
        return platform::StreamStatus::Failed(std::string(TooLarge));
      }
      bytes.append(chunk.data(), static_cast<size_t>(count));
    }
  }

  const platform::ArchiveFunctions& library_;
  archive* reader_;
};

platform::StreamStatus Unpack(platform::ArchiveLibrary& archives, std::string_view packed, std::string& bytes) {
  const platform::ArchiveFunctions* library = nullptr;
  platform::StreamStatus status = archives.Load(library);
  if (!status.ok()) return status;
  // Created only once the library is loaded, since the constructor calls into it; the reader is
  // freed on each return from here on.
  ArchiveReading reading(*library);
  status = reading.Open(packed);
  return status.ok() ? reading.ReadFirstFile(bytes) : status;
}

}  // namespace

ListDay ListDayOf(const platform::LocalTime& now) {
  static constexpr int DaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // A month outside 1 to 12 is taken as January, which keeps the table index in range.
  int month = now.month >= 1 && now.month <= 12 ? now.month : 1;
  // The table is for a common year, so a leap year adds its day from March on: 1 March 2024 is 59
  // + 1 + 1 = 61.
  int day = DaysBeforeMonth[month - 1] + now.day + (month > 2 && IsLeapYear(now.year) ? 1 : 0);
  return {day, IsLeapYear(now.year - 1) ? 366 : 365};
}

int AgeInDays(int day, ListDay today) {
  int age = today.day - day;
  // On day 2 after a year of 365 days, list 365 has 2 - 365 = -363, which becomes 2 days old. List
  // 5 has -3, within the week allowed, and stays negative, so it ranks as newer than today's.
  return age < -DaysAheadAllowed ? age + today.daysInLastYear : age;
}

platform::StreamStatus FindListFile(platform::DirectoryListing& directories, const std::string& configured,
                                    ListDay today, ListFile& found) {
  // A file of exactly this name wins over dated ones beside it, and its day stays 0 because its
  // name is not read.
  if (directories.IsRegularFile(configured)) {
    found = {configured, 0};
    return {};
  }
  size_t slash = configured.rfind('/');
  // The slash is kept, so that "/NODELIST" gives the directory "/" and not an empty name.
  std::string directory = slash == std::string::npos ? "." : configured.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? configured : configured.substr(slash + 1);
  std::vector<std::string> names;
  platform::StreamStatus listed = directories.ListNames(directory, names);
  if (!listed.ok()) return listed;
  std::string newest;
  int newestDay = 0;
  for (const std::string& name : names) {
    int day = NameDay(name, base, today);
    // The name is judged first, so the host is asked only about files that could be lists; a
    // directory with a fitting name is passed over.
    if (day == 0 || !directories.IsRegularFile(platform::JoinHostPath(directory, name))) continue;
    if (newestDay == 0 || AgeInDays(day, today) < AgeInDays(newestDay, today) ||
        // Of a plain and a packed list of one day, the plain one (a digit
        // sorts before "Z"): it needs no unpacking.
        (day == newestDay && name < newest)) {
      newest = name;
      newestDay = day;
    }
  }
  // Day 0 is never a list's day, so it still means here that no name fitted.
  if (newestDay == 0) return platform::StreamStatus::Failed("no file " + base + ".nnn or " + base + ".Znn");
  found = {platform::JoinHostPath(directory, newest), newestDay};
  return {};
}

platform::StreamStatus ReadListBytes(platform::StreamFiles& files, platform::ArchiveLibrary& archives,
                                     const std::string& path, std::string& bytes) {
  std::string read;
  platform::StreamStatus status = platform::ReadWholeInput(files, path, MaxListBytes, read);
  if (!status.ok()) return status;
  // The content decides, not the name: a file named .Z05 that holds plain text is returned as it
  // is, and a ZIP archive under any name is unpacked.
  if (!read.starts_with(ZipSignature) && !read.starts_with(EmptyZipSignature)) {
    bytes = std::move(read);
    return {};
  }
  // `read` lives until this call returns, as the archive reader needs while it works on those
  // bytes.
  return Unpack(archives, read, bytes);
}

}  // namespace kestro::nodelist
