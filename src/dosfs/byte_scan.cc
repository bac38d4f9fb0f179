#include "dosfs/byte_scan.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTRO_AVX2_PATH 1
#endif

namespace kestro::byte_scan {
namespace {

constexpr size_t StepBytes = 32;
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

// What the 32 bytes of a step hold, a bit for each byte, the first byte the
// lowest bit.
struct StepBits {
  uint32_t controls = 0;  // bytes below 32
  uint32_t pairs = 0;     // a CR with an LF right after it
  uint32_t stops = 0;     // where a stop mark's first and last bytes stand
  uint32_t noted = 0;     // the same for the noted mark
};

// The portable step: two blocks of 16 bytes.
template <size_t Stops, bool Noted>
struct PortableStep {
  static StepBits Bits(const char* at, const Ends<Stops, Noted>& ends) {
    StepBits bits;
    for (unsigned half = 0; half < 2; ++half) {
      const char* h = at + half * BlockBytes;
      ByteBlock block = LoadBlock(h);
      LaneMask stops{};
      for (const MarkEnds& mark : ends.stops) {
        stops |= (block == EveryLane(mark.first)) & (LoadBlock(h + mark.lastOffset) == EveryLane(mark.last));
      }
      unsigned shift = half * BlockBytes;
      bits.controls |= uint32_t{LaneBits(block < EveryLane(FirstPrintable))} << shift;
      bits.pairs |= uint32_t{LaneBits((block == EveryLane(CarriageReturn)) &
                                      (LoadBlock(h + 1) == EveryLane(LineFeed)))}
                    << shift;
      bits.stops |= uint32_t{LaneBits(stops)} << shift;
      if constexpr (Noted) {
        bits.noted |= uint32_t{LaneBits((block == EveryLane(ends.noted.first)) &
                                        (LoadBlock(h + ends.noted.lastOffset) == EveryLane(ends.noted.last)))}
                      << shift;
      }
    }
    return bits;
  }
};

#if defined(KESTRO_AVX2_PATH)

// The AVX2 step: one block of 32 bytes. Only ever called on a processor
// that has AVX2 (PathAvailable).
template <size_t Stops, bool Noted>
struct Avx2Step {
  __attribute__((target("avx2"))) static uint32_t BitsOf(__m256i mask) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(mask));
  }
  __attribute__((target("avx2"))) static __m256i Load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  __attribute__((target("avx2"))) static __m256i Every(unsigned char byte) {
    return _mm256_set1_epi8(static_cast<char>(byte));
  }
  __attribute__((target("avx2"))) static __m256i Holds(__m256i block, const char* at, const MarkEnds& mark) {
    return _mm256_and_si256(_mm256_cmpeq_epi8(block, Every(mark.first)),
                            _mm256_cmpeq_epi8(Load(at + mark.lastOffset), Every(mark.last)));
  }

  __attribute__((target("avx2"))) static StepBits Bits(const char* at, const Ends<Stops, Noted>& ends) {
    __m256i block = Load(at);
    __m256i lastControl = Every(FirstPrintable - 1);
    __m256i stops = _mm256_setzero_si256();
    for (const MarkEnds& mark : ends.stops) stops = _mm256_or_si256(stops, Holds(block, at, mark));
    StepBits bits;
    // Unsigned: a byte is below 32 when 31 is the larger of the two.
    bits.controls = BitsOf(_mm256_cmpeq_epi8(_mm256_max_epu8(block, lastControl), lastControl));
    bits.pairs = BitsOf(_mm256_and_si256(_mm256_cmpeq_epi8(block, Every(CarriageReturn)),
                                       _mm256_cmpeq_epi8(Load(at + 1), Every(LineFeed))));
    bits.stops = BitsOf(stops);
    if constexpr (Noted) bits.noted = BitsOf(Holds(block, at, ends.noted));
    return bits;
  }
};

#endif  // KESTRO_AVX2_PATH

// Of the control bytes marked in `bits`, those that line reading treats
// apart: NUL, a CR or LF (none of a CR LF here), the end-of-text marker.
// A tab or an escape byte is only a byte of its line.
uint32_t LineStops(const char* at, uint32_t bits) {
  uint32_t stops = 0;
  for (; bits != 0; bits &= bits - 1) {
    unsigned lane = static_cast<unsigned>(std::countr_zero(bits));
    if (IsLineStop(static_cast<unsigned char>(at[lane]))) stops |= uint32_t{1} << lane;
  }
  return stops;
}

bool AnyStands(const char* at, const PlainMarks& marks, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (std::memcmp(at, marks.stops[i].data(), marks.stops[i].size()) == 0) return true;
  }
  return false;
}

// The bits of a step from the first byte up to `count` bytes.
uint32_t FirstBits(size_t count) { return count >= 32 ? ~uint32_t{0} : (uint32_t{1} << count) - 1; }

// The pass itself, the same for both steps. The stretch is walked in
// chunks of LongestPlainRun bytes, each of which must hold a line end.
template <typename Step, size_t Stops, bool Noted>
PlainScan ScanWith(const char* data, size_t from, size_t to, const PlainMarks& marks) {
  const Ends<Stops, Noted> ends(marks);
  size_t lineEnds = 0;
  size_t lastNoted = NoPlace;
  // Whether the last step ended in a CR whose LF begins this one.
  uint32_t carry = 0;
  for (size_t chunk = from; chunk < to; chunk += LongestPlainRun) {
    size_t chunkEnd = std::min(to, chunk + LongestPlainRun);
    size_t notedBefore = lastNoted;
    uint32_t anyPair = 0;
    for (size_t at = chunk; at < chunkEnd; at += StepBytes) {
      StepBits bits = Step::Bits(data + at, ends);
      uint32_t inside = FirstBits(to - at);
      // A pair counts when its LF lies inside the stretch too.
      uint32_t pairs = bits.pairs & FirstBits(to - at - 1);
      uint32_t pairedLineFeeds = bits.pairs << 1 | carry;
      carry = bits.pairs >> 31;
      uint32_t irregular = bits.controls & ~(bits.pairs | pairedLineFeeds) & inside;
      uint32_t stops = bits.stops & inside;
      uint32_t noted = bits.noted & inside;
      if ((irregular | stops | noted) != 0) {
        uint32_t stopAt = LineStops(data + at, irregular);
        for (uint32_t candidates = stops; candidates != 0; candidates &= candidates - 1) {
          unsigned lane = static_cast<unsigned>(std::countr_zero(candidates));
          if ((stopAt & FirstBits(lane)) != 0) break;  // a stop before it
          if (AnyStands(data + at + lane, marks, Stops)) {
            stopAt |= uint32_t{1} << lane;
            break;
          }
        }
        uint32_t before = stopAt == 0 ? ~uint32_t{0} : FirstBits(static_cast<size_t>(std::countr_zero(stopAt)));
        for (uint32_t candidates = noted & before; candidates != 0; candidates &= candidates - 1) {
          unsigned lane = static_cast<unsigned>(std::countr_zero(candidates));
          if (std::memcmp(data + at + lane, marks.noted.data(), marks.noted.size()) == 0) lastNoted = at + lane;
        }
        if (stopAt != 0) {
          return {at + static_cast<size_t>(std::countr_zero(stopAt)),
                  lineEnds + static_cast<size_t>(std::popcount(pairs & before)), lastNoted};
        }
      }
      lineEnds += static_cast<size_t>(std::popcount(pairs));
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
