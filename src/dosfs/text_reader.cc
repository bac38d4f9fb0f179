#include "dosfs/text_reader.h"

#include <algorithm>
#include <cstring>

#include "dosfs/host_check.h"

namespace kestro {

using namespace byte_scan;

namespace {

// The bytes that interrupt the copying of a line: NUL, LF, CR and the
// end-of-text marker, all control bytes.
constexpr bool IsLineStop(unsigned char byte) {
  return byte == '\0' || byte == LineFeed || byte == CarriageReturn ||
         byte == EndOfTextMarker;
}

}  // namespace

static_assert(LineMarks::MaxMarkLength <= BlockBytes);

LineMarks::LineMarks(std::initializer_list<std::string_view> marks) {
  plain_ = marks.size() <= MaxMarks;
  for (std::string_view mark : marks) {
    marks_.emplace_back(mark);
    plain_ = plain_ && !mark.empty() && mark.size() <= MaxMarkLength &&
             std::all_of(mark.begin(), mark.end(), [](char byte) {
               return static_cast<unsigned char>(byte) >= FirstPrintable;
             });
  }
}

TextReader::TextReader(platform::FileSystem& fs, platform::FileHandle handle)
    : fs_(fs), handle_(handle) {}

int TextReader::Peek() {
  if (cursor_ == count_ && !Refill()) return -1;
  return static_cast<unsigned char>(window_[cursor_]);
}

bool TextReader::ReadLineInto(Text& line) {
  if (TakeCommonLine(line)) return false;
  bool afterKeptLineFeed = false;
  while (true) {
    if (cursor_ == count_ && !Refill()) return true;
    size_t stop = NextStop(cursor_);
    if (stop > cursor_) {
      Keep(line, window_.data() + cursor_, stop - cursor_);
      cursor_ = stop;
      afterKeptLineFeed = false;
    }
    if (stop == count_) continue;
    char byte = window_[stop];
    if (byte == static_cast<char>(EndOfTextMarker)) return true;
    ++cursor_;
    if (byte == '\0') {
      afterKeptLineFeed = false;
    } else if (byte == LineFeed) {
      Keep(line, &LineFeed, 1);
      afterKeptLineFeed = true;
    } else if (afterKeptLineFeed) {  // LF CR stays inside the line
      Keep(line, &CarriageReturn, 1);
      afterKeptLineFeed = false;
    } else {
      if (Peek() == LineFeed) ++cursor_;
      return false;
    }
  }
}

size_t TextReader::PassPlainLines(const LineMarks& marks) {
  if (!marks.plain_ || cursor_ == count_) return 0;
  size_t to = std::min(count_, cursor_ + MaxCountedBlocks * BlockBytes);
  MarkScan scan = ScanToFirstMark(marks, to);
  // The line in which the scan ended is not passed.
  size_t lastLineFeed = std::string_view(window_.data() + cursor_, scan.end - cursor_).rfind(LineFeed);
  if (lastLineFeed == std::string_view::npos) return 0;
  size_t end = cursor_ + lastLineFeed + 1;
  // Equal counts: every control byte up to the mark belongs to a CR LF, so
  // the lines before `end` are all plain and the rest holds no stop.
  if (scan.stops.controlBytes != 2 * scan.stops.lineEnds) return PassPlainLinesOneByOne(end);
  cursor_ = end;
  return scan.stops.lineEnds;
}

int64_t TextReader::Offset() const { return windowStart_ + static_cast<int64_t>(cursor_); }

void TextReader::Seek(int64_t offset) {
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

bool TextReader::TakeCommonLine(Text& line) {
  size_t end = FirstControlByte(cursor_);
  if (end + 1 >= count_ || window_[end] != CarriageReturn || window_[end + 1] != LineFeed ||
      end - cursor_ > static_cast<size_t>(MaxLineLength) || !line.empty()) {
    return false;
  }
  line.assign(window_.data() + cursor_, end - cursor_);
  cursor_ = end + 2;
  return true;
}

size_t TextReader::FirstControlByte(size_t at) const {
  const ByteBlock printable = EveryLane(FirstPrintable);
  for (; at < count_; at += BlockBytes) {
    size_t lane = FirstLane(LaneBits(LoadBlock(window_.data() + at) < printable));
    if (lane < BlockBytes) return std::min(at + lane, count_);
  }
  return count_;
}

size_t TextReader::NextStop(size_t at) const {
  at = FirstControlByte(at);
  while (at < count_ && !IsLineStop(static_cast<unsigned char>(window_[at]))) {
    at = FirstControlByte(at + 1);
  }
  return at;
}

byte_scan::MarkScan TextReader::ScanToFirstMark(const LineMarks& marks, size_t to) const {
  MarkEndsOf ends;
  for (size_t i = 0; i < marks.marks_.size(); ++i) ends[i] = MarkEnds(marks.marks_[i]);
  auto stands = [&](size_t place) { return MarkStandsAt(marks, place); };
  const char* data = window_.data();
  switch (marks.marks_.size()) {
    case 0: return ScanToMark<0>(data, cursor_, to, ends, stands);
    case 1: return ScanToMark<1>(data, cursor_, to, ends, stands);
    case 2: return ScanToMark<2>(data, cursor_, to, ends, stands);
    case 3: return ScanToMark<3>(data, cursor_, to, ends, stands);
    default: return ScanToMark<4>(data, cursor_, to, ends, stands);
  }
}

bool TextReader::MarkStandsAt(const LineMarks& marks, size_t at) const {
  return std::any_of(marks.marks_.begin(), marks.marks_.end(), [&](std::string_view mark) {
    return mark.size() <= count_ - at && std::memcmp(window_.data() + at, mark.data(), mark.size()) == 0;
  });
}

size_t TextReader::PassPlainLinesOneByOne(size_t end) {
  size_t passed = 0;
  while (true) {
    size_t stop = NextStop(cursor_);
    if (stop + 1 >= end || window_[stop] != CarriageReturn || window_[stop + 1] != LineFeed) {
      return passed;
    }
    cursor_ = stop + 2;
    ++passed;
  }
}

void TextReader::Keep(Text& line, const char* bytes, size_t count) {
  if (line.size() + count > static_cast<size_t>(MaxLineLength)) {
    StopWithFailure(msg::OutOfStringSpace);
  }
  line.append(bytes, count);
}

}  // namespace kestro
