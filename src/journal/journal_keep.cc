// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal_keep.h"

#include <optional>
#include <vector>

#include "journal/journal_reader.h"
#include "platform/dos_messages.h"
#include "platform/output_file.h"

namespace kestro {
namespace {

// Shortens the request journal by dropping old records from its front, in whole calendar months. A
// first pass through ReadJournal only finds the offset where the lines to keep begin. If an old
// record stood before it, the bytes from there on are copied unchanged, and Commit ends the
// replacement. Failures travel up as text saying what failed and why; empty text means success.
constexpr size_t CopyPiece = size_t{1} << 20;
constexpr int64_t SecondsPerDay = 86400;

// Where the lines to keep begin, and whether any line before them is old.
class FrontFinder final : public JournalSink {
 public:
  explicit FrontFinder(int64_t firstKeptSecond) : firstKeptSecond_(firstKeptSecond) {}

  void Take(const JournalRecord& record) override {
    // The first record new enough settles the search: an older one after it, as from a clock set
    // back, neither moves the start nor counts as old.
    if (keptFrom_) return;
    if (record.second < firstKeptSecond_) {
      oldSeen_ = true;
    } else {
      keptFrom_ = record.offset;
    }
  }
  bool Done() const override { return keptFrom_.has_value(); }

  bool oldSeen() const { return oldSeen_; }
  const std::optional<int64_t>& keptFrom() const { return keptFrom_; }

 private:
  int64_t firstKeptSecond_;
  bool oldSeen_ = false;
  // Stays empty when no record is new enough; the new journal is then empty too.
  std::optional<int64_t> keptFrom_;
};

// The first day of the month that day `day` lies in.
int64_t MonthStart(int64_t day) {
  CivilDate date = DateOfDay(day);
  date.day = 1;
  return DayNumber(date);
}

std::string Problem(std::string_view what, std::string_view reason) {
  return std::string(what) + ": " + std::string(reason);
}

// Copies the journal from `from` on into `copy`.
std::string CopyTail(platform::FileSystem& fileSystem, const std::string& journal, int64_t from,
                     platform::OutputFile& copy) {
  platform::FileHandle input = 0;
  if (platform::Status status = fileSystem.Open(journal, platform::Access::Read, input); !status.ok()) {
    return Problem("reading it", status.message());
  }
  std::vector<char> buffer(CopyPiece);
  std::string problem;
  for (int64_t offset = from;;) {
    size_t count = 0;
    platform::Status read = fileSystem.ReadAt(input, offset, buffer.data(), buffer.size(), count);
    if (!read.ok()) problem = Problem("reading it", read.message());
    // A piece shorter than the buffer does not end the copy, since the offset advances by what was
    // read; only a count of zero or a failure does.
    if (count == 0 || !problem.empty()) break;
    copy.Write(std::string_view(buffer.data(), count));
    offset += static_cast<int64_t>(count);
  }
  fileSystem.Close(input);
  return problem;
}

// A new journal of the lines from `from` on (none when there is no `from`)
// takes the old one's place.
std::string ReplaceFrom(platform::FileSystem& fileSystem, platform::StreamFiles& streams,
                        const std::string& journal, std::optional<int64_t> from) {
  // CopyTail reads the journal while this copy is open under the same path, which relies on the
  // old file staying in place until Commit.
  platform::OutputFile copy(streams, journal);
  if (platform::StreamStatus made = copy.Open(); !made.ok()) return Problem("making its new copy", made.reason());
  std::string problem = from ? CopyTail(fileSystem, journal, *from, copy) : "";
  if (!problem.empty()) {
    // A tail read only in part must not replace the journal.
    copy.Abandon();
    return problem;
  }
  platform::StreamStatus committed = copy.Commit();
  return committed.ok() ? "" : Problem("writing its new copy", committed.reason());
}

}  // namespace

std::string DropOldMonths(platform::FileSystem& fileSystem, platform::StreamFiles& streams, int64_t today,
                          int keepDays) {
  // The limit falls back to the first of its month: on 2024-05-20 with 30 days to keep, 2024-04-20
  // becomes 2024-04-01. It then stays put for weeks, so the journal is not rewritten daily.
  FrontFinder finder(MonthStart(today - keepDays) * SecondsPerDay);
  JournalReading reading;
  platform::Status read = ReadJournal(fileSystem, finder, reading);
  // A journal that does not exist has nothing to drop, which is no problem to report.
  if (!read.ok()) return read.message() == msg::FileNotFound ? "" : Problem("reading it", read.message());
  if (!finder.oldSeen()) return "";
  std::string journal = platform::JoinHostPath(fileSystem.CurrentDirectory(), JournalFileName);
  return ReplaceFrom(fileSystem, streams, journal, finder.keptFrom());
}

}  // namespace kestro
