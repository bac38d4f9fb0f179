// SPDX-License-Identifier: GPL-2.0-or-later
#include "dosfs/byte_scan.h"

#include <algorithm>

#include "runtime/text.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTRO_AVX2_PATH 1
#endif

namespace kestro::byte_scan {
namespace {

constexpr size_t StepBytes = ScanStepBytes;
static_assert(StepBytes == 64, "a step's bits fill one 64-bit word");
static_assert(LongestPlainLine > 2 * StepBytes);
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

// The stop marks of a pass, as a step compares them; how many is known to
// the compiler, which keeps them all in registers.
template <size_t Stops>
struct Ends {
  std::array<MarkEnds, Stops> stops{};

  explicit Ends(const PlainMarks& marks) {
    for (size_t i = 0; i < Stops; ++i) stops[i] = EndsOf(marks.stops[i]);
  }
};

// What the 64 bytes of a step hold, a bit for each byte, the first byte the
// lowest bit. Nearly every step holds only CR LF pairs and ordinary bytes:
// one test of `special` lets it pass. The noted mark is not looked for
// here: it is looked for once, backwards from where the pass ends.
struct StepBits {
  uint64_t pairs = 0;    // a CR with an LF right after it
  uint64_t special = 0;  // a line stop byte, or where a stop mark's ends stand

  // Every byte of the step's CR LF pairs; `carry` is 1 when its first byte
  // is the LF of a CR that ended the step before.
  uint64_t Paired(uint64_t carry) const { return pairs | pairs << 1 | carry; }
  uint64_t Unpaired(uint64_t carry) const { return special & ~Paired(carry); }
  // The carry of the step after.
  uint64_t CarryOut() const { return pairs >> 63; }
};

// The portable step: four blocks of 16 bytes.
template <size_t Stops>
struct PortableStep {
  static LaneMask Holds(ByteBlock block, const char* at, const MarkEnds& mark) {
    return (block == EveryLane(mark.first)) & (LoadBlock(at + mark.lastOffset) == EveryLane(mark.last));
  }
  static LaneMask StopMarks(ByteBlock block, const char* at, const Ends<Stops>& ends) {
    LaneMask stops{};
    for (const MarkEnds& mark : ends.stops) stops |= Holds(block, at, mark);
    return stops;
  }
  static uint64_t Shifted(LaneMask mask, size_t block) { return uint64_t{LaneBits(mask)} << (block * BlockBytes); }

  static uint64_t Pairs(const char* at) {
    uint64_t pairs = 0;
    for (size_t i = 0; i < StepBytes / BlockBytes; ++i) {
      const char* h = at + i * BlockBytes;
      pairs |= Shifted((LoadBlock(h) == EveryLane(CarriageReturn)) & (LoadBlock(h + 1) == EveryLane(LineFeed)), i);
    }
    return pairs;
  }
  static StepBits Bits(const char* at, const Ends<Stops>& ends) {
    StepBits bits{Pairs(at)};
    for (size_t i = 0; i < StepBytes / BlockBytes; ++i) {
      const char* h = at + i * BlockBytes;
      ByteBlock block = LoadBlock(h);
      bits.special |= Shifted(LineStopLanes(block) | StopMarks(block, h, ends), i);
    }
    return bits;
  }
  // Where the ends of `mark` stand in the step at `at`.
  static uint64_t Candidates(const char* at, const MarkEnds& mark) {
    uint64_t bits = 0;
    for (size_t i = 0; i < StepBytes / BlockBytes; ++i) {
      const char* h = at + i * BlockBytes;
      bits |= Shifted(Holds(LoadBlock(h), h, mark), i);
    }
    return bits;
  }
};

#if defined(KESTRO_AVX2_PATH)

// The AVX2 step: two blocks of 32 bytes. Only ever called on a processor
// that has AVX2 (PathAvailable).
template <size_t Stops>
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
                                                          const Ends<Stops>& ends) {
    __m256i stops = _mm256_setzero_si256();
    for (const MarkEnds& mark : ends.stops) stops = _mm256_or_si256(stops, Holds(block, at, mark));
    return stops;
  }

  __attribute__((target("avx2"))) static uint64_t Pairs(const char* at) {
    uint64_t pairs = 0;
    for (size_t i = 0; i < StepBytes / Width; ++i) {
      const char* h = at + i * Width;
      pairs |= Shifted(_mm256_and_si256(Equal(Load(h), CarriageReturn), Equal(Load(h + 1), LineFeed)), i);
    }
    return pairs;
  }
  __attribute__((target("avx2"))) static StepBits Bits(const char* at, const Ends<Stops>& ends) {
    StepBits bits{Pairs(at)};
    for (size_t i = 0; i < StepBytes / Width; ++i) {
      const char* h = at + i * Width;
      __m256i block = Load(h);
      bits.special |= Shifted(_mm256_or_si256(LineStops(block), StopMarks(block, h, ends)), i);
    }
    return bits;
  }
  __attribute__((target("avx2"))) static uint64_t Candidates(const char* at, const MarkEnds& mark) {
    uint64_t bits = 0;
    for (size_t i = 0; i < StepBytes / Width; ++i) bits |= Shifted(Holds(Load(at + i * Width), at + i * Width, mark), i);
    return bits;
  }
};

#endif  // KESTRO_AVX2_PATH

// Whether `mark` stands at `at`, compared in place (SameBytes): a
// comparison of a length only known here would be a call.
bool Stands(const char* at, std::string_view mark) { return SameBytes(at, mark.data(), mark.size()); }

bool AnyStands(const char* at, const PlainMarks& marks, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (Stands(at, marks.stops[i])) return true;
  }
  return false;
}

// The bits of a step from the first byte up to `count` bytes.
uint64_t FirstBits(size_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

size_t Lane(uint64_t bits) { return static_cast<size_t>(std::countr_zero(bits)); }
size_t LastLane(uint64_t bits) { return 63 - static_cast<size_t>(std::countl_zero(bits)); }
size_t Count(uint64_t bits) { return static_cast<size_t>(std::popcount(bits)); }

// Where in a step with special bytes the pass ends: a bit at the first
// stop (a line stop byte outside a CR LF, or a stop mark that stands
// whole), 0 for none. `special` marks the step's line stop bytes outside
// its CR LF pairs and the first bytes of its stop marks' candidates inside
// the stretch; a mark begins with a byte from 32 up, never a line stop.
[[gnu::noinline]] uint64_t StopInStep(const char* at, uint64_t special, const PlainMarks& marks, size_t stopCount) {
  for (; special != 0; special &= special - 1) {
    size_t lane = Lane(special);
    if (IsLineStop(static_cast<unsigned char>(at[lane])) || AnyStands(at + lane, marks, stopCount)) {
      return uint64_t{1} << lane;
    }
  }
  return 0;
}

// Where the pass stands between two steps.
struct Progress {
  size_t at;                  // the next step
  size_t lineStart;           // where the line that `at` lies in begins
  size_t lineEnds = 0;
  uint64_t carry = 0;         // the last step ended in a CR whose LF begins this one
  // The bits of the step at `at`, when the loop of the common steps met
  // them and stopped there.
  StepBits met{};
  bool metHeld = false;
};

// A step's bits as the stretch bounds them: only the stretch's last step
// reaches past it, and a pair counts when its LF lies inside the stretch.
struct Bounded {
  uint64_t inside;  // the bytes of the stretch
  uint64_t pairs;   // the CRs of pairs that count
};

Bounded Bound(const StepBits& bits, size_t at, size_t to) {
  bool last = to - at <= StepBytes;
  return {last ? FirstBits(to - at) : ~uint64_t{0}, last ? bits.pairs & FirstBits(to - at - 1) : bits.pairs};
}

// One pass of ScanPlain over data[from, to).
template <typename Step, size_t Stops>
struct Pass {
  const char* data;
  size_t from;
  size_t to;
  const PlainMarks& marks;
  Ends<Stops> ends;

  Pass(const char* bytes, size_t start, size_t end, const PlainMarks& given)
      : data(bytes), from(start), to(end), marks(given), ends(given) {}

  // Whether the line that began at `lineStart` has more bytes than a line
  // may hold before `lineEnd`, where this step ends it.
  static bool TooLong(size_t lineStart, size_t lineEnd) { return lineEnd - lineStart > LongestPlainLine; }

  // Counts the line ends `pairs` of the step the pass goes through.
  void Through(uint64_t pairs, Progress& p) const {
    p.lineEnds += Count(pairs);
    if (pairs != 0) p.lineStart = p.at + LastLane(pairs) + 2;
  }

  // The steps with nothing special in them, nearly all, in a loop that
  // calls nothing and keeps what it counts in registers, two steps a turn
  // with one test of both. Ends before a step that must be looked at apart:
  // one with a special byte, the stretch's last, or one that may end a line
  // too long (counted from where the line stood at the start, as the first
  // step apart will tell).
  void Common(Progress& progress) const {
    size_t at = progress.at;
    size_t lineEnds = progress.lineEnds;
    uint64_t carry = progress.carry;
    auto take = [&](const StepBits& bits) {
      carry = bits.CarryOut();
      lineEnds += Count(bits.pairs);
      at += StepBytes;
    };
    auto hold = [&](const StepBits& bits) {
      progress.met = bits;
      progress.metHeld = true;
    };
    size_t bound = std::min(to - std::min(to, StepBytes), progress.lineStart + LongestPlainLine - StepBytes);
    while (at + StepBytes < bound) {
      StepBits first = Step::Bits(data + at, ends);
      StepBits second = Step::Bits(data + at + StepBytes, ends);
      uint64_t firstUnpaired = first.Unpaired(carry);
      if ((firstUnpaired | second.Unpaired(first.CarryOut())) != 0) {
        if (firstUnpaired == 0) take(first);
        hold(firstUnpaired == 0 ? second : first);
        break;
      }
      take(first);
      take(second);
    }
    // The step left when the steps to the bound are odd in number.
    if (!progress.metHeld && at < bound) {
      StepBits last = Step::Bits(data + at, ends);
      if (last.Unpaired(carry) == 0) {
        take(last);
      } else {
        hold(last);
      }
    }
    if (lineEnds != progress.lineEnds) progress.lineStart = LineStartAfter(progress.at, at, carry);
    progress.at = at;
    progress.lineEnds = lineEnds;
    progress.carry = carry;
  }

  // Where the last line begins in the common steps data[start, end), which
  // end at least one line: after the LF that begins the next step, after
  // the last pair of the last step (nearly always, lines being short), or
  // after the last LF, every LF in them ending a CR LF.
  size_t LineStartAfter(size_t start, size_t end, uint64_t carry) const {
    if (carry != 0) return end + 1;
    size_t last = end - StepBytes;
    uint64_t pairs = Step::Pairs(data + last);
    if (pairs != 0) return last + LastLane(pairs) + 2;
    const void* lineFeed = memrchr(data + start, LineFeed, end - start);
    return static_cast<size_t>(static_cast<const char*>(lineFeed) - data) + 1;
  }

  // The step at p.at, whatever it holds; true when the pass ends in it,
  // at `end`.
  bool Apart(Progress& p, size_t& end) const {
    StepBits bits = p.metHeld ? p.met : Step::Bits(data + p.at, ends);
    p.metHeld = false;
    Bounded step = Bound(bits, p.at, to);
    uint64_t special = bits.Unpaired(p.carry) & step.inside;
    p.carry = bits.CarryOut();
    uint64_t stopAt = special != 0 ? StopInStep(data + p.at, special, marks, Stops) : 0;
    uint64_t before = stopAt == 0 ? step.inside : FirstBits(Lane(stopAt));
    uint64_t pairs = step.pairs & before;
    if (TooLong(p.lineStart, p.at + (pairs != 0 ? Lane(pairs) : Count(before)))) {
      end = p.lineStart;
      return true;
    }
    Through(pairs, p);
    end = p.at + Lane(stopAt);
    p.at += StepBytes;
    return stopAt != 0;
  }

  // Where the last noted mark that begins in data[from, end) begins, looked
  // for backwards a whole step at a time, then in the part of one left at
  // `from`: in a log it stands every few lines, so only the last few steps
  // are looked at.
  size_t LastNoted(size_t end) const {
    if (marks.noted.empty()) return NoPlace;
    const MarkEnds notedEnds = EndsOf(marks.noted);
    size_t stepEnd = end;
    for (; stepEnd - from >= StepBytes; stepEnd -= StepBytes) {
      size_t at = stepEnd - StepBytes;
      size_t place = LastStanding(at, Step::Candidates(data + at, notedEnds));
      if (place != NoPlace) return place;
    }
    return LastStanding(from, Step::Candidates(data + from, notedEnds) & FirstBits(stepEnd - from));
  }

  // The place of the last of the noted mark's `candidates` in the step at
  // `at` where it stands whole; NoPlace when it stands at none.
  size_t LastStanding(size_t at, uint64_t candidates) const {
    for (; candidates != 0; candidates &= ~(uint64_t{1} << LastLane(candidates))) {
      size_t place = at + LastLane(candidates);
      if (Stands(data + place, marks.noted)) return place;
    }
    return NoPlace;
  }
};

// The pass itself, the same for both steps: the common steps in their own
// loop, the others apart.
template <typename Step, size_t Stops>
PlainScan ScanWith(const char* data, size_t from, size_t to, const PlainMarks& marks) {
  const Pass<Step, Stops> pass(data, from, to, marks);
  Progress p{from, from};
  while (true) {
    pass.Common(p);
    size_t end = to;
    if (p.at >= to || pass.Apart(p, end)) return {end, p.lineStart, p.lineEnds, pass.LastNoted(end)};
  }
}

#if defined(KESTRO_AVX2_PATH)
// Everything the pass calls is inlined here, where AVX2 may be used: the
// whole pass is one function, which keeps where it stands in registers
// from the common steps to the step apart.
template <size_t Stops>
__attribute__((target("avx2"), flatten)) PlainScan ScanAvx2(const char* data, size_t from, size_t to,
                                                             const PlainMarks& marks) {
  return ScanWith<Avx2Step<Stops>, Stops>(data, from, to, marks);
}
#endif

template <size_t Stops>
PlainScan ScanOnPath(Path path, const char* data, size_t from, size_t to, const PlainMarks& marks) {
#if defined(KESTRO_AVX2_PATH)
  if (path == Path::Avx2) return ScanAvx2<Stops>(data, from, to, marks);
#endif
  (void)path;
  return ScanWith<PortableStep<Stops>, Stops>(data, from, to, marks);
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
  switch (marks.stopCount) {
    case 0: return ScanOnPath<0>(path, data, from, to, marks);
    case 1: return ScanOnPath<1>(path, data, from, to, marks);
    case 2: return ScanOnPath<2>(path, data, from, to, marks);
    case 3: return ScanOnPath<3>(path, data, from, to, marks);
    default: return ScanOnPath<4>(path, data, from, to, marks);
  }
}

}  // namespace kestro::byte_scan
