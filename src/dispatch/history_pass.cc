// SPDX-License-Identifier: GPL-2.0-or-later
#include "dispatch/history_pass.h"

#include <algorithm>
#include <array>

#include "dosfs/file_table.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
// Answers whether pending entries stand in the history, with a reading that carries on from lookup
// to lookup. A batch must be set first, through LookFor or NewBatch and AddToBatch, which hash its
// entries into table_. Found then calls ReadOn, unless the entry is already marked, and ReadOn
// matches lines against that table through EntryOfLine. Between lookups resume_ holds the place,
// and lastLine_ the one match not yet settled because its line may still grow. When an overlong
// line stops ReadOn, blocked_ sends Found to ReadTooLongLine for the failure.
constexpr Step ReadOnFreeFileNumber{0xE94E, 0x0034, "looking a system up in the history"};
constexpr Step ReadOnOpenFile{0xE94E, 0x0035, "looking a system up in the history"};
constexpr Step ReadOnSetOffset{0xE94E, 0x0036, "looking a system up in the history"};
constexpr Step ReadOnAtEndOfFile{0xE94E, 0x003A, "looking a system up in the history"};
constexpr Step ReadOnOffset{0xE94E, 0x003B, "looking a system up in the history"};
constexpr Step ReadOnTryReadLine{0xE94E, 0x003D, "looking a system up in the history"};
constexpr Step ReadTooLongLineFreeFileNumber{0xE94E, 0x0058, "looking a system up in the history"};
constexpr Step ReadTooLongLineOpenFile{0xE94E, 0x0059, "looking a system up in the history"};
constexpr Step ReadTooLongLineSetOffset{0xE94E, 0x005A, "looking a system up in the history"};
constexpr Step ReadTooLongLineReadLine{0xE94E, 0x005B, "looking a system up in the history"};
}  // namespace steps

// `line` without the spaces at either end.
std::string_view Trimmed(std::string_view line) {
  size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // For "  AB " the first kept byte is at 2 and the last at 3, so 3 - 2 + 1 = 2 bytes are kept.
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// The leading bytes of `entry` that a line must hold as they stand to be
// it once upper-cased: up to the first byte that upper-casing also makes of
// another byte (a capital letter), at most LineMarks::MaxMarkLength of them,
// none below 32.
std::string_view CaseFreeStart(std::string_view entry) {
  std::array<bool, 256> madeOfOthers{};
  for (int byte = 0; byte < 256; ++byte) {
    unsigned char upper = UpperByte(static_cast<unsigned char>(byte));
    if (upper != byte) madeOfOthers[upper] = true;
  }
  size_t length = 0;
  while (length < entry.size() && length < LineMarks::MaxMarkLength) {
    auto byte = static_cast<unsigned char>(entry[length]);
    // "2:250/104  |KESTRO   |" gives at most "2:250/104  |": K ends it, since a line may hold k
    // there.
    if (byte < 32 || madeOfOthers[byte]) break;
    ++length;
  }
  return entry.substr(0, length);
}

}  // namespace

// The 2 * 16384 = 32768 slots are a power of two, which the mask in SlotOf needs. The extra length
// flag makes MaxTextLength itself a valid index.
HistoryPass::HistoryPass(FileTable& files)
    : files_(files), table_(2 * MaxEntriesLookedFor, NoEntry), entryLengths_(static_cast<size_t>(MaxTextLength) + 1) {}

std::string_view HistoryPass::TextOf(const Entry& entry) const {
  return std::string_view(entryBytes_).substr(entry.offset, entry.length);
}

// Linear probing from the hashed slot, wrapping at the table's end. It ends because at most half
// of the slots are ever taken, so a free one always comes.
size_t HistoryPass::SlotOf(std::string_view text) const {
  size_t mask = table_.size() - 1;
  size_t slot = std::hash<std::string_view>()(text) & mask;
  while (table_[slot] != NoEntry && TextOf(entries_[table_[slot]]) != text) slot = (slot + 1) & mask;
  return slot;
}

uint32_t HistoryPass::IndexOf(std::string_view text) const { return table_[SlotOf(text)]; }

bool HistoryPass::LooksFor(std::string_view entry) const { return IndexOf(entry) != NoEntry; }

void HistoryPass::LookFor(const std::vector<Text>& entries) {
  NewBatch();
  for (const Text& entry : entries) {
    if (!AddToBatch(entry)) break;
  }
}

// The table and the length flags are refilled, not emptied: SlotOf takes its mask from the table's
// size, and EntryOfLine indexes the flags directly.
void HistoryPass::NewBatch() {
  entryBytes_.clear();
  entries_.clear();
  std::fill(table_.begin(), table_.end(), NoEntry);
  std::fill(entryLengths_.begin(), entryLengths_.end(), false);
  resume_ = 0;
  linesBeforeResume_ = 0;
  lastLine_ = NoEntry;
  blocked_ = false;
  marks_.reset();
  marksChosen_ = false;
}

void HistoryPass::ChooseMarks() {
  marksChosen_ = true;
  // Only a batch of one can have a mark: with more, a line lacking one entry's start could still
  // be another entry. An entry that begins with a capital letter has no such start, and its
  // history is read line by line.
  if (entries_.size() == 1 && !CaseFreeStart(TextOf(entries_.front())).empty()) {
    marks_.emplace(std::initializer_list<std::string_view>{CaseFreeStart(TextOf(entries_.front()))});
  }
}

bool HistoryPass::AddToBatch(std::string_view entry) {
  if (entries_.size() == MaxEntriesLookedFor) return false;
  size_t slot = SlotOf(entry);
  // A duplicate keeps its first index, so each entry has one found flag.
  if (table_[slot] != NoEntry) return true;
  table_[slot] = static_cast<uint32_t>(entries_.size());
  // Stored as an offset, not a view, because appending may move entryBytes_. The offset must be
  // taken before the append below.
  entries_.push_back({static_cast<uint32_t>(entryBytes_.size()), static_cast<uint32_t>(entry.size())});
  entryBytes_.append(entry);
  entryLengths_[entry.size()] = true;
  return true;
}

bool HistoryPass::Found(std::string_view entry) {
  uint32_t looked = IndexOf(entry);
  while (true) {
    // A line before the last one never changes: once found, found.
    if (entries_[looked].found) return true;
    ReadOn();
    if (entries_[looked].found) return true;
    // A match on the last line counts for this call only and is not marked found, since an append
    // may turn that line into another.
    if (!blocked_) return lastLine_ == looked;
    // Reading line by line reaches the line too long to read.
    ReadTooLongLine();
  }
}

void HistoryPass::ReadOn() {
  int history = files_.FreeFileNumber(steps::ReadOnFreeFileNumber);
  files_.OpenFile(HistoryLookupName, FileMode::ReadText, history, steps::ReadOnOpenFile);
  files_.SetOffset(history, resume_, linesBeforeResume_, steps::ReadOnSetOffset);
  lastLine_ = NoEntry;
  blocked_ = false;
  endsInLineEnd_ = true;
  if (!marksChosen_) ChooseMarks();
  Text line;
  while (!files_.AtEndOfFile(history, steps::ReadOnAtEndOfFile)) {
    if (marks_ && files_.PassPlainLines(history, *marks_) > 0) {
      // Passed lines follow the last line read, which therefore can no longer change.
      if (lastLine_ != NoEntry) entries_[lastLine_].found = true;
      lastLine_ = NoEntry;
      endsInLineEnd_ = true;
      // Resuming after the passed lines is sound because they end in CR LF; a line read singly is
      // resumed at its start instead.
      resume_ = files_.Offset(history, steps::ReadOnOffset);
      linesBeforeResume_ = files_.LinesRead(history);
      continue;
    }
    int64_t start = files_.Offset(history, steps::ReadOnOffset);
    int64_t linesBefore = files_.LinesRead(history);
    if (!files_.TryReadLine(history, line, steps::ReadOnTryReadLine)) {
      blocked_ = true;
      // The place stays before the overlong line, so ReadTooLongLine, or a later ReadOn, begins
      // exactly there.
      resume_ = start;
      linesBeforeResume_ = linesBefore;
      break;
    }
    // The line before this one is no longer the last.
    if (lastLine_ != NoEntry) entries_[lastLine_].found = true;
    lastLine_ = EntryOfLine(line);
    endsInLineEnd_ = files_.LastLineEnded(history);
    resume_ = start;
    linesBeforeResume_ = linesBefore;
  }
  // The overlong line stands after this match, which settles it as any following line would.
  if (blocked_ && lastLine_ != NoEntry) entries_[lastLine_].found = true;
  if (blocked_) {
    lastLine_ = NoEntry;
    endsInLineEnd_ = false;
  }
  files_.CloseFile(history);
}

uint32_t HistoryPass::EntryOfLine(std::string_view line) {
  std::string_view trimmed = Trimmed(line);
  // Upper-casing works byte for byte and keeps the length, so the length can be tested first.
  if (!entryLengths_[trimmed.size()]) return NoEntry;
  upperCased_.assign(trimmed);
  for (char& byte : upperCased_) byte = static_cast<char>(UpperByte(static_cast<unsigned char>(byte)));
  return IndexOf(upperCased_);
}

void HistoryPass::ReadTooLongLine() {
  int history = files_.FreeFileNumber(steps::ReadTooLongLineFreeFileNumber);
  files_.OpenFile(HistoryLookupName, FileMode::ReadText, history, steps::ReadTooLongLineOpenFile);
  files_.SetOffset(history, resume_, linesBeforeResume_, steps::ReadTooLongLineSetOffset);
  // The history may have changed since ReadOn closed it. If no text is left here, or the line now
  // reads, this returns and Found reads on again.
  if (!files_.AtEndOfFile(history, steps::ReadTooLongLineReadLine))
    files_.ReadLine(history, steps::ReadTooLongLineReadLine);
  files_.CloseFile(history);
}

}  // namespace kestro
