// SPDX-License-Identifier: GPL-2.0-or-later
#include "dosfs/text_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "dosfs/host_check.h"

namespace kestro {

using namespace byte_scan;

namespace {

// Whether the text can be looked for by the bulk scan.
bool IsScannable(std::string_view mark) {
  return !mark.empty() && mark.size() <= LineMarks::MaxMarkLength &&
         std::all_of(mark.begin(), mark.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) >= FirstPrintable; });
}

}  // namespace

LineMarks::LineMarks(std::initializer_list<std::string_view> marks, std::string_view noted, byte_scan::Path path)
    : noted_(noted), path_(path) {
  plain_ = marks.size() <= MaxMarks && (noted.empty() || IsScannable(noted));
  for (std::string_view mark : marks) {
    plain_ = plain_ && IsScannable(mark);
    if (scanned_.stopCount == MaxMarks) continue;
    size_t i = scanned_.stopCount++;
    marks_[i] = mark;
    scanned_.stops[i] = marks_[i];
  }
  notedAsStop_ = scanned_;
  scanned_.noted = noted_;
  notedStops_ = noted_.empty() || notedAsStop_.stopCount < MaxStopMarks;
  if (!noted_.empty() && notedStops_) notedAsStop_.stops[notedAsStop_.stopCount++] = noted_;
}

TextReader::TextReader(platform::FileSystem& fs, platform::FileHandle handle)
    : fs_(fs), handle_(handle) {}

TextReader::LineEnd TextReader::ReadLineApart(Text& line) {
  bool afterKeptLineFeed = false;
  while (true) {
    if (cursor_ == count_ && !Refill()) return LineEnd::EndOfText;
    size_t stop = NextStop(cursor_);
    if (stop > cursor_) {
      if (!Keep(line, window_.data() + cursor_, stop - cursor_)) return LineEnd::TooLong;
      cursor_ = stop;
      afterKeptLineFeed = false;
    }
    if (stop == count_) continue;
    char byte = window_[stop];
    if (byte == static_cast<char>(EndOfTextMarker)) return LineEnd::EndOfText;
    ++cursor_;
    if (byte == '\0') {
      afterKeptLineFeed = false;
    } else if (byte == LineFeed) {
      if (!Keep(line, &LineFeed, 1)) return LineEnd::TooLong;
      afterKeptLineFeed = true;
    } else if (afterKeptLineFeed) {  // LF CR stays inside the line
      if (!Keep(line, &CarriageReturn, 1)) return LineEnd::TooLong;
      afterKeptLineFeed = false;
    } else {
      if (Peek() == LineFeed) ++cursor_;
      return LineEnd::CarriageReturn;
    }
  }
}

TextReader::LineEnd TextReader::ReadLineView(std::string_view& line, Text& spare) {
  if (TakeCommonLine(line)) return LineEnd::CarriageReturn;
  spare.clear();
  LineEnd ended = ReadLineApart(spare);
  line = spare;
  return ended;
}

size_t TextReader::PassPlainLines(const LineMarks& marks, Text* noted) {
  stopMarkLine_ = -1;
  if (!marks.plain_ || cursor_ == count_) return 0;
  // With nowhere to hand the noted line back, its lines are not plain.
  if (noted == nullptr && !marks.notedStops_) return 0;
  const PlainMarks& used = noted != nullptr ? marks.scanned_ : marks.notedAsStop_;
  PlainScan scan = ScanPlain(marks.path_, window_.data(), cursor_, count_, used);
  NoteStopMark(used, scan);
  // The line in which the scan ended is not passed.
  size_t end = scan.lineStart;
  if (end == cursor_) return 0;
  size_t lastNoted = scan.lastNoted;
  // A noted line in the line that ended the scan is not passed; one before
  // it may be (rare: a line holding both marks, or a control byte).
  if (lastNoted != NoPlace && lastNoted >= end) {
    size_t before = std::string_view(window_.data() + cursor_, end - cursor_).rfind(marks.noted_);
    lastNoted = before == std::string_view::npos ? NoPlace : cursor_ + before;
  }
  if (lastNoted != NoPlace) noted->assign(LineAround(cursor_, lastNoted));
  cursor_ = end;
  return scan.lineEnds;
}

void TextReader::NoteStopMark(const PlainMarks& used, const PlainScan& scan) {
  // The pass ends at the first byte that no plain line holds: before it
  // the line holds no mark and no byte read apart. The room after the
  // window's bytes lets the mark be compared there.
  if (used.stopCount != 1 || scan.end >= count_) return;
  std::string_view mark = used.stops[0];
  if (!SameBytes(window_.data() + scan.end, mark.data(), mark.size())) return;
  stopMarkLine_ = windowStart_ + static_cast<int64_t>(scan.lineStart);
  stopMarkColumn_ = scan.end - scan.lineStart + 1;
}

int64_t TextReader::Offset() const { return windowStart_ + static_cast<int64_t>(cursor_); }

void TextReader::Seek(int64_t offset) {
  stopMarkLine_ = -1;
  windowStart_ = offset;
  count_ = cursor_ = 0;
}

bool TextReader::Refill() {
  Seek(windowStart_ + static_cast<int64_t>(count_));
  CheckHostCall(fs_.ReadAt(handle_, windowStart_, window_.data(), ReadBufferSize, count_));
  // Blocks read near the end reach into these bytes; they are never part
  // of a line, but they are read, so they hold something known.
  std::memset(window_.data() + count_, 0, WindowRoom);
  return count_ > 0;
}

bool TextReader::TakeCommonLine(std::string_view& line) {
  // Before the mark the pass stopped at, the line holds no stop byte.
  size_t column = StopMarkColumn();
  size_t end = NextStop(column > 0 ? cursor_ + column - 1 : cursor_);
  if (end + 1 >= count_ || window_[end] != CarriageReturn || window_[end + 1] != LineFeed ||
      end - cursor_ > static_cast<size_t>(MaxLineLength)) {
    return false;
  }
  line = std::string_view(window_.data() + cursor_, end - cursor_);
  cursor_ = end + 2;
  return true;
}

size_t TextReader::NextStop(size_t at) const {
  const ByteBlock printable = EveryLane(FirstPrintable);
  // Two blocks a step, a log line's length in two or three steps: the room
  // after the window's bytes holds the second block of the last step, and
  // its zero bytes stop there.
  static_assert(WindowRoom >= 2 * BlockBytes);
  for (; at < count_; at += 2 * BlockBytes) {
    ByteBlock first = LoadBlock(window_.data() + at);
    ByteBlock second = LoadBlock(window_.data() + at + BlockBytes);
    // Only a block with a control byte can hold a stop.
    if ((LaneBits(first < printable) | LaneBits(second < printable)) == 0) continue;
    uint32_t stops = LaneBits(LineStopLanes(first)) | LaneBits(LineStopLanes(second)) << BlockBytes;
    if (stops != 0) return std::min(at + static_cast<size_t>(std::countr_zero(stops)), count_);
  }
  return count_;
}

std::string_view TextReader::LineAround(size_t from, size_t at) const {
  // Searched for a block at a time: the line may be long.
  const void* lineFeed = memrchr(window_.data() + from, LineFeed, at - from);
  const char* start = lineFeed == nullptr ? window_.data() + from : static_cast<const char*>(lineFeed) + 1;
  const void* end = std::memchr(window_.data() + at, CarriageReturn, count_ - at);
  return std::string_view(start, static_cast<size_t>(static_cast<const char*>(end) - start));
}

bool TextReader::Keep(Text& line, const char* bytes, size_t count) {
  if (line.size() + count > static_cast<size_t>(MaxLineLength)) return false;
  line.append(bytes, count);
  return true;
}

}  // namespace kestro
