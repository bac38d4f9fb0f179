// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/convert/line_reader.h"

#include <cstring>

namespace kestro::convert {

using platform::StreamStatus;

// Hands out the lines of an input one at a time from one buffer that never grows. Next looks for
// an LF among the unread bytes; when there is none, Refill moves those bytes to the front and
// reads more behind them. PassRestOfLine discards the tail of a line that was handed out cut. The
// three share start_ and end_, and a refill overwrites bytes an earlier line pointed at, which is
// why that line is valid only until the next call.
LineReader::LineReader(platform::StreamFiles& files, platform::StreamHandle handle,
                       size_t chunkSize)
    : files_(files),
      handle_(handle),
      bufferSize_(MaxLineLength + chunkSize),
      buffer_(std::make_unique_for_overwrite<char[]>(bufferSize_)) {}

StreamStatus LineReader::Refill(size_t& got) {
  // Move what is left to the front so that a whole line fits behind it.
  std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
  // The old start_ is still needed here, so it is reset only afterwards: with start_ 900 and end_
  // 1000, 100 bytes move and end_ becomes 100.
  end_ -= start_;
  start_ = 0;
  got = 0;
  StreamStatus status = files_.Read(handle_, buffer_.get() + end_, bufferSize_ - end_, got);
  if (!lineEndSeen_) {
    // Searching the new bytes is enough, as earlier refills found no LF in those before them.
    lineEndSeen_ = std::memchr(buffer_.get() + end_, '\n', got) != nullptr;
    readBeforeLineEnd_ += got;
    if (!lineEndSeen_ && readBeforeLineEnd_ >= NoLineEndLimit) {
      return StreamStatus::Failed("no line end (LF) in its first megabyte: no mailer log (CR-only line ends? "
                                  "tr '\\r' '\\n' gives LF ones)");
    }
  }
  end_ += got;
  return status;
}

StreamStatus LineReader::PassRestOfLine() {
  for (;;) {
    const void* found = std::memchr(buffer_.get() + start_, '\n', end_ - start_);
    if (found != nullptr) {
      start_ = static_cast<size_t>(static_cast<const char*>(found) - buffer_.get()) + 1;
      return {};
    }
    start_ = end_;
    size_t got;
    StreamStatus status = Refill(got);
    // The end of the input is a success here: the cut line was the last one, and the following
    // Next reports the end.
    if (!status.ok() || got == 0) return status;
  }
}

StreamStatus LineReader::Next(std::string_view& line, bool& more) {
  size_t scanned = 0;  // unread bytes known to hold no LF
  for (;;) {
    const char* unread = buffer_.get() + start_;
    const void* found = std::memchr(unread + scanned, '\n', end_ - start_ - scanned);
    if (found != nullptr) {
      size_t length = static_cast<size_t>(static_cast<const char*>(found) - unread);
      line = std::string_view(unread, length);
      start_ += length + 1;
      break;
    }
    if (end_ - start_ >= MaxLineLength) {
      // The cut line is copied: passing over its rest refills the buffer.
      cut_.assign(unread, MaxLineLength);
      start_ += MaxLineLength;
      StreamStatus status = PassRestOfLine();
      if (!status.ok()) return status;
      line = cut_;
      break;
    }
    // Counted from start_, so it still holds after Refill has moved the bytes.
    scanned = end_ - start_;
    size_t got;
    StreamStatus status = Refill(got);
    if (!status.ok()) return status;
    if (got == 0) {
      if (start_ == end_) {
        more = false;
        return {};
      }
      line = std::string_view(buffer_.get() + start_, end_ - start_);
      start_ = end_;
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  more = true;
  return {};
}

}  // namespace kestro::convert
