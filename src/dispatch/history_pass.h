// SPDX-License-Identifier: GPL-2.0-or-later
// The history lookup of dispatch, in one pass: whether a pending entry
// stands in LOG.SPM as a line that, trimmed and upper-cased, is the entry.
// The answer is the one that reading the history afresh for the entry, line
// by line up to the first match, would give; but the history is read once
// for many entries.
//
// The entries looked for come in a batch (LookFor). The first lookup reads
// the history once from its beginning and notes every line that is one of
// the batch's entries; each later lookup reads on from where the reading
// stopped, so that it also sees what the history grew by since, the run's
// own appends above all. Bytes before the last line of the readable text
// never change (an append writes at the end of that text or after it), so
// what was noted stays true. The last line itself is read again each time:
// an append may lengthen it (a last line without CR LF, or one that ends at
// an end-of-text marker that the append replaces).
//
// A batch of one entry (the file-request hook's lookup) passes over the
// lines that cannot be it in bulk (FileTable::PassPlainLines): every line
// that is the entry once trimmed and upper-cased holds the entry's leading
// bytes that upper-casing makes of no other byte (its address and the bar
// after it), and a line that ReadLine would hand out unchanged without them
// is no entry and, ending in CR LF, never grows.
//
// A line too long to be read (beyond MaxLineLength) stops the reading
// without a failure: a lookup that finds its entry before that line answers
// as the line-by-line reading does, and one that does not stops the run
// there, with the failure that reading the line gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/text_reader.h"
#include "runtime/text.h"

namespace kestro {

class FileTable;

class HistoryPass {
 public:
  // The most entries one batch holds: memory for the batch, not the
  // history, bounds what a lookup keeps.
  static constexpr size_t MaxEntriesLookedFor = 16384;

  explicit HistoryPass(FileTable& files);

  // Whether `entry` is one of the entries of the batch.
  bool LooksFor(std::string_view entry) const;

  // The entries looked for from now on, up to MaxEntriesLookedFor of them,
  // replacing the last batch; the next lookup reads the history afresh.
  void LookFor(const std::vector<Text>& entries);

  // The same, an entry at a time: NewBatch drops the last batch, and each
  // AddToBatch adds an entry (one already in the batch adds nothing).
  // AddToBatch returns false once the batch holds MaxEntriesLookedFor
  // entries, adding nothing more.
  void NewBatch();
  bool AddToBatch(std::string_view entry);

  // Whether the history holds `entry` as a line, now. Opens, reads and
  // closes LOG.SPM; stops the run as reading it line by line would ("File
  // not found", "Out of string space" for a line too long to read before
  // the entry is found, device failures).
  // REQUIRES: LooksFor(entry).
  bool Found(std::string_view entry);

  // Whether the history, as the last lookup that read it found it, ends in
  // a line end (or holds no text): a line appended to it then stands on its
  // own, and a lookup of any other entry answers the same before the
  // append and after it. False when it ends in a line without CR, which an
  // append continues.
  bool EndsInLineEnd() const { return endsInLineEnd_; }

 private:
  // An entry of the batch: where its bytes stand in entryBytes_.
  struct Entry {
    uint32_t offset = 0;
    uint32_t length = 0;
    // A line before the last one holds it.
    bool found = false;
  };
  static constexpr uint32_t NoEntry = UINT32_MAX;

  std::string_view TextOf(const Entry& entry) const;
  // The batch's entry that is `text`, or NoEntry.
  uint32_t IndexOf(std::string_view text) const;
  // The slot of table_ where `text` stands or would stand.
  size_t SlotOf(std::string_view text) const;

  // Reads the history on from resume_ to the end of its readable text, or
  // up to a line too long to read.
  void ReadOn();
  // Sets marks_ for a batch of one entry.
  void ChooseMarks();
  // The batch's entry that `line`, trimmed and upper-cased, is; or NoEntry.
  uint32_t EntryOfLine(std::string_view line);
  // Reads the line too long to read, which stops the run. Returns only when
  // the line has become readable meanwhile.
  void ReadTooLongLine();

  FileTable& files_;
  // The batch, held compactly whatever it holds: the bytes of every entry
  // one after the other, an Entry for each, and a table of open addressing
  // (twice as many slots as a batch may hold entries) of the entries'
  // indexes, NoEntry where none stands.
  std::string entryBytes_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> table_;
  // Which line lengths the batch's entries have, to pass over the lines
  // that cannot be one of them without upper-casing them.
  std::vector<bool> entryLengths_;
  // Where the next reading begins: the start of the last line read, or the
  // end of the readable text when it holds no line.
  int64_t resume_ = 0;
  // How many lines stand before resume_: a failure names its line.
  int64_t linesBeforeResume_ = 0;
  // The entry that the last line read is, or NoEntry.
  uint32_t lastLine_ = NoEntry;
  // The reading stopped at resume_, before a line too long to read.
  bool blocked_ = false;
  bool endsInLineEnd_ = false;
  // For a batch of one entry: the mark of the lines that may be it, chosen
  // at the batch's first reading.
  std::optional<LineMarks> marks_;
  bool marksChosen_ = false;
  Text upperCased_;
};

}  // namespace kestro
