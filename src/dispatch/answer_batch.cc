// SPDX-License-Identifier: GPL-2.0-or-later
#include "dispatch/answer_batch.h"

#include <utility>

#include "console/screen.h"
#include "console/screen_layout.h"
#include "dosfs/file_table.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step ShowDispatchedSetColour{0xCC46, 0x0050, "showing an answered system"};
constexpr Step ShowDispatchedAddress{0xCC46, 0x0051, "showing an answered system"};
constexpr Step ShowDispatchedLine{0xCC46, 0x0055, "showing an answered system"};
constexpr Step FlushSyncCreatedFiles{0xCC46, 0x0090, "making a batch of answers durable"};
}  // namespace steps

void ShowDispatched(Screen& screen, bool answered, const EntryParts& parts) {
  screen.SetColour(answered ? layout::colour::Answered : layout::colour::Skipped,
                   steps::ShowDispatchedSetColour);
  Text address =
      ConcatText(ConcatText(ConcatText(ConcatText(parts.destZoneText, ":", steps::ShowDispatchedAddress),
                                       parts.destNetText, steps::ShowDispatchedAddress),
                            "/", steps::ShowDispatchedAddress),
                 parts.destNodeText, steps::ShowDispatchedAddress);
  // "Writting" is the system's own spelling: operators' scripts and
  // scheduler mail filters look for this line as it stands. Keep it.
  screen.PrintLine(ConcatText(answered ? "Writting Auto Message to: " : "Skipping dupe send to: ", address,
                              steps::ShowDispatchedLine));
}

}  // namespace

AnswerBatch::AnswerBatch(FileTable& files, LineAppender& history, Screen& screen, Recorded recorded)
    : files_(files), history_(history), screen_(screen), recorded_(std::move(recorded)) {}

bool AnswerBatch::Holds(std::string_view entry) const {
  for (const Dispatched& dispatched : batch_) {
    if (dispatched.entry == entry) return true;
  }
  return false;
}

void AnswerBatch::BeforeAnswer() {
  if (!held_) held_.emplace();
  files_.DeferSyncs();
}

void AnswerBatch::Add(Text entry, Text line, EntryParts parts, bool answered) {
  size_t file = answered ? files_.CreatedFileCount() - 1 : files_.CreatedFileCount();
  bytes_ += entry.size() + line.size();
  batch_.push_back({std::move(entry), std::move(line), std::move(parts), answered, file});
  answers_ = answers_ || answered;
  if (batch_.size() == MaxEntries || bytes_ >= MaxBytes) Flush();
}

// However a flush ends: the files created are synced one by one again, and
// the signals come through.
class AnswerBatch::FlushEnd {
 public:
  explicit FlushEnd(AnswerBatch& batch) : batch_(batch) {}
  ~FlushEnd() {
    batch_.files_.EndDeferredSyncs();
    batch_.held_.reset();
  }
  FlushEnd(const FlushEnd&) = delete;
  FlushEnd& operator=(const FlushEnd&) = delete;

 private:
  AnswerBatch& batch_;
};

void AnswerBatch::Flush() {
  std::vector<Dispatched> batch = std::exchange(batch_, {});
  bool answers = std::exchange(answers_, false);
  bytes_ = 0;
  FlushEnd end(*this);
  if (batch.empty()) return;
  try {
    if (answers) files_.SyncCreatedFiles(steps::FlushSyncCreatedFiles);
  } catch (...) {
    files_.RemoveCreatedFiles(0);
    throw;
  }
  if (!AppendedTogether(batch)) return AppendOneByOne(batch);
  for (const Dispatched& dispatched : batch) Record(dispatched);
}

bool AnswerBatch::AppendedTogether(const std::vector<Dispatched>& batch) {
  // The lines in one append, as the appends one after the other would
  // write them.
  Text lines;
  for (const Dispatched& dispatched : batch) {
    if (&dispatched != &batch.front()) lines += "\r\n";
    lines += dispatched.entry;
  }
  try {
    history_.Append(HistoryName, lines);
  } catch (...) {
    return false;
  }
  return true;
}

void AnswerBatch::AppendOneByOne(const std::vector<Dispatched>& batch) {
  for (const Dispatched& dispatched : batch) {
    try {
      history_.Append(HistoryName, dispatched.entry);
    } catch (...) {
      files_.RemoveCreatedFiles(dispatched.file);
      throw;
    }
    Record(dispatched);
  }
}

void AnswerBatch::Record(const Dispatched& dispatched) {
  recorded_(dispatched.line, dispatched.answered);
  ShowDispatched(screen_, dispatched.answered, dispatched.parts);
}

}  // namespace kestro
