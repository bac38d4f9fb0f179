// SPDX-License-Identifier: GPL-2.0-or-later
// The line ends of a file counted from its bytes, as the check reads them:
// lone LFs, CRs and the end-of-text marker, and whether the readable text
// ends with a line end.
#include "check/text_ends.h"

#include <gtest/gtest.h>

#include <string>

#include "helpers/temporary_directory.h"
#include "platform/posix_file_system.h"

namespace kestro {
namespace {

TEST(TextEndsTest, CountsWhatDecidesHowLinesEnd) {
  struct Case {
    std::string bytes;
    int64_t loneLineFeeds, carriageReturns, markerOffset;
    bool endsWithLineEnd;
  } cases[] = {
      {"", 0, 0, -1, true},
      {"a\r\nb\r\n", 0, 2, -1, true},
      {"a\nb\n", 2, 0, -1, true},
      {"a\r\nb\nc\r\n", 1, 2, -1, true},
      {"a\r\nb", 0, 1, -1, false},
      {"a\rb\r", 0, 2, -1, true},
      {"\n", 1, 0, -1, true},
      {"a\r\n\x1A" "b\nc", 0, 1, 3, true},  // nothing after the marker counts
      {"a\r\nb\x1A\r\n", 0, 1, 4, false},
      {std::string(70000, 'x') + "\n\r\n", 1, 1, -1, true},  // across a block
  };
  testing::TemporaryDirectory dir;
  platform::PosixFileSystem fs(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 12));
    dir.Write("file", c.bytes);
    TextEnds ends;
    ASSERT_TRUE(CountTextEnds(fs, dir.PathOf("file"), ends).ok());
    EXPECT_EQ(ends.size, static_cast<int64_t>(c.bytes.size()));
    EXPECT_EQ(ends.loneLineFeeds, c.loneLineFeeds);
    EXPECT_EQ(ends.carriageReturns, c.carriageReturns);
    EXPECT_EQ(ends.markerOffset, c.markerOffset);
    EXPECT_EQ(ends.endsWithLineEnd, c.endsWithLineEnd);
  }
}

TEST(TextEndsTest, LimitCountsTheStartOnly) {
  testing::TemporaryDirectory dir;
  dir.Write("log", "a\nb\nc\n");
  platform::PosixFileSystem fs(dir.path());
  TextEnds ends;
  ASSERT_TRUE(CountTextEnds(fs, dir.PathOf("log"), ends, 2).ok());
  EXPECT_EQ(ends.loneLineFeeds, 1);
  EXPECT_EQ(ends.size, 6) << "the size is the whole file's";
  EXPECT_FALSE(CountTextEnds(fs, dir.PathOf("missing"), ends).ok());
}

}  // namespace
}  // namespace kestro
