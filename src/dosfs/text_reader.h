// SPDX-License-Identifier: GPL-2.0-or-later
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

#include "dosfs/byte_scan.h"
#include "platform/file_system.h"
#include "runtime/text.h"

namespace kestro {

using byte_scan::EndOfTextMarker;

// The longest line ReadLine hands out; a longer one stops the run with
// "Out of string space".
inline constexpr int32_t MaxLineLength = 32766;
// A ReadText file is read this many bytes at a time. Nothing observable
// depends on it; tests use it to place lines across a refill.
inline constexpr size_t ReadBufferSize = 256 * 1024;

// The texts that mark the lines a reader must look at itself, for
// FileTable::PassPlainLines: up to MaxMarks marks whose lines are never
// passed, and one noted mark (or none) whose lines are passed as long as
// the last of them is handed back. `path` chooses the scanning code
// (byte_scan.h); tests force each.
class LineMarks {
 public:
  static constexpr size_t MaxMarks = byte_scan::MaxStopMarks;
  static constexpr size_t MaxMarkLength = byte_scan::MaxMarkLength;

  explicit LineMarks(std::initializer_list<std::string_view> marks, std::string_view noted = {},
                     byte_scan::Path path = byte_scan::BestPath());
  // The scan's marks look into the texts held here.
  LineMarks(const LineMarks&) = delete;
  LineMarks& operator=(const LineMarks&) = delete;

 private:
  friend class TextReader;
  // Short texts, held without a heap allocation.
  std::array<Text, MaxMarks> marks_;
  Text noted_;
  byte_scan::Path path_;
  // At most MaxMarks marks, each (and the noted one) of 1 to MaxMarkLength
  // bytes from 32 up.
  bool plain_ = true;
  // The marks as the bulk pass takes them, made once: with the noted mark
  // noted, and for a reader with nowhere to hand the noted line back, with
  // it among the stops (when there is room: `notedStops_` otherwise false).
  byte_scan::PlainMarks scanned_;
  byte_scan::PlainMarks notedAsStop_;
  bool notedStops_ = false;
};

// The read side of a ReadText file: a window of the file's bytes and the
// cursor in it. Host failures stop the run.
class TextReader {
 public:
  TextReader(platform::FileSystem& fs, platform::FileHandle handle);

  // The next byte, not consumed; -1 at the end of the data. Inline: the
  // scan asks at every line it stops at, and nearly always the byte is in
  // the window already.
  int Peek() {
    if (cursor_ == count_ && !Refill()) return -1;
    return static_cast<unsigned char>(window_[cursor_]);
  }

  // The next byte when the window holds it, not consumed; -1 when it does
  // not (nothing is read to find out).
  int PeekHeld() const { return cursor_ < count_ ? static_cast<unsigned char>(window_[cursor_]) : -1; }

  // How a line read ended.
  enum class LineEnd {
    CarriageReturn,
    EndOfText,  // the end of the data or the marker
    TooLong,    // it would grow past MaxLineLength; `line` holds a part
  };

  // The line of nearly every log: no stop byte up to a CR, an LF right
  // after it, both in the window (a tab or an escape byte is only a byte of
  // its line). Taken whole, as a view into the window, with one search;
  // false, nothing taken, for any other. The view holds until the next
  // call on the reader.
  bool TakeCommonLine(std::string_view& line);
  // Reads the rest of the current line as a view: into the window when the
  // line stands there as it is read (the common line), otherwise into
  // `spare`, cleared first. The view holds until the next call on the
  // reader. A line that ends TooLong has a part of it in `spare`.
  LineEnd ReadLineView(std::string_view& line, Text& spare);

  // Passes over the plain lines from the cursor on (see
  // FileTable::PassPlainLines) and returns how many: the lines that end
  // in the window before the first line of a mark, of a control byte other
  // than its CR LF, or too long to be read. The last passed line that holds
  // the noted mark goes into `*noted`, when given.
  size_t PassPlainLines(const LineMarks& marks, Text* noted);
  // After PassPlainLines, while the cursor stays at the start of the line
  // the pass ended in: where in that line, counted from 1, the pass found
  // its stop mark, when the marks have one and it stands there whole after
  // none of the bytes that line reading drops or treats apart. That line,
  // once read, holds the mark there and nowhere before. 0 when the pass
  // did not end so, and after any other call that moves the cursor.
  size_t StopMarkColumn() const { return stopMarkLine_ == Offset() ? stopMarkColumn_ : 0; }

  // The file offset of the next byte handed out.
  int64_t Offset() const;

  void Seek(int64_t offset);

 private:
  // Room after the window's bytes, so that a scan's step (and the byte
  // after it, or a mark's length after it) can be read at any position in
  // the window.
  static constexpr size_t WindowRoom = byte_scan::ScanRoom;

  // REQUIRES: the window is used up. False at the end of the data.
  bool Refill();

  // Appends the rest of the current line to `line`, any line, from stop
  // byte to stop byte.
  LineEnd ReadLineApart(Text& line);

  // The position of the first stop byte (NUL, CR, LF, the end-of-text
  // marker) at or after `at`, or the window's end.
  size_t NextStop(size_t at) const;

  // Notes where the stop mark of `used` stands in the line at the cursor
  // when the pass `scan` ended at it (StopMarkColumn).
  void NoteStopMark(const byte_scan::PlainMarks& used, const byte_scan::PlainScan& scan);

  // The text of the plain line in which `at` lies, between `from` and the
  // window's end.
  std::string_view LineAround(size_t from, size_t at) const;

  // False, keeping nothing, when the line would grow past MaxLineLength.
  [[nodiscard]] static bool Keep(Text& line, const char* bytes, size_t count);

  platform::FileSystem& fs_;
  platform::FileHandle handle_;
  int64_t windowStart_ = 0;  // the file offset of window_[0]
  size_t count_ = 0;
  size_t cursor_ = 0;
  // The file offset of the line StopMarkColumn speaks of, -1 for none.
  int64_t stopMarkLine_ = -1;
  size_t stopMarkColumn_ = 0;
  // Last, after the fields that every line uses. Left as it is until read
  // into: a file opened for one short look need not clear it.
  std::array<char, ReadBufferSize + WindowRoom> window_;
};

}  // namespace kestro
