#include "support/files.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <source_location>
#include <vector>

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

// The bytes that interrupt the copying of a line, each looked for with
// memchr: the common line costs a search for CR and one for LF.
constexpr std::array<char, 4> LineStops = {'\0', LineFeed, CarriageReturn,
                                           static_cast<char>(EndOfTextMarker)};
constexpr size_t Unsearched = std::numeric_limits<size_t>::max();

// The read side of a ReadText file: a window of the file's bytes, the cursor
// in it, and, per stop byte, where its next occurrence in the window stands
// (found once and kept until the cursor passes it).
class TextReader {
 public:
  TextReader(platform::FileSystem& fs, FileHandle handle)
      : fs_(fs), handle_(handle), window_(new char[ReadBufferSize]) {
    nextStop_.fill(Unsearched);
  }

  // The next byte, not consumed; -1 at the end of the data.
  int Peek() {
    if (cursor_ == count_ && !Refill()) return -1;
    return static_cast<unsigned char>(window_[cursor_]);
  }

  // Appends the rest of the current line to `line`. Returns true when the
  // line ended at the end of the data or at the marker, false at a CR.
  bool ReadLineInto(Text& line) {
    bool afterKeptLineFeed = false;
    while (true) {
      if (cursor_ == count_ && !Refill()) return true;
      size_t stop = NextStop();
      if (stop > cursor_) {
        Keep(line, window_.get() + cursor_, stop - cursor_);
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

  // The file offset of the next byte handed out.
  int64_t Offset() const { return windowStart_ + static_cast<int64_t>(cursor_); }

  void Seek(int64_t offset) {
    windowStart_ = offset;
    count_ = cursor_ = 0;
    nextStop_.fill(Unsearched);
  }

 private:
  // REQUIRES: the window is used up. False at the end of the data.
  bool Refill() {
    Seek(windowStart_ + static_cast<int64_t>(count_));
    Check(fs_.ReadAt(handle_, windowStart_, window_.get(), ReadBufferSize, count_));
    return count_ > 0;
  }

  // The position of the nearest stop byte at or after the cursor, or the
  // window's end.
  size_t NextStop() {
    size_t nearest = count_;
    for (size_t i = 0; i < LineStops.size(); ++i) {
      size_t& at = nextStop_[i];
      if (at == Unsearched || at < cursor_) {
        const void* hit =
            std::memchr(window_.get() + cursor_, LineStops[i], count_ - cursor_);
        at = hit == nullptr ? count_ : static_cast<const char*>(hit) - window_.get();
      }
      nearest = std::min(nearest, at);
    }
    return nearest;
  }

  static void Keep(Text& line, const char* bytes, size_t count) {
    if (line.size() + count > static_cast<size_t>(MaxLineLength)) {
      StopWithFailure(msg::OutOfStringSpace);
    }
    line.append(bytes, count);
  }

  platform::FileSystem& fs_;
  FileHandle handle_;
  std::unique_ptr<char[]> window_;
  int64_t windowStart_ = 0;  // the file offset of window_[0]
  size_t count_ = 0;
  size_t cursor_ = 0;
  std::array<size_t, LineStops.size()> nextStop_;
};

}  // namespace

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
  std::unique_ptr<TextReader> reader;  // ReadText only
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
  auto file = std::make_unique<OpenFileState>();
  file->mode = mode;
  file->hostPath = host.Full();
  file->handle = OpenHostFile(fs_, host, mode);
  OpenFileState& opened = *(open_[number] = std::move(file));
  // Installed first, so that a failure from here on still closes it.
  if (mode == FileMode::ReadText) {
    opened.reader = std::make_unique<TextReader>(fs_, opened.handle);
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
