// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/output_file.h"

#include <utility>

namespace kestro::platform {
namespace {

// Gathers output in memory and passes it on in blocks, to standard output or to a hidden file that
// takes the target's place at the end. Open comes first because it sets the handle, then the
// writes, then Commit or Abandon. The first failed write stays in status_ and turns later writes
// off.
constexpr size_t BlockSize = 256 * 1024;

}  // namespace

using platform::StreamStatus;

OutputFile::OutputFile(platform::StreamFiles& files, std::string path)
    : files_(files), path_(std::move(path)) {}

StreamStatus OutputFile::Open() {
  if (path_.empty()) {
    handle_ = files_.StandardOutput();
    return {};
  }
  StreamStatus status = files_.CreateBeside(path_, handle_, hiddenPath_, replaced_);
  open_ = status.ok();
  return status;
}

void OutputFile::Write(std::string_view bytes) {
  if (failed()) return;
  pending_.append(bytes);
  if (pending_.size() >= BlockSize) Flush();
}

void OutputFile::Flush() {
  if (!failed() && !pending_.empty()) status_ = files_.Write(handle_, pending_);
  pending_.clear();
}

StreamStatus OutputFile::Commit() {
  Flush();
  // Standard output is flushed only: it is not synced, closed or renamed.
  if (path_.empty()) return status_;
  if (status_.ok()) status_ = files_.Sync(handle_);
  StreamStatus closed = files_.CloseOutput(handle_);
  open_ = false;
  if (status_.ok()) status_ = closed;
  if (status_.ok()) status_ = files_.Replace(hiddenPath_, replaced_);
  if (!status_.ok()) files_.Remove(hiddenPath_);
  return status_;
}

void OutputFile::Abandon() {
  pending_.clear();
  // Commit clears open_, so Abandon after it removes nothing.
  if (!open_) return;
  (void)files_.CloseOutput(handle_);
  open_ = false;
  files_.Remove(hiddenPath_);
}

std::string OutputFile::DisplayName() const { return path_.empty() ? "standard output" : path_; }

}  // namespace kestro::platform
