// SPDX-License-Identifier: GPL-2.0-or-later
// A whole input read through StreamFiles up to a bound, as the hook reads its
// SRIF file, the nodelist layer a list and kestro-msgview a message: every
// byte of an input within the bound, however the reads split it, and one
// past the bound refused with the bound named.
#include "platform/stream_files.h"

#include <gtest/gtest.h>

#include <string>

#include "helpers/memory_stream_files.h"

namespace kestro::platform {
namespace {

TEST(ReadWholeInputTest, ReadsAnInputWithinTheBoundAndRefusesOneByteMore) {
  struct Case {
    const char* what;
    size_t size;
    size_t most;
    const char* failure;  // empty: read whole
  };
  const Case cases[] = {
      {"empty", 0, 64 * 1024, ""},
      {"exactly the bound", 64 * 1024, 64 * 1024, ""},
      {"one byte past a bound in KiB", 64 * 1024 + 1, 64 * 1024, "larger than 64 KiB"},
      {"one byte past a bound in MiB", (1u << 20) + 1, 1u << 20, "larger than 1 MiB"},
      {"one byte past a bound in bytes", 1001, 1000, "larger than 1000 bytes"},
      {"many chunks, no bound", 600 * 1024, std::string::npos, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    convert::testing::MemoryStreamFiles files;
    files.bytesPerRead = 100 * 1024;
    std::string input(c.size, 'x');
    for (size_t i = 0; i < input.size(); i += 997) input[i] = static_cast<char>('a' + i % 26);
    files.inputs["in"] = input;
    std::string bytes = "left from before";
    StreamStatus status = ReadWholeInput(files, "in", c.most, bytes);
    EXPECT_EQ(status.reason(), c.failure);
    if (status.ok()) {
      EXPECT_EQ(bytes, input);
    }
  }
}

TEST(ReadWholeInputTest, PassesOnTheHostsReasons) {
  convert::testing::MemoryStreamFiles files;
  std::string bytes;
  EXPECT_EQ(ReadWholeInput(files, "missing", 10, bytes).reason(), "No such file or directory");
  files.inputs["bad"] = "bytes";
  files.unreadable = "bad";
  EXPECT_EQ(ReadWholeInput(files, "bad", 10, bytes).reason(), "Input/output error");
}

}  // namespace
}  // namespace kestro::platform
