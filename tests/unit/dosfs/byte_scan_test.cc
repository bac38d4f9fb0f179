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

// Checks ScanPlain on each path against ReferenceScan, a slow byte loop giving the same four
// results, and against cases worked out by hand. RandomStretch and Placed build the data, and the
// tests then add ScanRoom zero bytes, because a scan may look past the end of its stretch. Stands
// compares a mark at one place and accepts a mark whose last bytes lie beyond that end. The last
// test checks that BestPath picks a path the processor has.
bool Stands(const std::string& data, size_t at, std::string_view mark) {
  return data.compare(at, mark.size(), mark) == 0;
}

// ScanPlain byte by byte, as its contract reads.
PlainScan ReferenceScan(const std::string& data, size_t from, size_t to, const PlainMarks& marks) {
  PlainScan scan{to, from, 0, NoPlace};  // end and lineStart set on return
  size_t lineStart = from;
  size_t notedBeforeLine = NoPlace;  // the last noted place before lineStart
  auto tooLong = [&](size_t lineEnd) { return lineEnd - lineStart > LongestPlainLine; };
  for (size_t at = from; at < to; ++at) {
    // Plain char may be signed, which would make bytes such as 0x81 negative.
    unsigned char byte = static_cast<unsigned char>(data[at]);
    // For the last byte of the stretch this looks at the byte past it. A CR whose LF lies there
    // does not stop the pass, but it is not counted as a line end either.
    bool pairedReturn = byte == '\r' && data[at + 1] == '\n';
    // An LF first in the stretch stands alone even when a CR lies just before `from`, since the
    // pass knows nothing of earlier bytes.
    bool pairedLineFeed = byte == '\n' && at > from && data[at - 1] == '\r';
    bool stop = IsLineStop(byte) && !pairedReturn && !pairedLineFeed;
    for (size_t i = 0; i < marks.stopCount; ++i) stop = stop || Stands(data, at, marks.stops[i]);
    // A line's length is known once it ends, so a line too long is given back whole: the pass ends
    // at its start, and marks noted inside it are forgotten. With "a", CR LF and an overlong line,
    // the result is end 3, line start 3 and one line end.
    if ((stop || (pairedReturn && at + 1 < to)) && tooLong(at)) return {lineStart, lineStart, scan.lineEnds, notedBeforeLine};
    // Tested before the noted mark, so a mark at the very place of a stop is not noted.
    if (stop) return {at, lineStart, scan.lineEnds, scan.lastNoted};
    // An empty mark would compare equal at each place, so it has to be ruled out first.
    if (!marks.noted.empty() && Stands(data, at, marks.noted)) scan.lastNoted = at;
    if (pairedReturn && at + 1 < to) {
      ++scan.lineEnds;
      lineStart = at + 2;
      notedBeforeLine = scan.lastNoted;
    }
  }
  // The end of the stretch closes the last line too, and the same limit applies to it.
  if (tooLong(to)) return {lineStart, lineStart, scan.lineEnds, notedBeforeLine};
  return {to, lineStart, scan.lineEnds, scan.lastNoted};
}

// Appends random pieces until at least `size` bytes are there, so the result may run past `size`
// by part of the last piece.
std::string RandomStretch(std::mt19937& random, size_t size) {
  // CR LF stands here three times to be drawn three times as often. Cut marks such as "IMFILRE"
  // can be completed, or just missed, by the piece that follows.
  static const std::vector<std::string> pieces = {
      "\r\n", "\r\n", "\r\n", "a", "bc", "def ghi", "0123456789", "\x81\xff", "\t", "\x1b",
      "SysOp:", "SysOp", "S:", "IMFILREQ", "IMFILRE", "IQ", "\r", "\n", std::string(1, '\0'),
      std::string(1, '\x1a'), "\n\r", "\r\r\n",
  };
  std::string data;
  while (data.size() < size) {
    // About one piece in 400 is preceded by a run between 100 bytes under the longest line and 99
    // over it, so both sides of the limit occur.
    if (random() % 400 == 0) data += std::string(LongestPlainLine - 100 + random() % 200, 'x');
    const std::string& piece = pieces[random() % pieces.size()];
    // Mostly plain text: the stops come now and then.
    data += random() % 3 == 0 ? piece : (piece.size() > 2 || piece == "a" ? piece : std::string(7, 'q'));
  }
  return data;
}

class ScanPlainTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the AVX2 path is never entered on a
    // processor without it.
    if (!PathAvailable(GetParam())) GTEST_SKIP() << "this processor has no AVX2";
  }
};

TEST_P(ScanPlainTest, AgreesWithTheScanByteByByte) {
  // A fixed seed makes the round named in a failure come out the same on the next run.
  std::mt19937 random(32);
  // The number is the count of stop marks. The sets cover one stop, two stops without a noted
  // mark, no marks at all, and marks from one byte to sixteen that share bytes with the random
  // pieces.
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
    // `to` may equal `from`, which tests the empty stretch, or the end of the data.
    size_t to = from + random() % (data.size() - from + 1);
    // Added after `to` is chosen, so the padding is never part of the stretch.
    data += std::string(ScanRoom, '\0');
    const PlainMarks& marks = markSets[random() % std::size(markSets)];
    PlainScan expected = ReferenceScan(data, from, to, marks);
    PlainScan scan = ScanPlain(GetParam(), data.data(), from, to, marks);
    ASSERT_EQ(scan.end, expected.end) << "round " << round << ", from " << from << " to " << to;
    ASSERT_EQ(scan.lineStart, expected.lineStart) << "round " << round;
    ASSERT_EQ(scan.lineEnds, expected.lineEnds) << "round " << round;
    ASSERT_EQ(scan.lastNoted, expected.lastNoted) << "round " << round;
    stoppedEarly += expected.end < to;
  }
  // Guards the test itself: if nearly all stretches ran to their end, agreement would say little
  // about stops.
  EXPECT_GT(stoppedEarly, 1000);
}

// `size` bytes of 'x' with each piece written at its place.
std::string Placed(size_t size, std::initializer_list<std::pair<size_t, std::string_view>> pieces) {
  std::string data(size, 'x');
  // Each piece replaces as many bytes as it has, so places given later in the list do not shift.
  for (auto [at, piece] : pieces) data.replace(at, piece.size(), piece);
  return data;
}

// The places where a pass in whole steps can go wrong: a mark, a stop byte
// or a CR LF against the end of a step or of the stretch, a noted mark's
// false candidate, and lines at the longest length a line may have.
TEST_P(ScanPlainTest, EdgesOfStepsStretchesAndLines) {
  const size_t longest = LongestPlainLine;
  const std::string longLine(longest + 1, 'x');
  // The expected values are end, line start, line ends and last noted place. A CR LF at 63 in 200
  // plain bytes gives {200, 65, 1, NoPlace}: the pass runs through, and the last line begins after
  // the LF at 64.
  struct Case {
    const char* name;
    std::string data;
    size_t to;  // 0: the whole data
    PlainScan expected;
  } cases[] = {
      {"a stop mark across a step's end", Placed(200, {{60, "IMFILREQ"}}), 0, {60, 0, 0, NoPlace}},
      {"a NUL last in a step", Placed(200, {{63, std::string_view("\0", 1)}}), 0, {63, 0, 0, NoPlace}},
      {"the end-of-text marker first in a step", Placed(200, {{64, "\x1a"}}), 0, {64, 0, 0, NoPlace}},
      {"a lone CR last in a step", Placed(200, {{63, "\r"}}), 0, {63, 0, 0, NoPlace}},
      {"a lone LF first in a step", Placed(200, {{64, "\n"}}), 0, {64, 0, 0, NoPlace}},
      {"a CR LF across a step's end", Placed(200, {{63, "\r\n"}}), 0, {200, 65, 1, NoPlace}},
      {"a CR last in the stretch, its LF past it", Placed(200, {{10, "\r\n"}, {99, "\r\n"}}), 100, {100, 12, 1, NoPlace}},
      {"the noted mark across a step's end", Placed(200, {{61, "SysOp:"}}), 0, {200, 0, 0, 61}},
      {"a false noted candidate after the true one", Placed(200, {{10, "SysOp:"}, {100, "S1234:"}}), 0, {200, 0, 0, 10}},
      {"a noted mark behind a stop", Placed(200, {{30, std::string_view("\0", 1)}, {40, "SysOp:"}}), 0, {30, 0, 0, NoPlace}},
      {"the noted mark many steps before the end", Placed(2000, {{5, "SysOp:"}, {100, "\r\n"}, {1500, "\r\n"}}), 0, {2000, 1502, 2, 5}},
      {"the noted mark whose last bytes lie past the stretch", Placed(200, {{195, "SysOp:"}}), 198, {198, 0, 0, 195}},
      {"a CR LF across the end of the steps with nothing special", Placed(300, {{127, "\r\n"}, {150, std::string_view("\0", 1)}}), 0, {150, 129, 1, NoPlace}},
      {"the last LF first in the last step with nothing special", Placed(300, {{127, "\r\n"}, {200, std::string_view("\0", 1)}}), 0, {200, 129, 1, NoPlace}},
      {"a stop in the second of two steps, a CR LF across them", Placed(300, {{63, "\r\n"}, {100, std::string_view("\0", 1)}}), 0, {100, 65, 1, NoPlace}},
      {"a stop in the step left after two", Placed(200, {{30, "\r\n"}, {130, std::string_view("\0", 1)}}), 0, {130, 32, 1, NoPlace}},
      {"a line of the longest length", std::string(longest, 'x') + "\r\nnext", 0, {longest + 6, longest + 2, 1, NoPlace}},
      {"a line one byte longer", "a\r\n" + longLine + "\r\nnext", 0, {3, 3, 1, NoPlace}},
      {"a line one byte longer begun mid-step", "abcdefghij\r\n" + longLine + "\r\n", 0, {12, 12, 1, NoPlace}},
      {"a line too long that a NUL ends", "a\r\n" + longLine + std::string(1, '\0'), 0, {3, 3, 1, NoPlace}},
      {"a line too long that the stretch ends", "a\r\n" + longLine, 0, {3, 3, 1, NoPlace}},
      {"a line too long holding the noted mark", "SysOp: a\r\n" + longLine.substr(6) + "SysOp:", 0, {10, 10, 1, 0}},
  };
  // "S1234:" in the cases has the first and last byte and the length of this noted mark, so it
  // tempts a search that compares just those.
  const PlainMarks marks{{"IMFILREQ"}, 1, "SysOp:"};
  for (const Case& c : cases) {
    std::string data = c.data + std::string(ScanRoom, '\0');
    size_t to = c.to == 0 ? c.data.size() : c.to;
    PlainScan scan = ScanPlain(GetParam(), data.data(), 0, to, marks);
    EXPECT_EQ(scan.end, c.expected.end) << c.name;
    EXPECT_EQ(scan.lineStart, c.expected.lineStart) << c.name;
    EXPECT_EQ(scan.lineEnds, c.expected.lineEnds) << c.name;
    EXPECT_EQ(scan.lastNoted, c.expected.lastNoted) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ScanPlainTest, ::testing::Values(Path::Portable, Path::Avx2),
                         [](const ::testing::TestParamInfo<Path>& param) {
                           // The returned text becomes part of the test's name, where GoogleTest
                           // accepts letters and digits but no blanks.
                           return param.param == Path::Avx2 ? "Avx2" : "Portable";
                         });

TEST(ScanPathTest, TheBestPathIsOneThisProcessorHas) {
  EXPECT_TRUE(PathAvailable(Path::Portable));
  EXPECT_TRUE(PathAvailable(BestPath()));
  // Having AVX2 and not choosing it would pass the checks above, so the preference is tested
  // separately.
  if (PathAvailable(Path::Avx2)) {
    EXPECT_EQ(BestPath(), Path::Avx2);
  }
}

}  // namespace
}  // namespace kestro::byte_scan
