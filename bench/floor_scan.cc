// SPDX-License-Identifier: GPL-2.0-or-later
// The floor of a log scan, for bench/run: the file read with read() in
// blocks of 256 KiB, the bytes that read buffer, and one AVX2 pass over each
// block that finds the CR LF line ends and where "IMFILREQ" and "SysOp:"
// may stand (their first and last bytes), counting both. Nothing else: no
// line is cut out, nothing is shown. Prints the two counts, so that the
// pass cannot be left out.
#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t BlockSize = 256 * 1024;
constexpr size_t Room = 64;

__attribute__((target("avx2"))) __m256i Holds(__m256i block, const char* at, char first, char last, size_t offset) {
  __m256i lastBytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + offset));
  return _mm256_and_si256(_mm256_cmpeq_epi8(block, _mm256_set1_epi8(first)),
                          _mm256_cmpeq_epi8(lastBytes, _mm256_set1_epi8(last)));
}

struct Counts {
  uint64_t lineEnds = 0;
  uint64_t marks = 0;
};

// The 32 bytes at `step`, of which the first `inside` count.
__attribute__((target("avx2"))) void Step(const char* step, uint32_t inside, Counts& counts) {
  __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step));
  __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step + 1));
  __m256i pairs = _mm256_and_si256(_mm256_cmpeq_epi8(block, _mm256_set1_epi8('\r')),
                                   _mm256_cmpeq_epi8(next, _mm256_set1_epi8('\n')));
  __m256i marks = _mm256_or_si256(Holds(block, step, 'I', 'Q', 7), Holds(block, step, 'S', ':', 5));
  counts.lineEnds += std::popcount(static_cast<uint32_t>(_mm256_movemask_epi8(pairs)) & inside);
  counts.marks += std::popcount(static_cast<uint32_t>(_mm256_movemask_epi8(marks)) & inside);
}

__attribute__((target("avx2"), flatten)) void Pass(const char* data, size_t size, Counts& counts) {
  size_t at = 0;
  for (; at + 32 <= size; at += 32) Step(data + at, ~uint32_t{0}, counts);
  if (at < size) Step(data + at, (uint32_t{1} << (size - at)) - 1, counts);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !__builtin_cpu_supports("avx2")) {
    std::fprintf(stderr, "usage: kestro_floor_scan FILE (on a processor with AVX2)\n");
    return 2;
  }
  int file = open(argv[1], O_RDONLY);
  if (file < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> buffer(BlockSize + Room);
  Counts counts;
  ssize_t got;
  while ((got = read(file, buffer.data(), BlockSize)) > 0) {
    std::memset(buffer.data() + got, 0, Room);
    Pass(buffer.data(), static_cast<size_t>(got), counts);
  }
  close(file);
  std::printf("%llu line ends, %llu marks\n", static_cast<unsigned long long>(counts.lineEnds),
              static_cast<unsigned long long>(counts.marks));
  return got < 0 ? 1 : 0;
}
