// SPDX-License-Identifier: GPL-2.0-or-later
// The lines of one input, read in large chunks: an LF ends a line, a CR
// before it is dropped, and a last line without an LF counts too. Memory
// stays bounded whatever the input holds: a line longer than MaxLineLength
// is handed out cut to that length, the rest of it passed over. An input
// with no LF in its first NoLineEndLimit bytes is no log of lines (a
// CR-only file, a binary one) and is refused rather than read to its end.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/stream_files.h"

namespace kestro::convert {

// Far above any mailer line (binkd's longest are bounded by binkp's 32 KiB
// frames).
inline constexpr size_t MaxLineLength = 64 * 1024;
inline constexpr size_t NoLineEndLimit = 1 << 20;

class LineReader {
 public:
  // REQUIRES: `handle` is an open input of `files`, outliving the reader.
  LineReader(platform::StreamFiles& files, platform::StreamHandle handle,
             size_t chunkSize = 1 << 20);

  // Success: `more` is false at the end of the input; otherwise `line` is
  // the next line, valid until the next call.
  // Failures: those of StreamFiles::Read; no LF in the first
  // NoLineEndLimit bytes.
  platform::StreamStatus Next(std::string_view& line, bool& more);

 private:
  // Reads the next chunk behind the unread bytes; `got` is 0 at the end.
  platform::StreamStatus Refill(size_t& got);
  // Drops the rest of a line that was cut, up to and with its LF.
  platform::StreamStatus PassRestOfLine();

  platform::StreamFiles& files_;
  platform::StreamHandle handle_;
  // Room for a longest line and a chunk behind it, left uninitialised: only
  // the bytes read are looked at, and a short input touches few pages of it.
  size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  size_t start_ = 0, end_ = 0;  // the unread bytes: buffer_[start_, end_)
  std::string cut_;             // the last line handed out cut
  size_t readBeforeLineEnd_ = 0;  // bytes read while no LF was seen; counting stops at the first
  bool lineEndSeen_ = false;
};

}  // namespace kestro::convert
