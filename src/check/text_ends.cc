// SPDX-License-Identifier: GPL-2.0-or-later
#include "check/text_ends.h"

#include <algorithm>
#include <vector>

namespace kestro {
namespace {

constexpr size_t BlockSize = 64 * 1024;
constexpr char Marker = 26;

}  // namespace

platform::Status CountTextEnds(platform::FileSystem& fs, const std::string& hostPath, TextEnds& ends,
                               int64_t limit) {
  ends = TextEnds{};
  platform::FileHandle handle = -1;
  platform::Status status = fs.Open(hostPath, platform::Access::Read, handle);
  if (!status.ok()) return status;
  std::vector<char> block(BlockSize);
  // Kept across blocks, so a CR ending one block and an LF opening the next still count as a pair.
  char previous = '\0';
  for (int64_t offset = 0; offset < limit && ends.markerOffset < 0;) {
    size_t count = 0;
    size_t wanted = static_cast<size_t>(std::min<int64_t>(BlockSize, limit - offset));
    status = fs.ReadAt(handle, offset, block.data(), wanted, count);
    if (!status.ok() || count == 0) break;
    for (size_t i = 0; i < count; ++i) {
      char byte = block[i];
      if (byte == Marker) {
        ends.markerOffset = offset + static_cast<int64_t>(i);
        // Leaves before previous changes, so that it still holds the last readable byte for the
        // line-end test.
        break;
      }
      if (byte == '\r') ++ends.carriageReturns;
      if (byte == '\n' && previous != '\r') ++ends.loneLineFeeds;
      previous = byte;
    }
    offset += static_cast<int64_t>(count);
    ends.size = offset;
  }
  // Takes the whole file's size even when the marker ended the reading early: a marker at offset
  // 10 of 15 bytes leaves 4 after it.
  if (status.ok()) status = fs.Size(handle, ends.size);
  fs.Close(handle);
  // With nothing readable, previous is still its initial NUL, so the empty case needs its own
  // test.
  ends.endsWithLineEnd = ends.readableSize() == 0 || previous == '\r' || previous == '\n';
  return status;
}

}  // namespace kestro
