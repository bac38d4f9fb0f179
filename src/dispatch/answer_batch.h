// SPDX-License-Identifier: GPL-2.0-or-later
// A batch of dispatched entries: each answer written as its entry comes,
// the batch's answers made durable together with one sync, and only then,
// in the order of the pending list, each entry's history line appended and
// the entry shown ("Writting Auto Message to: ..." or "Skipping dupe send
// to: ...").
//
// Why: the sync of an answer costs a round trip to the disk, most of what
// an answer costs. One sync for a batch keeps "an answer is durable before
// its history line" at a fraction of the price. A signal waits from the
// batch's first answer until its last history line is appended, so a run
// that a signal ends leaves no answer without its line; a crash before the
// sync leaves the batch's systems to be answered by the next run.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/signal_ending.h"
#include "runtime/text.h"
#include "workfiles/pending_entry.h"

namespace kestro {

class FileTable;
class LineAppender;
class Screen;

class AnswerBatch {
 public:
  // The most entries a batch holds: a signal waits at most as long as
  // writing this many answers takes.
  static constexpr size_t MaxEntries = 256;
  // And the most bytes of entries it holds, however long they are.
  static constexpr size_t MaxBytes = 64 * 1024;

  // Called for each entry once its history line is appended, before it is
  // shown: the entry's line as the pending list holds it, and whether it
  // was answered.
  using Recorded = std::function<void(std::string_view line, bool answered)>;

  // The history lines go in through `history`.
  AnswerBatch(FileTable& files, LineAppender& history, Screen& screen, Recorded recorded);

  // Whether `entry` waits in the batch for its history line: it must be
  // appended (Flush) before the history is asked about the entry again.
  bool Holds(std::string_view entry) const;

  // To be called before an answer is written: holds off the signals and
  // defers the answer's sync to the batch's.
  void BeforeAnswer();

  // Takes an entry whose answer, when `answered`, was written since
  // BeforeAnswer; flushes once the batch is full.
  void Add(Text entry, Text line, EntryParts parts, bool answered);

  // Makes the batch's answers durable, appends their history lines and
  // shows the entries; the batch is empty afterwards and the signals come
  // through. A failure stops the run after the entries before it are
  // recorded and shown, with the answers of the others removed (their
  // systems are answered by the next run): a failing sync removes every
  // answer of the batch, a history that takes only some lines keeps the
  // answers of those.
  void Flush();

 private:
  struct Dispatched {
    Text entry;
    Text line;
    EntryParts parts;
    bool answered;
    // The entry's answer among the files created since DeferSyncs.
    size_t file;
  };

  class FlushEnd;

  // Appends the batch's history lines in one append, as the appends one
  // after the other would write them; false, nothing appended, when the
  // history refuses them.
  bool AppendedTogether(const std::vector<Dispatched>& batch);
  // Appends the lines one at a time, showing each entry after its line, up
  // to the first the history refuses, which stops the run.
  void AppendOneByOne(const std::vector<Dispatched>& batch);
  // What follows an entry's history line: recorded_, then the entry shown.
  void Record(const Dispatched& dispatched);

  FileTable& files_;
  LineAppender& history_;
  Screen& screen_;
  Recorded recorded_;
  std::vector<Dispatched> batch_;
  bool answers_ = false;
  size_t bytes_ = 0;
  std::optional<platform::SignalsHeldOff> held_;
};

}  // namespace kestro
