// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal_reader.h"

#include <cstring>
#include <vector>

namespace kestro {
namespace {

// Reads the journal in pieces of 1 MiB and hands its good lines to a sink. ReadJournal feeds each
// piece to the scanner, which joins lines cut by a piece's end and passes each whole line to Line
// for parsing and the order check. Finish belongs after the last piece, to count an unfinished
// line.
constexpr size_t ReadPiece = size_t{1} << 20;

}  // namespace

void JournalScanner::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
    std::string_view piece = bytes.substr(0, end);
    if (found && partial_.empty() && !overlong_) {
      Line(piece);
    } else {
      // With 500 bytes held, 13 more fit. The one byte beyond MaxJournalLine lets ParseJournalLine
      // see that the line is too long.
      size_t room = MaxJournalLine + 1 - std::min(partial_.size(), MaxJournalLine + 1);
      if (piece.size() > room) overlong_ = true;
      if (!overlong_) partial_.append(piece);
      if (found) {
        Line(partial_);
        partial_.clear();
        overlong_ = false;
      }
    }
    size_t used = found ? end + 1 : end;
    fed_ += static_cast<int64_t>(used);
    // Moved only after Line has run, because Line stamps the record with the old value.
    if (found) lineStart_ = fed_;
    bytes.remove_prefix(used);
  }
}

void JournalScanner::Finish() {
  if (partial_.empty() && !overlong_) return;
  ++reading_.lines;
  ++reading_.skipped;
  partial_.clear();
  overlong_ = false;
}

void JournalScanner::Line(std::string_view line) {
  ++reading_.lines;
  std::optional<JournalRecord> record = overlong_ ? std::nullopt : ParseJournalLine(line);
  // A line from the future says nothing of the order of the lines around it.
  if (!record || record->second > latest_) {
    ++reading_.skipped;
    return;
  }
  bool inOrder = !previousSeen_ || record->second >= previousSecond_ - ClockStepAllowance;
  // Updated even when the line is refused: after 10:00, a wrong 12:00, then 10:05 and 10:10, only
  // 10:05 is lost.
  previousSeen_ = true;
  previousSecond_ = record->second;
  if (!inOrder) {
    ++reading_.skipped;
    return;
  }
  record->offset = lineStart_;
  sink_.Take(*record);
}

platform::Status ReadJournal(platform::FileSystem& fileSystem, JournalSink& sink, JournalReading& reading,
                             int64_t latest) {
  platform::FileHandle handle = 0;
  platform::Status opened =
      fileSystem.Open(platform::JoinHostPath(fileSystem.CurrentDirectory(), JournalFileName),
                      platform::Access::Read, handle);
  if (!opened.ok()) return opened;
  JournalScanner scanner(sink, reading, latest);
  std::vector<char> buffer(ReadPiece);
  platform::Status status;
  for (int64_t offset = 0;;) {
    size_t count = 0;
    status = fileSystem.ReadAt(handle, offset, buffer.data(), buffer.size(), count);
    // Done is asked between pieces only, so a sink may still get records after it has seen enough.
    if (!status.ok() || count == 0 || sink.Done()) break;
    scanner.Feed(std::string_view(buffer.data(), count));
    offset += static_cast<int64_t>(count);
  }
  fileSystem.Close(handle);
  // After an early stop the held bytes are merely cut by the piece, not a half line.
  if (status.ok() && !sink.Done()) scanner.Finish();
  return status;
}

}  // namespace kestro
