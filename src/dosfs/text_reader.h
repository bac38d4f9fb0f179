// Reading DOS text: the line rules (a CR ends a line and takes an LF right
// after it along, NUL is dropped, a lone LF stays in the line, byte 26 ends the
// readable text) applied to a file through a window of its bytes, and the bulk
// passing-over of lines that need no look of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "dosfs/byte_scan.h"
#include "platform/file_system.h"
#include "runtime/text.h"

namespace kestro {

inline constexpr unsigned char EndOfTextMarker = 26;

// The longest line ReadLine hands out; a longer one stops the run with
// "Out of string space".
inline constexpr int32_t MaxLineLength = 32766;
// A ReadText file is read this many bytes at a time. Nothing observable
// depends on it; tests use it to place lines across a refill.
inline constexpr size_t ReadBufferSize = 64 * 1024;

// The texts that mark the lines a reader must look at itself, for
// FileTable::PassPlainLines.
class LineMarks {
 public:
  static constexpr size_t MaxMarks = byte_scan::MaxScannedMarks;
  static constexpr size_t MaxMarkLength = 16;

  explicit LineMarks(std::initializer_list<std::string_view> marks);

 private:
  friend class TextReader;
  std::vector<Text> marks_;
  // At most MaxMarks marks, each of 1 to MaxMarkLength bytes from 32 up.
  bool plain_ = true;
};

// The read side of a ReadText file: a window of the file's bytes and the
// cursor in it. Host failures stop the run.
class TextReader {
 public:
  TextReader(platform::FileSystem& fs, platform::FileHandle handle);

  // The next byte, not consumed; -1 at the end of the data.
  int Peek();

  // Appends the rest of the current line to `line`. Returns true when the
  // line ended at the end of the data or at the marker, false at a CR.
  bool ReadLineInto(Text& line);

  // Passes over the plain lines from the cursor on (see
  // FileTable::PassPlainLines) and returns how many: the lines that end
  // before the first mark in the window and within MaxCountedBlocks blocks
  // (so that none comes near MaxLineLength), when every control byte before
  // the mark is the CR or LF of a CR LF.
  size_t PassPlainLines(const LineMarks& marks);

  // The file offset of the next byte handed out.
  int64_t Offset() const;

  void Seek(int64_t offset);

 private:
  // Room after the window's bytes, so that two blocks (and the byte after
  // them, or a mark's length after them) can be read at any position in the
  // window.
  static constexpr size_t WindowRoom = 4 * byte_scan::BlockBytes;

  // REQUIRES: the window is used up. False at the end of the data.
  bool Refill();

  // The line of nearly every log: no control byte up to a CR, an LF right
  // after it, both in the window. Taken whole into the empty `line` with one
  // search; false, nothing taken, for any other.
  bool TakeCommonLine(Text& line);

  // The position of the first control byte at or after `at`, or the
  // window's end.
  size_t FirstControlByte(size_t at) const;

  // The position of the first stop byte at or after `at`, or the window's
  // end.
  size_t NextStop(size_t at) const;

  byte_scan::MarkScan ScanToFirstMark(const LineMarks& marks, size_t to) const;

  bool MarkStandsAt(const LineMarks& marks, size_t at) const;

  // Where the block count found a control byte that is no line end: the
  // lines before `end` are taken one at a time, up to the first line whose
  // first stop byte is no CR with an LF after it before `end`.
  size_t PassPlainLinesOneByOne(size_t end);

  static void Keep(Text& line, const char* bytes, size_t count);

  platform::FileSystem& fs_;
  platform::FileHandle handle_;
  int64_t windowStart_ = 0;  // the file offset of window_[0]
  size_t count_ = 0;
  size_t cursor_ = 0;
  // Last, after the fields that every line uses. Left as it is until read
  // into: a file opened for one short look need not clear it.
  std::array<char, ReadBufferSize + WindowRoom> window_;
};

}  // namespace kestro
