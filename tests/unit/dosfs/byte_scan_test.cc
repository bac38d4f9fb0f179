// SPDX-License-Identifier: GPL-2.0-or-later
// The bulk pass over plain lines, both paths (AVX2 where the processor has
// it, and the portable one) against the same pass written byte by byte, on
// random stretches dense with line ends, control bytes, marks and near
// marks, and with runs long enough to hold no line end.
#include "dosfs/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kestro::byte_scan {
namespace {

bool Stands(const std::string& data, size_t at, std::string_view mark) {
  return data.compare(at, mark.size(), mark) == 0;
}

// ScanPlain byte by byte, as its contract reads.
PlainScan ReferenceScan(const std::string& data, size_t from, size_t to, const PlainMarks& marks) {
  PlainScan scan{to, 0, NoPlace};
  size_t notedBefore = NoPlace;
  size_t pairsInChunk = 0;
  for (size_t at = from; at < to; ++at) {
    size_t chunk = from + (at - from) / LongestPlainRun * LongestPlainRun;
    if (at == chunk) {
      notedBefore = scan.lastNoted;
      pairsInChunk = 0;
    }
    unsigned char byte = static_cast<unsigned char>(data[at]);
    bool pairedReturn = byte == '\r' && data[at + 1] == '\n';
    bool pairedLineFeed = byte == '\n' && at > from && data[at - 1] == '\r';
    bool stop = IsLineStop(byte) && !pairedReturn && !pairedLineFeed;
    for (size_t i = 0; i < marks.stopCount; ++i) stop = stop || Stands(data, at, marks.stops[i]);
    if (stop) return {at, scan.lineEnds, scan.lastNoted};
    if (!marks.noted.empty() && Stands(data, at, marks.noted)) scan.lastNoted = at;
    if (pairedReturn && at + 1 < to) {
      ++scan.lineEnds;
      ++pairsInChunk;
    }
    if ((at + 1 == to || at + 1 == chunk + LongestPlainRun) && pairsInChunk == 0) {
      return {chunk, scan.lineEnds, notedBefore};
    }
  }
  return scan;
}

std::string RandomStretch(std::mt19937& random, size_t size) {
  static const std::vector<std::string> pieces = {
      "\r\n", "\r\n", "\r\n", "a", "bc", "def ghi", "0123456789", "\x81\xff", "\t", "\x1b",
      "SysOp:", "SysOp", "S:", "IMFILREQ", "IMFILRE", "IQ", "\r", "\n", std::string(1, '\0'),
      std::string(1, '\x1a'), "\n\r", "\r\r\n",
  };
  std::string data;
  while (data.size() < size) {
    if (random() % 400 == 0) data += std::string(LongestPlainRun + random() % 20000, 'x');
    const std::string& piece = pieces[random() % pieces.size()];
    // Mostly plain text: the stops come now and then.
    data += random() % 3 == 0 ? piece : (piece.size() > 2 || piece == "a" ? piece : std::string(7, 'q'));
  }
  return data;
}

class ScanPlainTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!PathAvailable(GetParam())) GTEST_SKIP() << "this processor has no AVX2";
  }
};

TEST_P(ScanPlainTest, AgreesWithTheScanByteByByte) {
  std::mt19937 random(32);
  const PlainMarks markSets[] = {
      {{"IMFILREQ"}, 1, "SysOp:"},
      {{"SysOp:", "IMFILREQ"}, 2, ""},
      {{}, 0, ""},
      {{"a", "S:", "IQ", "0123456789abcdef"}, 4, "de"},
  };
  int stoppedEarly = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string data = RandomStretch(random, random() % 3 == 0 ? 70000 : 300);
    size_t from = random() % (data.size() / 2 + 1);
    size_t to = from + random() % (data.size() - from + 1);
    data += std::string(ScanRoom, '\0');
    const PlainMarks& marks = markSets[random() % std::size(markSets)];
    PlainScan expected = ReferenceScan(data, from, to, marks);
    PlainScan scan = ScanPlain(GetParam(), data.data(), from, to, marks);
    ASSERT_EQ(scan.end, expected.end) << "round " << round << ", from " << from << " to " << to;
    ASSERT_EQ(scan.lineEnds, expected.lineEnds) << "round " << round;
    ASSERT_EQ(scan.lastNoted, expected.lastNoted) << "round " << round;
    stoppedEarly += expected.end < to;
  }
  EXPECT_GT(stoppedEarly, 1000);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ScanPlainTest, ::testing::Values(Path::Portable, Path::Avx2),
                         [](const ::testing::TestParamInfo<Path>& param) {
                           return param.param == Path::Avx2 ? "Avx2" : "Portable";
                         });

TEST(ScanPathTest, TheBestPathIsOneThisProcessorHas) {
  EXPECT_TRUE(PathAvailable(Path::Portable));
  EXPECT_TRUE(PathAvailable(BestPath()));
  if (PathAvailable(Path::Avx2)) {
    EXPECT_EQ(BestPath(), Path::Avx2);
  }
}

}  // namespace
}  // namespace kestro::byte_scan
