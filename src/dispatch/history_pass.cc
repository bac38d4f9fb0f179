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
    if (byte < 32 || madeOfOthers[byte]) break;
    ++length;
  }
  return entry.substr(0, length);
}

}  // namespace

HistoryPass::HistoryPass(FileTable& files)
    : files_(files), entryLengths_(static_cast<size_t>(MaxTextLength) + 1) {}

bool HistoryPass::LooksFor(std::string_view entry) const { return found_.find(entry) != found_.end(); }

void HistoryPass::LookFor(const std::vector<Text>& entries) {
  found_.clear();
  std::fill(entryLengths_.begin(), entryLengths_.end(), false);
  for (size_t i = 0; i < entries.size() && i < MaxEntriesLookedFor; ++i) {
    found_.emplace(entries[i], false);
    entryLengths_[entries[i].size()] = true;
  }
  resume_ = 0;
  linesBeforeResume_ = 0;
  lastLine_ = nullptr;
  blocked_ = false;
  marks_.reset();
  if (found_.size() == 1 && !CaseFreeStart(found_.begin()->first).empty()) {
    marks_.emplace(std::initializer_list<std::string_view>{CaseFreeStart(found_.begin()->first)});
  }
}

bool HistoryPass::Found(std::string_view entry) {
  auto looked = found_.find(entry);
  while (true) {
    // A line before the last one never changes: once found, found.
    if (looked->second) return true;
    ReadOn();
    if (looked->second) return true;
    if (!blocked_) return lastLine_ == &looked->first;
    // Reading line by line reaches the line too long to read.
    ReadTooLongLine();
  }
}

void HistoryPass::ReadOn() {
  int history = files_.FreeFileNumber(steps::ReadOnFreeFileNumber);
  files_.OpenFile(HistoryLookupName, FileMode::ReadText, history, steps::ReadOnOpenFile);
  files_.SetOffset(history, resume_, linesBeforeResume_, steps::ReadOnSetOffset);
  lastLine_ = nullptr;
  blocked_ = false;
  Text line;
  while (!files_.AtEndOfFile(history, steps::ReadOnAtEndOfFile)) {
    if (marks_ && files_.PassPlainLines(history, *marks_) > 0) {
      if (lastLine_ != nullptr) found_.find(*lastLine_)->second = true;
      lastLine_ = nullptr;
      resume_ = files_.Offset(history, steps::ReadOnOffset);
      linesBeforeResume_ = files_.LinesRead(history);
      continue;
    }
    int64_t start = files_.Offset(history, steps::ReadOnOffset);
    int64_t linesBefore = files_.LinesRead(history);
    if (!files_.TryReadLine(history, line, steps::ReadOnTryReadLine)) {
      blocked_ = true;
      resume_ = start;
      linesBeforeResume_ = linesBefore;
      break;
    }
    // The line before this one is no longer the last.
    if (lastLine_ != nullptr) found_.find(*lastLine_)->second = true;
    lastLine_ = EntryOfLine(line);
    resume_ = start;
    linesBeforeResume_ = linesBefore;
  }
  if (blocked_ && lastLine_ != nullptr) found_.find(*lastLine_)->second = true;
  if (blocked_) lastLine_ = nullptr;
  files_.CloseFile(history);
}

const Text* HistoryPass::EntryOfLine(std::string_view line) {
  std::string_view trimmed = Trimmed(line);
  if (!entryLengths_[trimmed.size()]) return nullptr;
  upperCased_.assign(trimmed);
  for (char& byte : upperCased_) byte = static_cast<char>(UpperByte(static_cast<unsigned char>(byte)));
  auto entry = found_.find(upperCased_);
  return entry == found_.end() ? nullptr : &entry->first;
}

void HistoryPass::ReadTooLongLine() {
  int history = files_.FreeFileNumber(steps::ReadTooLongLineFreeFileNumber);
  files_.OpenFile(HistoryLookupName, FileMode::ReadText, history, steps::ReadTooLongLineOpenFile);
  files_.SetOffset(history, resume_, linesBeforeResume_, steps::ReadTooLongLineSetOffset);
  if (!files_.AtEndOfFile(history, steps::ReadTooLongLineReadLine))
    files_.ReadLine(history, steps::ReadTooLongLineReadLine);
  files_.CloseFile(history);
}

}  // namespace kestro
