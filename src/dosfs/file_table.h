// SPDX-License-Identifier: GPL-2.0-or-later
// The table of numbered DOS files: numbers 1 to 255 opened in one of three
// modes, line reading of DOS text, positions, raw writes, deletion with
// wildcards, and the whole-or-nothing creation of a file. Every name goes
// through PreparePath first.
//
// Each failure stops the run (StopWithFailure) with the DOS message for it,
// located at the step that called the operation and naming the file it
// concerned (with the line, for a failed read); host errors are mapped onto
// those messages in src/platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/text_reader.h"
#include "runtime/failure.h"
#include "runtime/text.h"

namespace kestro {

namespace platform {
class FileSystem;
struct HostPath;
}

enum class FileMode { ReadText, AppendText, RawUpdate };

inline constexpr int MaxFileNumber = 255;
class OpenFileState;

// The table of open files, numbers 1 to MaxFileNumber. One per run.
class FileTable {
 public:
  explicit FileTable(platform::FileSystem& fs);
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // The lowest number that no open file uses; "Too many files" when none.
  int FreeFileNumber(Step where = {});

  // ReadText: an existing file, read from its start ("File not found").
  // AppendText: created when missing, positioned at the append position
  //   (the first end-of-text marker in its last 128 bytes, or its end);
  //   read and write access or "Path/File access error".
  // RawUpdate: created when missing, positioned at its first byte; settles
  //   for write access alone, then read access alone.
  // A new file gets the lower-case form of its prepared name. "Bad file name
  // or number" for a number outside 1..MaxFileNumber or an empty name; "File
  // already open" for a number in use, or for a file open here when either
  // open is AppendText; "Path not found" for a missing directory.
  void OpenFile(std::string_view name, FileMode mode, int number, Step where = {});

  // As OpenFile in ReadText, for a file whose content steers the run (the
  // configuration, the log list, the answer text): one that belongs to
  // neither the user running KESTRO nor root stops the run with "Path/File
  // access error" before a byte of it is read. An account that may write
  // the node directory must not choose where a root run writes or what it
  // sends.
  void OpenTrustedFile(std::string_view name, int number, Step where = {});

  // The next DOS text line: a CR ends it (with an LF right after it
  // consumed), NUL dropped, LF kept, the end-of-text marker never consumed.
  // "Input past end of file" when no line is left.
  Text ReadLine(int number, Step where = {});
  // The same into `line`, whose storage is reused from line to line (as
  // --check reads the lines of a file).
  void ReadLine(int number, Text& line, Step where = {});
  // The same as a view that holds until the next operation on the file:
  // into the read buffer where the line stands there as it is read,
  // otherwise into `spare`, whose storage is reused. The scan looks at the
  // lines it reads without copying them.
  std::string_view ReadLineView(int number, Text& spare, Step where = {});
  // As ReadLine, for a line of at most MaxLineLength bytes. A longer one is
  // not read: false, with the file left where that line begins, so that a
  // ReadLine from there stops the run as reading it does.
  bool TryReadLine(int number, Text& line, Step where = {});
  // Passes over lines ahead of a ReadText file that need no look of their
  // own, and returns how many it passed; the caller counts them as read.
  // Such a plain line stands whole in the read buffer, holds no byte that
  // ReadLine drops or treats apart (NUL, LF, CR, the end-of-text marker),
  // ends in CR LF, is not too long to be read, and holds none of the marks:
  // ReadLine would have handed it out as it stands, and FindText would find
  // no mark in it. Lines holding the noted mark of `marks` count as plain
  // when `noted` is given: the last of them passed is put into `*noted`,
  // which is otherwise left alone. Reads nothing from the file, so it cannot
  // fail: it stops before any other line and at the end of what the buffer
  // holds (nothing before the first ReadLine or AtEndOfFile). Returns 0 when
  // the next line is not plain, and always when there are more than
  // LineMarks::MaxMarks marks or one is empty, longer than MaxMarkLength or
  // holds a byte below 32.
  size_t PassPlainLines(int number, const LineMarks& marks, Text* noted = nullptr);
  // After PassPlainLines, until the next line is read: where that line
  // holds the one mark of `marks` that the pass stopped at, counted from 1
  // (TextReader::StopMarkColumn); 0 when the pass cannot tell. The line
  // holds the mark nowhere before it.
  size_t StopMarkColumn(int number);
  // ReadText: true when no line is left (nothing is consumed to find out).
  // RawUpdate: true when the position is at or past the file's end.
  // "Bad file mode" for AppendText.
  bool AtEndOfFile(int number, Step where = {});
  // ReadText: the lines handed out by ReadLine or passed over so far, the
  // number of the line last read; 0 for another mode. "Bad file name or
  // number" when no file is open under `number`.
  int64_t LinesRead(int number);
  // ReadText: whether the line last read or passed over ended in a CR, so
  // that a line appended right after it stands on its own; false before
  // any and for a line that the end of the readable text ended.
  bool LastLineEnded(int number);

  // 1 + the offset of the next byte read or written.
  int32_t CurrentPosition(int number, Step where = {});
  // "Bad record number" below 1.
  void SetPosition(int number, int32_t position, Step where = {});
  // The offset of the next byte read or written, and the same setting as
  // SetPosition(offset + 1), for offsets that 32-bit positions cannot hold:
  // a reader that comes back to a large file where it stopped.
  int64_t Offset(int number, Step where = {});
  // `linesBefore`, when not -1, is how many lines the reading before
  // `offset` read (LinesRead; it names the line of a failure).
  // REQUIRES: offset >= 0.
  void SetOffset(int number, int64_t offset, int64_t linesBefore = -1, Step where = {});
  // RawUpdate only ("Bad file mode" otherwise). Unbuffered; replaces bytes
  // at the position, lengthens, never shortens; the position advances.
  void WriteBytes(int number, std::string_view bytes, Step where = {});
  // RawUpdate only: the file ends at the position; bytes after it are cut
  // off. Nothing happens when the file is no longer.
  void EndFileAtPosition(int number, Step where = {});
  // RawUpdate only: as WriteBytes when the file ends right at the position
  // (true), so that the bytes append to it as opening it afresh for
  // appending would put them; false, writing nothing, when it is longer or
  // shorter or its length cannot be told. One call to the host for the
  // length, one for the write.
  bool WriteBytesAtEnd(int number, std::string_view bytes, Step where = {});
  // Whether the file open under `number` is open under no other number
  // (false when none is open under it): opening it for appending would not
  // meet "File already open".
  bool OpenAlone(int number) const;

  // Closing a number that is not open does nothing.
  void CloseFile(int number);
  void CloseAllFiles();

  // Deletes every ordinary file matching the name or pattern, in the
  // lookup's order; "File not found" when none matches or the directory is
  // missing, "File already open" for a match open here, "Path/File access
  // error" for a read-only match (files before it are gone by then).
  void DeleteFiles(std::string_view name, Step where = {});

  // Writes `bytes` as the new file `name`, whole or not at all: the bytes go
  // to a temporary file that no lookup sees and are then linked to `name`.
  // Returns false, writing nothing under `name`, when `name` already exists.
  // A failure while writing removes the temporary file before the stop.
  bool CreateWholeFile(std::string_view name, std::string_view bytes, Step where = {});
  // As CreateWholeFile, for a caller that knows from a listing of its own
  // (DirectoryLookup::NamesTaken) that no entry shows as `name`: only the
  // directory is looked up, not the name in it. The link still never
  // replaces an entry of the same host name: false when it meets one.
  // REQUIRES: the last component of `name` is not empty and holds no
  // wildcard.
  bool CreateWholeFileUnlisted(std::string_view name, std::string_view bytes, Step where = {});

  // Files created whole from now on (CreateWholeFile,
  // CreateWholeFileUnlisted) are linked without a sync of their own and
  // listed, until EndDeferredSyncs: SyncCreatedFiles makes all of them
  // durable at once, many files for the price of one sync. Each file is
  // still written whole before it is linked.
  void DeferSyncs();
  // The files created and listed since DeferSyncs.
  size_t CreatedFileCount() const { return created_.size(); }
  // One sync of the file system that holds each directory of the listed
  // files; a device failure stops the run.
  void SyncCreatedFiles(Step where);
  // Removes the listed files from the `first` of them on (0: all), for a
  // caller that cannot record them; never stops the run.
  void RemoveCreatedFiles(size_t first);
  // Forgets the list; each file created is synced again on its own.
  void EndDeferredSyncs();

  // Removes the temporary files that CreateWholeFile of a run no longer
  // going left in `directory` (a run killed while it wrote a file); never one
  // of a run still going. Never stops the run: a directory that cannot be
  // prepared, found or listed is left as it is, for the step that uses it
  // to report.
  void RemoveAbandonedTemporaryFiles(std::string_view directory);

 private:
  // The file open under `number`; "Bad file name or number" when none is.
  OpenFileState& Open(int number);
  // The same, null when none is.
  OpenFileState* OpenOrNone(int number) const;
  // ReadLine's work on `file`; false when the line is longer than
  // MaxLineLength (the file is then left inside it).
  bool ReadLineIfShort(OpenFileState& file, Text& line);
  // ReadLineView and AtEndOfFile for whatever their quick answers leave:
  // kept apart, so that those answers cost nothing of what can fail.
  [[gnu::noinline]] std::string_view ReadLineViewAsked(int number, Text& spare, Step where);
  [[gnu::noinline]] bool AtEndOfFileAsked(int number, Step where);
  // The same handing out a view, as ReadLineView.
  bool ReadLineViewIfShort(OpenFileState& file, std::string_view& line, Text& spare);
  // The work of OpenFile, DeleteFiles and CreateWholeFile, whose failures
  // the public calls locate and tie to `name`.
  void OpenNamedFile(std::string_view name, FileMode mode, int number);
  void DeleteNamedFiles(std::string_view name);
  bool CreateNamedWholeFile(std::string_view name, std::string_view bytes);
  // Whether opening `hostPath` in `mode` conflicts with a file open here.
  bool ConflictsWithOpenFile(const std::string& hostPath, FileMode mode) const;
  bool IsOpenHere(const std::string& hostPath) const;
  // How many numbers have the file `hostPath` open.
  size_t TimesOpen(const std::string& hostPath) const;
  // Writes `bytes` to a hidden temporary file in the directory of `host`
  // and links it to `host`'s name; false when that name is taken.
  bool LinkWholeFile(const platform::HostPath& host, std::string_view bytes);

  platform::FileSystem& fs_;
  std::array<std::unique_ptr<OpenFileState>, MaxFileNumber + 1> open_;
  // DeferSyncs: the files linked since, and the directories they stand in.
  bool syncsDeferred_ = false;
  std::vector<std::string> created_;
  std::vector<std::string> createdDirectories_;
};

}  // namespace kestro
