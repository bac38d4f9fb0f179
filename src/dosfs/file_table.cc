// SPDX-License-Identifier: GPL-2.0-or-later
#include "dosfs/file_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "dosfs/host_check.h"
#include "dosfs/prepare_path.h"
#include "platform/dos_name.h"
#include "platform/file_system.h"
#include "runtime/failure.h"

namespace kestro {

using platform::Access;
using platform::FileHandle;
using platform::Status;

// An open file. AppendText keeps no buffer of text waiting to be written: no
// operation writes text through it (lines are appended through RawUpdate).
class OpenFileState {
 public:
  // Decides which fields below are in use. `reader` is set for ReadText alone, so many methods
  // test `reader` instead of the mode.
  FileMode mode;
  // The name it was opened under, as the caller gave it.
  std::string name;
  // The resolved path, compared as text by ConflictsWithOpenFile and TimesOpen to tell whether two
  // numbers have the same host file open.
  std::string hostPath;
  // Destroying the state does not close the handle; FileTable::CloseFile does so before it drops
  // the state.
  FileHandle handle;
  // AppendText and RawUpdate: the offset of the next byte written.
  int64_t position = 0;
  // ReadText: set by opening and SetPosition, cleared by a read that meets
  // the end of the data or the marker.
  bool moreData = true;
  // ReadText: the line last read or passed over ended in a CR.
  bool lastLineEnded = false;
  // ReadText: the lines handed out or passed over so far.
  int64_t linesRead = 0;
  // ReadText only: the reader every line read goes through, its window
  // apart, so that the fields every line uses lie together and a file of
  // any other mode takes no window.
  std::unique_ptr<TextReader> reader;
};

namespace {

// Also the size of the stack buffer in AppendPosition, which the read there must not exceed.
constexpr int64_t AppendSearchLength = 128;

// The first end-of-text marker in the last AppendSearchLength bytes, or the
// end of the file.
int64_t AppendPosition(platform::FileSystem& fs, FileHandle handle) {
  int64_t size = 0;
  CheckHostCall(fs.Size(handle, size));
  // A file of 1000 bytes is searched from offset 872 on; one of 50 bytes from 0, that is, whole.
  int64_t start = std::max<int64_t>(size - AppendSearchLength, 0);
  char tail[AppendSearchLength];
  size_t count = 0;
  CheckHostCall(fs.ReadAt(handle, start, tail, static_cast<size_t>(size - start), count));
  // Searches only the `count` bytes really read, as the rest of `tail` is uninitialised.
  const void* marker = std::memchr(tail, EndOfTextMarker, count);
  // The result is the marker's own offset, so text appended there takes the marker's place: found
  // at tail[100] of a 1000-byte file, it gives 972.
  return marker == nullptr ? size : start + (static_cast<const char*>(marker) - tail);
}

FileHandle OpenHostFile(platform::FileSystem& fs, const platform::HostPath& where,
                        FileMode mode) {
  FileHandle handle = -1;
  if (!where.exists) {
    // Only reading needs a file that is already there; the other modes create it.
    if (mode == FileMode::ReadText) StopWithFailure(msg::FileNotFound);
    CheckHostCall(fs.Create(where.Full(), handle));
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
    // Only a refusal of access leads on to the next, weaker access. Any other failure ends the
    // loop at once, and the last status is the one reported below.
    if (opened.ok() || !opened.IsAccessRefusal()) break;
  }
  CheckHostCall(opened);
  return handle;
}

}  // namespace

FileTable::FileTable(platform::FileSystem& fs) : fs_(fs) {}

FileTable::~FileTable() { CloseAllFiles(); }

int FileTable::FreeFileNumber(Step where) {
  return LocatedAt(where, [&] {
    // Gives the lowest free number without reserving it: a second call before the file is opened
    // returns the same number.
    for (int number = 1; number <= MaxFileNumber; ++number) {
      if (!open_[number]) return number;
    }
    StopWithFailure(msg::TooManyFiles);
  });
}

OpenFileState* FileTable::OpenOrNone(int number) const {
  // The range is tested before open_ is indexed, so callers may pass any int, zero and negative
  // ones included.
  return number >= 1 && number <= MaxFileNumber ? open_[number].get() : nullptr;
}

OpenFileState& FileTable::Open(int number) {
  OpenFileState* file = OpenOrNone(number);
  if (file == nullptr) StopWithFailure(msg::BadFileNameOrNumber);
  return *file;
}

bool FileTable::ConflictsWithOpenFile(const std::string& hostPath,
                                      FileMode mode) const {
  return std::any_of(open_.begin(), open_.end(), [&](const auto& file) {
    // Any count of readers and raw updaters may share a host file, but a file open for AppendText
    // must be the only one on its path, whichever of the two was opened first.
    return file && file->hostPath == hostPath &&
           (file->mode == FileMode::AppendText || mode == FileMode::AppendText);
  });
}

bool FileTable::IsOpenHere(const std::string& hostPath) const { return TimesOpen(hostPath) > 0; }

size_t FileTable::TimesOpen(const std::string& hostPath) const {
  return static_cast<size_t>(std::count_if(open_.begin(), open_.end(), [&](const auto& file) {
    return file && file->hostPath == hostPath;
  }));
}

void FileTable::OpenFile(std::string_view name, FileMode mode, int number, Step where) {
  return LocatedAt(where, [&] { ConcerningFile(name, 0, [&] { OpenNamedFile(name, mode, number); }); });
}

void FileTable::OpenTrustedFile(std::string_view name, int number, Step where) {
  return LocatedAt(where, [&] {
    ConcerningFile(name, 0, [&] {
      OpenNamedFile(name, FileMode::ReadText, number);
      bool trusted = false;
      // Asked of the open handle and not of the name, so the answer concerns the very file that
      // will be read, even if the name has come to lead elsewhere since.
      Status asked = fs_.IsTrustedOwner(open_[number]->handle, trusted);
      if (asked.ok() && trusted) return;
      // Closed before either failure is raised, so the number is free again. A failed question is
      // reported as itself; only a clear "no" becomes the access error.
      CloseFile(number);
      CheckHostCall(asked);
      StopWithFailure(msg::PathFileAccessError);
    });
  });
}

void FileTable::OpenNamedFile(std::string_view name, FileMode mode, int number) {
  // Must come first, as open_[number] is indexed further down without another range test.
  if (number < 1 || number > MaxFileNumber || name.empty()) {
    StopWithFailure(msg::BadFileNameOrNumber);
  }
  Text prepared = PreparePath(fs_, name);
  if (open_[number]) StopWithFailure(msg::FileAlreadyOpen);
  platform::HostPath host;
  CheckHostCall(fs_.Resolve(prepared, host));
  // Open files are told apart by the host file their names lead to, which
  // "/" against "\" or a doubled separator does not change.
  if (ConflictsWithOpenFile(host.Full(), mode)) {
    // Stops before OpenHostFile, so a conflicting open neither creates nor opens anything on the
    // host.
    StopWithFailure(msg::FileAlreadyOpen);
  }
  auto file = std::make_unique<OpenFileState>();
  file->mode = mode;
  file->name = std::string(name);
  file->hostPath = host.Full();
  // If this stops, `file` is not yet in open_, and the number stays free.
  file->handle = OpenHostFile(fs_, host, mode);
  OpenFileState& opened = *(open_[number] = std::move(file));
  // Installed first, so that a failure from here on still closes it.
  if (mode == FileMode::ReadText) {
    // Made by its constructor, which leaves the window as it is.
    opened.reader = std::make_unique<TextReader>(fs_, opened.handle);
  } else if (mode == FileMode::AppendText) {
    opened.position = AppendPosition(fs_, opened.handle);
  }
}

Text FileTable::ReadLine(int number, Step where) {
  Text line;
  ReadLine(number, line, where);
  return line;
}

void FileTable::ReadLine(int number, Text& line, Step where) {
  std::string_view read = ReadLineView(number, line, where);
  // The view lies either in the reader's window or already in `line`; only the first kind has to
  // be copied.
  if (read.data() != line.data()) line.assign(read);
}

std::string_view FileTable::ReadLineView(int number, Text& spare, Step where) {
  // Nearly every line of a log stands whole in the read buffer, and taking
  // such a line cannot fail: it is taken before anything that can.
  OpenFileState* held = OpenOrNone(number);
  std::string_view common;
  // Files of other modes have no reader and a closed number has no state; both fall through to
  // ReadLineViewAsked, which raises the fitting failure.
  if (held != nullptr && held->reader && held->reader->TakeCommonLine(common)) {
    ++held->linesRead;
    held->lastLineEnded = true;
    return common;
  }
  return ReadLineViewAsked(number, spare, where);
}

std::string_view FileTable::ReadLineViewAsked(int number, Text& spare, Step where) {
  return LocatedAt(where, [&] {
    OpenFileState& file = Open(number);
    std::string_view line;
    ConcerningFile(file.name, file.linesRead + 1, [&] {
      if (!ReadLineViewIfShort(file, line, spare)) StopWithFailure(msg::OutOfStringSpace);
    });
    ++file.linesRead;
    return line;
  });
}

bool FileTable::TryReadLine(int number, Text& line, Step where) {
  return LocatedAt(where, [&] {
    OpenFileState& file = Open(number);
    // Remembered because a line found to be too long has been partly consumed by then. Without a
    // reader the 0 is never used, as ReadLineIfShort stops for those modes.
    int64_t start = file.reader ? file.reader->Offset() : 0;
    bool read = ConcerningFile(file.name, file.linesRead + 1, [&] { return ReadLineIfShort(file, line); });
    if (read) {
      ++file.linesRead;
      return true;
    }
    // Back to the start of the long line, with linesRead unchanged, so the caller can deal with
    // the same line in another way.
    file.reader->Seek(start);
    line.clear();
    return false;
  });
}

bool FileTable::ReadLineIfShort(OpenFileState& file, Text& line) {
  std::string_view read;
  bool whole = ReadLineViewIfShort(file, read, line);
  if (whole && read.data() != line.data()) line.assign(read);
  return whole;
}

bool FileTable::ReadLineViewIfShort(OpenFileState& file, std::string_view& line, Text& spare) {
  if (file.mode == FileMode::AppendText) StopWithFailure(msg::InputPastEndOfFile);
  if (file.mode == FileMode::RawUpdate) StopWithFailure(msg::BadFileMode);
  spare.clear();
  int first = file.reader->Peek();
  // An end-of-text marker counts as the end just as missing data does. Clearing moreData makes
  // AtEndOfFile answer true from now on, until SetOffset sets it again.
  if (first < 0 || first == EndOfTextMarker) {
    file.moreData = false;
    StopWithFailure(msg::InputPastEndOfFile);
  }
  TextReader::LineEnd end = file.reader->ReadLineView(line, spare);
  // A last line without a line end is still handed out as a whole line; it is the next read that
  // stops with "Input past end of file".
  if (end == TextReader::LineEnd::EndOfText) file.moreData = false;
  file.lastLineEnded = end == TextReader::LineEnd::CarriageReturn;
  return end != TextReader::LineEnd::TooLong;
}

size_t FileTable::PassPlainLines(int number, const LineMarks& marks, Text* noted) {
  OpenFileState& file = Open(number);
  if (!file.reader) return 0;
  size_t passed = file.reader->PassPlainLines(marks, noted);
  // Keeps the line numbers in failures right: 300 lines passed after 12 read make 312, and the
  // next line read is number 313.
  file.linesRead += static_cast<int64_t>(passed);
  // When nothing was passed, the flag goes on describing the line read before.
  if (passed > 0) file.lastLineEnded = true;
  return passed;
}

size_t FileTable::StopMarkColumn(int number) {
  OpenFileState& file = Open(number);
  return file.reader ? file.reader->StopMarkColumn() : 0;
}

int64_t FileTable::LinesRead(int number) {
  OpenFileState& file = Open(number);
  return file.reader ? file.linesRead : 0;
}

bool FileTable::LastLineEnded(int number) {
  OpenFileState& file = Open(number);
  return file.reader && file.lastLineEnded;
}

bool FileTable::AtEndOfFile(int number, Step where) {
  // The scan asks at every line it stops at, where the next byte is nearly
  // always read already: that byte answers before anything that can fail.
  OpenFileState* held = OpenOrNone(number);
  // An end already met is left to AtEndOfFileAsked. A negative PeekHeld means only that no byte is
  // at hand, not that the file has ended, so that case goes there too.
  if (held != nullptr && held->reader && held->moreData) {
    int next = held->reader->PeekHeld();
    if (next >= 0) return next == EndOfTextMarker;
  }
  return AtEndOfFileAsked(number, where);
}

bool FileTable::AtEndOfFileAsked(int number, Step where) {
  return LocatedAt(where, [&] {
    OpenFileState& file = Open(number);
    return ConcerningFile(file.name, 0, [&] {
      if (file.mode == FileMode::AppendText) StopWithFailure(msg::BadFileMode);
      if (file.mode == FileMode::RawUpdate) {
        int64_t size = 0;
        CheckHostCall(fs_.Size(file.handle, size));
        // Raw files end at their size alone, and a marker byte means nothing here. The position
        // may lie beyond the size after SetOffset, hence the >=.
        return file.position >= size;
      }
      if (!file.moreData) return true;
      int next = file.reader->Peek();
      return next < 0 || next == EndOfTextMarker;
    });
  });
}

int32_t FileTable::CurrentPosition(int number, Step where) {
  // Positions count from 1 and offsets from 0: at the start of the file, offset 0 is position 1.
  return LocatedAt(where, [&] { return static_cast<int32_t>(Offset(number) + 1); });
}

void FileTable::SetPosition(int number, int32_t position, Step where) {
  return LocatedAt(where, [&] {
    // Called for its check alone, so that a number that is not open is reported ahead of a bad
    // position.
    Open(number);
    if (position < 1) StopWithFailure(msg::BadRecordNumber);
    SetOffset(number, position - 1);
  });
}

int64_t FileTable::Offset(int number, Step where) {
  return LocatedAt(where, [&] {
    OpenFileState& file = Open(number);
    return file.reader ? file.reader->Offset() : file.position;
  });
}

void FileTable::SetOffset(int number, int64_t offset, int64_t linesBefore, Step where) {
  return LocatedAt(where, [&] {
    OpenFileState& file = Open(number);
    if (file.reader) file.reader->Seek(offset);
    file.position = offset;
    // The new place may have text after it even if the end was met before, so AtEndOfFile has to
    // look again.
    file.moreData = true;
    // A negative linesBefore means the caller does not know the count, and the old one is kept.
    if (linesBefore >= 0) file.linesRead = linesBefore;
  });
}

void FileTable::WriteBytes(int number, std::string_view bytes, Step where) {
  return LocatedAt(where, [&] {
    OpenFileState& file = Open(number);
    ConcerningFile(file.name, 0, [&] {
      if (file.mode != FileMode::RawUpdate) StopWithFailure(msg::BadFileMode);
      if (bytes.empty()) return;
      CheckHostCall(fs_.WriteAt(file.handle, file.position, bytes));
      // Moved only after the write has succeeded; a failed one leaves the position where it was.
      file.position += static_cast<int64_t>(bytes.size());
    });
  });
}

void FileTable::EndFileAtPosition(int number, Step where) {
  return LocatedAt(where, [&] {
    OpenFileState& file = Open(number);
    ConcerningFile(file.name, 0, [&] {
      if (file.mode != FileMode::RawUpdate) StopWithFailure(msg::BadFileMode);
      int64_t size = 0;
      CheckHostCall(fs_.Size(file.handle, size));
      // Only ever shortens: a position at or beyond the size leaves the file as it is.
      if (size > file.position) CheckHostCall(fs_.Truncate(file.handle, file.position));
    });
  });
}

bool FileTable::WriteBytesAtEnd(int number, std::string_view bytes, Step where) {
  return LocatedAt(where, [&] {
    OpenFileState& file = Open(number);
    return ConcerningFile(file.name, 0, [&] {
      if (file.mode != FileMode::RawUpdate) StopWithFailure(msg::BadFileMode);
      int64_t size = 0;
      // Writes nothing and returns false, without stopping the run, when the size cannot be had or
      // the position is not the end, as with position 480 in a file of 500 bytes.
      if (!fs_.Size(file.handle, size).ok() || size != file.position) return false;
      CheckHostCall(fs_.AppendAt(file.handle, size, bytes));
      file.position += static_cast<int64_t>(bytes.size());
      return true;
    });
  });
}

bool FileTable::OpenAlone(int number) const {
  const OpenFileState* file = OpenOrNone(number);
  // The file itself is counted, so 1 means that no other number has it open. Only this table is
  // consulted, not other processes.
  return file != nullptr && TimesOpen(file->hostPath) == 1;
}

void FileTable::CloseFile(int number) {
  // Passing over numbers that are not open lets CloseAllFiles, and through it the destructor,
  // simply run over the whole range.
  if (OpenOrNone(number) == nullptr) return;
  fs_.Close(open_[number]->handle);
  open_[number].reset();
}

void FileTable::CloseAllFiles() {
  for (int number = 1; number <= MaxFileNumber; ++number) CloseFile(number);
}

void FileTable::DeleteFiles(std::string_view name, Step where) {
  return LocatedAt(where, [&] { ConcerningFile(name, 0, [&] { DeleteNamedFiles(name); }); });
}

void FileTable::DeleteNamedFiles(std::string_view name) {
  Text prepared = PreparePath(fs_, name);
  std::vector<platform::FoundFile> found;
  Status listed = fs_.FindFiles(prepared, found);
  // Failures that stop lookups keep their own message; any other failed listing is reported below
  // as "File not found", like a pattern without matches.
  if (listed.StopsLookups()) CheckHostCall(listed);
  if (!listed.ok() || found.empty()) StopWithFailure(msg::FileNotFound);
  for (const platform::FoundFile& file : found) {
    // Tested file by file as the loop deletes: if the second of three matches is open, the first
    // is already gone and the third remains.
    if (IsOpenHere(file.hostPath)) StopWithFailure(msg::FileAlreadyOpen);
    bool readOnly = false;
    CheckHostCall(fs_.IsReadOnly(file.hostPath, readOnly));
    if (readOnly) StopWithFailure(msg::PathFileAccessError);
    CheckHostCall(fs_.Delete(file.hostPath));
  }
}

bool FileTable::CreateWholeFile(std::string_view name, std::string_view bytes, Step where) {
  return LocatedAt(where, [&] {
    return ConcerningFile(name, 0, [&] { return CreateNamedWholeFile(name, bytes); });
  });
}

bool FileTable::CreateWholeFileUnlisted(std::string_view name, std::string_view bytes, Step where) {
  return LocatedAt(where, [&] {
    return ConcerningFile(name, 0, [&] {
      Text prepared = PreparePath(fs_, name);
      // For "C:\MAIL\NEW.MSG" this is 7: the directory part is "C:\MAIL\" and the host name
      // becomes "new.msg".
      size_t lastSeparator = prepared.find_last_of("\\/");
      platform::HostPath host;
      // A path ending in a separator names the directory alone.
      CheckHostCall(fs_.Resolve(std::string_view(prepared).substr(0, lastSeparator + 1), host));
      host.name = platform::LowerCaseAscii(std::string_view(prepared).substr(lastSeparator + 1));
      // Assumed, not looked up, which saves listing the directory for each file.
      // LinkWithoutReplace still finds out whether this exact host name is taken.
      host.exists = false;
      return LinkWholeFile(host, bytes);
    });
  });
}

bool FileTable::CreateNamedWholeFile(std::string_view name, std::string_view bytes) {
  Text prepared = PreparePath(fs_, name);
  platform::HostPath host;
  CheckHostCall(fs_.Resolve(prepared, host));
  // Spares the writing when the name is known to be taken; a name taken after this point is caught
  // by the link.
  if (host.exists) return false;
  return LinkWholeFile(host, bytes);
}

bool FileTable::LinkWholeFile(const platform::HostPath& host, std::string_view bytes) {
  FileHandle handle = -1;
  std::string temporary;
  // The bytes go into a hidden file first, and the final name is linked to it only when it is
  // complete, so nobody finds a half-written file under that name.
  CheckHostCall(fs_.CreateHidden(host.directory, handle, temporary));
  Status written = fs_.WriteAt(handle, 0, bytes);
  // The sync comes before the link, so that the name does not appear ahead of its data. While
  // syncs are deferred, SyncCreatedFiles has to make up for it.
  if (written.ok() && !syncsDeferred_) written = fs_.Sync(handle);
  fs_.Close(handle);
  if (!written.ok()) {
    (void)fs_.Delete(temporary);  // the write failure is the one to report
    CheckHostCall(written);
  }
  bool nameTaken = false;
  Status linked = fs_.LinkWithoutReplace(temporary, host.Full(), nameTaken);
  // The file keeps its final name; a temporary name left behind stays hidden.
  (void)fs_.Delete(temporary);
  // Checked only after the temporary name has been removed, so a failed link does not leave it
  // behind for want of trying.
  CheckHostCall(linked);
  if (syncsDeferred_ && !nameTaken) {
    // A name that was already taken is not recorded, as RemoveCreatedFiles would otherwise delete
    // a file not created here.
    created_.push_back(host.Full());
    // Each directory is kept once, so that SyncCreatedFiles makes one call for it however many
    // files it received.
    if (std::find(createdDirectories_.begin(), createdDirectories_.end(), host.directory) ==
        createdDirectories_.end()) {
      createdDirectories_.push_back(host.directory);
    }
  }
  return !nameTaken;
}

// Holds until EndDeferredSyncs. SyncCreatedFiles must be called before that, since ending forgets
// which directories received files.
void FileTable::DeferSyncs() { syncsDeferred_ = true; }

void FileTable::SyncCreatedFiles(Step where) {
  LocatedAt(where, [&] {
    for (const std::string& directory : createdDirectories_) CheckHostCall(fs_.SyncFileSystem(directory));
  });
}

void FileTable::RemoveCreatedFiles(size_t first) {
  // `first` is the count of files to keep: with five created and `first` 3, those at index 3 and 4
  // are deleted.
  for (size_t i = first; i < created_.size(); ++i) (void)fs_.Delete(created_[i]);
  // The min keeps a `first` beyond the end from growing the list with empty names.
  created_.resize(std::min(first, created_.size()));
}

void FileTable::EndDeferredSyncs() {
  // Only forgets the records; it neither syncs nor deletes anything.
  created_.clear();
  createdDirectories_.clear();
  syncsDeferred_ = false;
}

void FileTable::RemoveAbandonedTemporaryFiles(std::string_view directory) {
  // The trailing separator makes the path name the directory itself, so Resolve puts it in
  // host.directory. A directory that cannot be prepared or resolved is passed over silently.
  std::optional<Text> prepared = PreparedPathOrNothing(fs_, Text(directory) + "\\");
  platform::HostPath host;
  if (!prepared || !fs_.Resolve(*prepared, host).ok()) return;
  fs_.RemoveAbandonedHidden(host.directory);
}

}  // namespace kestro
