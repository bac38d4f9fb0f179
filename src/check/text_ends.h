// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes of a text file that decide how its lines end, counted without
// reading it as lines: line feeds without a CR before them, the first
// end-of-text marker and what follows it, and whether the readable text ends
// with a line end. A run reads a lone LF as part of a line (a file saved
// with Unix line ends is then one line), reads nothing after the marker,
// and continues a last line that has no line end.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace kestro {

struct TextEnds {
  int64_t size = 0;
  // The offset of the first byte 26, or -1 when there is none; the readable
  // text ends there.
  int64_t markerOffset = -1;
  // In the readable text: LF bytes with no CR right before them, and CRs.
  int64_t loneLineFeeds = 0;
  int64_t carriageReturns = 0;
  // The readable text is empty or its last byte is a CR or an LF.
  bool endsWithLineEnd = true;

  int64_t readableSize() const { return markerOffset < 0 ? size : markerOffset; }
  // Bytes after the marker, never read.
  int64_t bytesAfterMarker() const { return markerOffset < 0 ? 0 : size - markerOffset - 1; }
};

// Counts the ends of the file at `hostPath`, at most its first `limit`
// bytes. Failures: those of opening and reading it.
platform::Status CountTextEnds(platform::FileSystem& fs, const std::string& hostPath, TextEnds& ends,
                               int64_t limit = INT64_MAX);

}  // namespace kestro
