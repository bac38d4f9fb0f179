// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal_writer.h"

#include <string>

#include "journal/journal_line.h"

namespace kestro {

// Keeps the journal open from the first Append until destruction. OpenJournal finds the end and
// whether the last line is whole; Append then writes there and tracks the end itself, which is why
// no one else may write meanwhile.
JournalWriter::~JournalWriter() {
  if (open_) fileSystem_.Close(handle_);
}

platform::Status JournalWriter::OpenJournal() {
  platform::Status status = fileSystem_.Create(
      platform::JoinHostPath(fileSystem_.CurrentDirectory(), JournalFileName), handle_);
  if (!status.ok()) return status;
  open_ = true;
  status = fileSystem_.Size(handle_, end_);
  // An empty journal is never read, so this value makes it count as ending in a whole line.
  char last = '\n';
  size_t count = 0;
  if (status.ok() && end_ > 0) status = fileSystem_.ReadAt(handle_, end_ - 1, &last, 1, count);
  endsInHalfLine_ = last != '\n';
  return status;
}

platform::Status JournalWriter::Append(std::string_view line) {
  if (!open_) {
    if (platform::Status status = OpenJournal(); !status.ok()) return status;
  }
  std::string bytes = endsInHalfLine_ ? "\n" : "";
  bytes.append(line);
  platform::Status status = fileSystem_.WriteAt(handle_, end_, bytes);
  if (!status.ok()) return status;
  // Moved only after a successful write, so a failed line leaves the position unchanged.
  end_ += static_cast<int64_t>(bytes.size());
  endsInHalfLine_ = false;
  return status;
}

}  // namespace kestro
