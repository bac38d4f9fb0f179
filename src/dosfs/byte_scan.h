// SPDX-License-Identifier: GPL-2.0-or-later
// Byte scanning for line reading, used by TextReader; nothing here knows
// about files.
//
// Two kinds of work. The line reader looks at blocks of 16 bytes, two a
// step, in the vector types of GCC and Clang (SSE2 on x86-64, NEON on ARM)
// for the control bytes that end or interrupt a DOS text line. The bulk pass
// over plain lines (ScanPlain) walks a whole read window once, 64 bytes a
// step, counting the CR LF line ends and looking for marks, up to the first
// byte that a plain line cannot hold. That pass has two paths: AVX2, where
// the processor has it, and a portable one in the 16-byte vector types; the
// path is chosen at run time (BestPath), and both give the same result.
#pragma once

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
// Byte 26: no byte at or after it in a file is read as text.
inline constexpr unsigned char EndOfTextMarker = 26;

// The bytes that interrupt the copying of a line: NUL, LF, CR and the
// end-of-text marker, all control bytes.
constexpr bool IsLineStop(unsigned char byte) {
  return byte == '\0' || byte == LineFeed || byte == CarriageReturn || byte == EndOfTextMarker;
}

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

// The lanes of `block` that hold a byte IsLineStop holds.
inline LaneMask LineStopLanes(ByteBlock block) {
  return (block == EveryLane('\0')) | (block == EveryLane(EndOfTextMarker)) | (block == EveryLane(CarriageReturn)) |
         (block == EveryLane(LineFeed));
}

// The bulk pass over plain lines.

enum class Path { Portable, Avx2 };

// Whether this processor can take the path.
bool PathAvailable(Path path);
// AVX2 where the processor has it, asked once; otherwise Portable.
Path BestPath();

inline constexpr size_t MaxStopMarks = 4;
inline constexpr size_t MaxMarkLength = 16;
// The bytes of one step of ScanPlain.
inline constexpr size_t ScanStepBytes = 64;
// What ScanPlain may read past the end of its stretch: a step and a mark.
inline constexpr size_t ScanRoom = ScanStepBytes + MaxMarkLength;
inline constexpr size_t NoPlace = static_cast<size_t>(-1);

// The marks of one pass: up to MaxStopMarks marks that end it, and one
// noted mark (or none) whose last place is reported.
// REQUIRES: every mark of 1 to MaxMarkLength bytes, each from 32 up.
struct PlainMarks {
  std::array<std::string_view, MaxStopMarks> stops{};
  size_t stopCount = 0;
  std::string_view noted;  // empty: none
};

// The longest line the line reader hands out: a longer one stops the run
// when it is read, so no pass may take it.
inline constexpr size_t LongestPlainLine = 32766;

struct PlainScan {
  // The first byte from `from` on that no plain line holds: the first byte
  // of a stop mark, or a byte that line reading treats apart (NUL, a CR or
  // LF that is not one of a CR LF, the end-of-text marker); `to` when there
  // is none. The pass ends instead at the start of a line that holds more
  // than LongestPlainLine bytes before its CR LF (or before that byte, or
  // `to`): such a line cannot be read.
  size_t end;
  // Where the line in which `end` lies begins: after the LF of the last of
  // the CR LF pairs before `end`, or `from`.
  size_t lineStart;
  // The CR LF pairs before `end`.
  size_t lineEnds;
  // Where the last noted mark before `end` begins; NoPlace when none does.
  size_t lastNoted;
};

// Scans data[from, to) in one pass.
// REQUIRES: PathAvailable(path); `from` stands at the start of a line;
// data[to, to + ScanRoom) can be read.
PlainScan ScanPlain(Path path, const char* data, size_t from, size_t to, const PlainMarks& marks);

}  // namespace kestro::byte_scan
