// SPDX-License-Identifier: GPL-2.0-or-later
// kestro-convert's whole run, in process, over one to four arbitrary logs
// read as one stream, its files in memory (tests/helpers/memory_stream_files.h).
//
// Input: the logs, separated by fuzz::Separator; parts past the fourth are
// left out. The run is made twice: once with the inputs handed out 7 to 63
// bytes per read (as the input's size picks), writing every request, and
// once with each input read whole and --protected-only.
//
// Properties: the run returns with its success status and leaves no hidden
// file; every warning is one printable line; the heap in use during the run
// stays within the reader's and the output's buffers and a small multiple of
// the input; and the output is what KESTRO's scan can read, request by
// request:
//   - KESTRO's line rules split it as CR LF does: no other control byte (a
//     CR ends KESTRO's line, byte 26 its text, a NUL is dropped and shifts
//     the columns), no byte 127;
//   - lines come in threes: "SysOp:" in columns 13 to 18 and a name from
//     column 20 (1 to 128 bytes, no "|", no space at either end); a line
//     holding "IMFILREQ" (and neither "SysOp:" nor "From 1".."From 6", which
//     would change what KESTRO takes); "From " in columns 13 to 17 and the
//     requester's address from column 18 up to a comma, then nothing or the
//     other addresses, ", " between them;
//   - every address is zone:net/node[.point] written plainly (no sign, no
//     leading zero, no ".0"), each number 0 to 32767, the requester's zone
//     beginning with 1 to 6;
//   - the protected-only run writes exactly the requests of the first run
//     whose header says "password protected", in the same order (so the
//     read sizes change nothing either).
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/ftn_address.h"
#include "fuzz/fuzz_support.h"
#include "helpers/memory_stream_files.h"
#include "mailerlogs/request_lines.h"
#include "mailerlogs/session_book.h"
#include "programs/convert/convert_run.h"
#include "programs/convert/line_reader.h"
#include "programs/convert/options.h"
#include "scan/scan.h"

namespace {

using namespace kestro;

constexpr size_t MaxLogs = 4;
// The first run's read size: FewestBytesPerRead and up, by the input's size.
constexpr size_t FewestBytesPerRead = 7;
constexpr size_t ReadSizeChoices = 57;
constexpr std::string_view OutputPath = "node/BINKD.LOG";
constexpr std::string_view LineEnd = "\r\n";

// What KESTRO reads: the scan's own marks (scan/scan.h), the columns (from 0
// here).
constexpr std::string_view FromMark = "From ";
constexpr size_t MarkAt = 12;
constexpr size_t NameAt = 19;
constexpr size_t AddressAt = 17;

// The heap a run may hold at once: the line reader's buffer (a longest line
// and the 1 MiB chunk the run reads in), some room for the output and the
// bookkeeping, and 16 bytes per input byte for the sessions the input opens.
// The most measured is 7 per byte: a log of short ifcico lines, each of a new
// process and so a session of its own. Inputs stay far below the output's
// 256 KiB block.
constexpr int64_t ReaderBuffer = convert::MaxLineLength + (1 << 20);
constexpr int64_t FixedHeap = ReaderBuffer + 64 * 1024;
constexpr int64_t HeapPerInputByte = 16;

// The heap in use while a run is watched, and its peak. Only the fuzzing
// thread counts (libFuzzer's own threads allocate too), so only it touches
// the counts.
thread_local bool watchingHeap = false;
int64_t heapInUse = 0, heapPeak = 0;

void CountMalloc(const volatile void*, size_t size) {
  if (!watchingHeap) return;
  heapInUse += static_cast<int64_t>(size);
  heapPeak = std::max(heapPeak, heapInUse);
}

void CountFree(const volatile void* block) {
  if (!watchingHeap || block == nullptr) return;
  heapInUse -= static_cast<int64_t>(__sanitizer_get_allocated_size(block));
}

// `count` bytes of `line` from `at`, fewer or none past its end.
std::string_view Columns(std::string_view line, size_t at, size_t count = std::string_view::npos) {
  return at <= line.size() ? line.substr(at, count) : std::string_view();
}

struct RunResult {
  int status;
  std::string output;
  std::string diagnostics;
};

RunResult Convert(const std::vector<std::string_view>& logs, size_t bytesPerRead, bool protectedOnly,
                  size_t inputSize) {
  convert::testing::MemoryStreamFiles files;
  files.bytesPerRead = bytesPerRead;
  convert::Options options;
  options.outputPath = OutputPath;
  options.protectedOnly = protectedOnly;
  for (size_t i = 0; i < logs.size(); ++i) {
    std::string name = "log" + std::to_string(i + 1);
    files.inputs[name] = logs[i];
    options.inputs.push_back(name);
  }
  std::ostringstream diagnostics;
  heapInUse = 0;
  heapPeak = 0;
  watchingHeap = true;
  int status = convert::ConvertLogs(options, files, diagnostics);
  watchingHeap = false;
  fuzz::Require(heapPeak <= FixedHeap + HeapPerInputByte * static_cast<int64_t>(inputSize),
                "the run held more heap than its buffers and its input call for:", std::to_string(heapPeak));
  fuzz::Require(!files.hiddenFileLeft(), "the hidden output file was left");
  fuzz::Require(files.standardOutput.empty(), "output went to standard output");
  return {status, files.files[std::string(OutputPath)], diagnostics.str()};
}

void CheckDiagnostics(std::string_view diagnostics) {
  constexpr std::string_view Start = "kestro-convert: ";
  while (!diagnostics.empty()) {
    size_t end = diagnostics.find('\n');
    fuzz::Require(end != std::string_view::npos, "a warning without its line end");
    std::string_view line = diagnostics.substr(0, end);
    fuzz::Require(line.starts_with(Start), "a warning that does not name the program:", line);
    for (unsigned char byte : line) {
      fuzz::Require(byte >= 32 && byte < 127, "a warning with a byte a terminal would act on");
    }
    diagnostics.remove_prefix(end + 1);
  }
}

// No control byte and no byte 127 but the CR LF that ends each line.
void CheckBytes(std::string_view output) {
  for (size_t i = 0; i < output.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(output[i]);
    bool lineEnd =
        (byte == '\r' && output.substr(i + 1, 1) == "\n") || (byte == '\n' && i > 0 && output[i - 1] == '\r');
    fuzz::Require(lineEnd || (byte >= 32 && byte != 127),
                  "a byte in the output that KESTRO's reading or a terminal acts on, at", std::to_string(i));
  }
}

bool HoldsFromText(std::string_view line) {
  for (size_t at = line.find(FromMark); at != std::string_view::npos; at = line.find(FromMark, at + 1)) {
    size_t digit = at + FromMark.size();
    if (digit < line.size() && line[digit] >= '1' && line[digit] <= '6') return true;
  }
  return false;
}

// A number of an address as the converter writes it: digits, no leading
// zero, 0 to MaxAddressNumber. Read here on its own terms, not with the
// converter's parser, whose faults it is to catch.
bool IsAddressNumber(std::string_view text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  if (text.size() > 1 && text[0] == '0') return false;
  return std::stoi(std::string(text)) <= MaxAddressNumber;
}

bool IsAddress(std::string_view text) {
  size_t colon = text.find(':'), slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
  std::string_view node = text.substr(slash + 1);
  std::string_view point;
  if (size_t dot = node.find('.'); dot != std::string_view::npos) {
    point = node.substr(dot + 1);
    node = node.substr(0, dot);
    if (!IsAddressNumber(point) || point == "0") return false;
  }
  return IsAddressNumber(text.substr(0, colon)) &&
         IsAddressNumber(text.substr(colon + 1, slash - colon - 1)) && IsAddressNumber(node);
}

void CheckSysopLine(std::string_view line) {
  fuzz::Require(Columns(line, MarkAt, NameAt - MarkAt) == std::string(SysopMark) + ' ',
                "a SysOp line without the mark at column 13 and a space after it:", line);
  std::string_view name = Columns(line, NameAt);
  fuzz::Require(!name.empty() && name.size() <= MaxNameLength,
                "a SysOp line with no name, or too long a name:", line);
  fuzz::Require(name.front() != ' ' && name.back() != ' ', "a name with spaces around it:", line);
  fuzz::Require(name.find('|') == std::string_view::npos, "a name with a bar:", line);
}

void CheckRequestLine(std::string_view line) {
  fuzz::Require(line.find(RequestMark) != std::string_view::npos,
                "a request without its IMFILREQ line:", line);
  fuzz::Require(line.find(SysopMark) == std::string_view::npos,
                "an IMFILREQ line that KESTRO takes a name from:", line);
  fuzz::Require(!HoldsFromText(line), "an IMFILREQ line that KESTRO takes for the From line:", line);
}

void CheckFromLine(std::string_view line) {
  fuzz::Require(Columns(line, 0, MarkAt) == std::string(MarkAt, ' ') &&
                    Columns(line, MarkAt, FromMark.size()) == FromMark,
                "a From line without \"From \" at column 13 alone before it:", line);
  size_t comma = line.find(',', AddressAt);
  fuzz::Require(comma != std::string_view::npos, "a From line without the comma after the address:", line);
  std::string_view requester = line.substr(AddressAt, comma - AddressAt);
  fuzz::Require(IsAddress(requester), "a requester that is no plain address:", line);
  fuzz::Require(requester.front() >= '1' && requester.front() <= '6',
                "a requester KESTRO cannot find:", line);
  std::string_view others = line.substr(comma + 1);
  if (others.empty()) return;
  fuzz::Require(others.starts_with(' '), "no space after the requester's comma:", line);
  others.remove_prefix(1);
  size_t count = 0;
  while (true) {
    size_t next = others.find(", ");
    fuzz::Require(IsAddress(others.substr(0, next)), "another address that is no plain address:", line);
    fuzz::Require(++count <= MaxAddresses, "more addresses than a session keeps:", line);
    if (next == std::string_view::npos) return;
    others.remove_prefix(next + 2);
  }
}

struct Request {
  std::string_view lines;  // the three, with their line ends
  bool passwordProtected;
};

// The requests of a well-formed output, or the property is broken.
std::vector<Request> CheckedRequests(std::string_view output) {
  CheckBytes(output);
  std::vector<std::string> lines = fuzz::WholeLines(output, "the converted log");
  fuzz::Require(lines.size() % 3 == 0, "lines that are not in threes");
  std::vector<Request> requests;
  for (size_t i = 0; i < lines.size(); i += 3) {
    CheckSysopLine(lines[i]);
    CheckRequestLine(lines[i + 1]);
    CheckFromLine(lines[i + 2]);
    size_t length = lines[i].size() + lines[i + 1].size() + lines[i + 2].size() + 3 * LineEnd.size();
    requests.push_back({output.substr(0, length), lines[i + 1].ends_with(", password protected")});
    output.remove_prefix(length);
  }
  return requests;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> logs = fuzz::Parts(data, size);
  if (logs.size() > MaxLogs) logs.resize(MaxLogs);

  RunResult all = Convert(logs, FewestBytesPerRead + size % ReadSizeChoices, false, size);
  fuzz::Require(all.status == ExitOrdinary, "the run failed over inputs that read");
  CheckDiagnostics(all.diagnostics);
  std::vector<Request> requests = CheckedRequests(all.output);

  RunResult guarded = Convert(logs, SIZE_MAX, true, size);
  fuzz::Require(guarded.status == ExitOrdinary, "the protected-only run failed");
  CheckDiagnostics(guarded.diagnostics);
  std::string expected;
  for (const Request& request : requests) {
    if (request.passwordProtected) expected += request.lines;
  }
  fuzz::Require(guarded.output == expected,
                "the protected-only run wrote other requests than the protected ones");
  return 0;
}
