#include "support/files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <source_location>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos_name.h"
#include "platform/file_system.h"
#include "support/failure.h"

namespace kestro {

using platform::Access;
using platform::FileHandle;
using platform::Status;

namespace {

constexpr std::string_view CurrentDrive = "C:";
constexpr size_t MaxPreparedLength = 129;
constexpr int64_t AppendSearchLength = 128;
constexpr char LineFeed = '\n';
constexpr char CarriageReturn = '\r';

// Stops the run with the failure of a host call, located where it was made.
void Check(const Status& status,
           std::source_location where = std::source_location::current()) {
  if (!status.ok()) StopWithFailure(status.message(), where);
}

// ---- Preparing names ------------------------------------------------------

// One component of a prepared path with the separator typed before it.
struct PathPiece {
  char separator;
  Text component;
};

struct DriveAndRest {
  std::string_view drive;  // "C:", or nothing for a network path
  std::string_view rest;
};

DriveAndRest SplitDrive(std::string_view name) {
  if (name.size() >= 2 && platform::IsSeparator(name[0]) &&
      platform::IsSeparator(name[1])) {
    return {"", name};
  }
  if (name.size() >= 2 && name[1] == ':') {
    if (platform::UpperCaseAscii(name.substr(0, 1)) != CurrentDrive.substr(0, 1)) {
      StopWithFailure(msg::DeviceUnavailable);
    }
    return {CurrentDrive, name.substr(2)};
  }
  return {CurrentDrive, name};
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  size_t end = s.find_last_not_of(std::string_view(" \0", 2));
  return s.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// ".." drops the component before it, passing over empty ones.
void DropLastComponent(std::vector<PathPiece>& pieces) {
  while (!pieces.empty() && pieces.back().component.empty()) pieces.pop_back();
  if (pieces.empty()) StopWithFailure(msg::BadFileName);  // ".." at the root
  pieces.pop_back();
}

void AddTypedComponent(char separator, std::string_view component,
                       std::vector<PathPiece>& pieces) {
  if (component == ".") return;
  if (component == "..") {
    DropLastComponent(pieces);
    return;
  }
  std::optional<std::string> shaped =
      platform::ShapeComponent(component, platform::ComponentSource::Typed);
  if (!shaped) StopWithFailure(msg::BadFileName);
  pieces.push_back({separator, std::move(*shaped)});
}

// `typed` begins with a separator when it is absolute; a relative one
// follows the current directory after a backslash.
void AddTypedComponents(std::string_view typed, std::vector<PathPiece>& pieces) {
  char separator = '\\';
  if (!typed.empty() && platform::IsSeparator(typed.front())) {
    separator = typed.front();
    typed.remove_prefix(1);
  }
  while (true) {
    size_t end = std::min(typed.find('\\'), typed.find('/'));
    AddTypedComponent(separator, typed.substr(0, end), pieces);
    if (end == std::string_view::npos) return;
    separator = typed[end];
    typed.remove_prefix(end + 1);
  }
}

// ---- Reading text -----------------------------------------------------------

// The bytes that interrupt the copying of a line: NUL, LF, CR and the
// end-of-text marker, all control bytes.
constexpr bool IsLineStop(unsigned char byte) {
  return byte == '\0' || byte == LineFeed || byte == CarriageReturn ||
         byte == EndOfTextMarker;
}

constexpr unsigned char FirstPrintable = 0x20;

// Marks, and the bytes that matter in a line, are looked for 16 bytes at a
// time in the vector types of GCC and Clang (SSE2 on x86-64, NEON on ARM).
// A comparison of two blocks gives -1 in each lane where it holds, else 0.
using ByteBlock = unsigned char __attribute__((vector_size(16)));
using LaneMask = signed char __attribute__((vector_size(16)));
constexpr size_t BlockBytes = sizeof(ByteBlock);

ByteBlock LoadBlock(const char* at) {
  ByteBlock block;
  std::memcpy(&block, at, BlockBytes);
  return block;
}

ByteBlock EveryLane(unsigned char byte) { return ByteBlock{} + byte; }

// One bit for each lane of `mask` that is -1, lane 0 (the lowest address)
// the lowest bit. On x86 a single instruction; elsewhere the top bit of each
// lane is gathered by a multiplication, eight lanes at a time.
unsigned LaneBits(LaneMask mask) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(mask)));
#else
  constexpr uint64_t TopBits = 0x8080808080808080;
  constexpr uint64_t Gather = 0x0002040810204081;
  unsigned char lanes[BlockBytes];
  std::memcpy(lanes, &mask, BlockBytes);
  unsigned bits = 0;
  for (size_t half = 0; half < 2; ++half) {
    uint64_t eight = 0;
    for (size_t i = 0; i < 8; ++i) eight |= uint64_t{lanes[half * 8 + i]} << (8 * i);
    bits |= static_cast<unsigned>(((eight & TopBits) * Gather) >> 56) << (8 * half);
  }
  return bits;
#endif
}

// The lane of the first bit of LaneBits, or BlockBytes when there is none.
size_t FirstLane(unsigned laneBits) {
  return laneBits == 0 ? BlockBytes : static_cast<size_t>(std::countr_zero(laneBits));
}

// Lanes that count up by one for each mask added with CountLanes; a lane
// holds up to 255.
constexpr size_t MaxCountedBlocks = 255;
void CountLanes(ByteBlock& counts, LaneMask mask) { counts -= std::bit_cast<ByteBlock>(mask); }

size_t LaneSum(ByteBlock counts) {
  unsigned char lanes[BlockBytes];
  std::memcpy(lanes, &counts, BlockBytes);
  size_t sum = 0;
  for (unsigned char lane : lanes) sum += lane;
  return sum;
}

// Lane i is i.
constexpr ByteBlock LaneNumbers = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The control bytes, and the CR LF pairs whose CR stands there, of a stretch
// of bytes.
struct StopCount {
  size_t controlBytes = 0;
  size_t lineEnds = 0;

  StopCount& operator+=(const StopCount& more) {
    controlBytes += more.controlBytes;
    lineEnds += more.lineEnds;
    return *this;
  }
};

// Counts of the stretch, kept lane by lane (each lane up to 255) and summed
// at the end.
class StopCounter {
 public:
  // Counts the block at `at`, only its lanes that `inside` holds.
  // REQUIRES: the byte after the block can be read.
  void Count(const char* at, LaneMask inside = ~LaneMask{}) {
    ByteBlock block = LoadBlock(at);
    CountLanes(controls_, (block < EveryLane(FirstPrintable)) & inside);
    CountLanes(pairs_, (block == EveryLane(CarriageReturn)) &
                           (LoadBlock(at + 1) == EveryLane(LineFeed)) & inside);
  }

  // Counts the bytes from `from` to `to`, fewer than a block.
  void CountPart(const char* from, const char* to) {
    if (from < to) Count(from, LaneNumbers < EveryLane(static_cast<unsigned char>(to - from)));
  }

  StopCount Sum() const { return {LaneSum(controls_), LaneSum(pairs_)}; }

 private:
  ByteBlock controls_{};
  ByteBlock pairs_{};
};

// A mark's first and last bytes in every lane, and how far the last stands
// from the first.
struct MarkEnds {
  MarkEnds() = default;
  explicit MarkEnds(std::string_view mark)
      : first(EveryLane(static_cast<unsigned char>(mark.front()))),
        last(EveryLane(static_cast<unsigned char>(mark.back()))),
        lastOffset(mark.size() - 1) {}

  ByteBlock first{};
  ByteBlock last{};
  size_t lastOffset = 0;
};

using MarkEndsOf = std::array<MarkEnds, LineMarks::MaxMarks>;

// The places in the block at `at` where the first and last bytes of one of
// the first `Count` marks match, one bit per lane.
template <size_t Count>
unsigned CandidateBits(const char* at, const MarkEndsOf& ends) {
  ByteBlock block = LoadBlock(at);
  LaneMask candidates{};
  for (size_t i = 0; i < Count; ++i) {
    candidates |= (block == ends[i].first) & (LoadBlock(at + ends[i].lastOffset) == ends[i].last);
  }
  return LaneBits(candidates);
}

// How far a stretch of the window is plain: where the first mark in it
// stands (or the stretch's end), and the stops before that place.
struct MarkScan {
  size_t end;
  StopCount stops;
};

// Scans the window from `from` up to `to` for the first place that `stands`
// takes among the candidates, counting the stops before it: one pass over
// each byte, two blocks at a time, with the number of marks known to the
// compiler so that it keeps them all in registers.
// REQUIRES: to - from <= MaxCountedBlocks * BlockBytes.
template <size_t Count, typename Stands>
MarkScan ScanToMark(const char* data, size_t from, size_t to, const MarkEndsOf& ends, Stands stands) {
  StopCounter counter;
  size_t at = from;
  for (; at < to; at += 2 * BlockBytes) {
    uint32_t bits = CandidateBits<Count>(data + at, ends) |
                    CandidateBits<Count>(data + at + BlockBytes, ends) << BlockBytes;
    for (; bits != 0; bits &= bits - 1) {
      size_t place = at + static_cast<size_t>(std::countr_zero(bits));
      if (place >= to) break;
      if (stands(place)) {
        to = place;
        break;
      }
    }
    if (to - at < 2 * BlockBytes) break;
    counter.Count(data + at);
    counter.Count(data + at + BlockBytes);
  }
  // The last, partial, blocks before the end.
  if (at < to) {
    size_t whole = std::min(to - at, BlockBytes);
    counter.CountPart(data + at, data + at + whole);
    counter.CountPart(data + at + whole, data + to);
  }
  return {to, counter.Sum()};
}

}  // namespace

// Room after the window's bytes, so that two blocks (and the byte after
// them, or a mark's length after them) can be read at any position in the
// window.
constexpr size_t WindowRoom = 4 * BlockBytes;
static_assert(LineMarks::MaxMarkLength <= BlockBytes);

// The read side of a ReadText file: a window of the file's bytes and the
// cursor in it.
class TextReader {
 public:
  TextReader(platform::FileSystem& fs, FileHandle handle)
      : fs_(fs), handle_(handle) {}

  // The next byte, not consumed; -1 at the end of the data.
  int Peek() {
    if (cursor_ == count_ && !Refill()) return -1;
    return static_cast<unsigned char>(window_[cursor_]);
  }

  // Appends the rest of the current line to `line`. Returns true when the
  // line ended at the end of the data or at the marker, false at a CR.
  bool ReadLineInto(Text& line) {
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

  // Passes over the plain lines from the cursor on (see
  // FileTable::PassPlainLines) and returns how many: the lines that end
  // before the first mark in the window and within MaxCountedBlocks blocks
  // (so that none comes near MaxLineLength), when every control byte before
  // the mark is the CR or LF of a CR LF.
  size_t PassPlainLines(const LineMarks& marks) {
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

  // The file offset of the next byte handed out.
  int64_t Offset() const { return windowStart_ + static_cast<int64_t>(cursor_); }

  void Seek(int64_t offset) {
    windowStart_ = offset;
    count_ = cursor_ = 0;
  }

 private:
  // REQUIRES: the window is used up. False at the end of the data.
  bool Refill() {
    Seek(windowStart_ + static_cast<int64_t>(count_));
    Check(fs_.ReadAt(handle_, windowStart_, window_.data(), ReadBufferSize, count_));
    // Blocks read near the end reach into these bytes; they are never part
    // of a line, but they are read, so they hold something known.
    std::memset(window_.data() + count_, 0, WindowRoom);
    return count_ > 0;
  }

  // The line of nearly every log: no control byte up to a CR, an LF right
  // after it, both in the window. Taken whole into the empty `line` with one
  // search; false, nothing taken, for any other.
  bool TakeCommonLine(Text& line) {
    size_t end = FirstControlByte(cursor_);
    if (end + 1 >= count_ || window_[end] != CarriageReturn || window_[end + 1] != LineFeed ||
        end - cursor_ > static_cast<size_t>(MaxLineLength) || !line.empty()) {
      return false;
    }
    line.assign(window_.data() + cursor_, end - cursor_);
    cursor_ = end + 2;
    return true;
  }

  // The position of the first control byte at or after `at`, or the
  // window's end.
  size_t FirstControlByte(size_t at) const {
    const ByteBlock printable = EveryLane(FirstPrintable);
    for (; at < count_; at += BlockBytes) {
      size_t lane = FirstLane(LaneBits(LoadBlock(window_.data() + at) < printable));
      if (lane < BlockBytes) return std::min(at + lane, count_);
    }
    return count_;
  }

  // The position of the first stop byte at or after `at`, or the window's
  // end.
  size_t NextStop(size_t at) const {
    at = FirstControlByte(at);
    while (at < count_ && !IsLineStop(static_cast<unsigned char>(window_[at]))) {
      at = FirstControlByte(at + 1);
    }
    return at;
  }

  MarkScan ScanToFirstMark(const LineMarks& marks, size_t to) const {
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

  bool MarkStandsAt(const LineMarks& marks, size_t at) const {
    return std::any_of(marks.marks_.begin(), marks.marks_.end(), [&](std::string_view mark) {
      return mark.size() <= count_ - at && std::memcmp(window_.data() + at, mark.data(), mark.size()) == 0;
    });
  }

  // Where the block count found a control byte that is no line end: the
  // lines before `end` are taken one at a time, up to the first line whose
  // first stop byte is no CR with an LF after it before `end`.
  size_t PassPlainLinesOneByOne(size_t end) {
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

  static void Keep(Text& line, const char* bytes, size_t count) {
    if (line.size() + count > static_cast<size_t>(MaxLineLength)) {
      StopWithFailure(msg::OutOfStringSpace);
    }
    line.append(bytes, count);
  }

  platform::FileSystem& fs_;
  FileHandle handle_;
  int64_t windowStart_ = 0;  // the file offset of window_[0]
  size_t count_ = 0;
  size_t cursor_ = 0;
  // Last, after the fields that every line uses. Left as it is until read
  // into: a file opened for one short look need not clear it.
  std::array<char, ReadBufferSize + WindowRoom> window_;
};

// An open file. AppendText keeps no buffer of text waiting to be written: no
// operation writes text through it (lines are appended through RawUpdate).
class OpenFileState {
 public:
  FileMode mode;
  std::string hostPath;
  FileHandle handle;
  // AppendText and RawUpdate: the offset of the next byte written.
  int64_t position = 0;
  // ReadText: set by opening and SetPosition, cleared by a read that meets
  // the end of the data or the marker.
  bool moreData = true;
  // ReadText only. Held in place: every line read goes through it.
  std::optional<TextReader> reader;
};

namespace {

// The first end-of-text marker in the last AppendSearchLength bytes, or the
// end of the file.
int64_t AppendPosition(platform::FileSystem& fs, FileHandle handle) {
  int64_t size = 0;
  Check(fs.Size(handle, size));
  int64_t start = std::max<int64_t>(size - AppendSearchLength, 0);
  char tail[AppendSearchLength];
  size_t count = 0;
  Check(fs.ReadAt(handle, start, tail, static_cast<size_t>(size - start), count));
  const void* marker = std::memchr(tail, EndOfTextMarker, count);
  return marker == nullptr ? size : start + (static_cast<const char*>(marker) - tail);
}

FileHandle OpenHostFile(platform::FileSystem& fs, const platform::HostPath& where,
                        FileMode mode) {
  FileHandle handle = -1;
  if (!where.exists) {
    if (mode == FileMode::ReadText) StopWithFailure(msg::FileNotFound);
    Check(fs.Create(where.Full(), handle));
    return handle;
  }
  // RawUpdate settles for write access alone, then for read access alone.
  std::vector<Access> accesses = {Access::ReadWrite};
  if (mode == FileMode::ReadText) accesses = {Access::Read};
  if (mode == FileMode::RawUpdate) {
    accesses = {Access::ReadWrite, Access::Write, Access::Read};
  }
  Status opened;
  for (Access access : accesses) {
    opened = fs.Open(where.Full(), access, handle);
    if (opened.ok() || !opened.IsAccessRefusal()) break;
  }
  Check(opened);
  return handle;
}

}  // namespace

Text PreparePath(platform::FileSystem& fs, std::string_view name, CallSite where) try {
  DriveAndRest start = SplitDrive(name);
  std::vector<PathPiece> pieces;
  bool relative = start.rest.empty() || !platform::IsSeparator(start.rest[0]);
  if (relative) {
    // The working directory is taken as it is, never checked as typed text.
    for (const std::string& hostName :
         platform::HostComponents(fs.CurrentDirectory())) {
      pieces.push_back({'\\', platform::DosFormOf(hostName)});
    }
  }
  AddTypedComponents(platform::UpperCaseAscii(TrimTrailingBlanks(start.rest)),
                     pieces);
  Text path(start.drive);
  for (const PathPiece& piece : pieces) {
    path += piece.separator;
    path += piece.component;
  }
  if (pieces.empty()) path += '\\';
  if (path.size() > MaxPreparedLength) StopWithFailure(msg::BadFileName);
  return path;
} catch (Failure& failure) {
  failure.LocateAt(where);
  throw;
}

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

FileTable::FileTable(platform::FileSystem& fs) : fs_(fs) {}

FileTable::~FileTable() { CloseAllFiles(); }

int FileTable::FreeFileNumber(CallSite where) try {
  for (int number = 1; number <= MaxFileNumber; ++number) {
    if (!open_[number]) return number;
  }
  StopWithFailure(msg::TooManyFiles);
} catch (Failure& failure) {
  failure.LocateAt(where);
  throw;
}

OpenFileState& FileTable::Open(int number) {
  if (number < 1 || number > MaxFileNumber || !open_[number]) {
    StopWithFailure(msg::BadFileNameOrNumber);
  }
  return *open_[number];
}

bool FileTable::ConflictsWithOpenFile(const std::string& hostPath,
                                      FileMode mode) const {
  return std::any_of(open_.begin(), open_.end(), [&](const auto& file) {
    return file && file->hostPath == hostPath &&
           (file->mode == FileMode::AppendText || mode == FileMode::AppendText);
  });
}

bool FileTable::IsOpenHere(const std::string& hostPath) const {
  return std::any_of(open_.begin(), open_.end(), [&](const auto& file) {
    return file && file->hostPath == hostPath;
  });
}

void FileTable::OpenFile(std::string_view name, FileMode mode, int number, CallSite where) try {
  if (number < 1 || number > MaxFileNumber || name.empty()) {
    StopWithFailure(msg::BadFileNameOrNumber);
  }
  Text prepared = PreparePath(fs_, name);
  if (open_[number]) StopWithFailure(msg::FileAlreadyOpen);
  platform::HostPath host;
  Check(fs_.Resolve(prepared, host));
  // Open files are told apart by the host file their names lead to, which
  // "/" against "\" or a doubled separator does not change.
  if (ConflictsWithOpenFile(host.Full(), mode)) {
    StopWithFailure(msg::FileAlreadyOpen);
  }
  // Not value-initialized: that would clear a reader's whole window.
  auto file = std::make_unique_for_overwrite<OpenFileState>();
  file->mode = mode;
  file->hostPath = host.Full();
  file->handle = OpenHostFile(fs_, host, mode);
  OpenFileState& opened = *(open_[number] = std::move(file));
  // Installed first, so that a failure from here on still closes it.
  if (mode == FileMode::ReadText) {
    opened.reader.emplace(fs_, opened.handle);
  } else if (mode == FileMode::AppendText) {
    opened.position = AppendPosition(fs_, opened.handle);
  }
} catch (Failure& failure) {
  failure.LocateAt(where);
  throw;
}

Text FileTable::ReadLine(int number, CallSite where) {
  Text line;
  ReadLine(number, line, where);
  return line;
}

void FileTable::ReadLine(int number, Text& line, CallSite where) try {
  OpenFileState& file = Open(number);
  if (file.mode == FileMode::AppendText) StopWithFailure(msg::InputPastEndOfFile);
  if (file.mode == FileMode::RawUpdate) StopWithFailure(msg::BadFileMode);
  line.clear();
  int first = file.reader->Peek();
  if (first < 0 || first == EndOfTextMarker) {
    file.moreData = false;
    StopWithFailure(msg::InputPastEndOfFile);
  }
  if (file.reader->ReadLineInto(line)) file.moreData = false;
} catch (Failure& failure) {
  failure.LocateAt(where);
  throw;
}

size_t FileTable::PassPlainLines(int number, const LineMarks& marks) {
  OpenFileState& file = Open(number);
  if (!file.reader) return 0;
  return file.reader->PassPlainLines(marks);
}

bool FileTable::AtEndOfFile(int number, CallSite where) try {
  OpenFileState& file = Open(number);
  if (file.mode == FileMode::AppendText) StopWithFailure(msg::BadFileMode);
  if (file.mode == FileMode::RawUpdate) {
    int64_t size = 0;
    Check(fs_.Size(file.handle, size));
    return file.position >= size;
  }
  if (!file.moreData) return true;
  int next = file.reader->Peek();
  return next < 0 || next == EndOfTextMarker;
} catch (Failure& failure) {
  failure.LocateAt(where);
  throw;
}

int32_t FileTable::CurrentPosition(int number, CallSite where) try {
  OpenFileState& file = Open(number);
  int64_t offset = file.reader ? file.reader->Offset() : file.position;
  return static_cast<int32_t>(offset + 1);
} catch (Failure& failure) {
  failure.LocateAt(where);
  throw;
}

void FileTable::SetPosition(int number, int32_t position, CallSite where) try {
  OpenFileState& file = Open(number);
  if (position < 1) StopWithFailure(msg::BadRecordNumber);
  int64_t offset = position - 1;
  if (file.reader) file.reader->Seek(offset);
  file.position = offset;
  file.moreData = true;
} catch (Failure& failure) {
  failure.LocateAt(where);
  throw;
}

void FileTable::WriteBytes(int number, std::string_view bytes, CallSite where) try {
  OpenFileState& file = Open(number);
  if (file.mode != FileMode::RawUpdate) StopWithFailure(msg::BadFileMode);
  if (bytes.empty()) return;
  Check(fs_.WriteAt(file.handle, file.position, bytes));
  file.position += static_cast<int64_t>(bytes.size());
} catch (Failure& failure) {
  failure.LocateAt(where);
  throw;
}

void FileTable::EndFileAtPosition(int number, CallSite where) try {
  OpenFileState& file = Open(number);
  if (file.mode != FileMode::RawUpdate) StopWithFailure(msg::BadFileMode);
  int64_t size = 0;
  Check(fs_.Size(file.handle, size));
  if (size > file.position) Check(fs_.Truncate(file.handle, file.position));
} catch (Failure& failure) {
  failure.LocateAt(where);
  throw;
}

void FileTable::CloseFile(int number) {
  if (number < 1 || number > MaxFileNumber || !open_[number]) return;
  fs_.Close(open_[number]->handle);
  open_[number].reset();
}

void FileTable::CloseAllFiles() {
  for (int number = 1; number <= MaxFileNumber; ++number) CloseFile(number);
}

void FileTable::DeleteFiles(std::string_view name, CallSite where) try {
  Text prepared = PreparePath(fs_, name);
  std::vector<platform::FoundFile> found;
  Status listed = fs_.FindFiles(prepared, found);
  if (listed.IsDeviceFailure()) Check(listed);
  if (!listed.ok() || found.empty()) StopWithFailure(msg::FileNotFound);
  for (const platform::FoundFile& file : found) {
    if (IsOpenHere(file.hostPath)) StopWithFailure(msg::FileAlreadyOpen);
    bool readOnly = false;
    Check(fs_.IsReadOnly(file.hostPath, readOnly));
    if (readOnly) StopWithFailure(msg::PathFileAccessError);
    Check(fs_.Delete(file.hostPath));
  }
} catch (Failure& failure) {
  failure.LocateAt(where);
  throw;
}

bool FileTable::CreateWholeFile(std::string_view name, std::string_view bytes, CallSite where) try {
  Text prepared = PreparePath(fs_, name);
  platform::HostPath host;
  Check(fs_.Resolve(prepared, host));
  if (host.exists) return false;
  FileHandle handle = -1;
  std::string temporary;
  Check(fs_.CreateHidden(host.directory, handle, temporary));
  Status written = fs_.WriteAt(handle, 0, bytes);
  if (written.ok()) written = fs_.Sync(handle);
  fs_.Close(handle);
  if (!written.ok()) {
    (void)fs_.Delete(temporary);  // the write failure is the one to report
    Check(written);
  }
  bool nameTaken = false;
  Status linked = fs_.LinkWithoutReplace(temporary, host.Full(), nameTaken);
  // The file keeps its final name; a temporary name left behind stays hidden.
  (void)fs_.Delete(temporary);
  Check(linked);
  return !nameTaken;
} catch (Failure& failure) {
  failure.LocateAt(where);
  throw;
}

}  // namespace kestro
