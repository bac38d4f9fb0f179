// Byte scanning for line reading: the bytes of a read buffer looked at 16 at
// a time in the vector types of GCC and Clang (SSE2 on x86-64, NEON on ARM),
// to find the control bytes that end or interrupt a DOS text line, count CR LF
// line ends, and find where one of a few marks may stand. Used by TextReader;
// nothing here knows about files.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestro::byte_scan {

inline constexpr char LineFeed = '\n';
inline constexpr char CarriageReturn = '\r';
inline constexpr unsigned char FirstPrintable = 0x20;

// Marks, and the bytes that matter in a line, are looked for 16 bytes at a
// time in the vector types of GCC and Clang (SSE2 on x86-64, NEON on ARM).
// A comparison of two blocks gives -1 in each lane where it holds, else 0.
using ByteBlock = unsigned char __attribute__((vector_size(16)));
using LaneMask = signed char __attribute__((vector_size(16)));
inline constexpr size_t BlockBytes = sizeof(ByteBlock);

inline ByteBlock LoadBlock(const char* at) {
  ByteBlock block;
  std::memcpy(&block, at, BlockBytes);
  return block;
}

inline ByteBlock EveryLane(unsigned char byte) { return ByteBlock{} + byte; }

// One bit for each lane of `mask` that is -1, lane 0 (the lowest address)
// the lowest bit. On x86 a single instruction; elsewhere the top bit of each
// lane is gathered by a multiplication, eight lanes at a time.
inline unsigned LaneBits(LaneMask mask) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(mask)));
#else
  constexpr uint64_t TopBits = 0x8080808080808080;
  constexpr uint64_t Gather = 0x0002040810204081;
  unsigned char lanes[BlockBytes];
  std::memcpy(lanes, &mask, BlockBytes);
  unsigned bits = 0;
  for (size_t half = 0; half < 2; ++half) {
    uint64_t eight = 0;
    for (size_t i = 0; i < 8; ++i) eight |= uint64_t{lanes[half * 8 + i]} << (8 * i);
    bits |= static_cast<unsigned>(((eight & TopBits) * Gather) >> 56) << (8 * half);
  }
  return bits;
#endif
}

// The lane of the first bit of LaneBits, or BlockBytes when there is none.
inline size_t FirstLane(unsigned laneBits) {
  return laneBits == 0 ? BlockBytes : static_cast<size_t>(std::countr_zero(laneBits));
}

// Lanes that count up by one for each mask added with CountLanes; a lane
// holds up to 255.
inline constexpr size_t MaxCountedBlocks = 255;
inline void CountLanes(ByteBlock& counts, LaneMask mask) { counts -= std::bit_cast<ByteBlock>(mask); }

inline size_t LaneSum(ByteBlock counts) {
  unsigned char lanes[BlockBytes];
  std::memcpy(lanes, &counts, BlockBytes);
  size_t sum = 0;
  for (unsigned char lane : lanes) sum += lane;
  return sum;
}

// Lane i is i.
inline constexpr ByteBlock LaneNumbers = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The control bytes, and the CR LF pairs whose CR stands there, of a stretch
// of bytes.
struct StopCount {
  size_t controlBytes = 0;
  size_t lineEnds = 0;

  StopCount& operator+=(const StopCount& more) {
    controlBytes += more.controlBytes;
    lineEnds += more.lineEnds;
    return *this;
  }
};

// Counts of the stretch, kept lane by lane (each lane up to 255) and summed
// at the end.
class StopCounter {
 public:
  // Counts the block at `at`, only its lanes that `inside` holds.
  // REQUIRES: the byte after the block can be read.
  void Count(const char* at, LaneMask inside = ~LaneMask{}) {
    ByteBlock block = LoadBlock(at);
    CountLanes(controls_, (block < EveryLane(FirstPrintable)) & inside);
    CountLanes(pairs_, (block == EveryLane(CarriageReturn)) &
                           (LoadBlock(at + 1) == EveryLane(LineFeed)) & inside);
  }

  // Counts the bytes from `from` to `to`, fewer than a block.
  void CountPart(const char* from, const char* to) {
    if (from < to) Count(from, LaneNumbers < EveryLane(static_cast<unsigned char>(to - from)));
  }

  StopCount Sum() const { return {LaneSum(controls_), LaneSum(pairs_)}; }

 private:
  ByteBlock controls_{};
  ByteBlock pairs_{};
};

// A mark's first and last bytes in every lane, and how far the last stands
// from the first.
struct MarkEnds {
  MarkEnds() = default;
  explicit MarkEnds(std::string_view mark)
      : first(EveryLane(static_cast<unsigned char>(mark.front()))),
        last(EveryLane(static_cast<unsigned char>(mark.back()))),
        lastOffset(mark.size() - 1) {}

  ByteBlock first{};
  ByteBlock last{};
  size_t lastOffset = 0;
};

// Room for the marks of one scan.
inline constexpr size_t MaxScannedMarks = 4;
using MarkEndsOf = std::array<MarkEnds, MaxScannedMarks>;

// The places in the block at `at` where the first and last bytes of one of
// the first `Count` marks match, one bit per lane.
template <size_t Count>
unsigned CandidateBits(const char* at, const MarkEndsOf& ends) {
  ByteBlock block = LoadBlock(at);
  LaneMask candidates{};
  for (size_t i = 0; i < Count; ++i) {
    candidates |= (block == ends[i].first) & (LoadBlock(at + ends[i].lastOffset) == ends[i].last);
  }
  return LaneBits(candidates);
}

// How far a stretch of the window is plain: where the first mark in it
// stands (or the stretch's end), and the stops before that place.
struct MarkScan {
  size_t end;
  StopCount stops;
};

// Scans the window from `from` up to `to` for the first place that `stands`
// takes among the candidates, counting the stops before it: one pass over
// each byte, two blocks at a time, with the number of marks known to the
// compiler so that it keeps them all in registers.
// REQUIRES: to - from <= MaxCountedBlocks * BlockBytes.
template <size_t Count, typename Stands>
MarkScan ScanToMark(const char* data, size_t from, size_t to, const MarkEndsOf& ends, Stands stands) {
  StopCounter counter;
  size_t at = from;
  for (; at < to; at += 2 * BlockBytes) {
    uint32_t bits = CandidateBits<Count>(data + at, ends) |
                    CandidateBits<Count>(data + at + BlockBytes, ends) << BlockBytes;
    for (; bits != 0; bits &= bits - 1) {
      size_t place = at + static_cast<size_t>(std::countr_zero(bits));
      if (place >= to) break;
      if (stands(place)) {
        to = place;
        break;
      }
    }
    if (to - at < 2 * BlockBytes) break;
    counter.Count(data + at);
    counter.Count(data + at + BlockBytes);
  }
  // The last, partial, blocks before the end.
  if (at < to) {
    size_t whole = std::min(to - at, BlockBytes);
    counter.CountPart(data + at, data + at + whole);
    counter.CountPart(data + at + whole, data + to);
  }
  return {to, counter.Sum()};
}

}  // namespace kestro::byte_scan
