// SPDX-License-Identifier: GPL-2.0-or-later
#include "dosfs/byte_scan.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTRO_AVX2_PATH 1
#endif

namespace kestro::byte_scan {
namespace {

constexpr size_t StepBytes = ScanStepBytes;
static_assert(StepBytes == 64, "a step's bits fill one 64-bit word");
static_assert(LongestPlainRun % StepBytes == 0);
static_assert(ScanRoom >= StepBytes + MaxMarkLength);

// The bytes of a mark that a step compares: the first, and the last at its
// distance from the first.
struct MarkEnds {
  unsigned char first = 0;
  unsigned char last = 0;
  size_t lastOffset = 0;
};

MarkEnds EndsOf(std::string_view mark) {
  return {static_cast<unsigned char>(mark.front()), static_cast<unsigned char>(mark.back()), mark.size() - 1};
}

// The marks of a pass, as a step compares them; how many is known to the
// compiler, which keeps them all in registers.
template <size_t Stops, bool Noted>
struct Ends {
  std::array<MarkEnds, Stops> stops{};
  MarkEnds noted{};

  explicit Ends(const PlainMarks& marks) {
    for (size_t i = 0; i < Stops; ++i) stops[i] = EndsOf(marks.stops[i]);
    if constexpr (Noted) noted = EndsOf(marks.noted);
  }
};

// What the 64 bytes of a step hold, a bit for each byte, the first byte the
// lowest bit. Nearly every step holds only CR LF pairs and ordinary bytes:
// one test of `special` lets it pass.
struct StepBits {
  uint64_t pairs = 0;    // a CR with an LF right after it
  uint64_t special = 0;  // a line stop byte, or where a stop mark's ends stand
  uint64_t noted = 0;    // where the noted mark's ends stand
};

// The special bytes of a step told apart, for the rare step that has some.
struct StepDetail {
  uint64_t lineStops = 0;  // NUL, CR, LF, the end-of-text marker
  uint64_t stops = 0;      // where a stop mark's first and last bytes stand
};

// The portable step: four blocks of 16 bytes.
template <size_t Stops, bool Noted>
struct PortableStep {
  static LaneMask Holds(ByteBlock block, const char* at, const MarkEnds& mark) {
    return (block == EveryLane(mark.first)) & (LoadBlock(at + mark.lastOffset) == EveryLane(mark.last));
  }
  static LaneMask StopMarks(ByteBlock block, const char* at, const Ends<Stops, Noted>& ends) {
    LaneMask stops{};
    for (const MarkEnds& mark : ends.stops) stops |= Holds(block, at, mark);
    return stops;
  }
  static uint64_t Shifted(LaneMask mask, size_t block) { return uint64_t{LaneBits(mask)} << (block * BlockBytes); }

  static StepBits Bits(const char* at, const Ends<Stops, Noted>& ends) {
    StepBits bits;
    for (size_t i = 0; i < StepBytes / BlockBytes; ++i) {
      const char* h = at + i * BlockBytes;
      ByteBlock block = LoadBlock(h);
      bits.pairs |= Shifted((block == EveryLane(CarriageReturn)) & (LoadBlock(h + 1) == EveryLane(LineFeed)), i);
      bits.special |= Shifted(LineStopLanes(block) | StopMarks(block, h, ends), i);
      if constexpr (Noted) bits.noted |= Shifted(Holds(block, h, ends.noted), i);
    }
    return bits;
  }

  static StepDetail Detail(const char* at, const Ends<Stops, Noted>& ends) {
    StepDetail detail;
    for (size_t i = 0; i < StepBytes / BlockBytes; ++i) {
      const char* h = at + i * BlockBytes;
      ByteBlock block = LoadBlock(h);
      detail.lineStops |= Shifted(LineStopLanes(block), i);
      detail.stops |= Shifted(StopMarks(block, h, ends), i);
    }
    return detail;
  }
};

#if defined(KESTRO_AVX2_PATH)

// The AVX2 step: two blocks of 32 bytes. Only ever called on a processor
// that has AVX2 (PathAvailable).
template <size_t Stops, bool Noted>
struct Avx2Step {
  static constexpr size_t Width = 32;

  __attribute__((target("avx2"))) static uint64_t Shifted(__m256i mask, size_t block) {
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(mask))} << (block * Width);
  }
  __attribute__((target("avx2"))) static __m256i Load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  __attribute__((target("avx2"))) static __m256i Equal(__m256i block, unsigned char byte) {
    return _mm256_cmpeq_epi8(block, _mm256_set1_epi8(static_cast<char>(byte)));
  }
  __attribute__((target("avx2"))) static __m256i Holds(__m256i block, const char* at, const MarkEnds& mark) {
    return _mm256_and_si256(Equal(block, mark.first), Equal(Load(at + mark.lastOffset), mark.last));
  }
  // NUL, LF and CR by their low four bits: a table lookup gives each byte
  // the one byte of 0 to 127 with those bits that is a stop (0xFF, no such
  // byte, for the other twelve), and a byte above 127 gets 0. The
  // end-of-text marker shares its low bits with LF and is compared apart.
  __attribute__((target("avx2"))) static __m256i LineStops(__m256i block) {
    const __m256i stopOfLowBits = _mm256_setr_epi8(
        0, -1, -1, -1, -1, -1, -1, -1, -1, -1, LineFeed, -1, -1, CarriageReturn, -1, -1,
        0, -1, -1, -1, -1, -1, -1, -1, -1, -1, LineFeed, -1, -1, CarriageReturn, -1, -1);
    return _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(stopOfLowBits, block), block),
                           Equal(block, EndOfTextMarker));
  }
  __attribute__((target("avx2"))) static __m256i StopMarks(__m256i block, const char* at,
                                                          const Ends<Stops, Noted>& ends) {
    __m256i stops = _mm256_setzero_si256();
    for (const MarkEnds& mark : ends.stops) stops = _mm256_or_si256(stops, Holds(block, at, mark));
    return stops;
  }

  __attribute__((target("avx2"))) static StepBits Bits(const char* at, const Ends<Stops, Noted>& ends) {
    StepBits bits;
    for (size_t i = 0; i < StepBytes / Width; ++i) {
      const char* h = at + i * Width;
      __m256i block = Load(h);
      bits.pairs |= Shifted(_mm256_and_si256(Equal(block, CarriageReturn), Equal(Load(h + 1), LineFeed)), i);
      bits.special |= Shifted(_mm256_or_si256(LineStops(block), StopMarks(block, h, ends)), i);
      if constexpr (Noted) bits.noted |= Shifted(Holds(block, h, ends.noted), i);
    }
    return bits;
  }

  __attribute__((target("avx2"))) static StepDetail Detail(const char* at, const Ends<Stops, Noted>& ends) {
    StepDetail detail;
    for (size_t i = 0; i < StepBytes / Width; ++i) {
      const char* h = at + i * Width;
      __m256i block = Load(h);
      detail.lineStops |= Shifted(LineStops(block), i);
      detail.stops |= Shifted(StopMarks(block, h, ends), i);
    }
    return detail;
  }
};

#endif  // KESTRO_AVX2_PATH

bool AnyStands(const char* at, const PlainMarks& marks, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (std::memcmp(at, marks.stops[i].data(), marks.stops[i].size()) == 0) return true;
  }
  return false;
}

// The bits of a step from the first byte up to `count` bytes.
uint64_t FirstBits(size_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

size_t Lane(uint64_t bits) { return static_cast<size_t>(std::countr_zero(bits)); }
size_t Count(uint64_t bits) { return static_cast<size_t>(std::popcount(bits)); }

// Where in a step with special bytes the pass ends: a bit at the first
// stop (a line stop byte outside a CR LF, or a stop mark that stands
// whole), 0 for none. `paired` marks the bytes of the step's CR LF pairs,
// `inside` those of the stretch.
[[gnu::noinline]] uint64_t StopInStep(const char* at, const StepDetail& detail, uint64_t paired, uint64_t inside,
                                      const PlainMarks& marks, size_t stopCount) {
  uint64_t stopAt = detail.lineStops & ~paired & inside;
  for (uint64_t candidates = detail.stops & inside; candidates != 0; candidates &= candidates - 1) {
    size_t lane = Lane(candidates);
    if ((stopAt & FirstBits(lane)) != 0) break;  // a stop before it
    if (AnyStands(at + lane, marks, stopCount)) return stopAt | uint64_t{1} << lane;
  }
  return stopAt;
}

// The place of the last of the `candidates` of the step at `step` where the
// noted mark stands whole, or `lastNoted` when it stands at none.
size_t LastNoted(const char* data, size_t step, uint64_t candidates, std::string_view noted, size_t lastNoted) {
  for (; candidates != 0; candidates &= candidates - 1) {
    size_t lane = Lane(candidates);
    if (std::memcmp(data + step + lane, noted.data(), noted.size()) == 0) lastNoted = step + lane;
  }
  return lastNoted;
}

// The pass itself, the same for both steps. The stretch is walked in
// chunks of LongestPlainRun bytes, each of which must hold a line end.
template <typename Step, size_t Stops, bool Noted>
PlainScan ScanWith(const char* data, size_t from, size_t to, const PlainMarks& marks) {
  const Ends<Stops, Noted> ends(marks);
  size_t lineEnds = 0;
  size_t lastNoted = NoPlace;
  // Whether the last step ended in a CR whose LF begins this one.
  uint64_t carry = 0;
  for (size_t chunk = from; chunk < to; chunk += LongestPlainRun) {
    size_t chunkEnd = std::min(to, chunk + LongestPlainRun);
    size_t notedBefore = lastNoted;
    uint64_t anyPair = 0;
    for (size_t at = chunk; at < chunkEnd; at += StepBytes) {
      StepBits bits = Step::Bits(data + at, ends);
      // Only the stretch's last step reaches past it. A pair counts when its
      // LF lies inside the stretch too.
      bool last = to - at <= StepBytes;
      uint64_t inside = last ? FirstBits(to - at) : ~uint64_t{0};
      uint64_t pairs = last ? bits.pairs & FirstBits(to - at - 1) : bits.pairs;
      uint64_t paired = bits.pairs | bits.pairs << 1 | carry;
      carry = bits.pairs >> 63;
      uint64_t stopAt = 0;
      if ((bits.special & ~paired & inside) != 0) {
        stopAt = StopInStep(data + at, Step::Detail(data + at, ends), paired, inside, marks, Stops);
      }
      uint64_t before = stopAt == 0 ? inside : FirstBits(Lane(stopAt));
      if (Noted && (bits.noted & before) != 0) {
        lastNoted = LastNoted(data, at, bits.noted & before, marks.noted, lastNoted);
      }
      if (stopAt != 0) return {at + Lane(stopAt), lineEnds + Count(pairs & before), lastNoted};
      lineEnds += Count(pairs);
      anyPair |= pairs;
    }
    if (anyPair == 0) return {chunk, lineEnds, notedBefore};
  }
  return {to, lineEnds, lastNoted};
}
#if defined(KESTRO_AVX2_PATH)
// Everything the pass calls is inlined here, where AVX2 may be used.
template <size_t Stops, bool Noted>
__attribute__((target("avx2"), flatten)) PlainScan ScanAvx2(const char* data, size_t from, size_t to,
                                                             const PlainMarks& marks) {
  return ScanWith<Avx2Step<Stops, Noted>, Stops, Noted>(data, from, to, marks);
}
#endif

template <size_t Stops, bool Noted>
PlainScan ScanOnPath(Path path, const char* data, size_t from, size_t to, const PlainMarks& marks) {
#if defined(KESTRO_AVX2_PATH)
  if (path == Path::Avx2) return ScanAvx2<Stops, Noted>(data, from, to, marks);
#endif
  (void)path;
  return ScanWith<PortableStep<Stops, Noted>, Stops, Noted>(data, from, to, marks);
}

template <bool Noted>
PlainScan ScanWithStops(Path path, const char* data, size_t from, size_t to, const PlainMarks& marks) {
  switch (marks.stopCount) {
    case 0: return ScanOnPath<0, Noted>(path, data, from, to, marks);
    case 1: return ScanOnPath<1, Noted>(path, data, from, to, marks);
    case 2: return ScanOnPath<2, Noted>(path, data, from, to, marks);
    case 3: return ScanOnPath<3, Noted>(path, data, from, to, marks);
    default: return ScanOnPath<4, Noted>(path, data, from, to, marks);
  }
}

}  // namespace

bool PathAvailable(Path path) {
  if (path == Path::Portable) return true;
#if defined(KESTRO_AVX2_PATH)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

Path BestPath() {
  static const Path best = PathAvailable(Path::Avx2) ? Path::Avx2 : Path::Portable;
  return best;
}

PlainScan ScanPlain(Path path, const char* data, size_t from, size_t to, const PlainMarks& marks) {
  if (marks.noted.empty()) return ScanWithStops<false>(path, data, from, to, marks);
  return ScanWithStops<true>(path, data, from, to, marks);
}

}  // namespace kestro::byte_scan
