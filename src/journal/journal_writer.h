// SPDX-License-Identifier: GPL-2.0-or-later
// Appends lines to the journal of the node directory, whole lines only:
// each line goes to the journal's end in one write, and a write the host
// takes only in part is cut off again (FileSystem::WriteAt), so a full disk
// leaves the journal as it was. A writer killed in the middle of a line can
// still leave half of one: the next writer ends it with a line feed before
// its own first line, so that the half line stays a line of its own, which
// a reader skips and counts, instead of swallowing the next.
//
// REQUIRES: the caller holds the node directory's lock (DirectoryLock)
// while it appends, so that two writers never interleave.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"

namespace kestro {

class JournalWriter {
 public:
  // The journal (JournalFileName) of the node directory of `fileSystem`,
  // the current directory; opened at the first Append.
  explicit JournalWriter(platform::FileSystem& fileSystem) : fileSystem_(fileSystem) {}
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Appends `line` (JournalLine's, its line feed included), creating the
  // journal when it is missing.
  // Failures: those of FileSystem::Create, Size, ReadAt and WriteAt; the
  // journal then holds what it held before.
  platform::Status Append(std::string_view line);

 private:
  platform::Status OpenJournal();

  platform::FileSystem& fileSystem_;
  bool open_ = false;
  platform::FileHandle handle_ = 0;
  int64_t end_ = 0;
  bool endsInHalfLine_ = false;
};

}  // namespace kestro
