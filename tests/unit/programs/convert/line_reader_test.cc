// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/convert/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/memory_stream_files.h"

namespace kestro::convert {
namespace {

// Reads bytes held in memory through a LineReader and compares the lines it yields with the
// expected ones. AllLines stores the bytes as the input "log", opens it, and calls Next until that
// clears `more`; the final call yields no line, so its `line` is not collected. Each line is
// copied out of the string_view before Next runs again, so the result does not depend on how long
// a view stays valid.
std::vector<std::string> AllLines(const std::string& bytes, size_t bytesPerRead, size_t chunkSize) {
  testing::MemoryStreamFiles files;
  files.inputs["log"] = bytes;
  files.bytesPerRead = bytesPerRead;
  platform::StreamHandle handle;
  EXPECT_TRUE(files.OpenInput("log", handle).ok());
  LineReader reader(files, handle, chunkSize);
  std::vector<std::string> lines;
  std::string_view line;
  for (bool more = true;;) {
    EXPECT_TRUE(reader.Next(line, more).ok());
    if (!more) return lines;
    lines.emplace_back(line);
  }
}

TEST(LineReaderTest, SplitsAtLineFeedsAcrossEveryChunkBoundary) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } rows[] = {
      {"empty input", "", {}},
      {"lines", "one\ntwo\n", {"one", "two"}},
      {"CR before LF dropped", "one\r\ntwo\r\n", {"one", "two"}},
      {"CR alone kept", "a\rb\n", {"a\rb"}},
      {"last line without LF", "one\ntwo", {"one", "two"}},
      {"empty lines", "\n\nx\n", {"", "", "x"}},
      {"NUL and byte 26 are bytes", std::string("a\0b\x1a" "c\n", 6), {std::string("a\0b\x1a" "c", 5)}},
  };
  for (const auto& row : rows) {
    // At 1 byte per read the CR and the LF of "one\r\n" arrive apart, so the reader has to carry a
    // CR over until it sees what follows.
    for (size_t bytesPerRead : {1, 3, 64}) {
      SCOPED_TRACE(::testing::Message() << row.name << ", " << bytesPerRead << " bytes per read");
      EXPECT_EQ(AllLines(row.bytes, bytesPerRead, 5), row.lines);
    }
  }
}

TEST(LineReaderTest, CutsALineLongerThanTheLimitAndGoesOnAfterIt) {
  std::string longLine(MaxLineLength + 100000, 'x');
  std::string log = "before\n";
  ((log += longLine) += "\nafter\n") += longLine;
  std::vector<std::string> lines = AllLines(log, 4096, 4096);
  // What exceeds the limit is dropped up to the next LF rather than returned as further lines:
  // "before", the cut line, "after" and the second cut line, which ends at the end of the input.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "before");
  EXPECT_EQ(lines[1], std::string(MaxLineLength, 'x'));
  EXPECT_EQ(lines[2], "after");
  EXPECT_EQ(lines[3], std::string(MaxLineLength, 'x'));
}

}  // namespace
}  // namespace kestro::convert
