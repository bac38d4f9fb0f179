// SPDX-License-Identifier: GPL-2.0-or-later
// ReadLine over arbitrary bytes, with the reads of the file cut at
// arbitrary sizes. Besides the failure property: the lines, and where the
// file ends, are the same whatever the read sizes, and the same as a plain
// byte-by-byte reading of the DOS text rules gives.
//
// Input: one byte N (0 to 7, taken modulo 8), N bytes of read sizes (1 to 256
// each, cycled; none: whole reads), a length byte and a byte value that may
// ask for a long run of that byte in the middle of the text (to reach lines
// beyond the longest one), then the file's bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "dosfs/file_table.h"

namespace {

using namespace kestro;

constexpr int ChunkSizeCountLimit = 8;
// A length byte of LongRunFirst or more asks for (byte - LongRunFirst + 1)
// units: up to 320 KiB, past MaxLineLength and the read window. Rare, since
// such inputs are slow to read in small pieces.
constexpr unsigned char LongRunFirst = 0xF0;
constexpr size_t LongRunUnit = 20 * 1024;

// A file system whose reads hand out at most the next of a cycle of sizes;
// after ChoppedReadLimit reads it reads whole again, so that a long run
// costs no more than one pass.
constexpr size_t ChoppedReadLimit = 1024;

class ChoppingFileSystem final : public platform::FileSystem {
 public:
  ChoppingFileSystem(platform::FileSystem& inner, std::vector<size_t> sizes)
      : inner_(inner), sizes_(std::move(sizes)) {}

  const std::string& CurrentDirectory() const override { return inner_.CurrentDirectory(); }
  platform::Status Resolve(std::string_view p, platform::HostPath& path) override { return inner_.Resolve(p, path); }
  platform::Status FindFiles(std::string_view p, std::vector<platform::FoundFile>& found) override {
    return inner_.FindFiles(p, found);
  }
  platform::Status FindFileNames(std::string_view p, std::vector<std::string>& aliases) override {
    return inner_.FindFileNames(p, aliases);
  }
  platform::Status FindNames(std::string_view p, std::vector<platform::NameCells>& names) override {
    return inner_.FindNames(p, names);
  }
  platform::Status IsReadOnly(const std::string& p, bool& readOnly) override { return inner_.IsReadOnly(p, readOnly); }
  platform::Status IsTrustedOwner(platform::FileHandle h, bool& trusted) override {
    return inner_.IsTrustedOwner(h, trusted);
  }
  platform::Status Open(const std::string& p, platform::Access a, platform::FileHandle& h) override {
    return inner_.Open(p, a, h);
  }
  platform::Status Create(const std::string& p, platform::FileHandle& h) override { return inner_.Create(p, h); }
  platform::Status CreateHidden(const std::string& d, platform::FileHandle& h, std::string& p) override {
    return inner_.CreateHidden(d, h, p);
  }
  void RemoveAbandonedHidden(const std::string& d) override { inner_.RemoveAbandonedHidden(d); }
  platform::Status ReadAt(platform::FileHandle handle, int64_t offset, char* buffer, size_t size,
                          size_t& count) override {
    bool chopped = !sizes_.empty() && reads_ < ChoppedReadLimit;
    size_t limit = chopped ? sizes_[reads_ % sizes_.size()] : size;
    ++reads_;
    return inner_.ReadAt(handle, offset, buffer, std::min(size, limit), count);
  }
  platform::Status WriteAt(platform::FileHandle h, int64_t o, std::string_view b) override {
    return inner_.WriteAt(h, o, b);
  }
  platform::Status AppendAt(platform::FileHandle h, int64_t l, std::string_view b) override {
    return inner_.AppendAt(h, l, b);
  }
  platform::Status Size(platform::FileHandle h, int64_t& s) override { return inner_.Size(h, s); }
  platform::Status Truncate(platform::FileHandle h, int64_t s) override { return inner_.Truncate(h, s); }
  platform::Status Sync(platform::FileHandle h) override { return inner_.Sync(h); }
  platform::Status SyncFileSystem(const std::string& d) override { return inner_.SyncFileSystem(d); }
  void Close(platform::FileHandle h) override { inner_.Close(h); }
  platform::Status Delete(const std::string& p) override { return inner_.Delete(p); }
  platform::Status LinkWithoutReplace(const std::string& f, const std::string& t, bool& taken) override {
    return inner_.LinkWithoutReplace(f, t, taken);
  }

 private:
  platform::FileSystem& inner_;
  std::vector<size_t> sizes_;
  size_t reads_ = 0;
};

// What a whole reading of a file gave: its lines until the end, and the
// failure that stopped it (empty when AtEndOfFile ended it), then the
// failure of one more ReadLine at the end.
struct Reading {
  std::vector<Text> lines;
  std::string_view stop;
  std::string_view readPastEnd;

  bool operator==(const Reading&) const = default;
};

Reading ReadWhole(platform::FileSystem& fs) {
  Reading reading;
  FileTable files(fs);
  int number = files.FreeFileNumber();
  files.OpenFile("TEXT.TXT", FileMode::ReadText, number);
  reading.stop = fuzz::StopMessageOf([&] {
    while (!files.AtEndOfFile(number)) reading.lines.push_back(files.ReadLine(number));
  });
  if (reading.stop.empty()) {
    reading.readPastEnd = fuzz::StopMessageOf([&] { (void)files.ReadLine(number); });
  }
  return reading;
}

// The DOS text rules one byte at a time: nothing at or after the first
// end-of-text marker is read; NUL is dropped; LF is kept; a CR right after a
// kept LF is kept; any other CR ends the line and takes an LF after it along.
Reading ReadByRule(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(static_cast<char>(EndOfTextMarker)));
  Reading reading;
  size_t at = 0;
  while (at < bytes.size()) {
    Text line;
    bool afterKeptLineFeed = false;
    while (at < bytes.size()) {
      char byte = bytes[at++];
      if (byte == '\r' && !afterKeptLineFeed) {
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        break;
      }
      afterKeptLineFeed = byte == '\n';
      if (byte == '\0') continue;
      if (line.size() == static_cast<size_t>(MaxLineLength)) {
        reading.stop = msg::OutOfStringSpace;
        return reading;
      }
      line += byte;
    }
    reading.lines.push_back(line);
  }
  reading.readPastEnd = msg::InputPastEndOfFile;
  return reading;
}

std::string Describe(const Reading& r) {
  std::string text = std::to_string(r.lines.size()) + " lines, stop '" + std::string(r.stop) + "'";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Sandbox sandbox;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 3) return 0;
  size_t chunkCount = static_cast<unsigned char>(input[0]) % ChunkSizeCountLimit;
  input.remove_prefix(1);
  if (input.size() < chunkCount + 2) return 0;
  std::vector<size_t> chunkSizes;
  for (size_t i = 0; i < chunkCount; ++i) chunkSizes.push_back(static_cast<unsigned char>(input[i]) + 1u);
  input.remove_prefix(chunkCount);
  unsigned char runLength = static_cast<unsigned char>(input[0]);
  size_t runUnits = runLength >= LongRunFirst ? runLength - LongRunFirst + 1u : 0;
  char runByte = input[1];
  input.remove_prefix(2);
  std::string bytes(input);
  bytes.insert(bytes.size() / 2, std::string(runUnits * LongRunUnit, runByte));

  fuzz::Sandbox::WriteHostFile(sandbox.PathOf("text.txt"), bytes);
  fuzz::FencedFileSystem host(sandbox);
  ChoppingFileSystem chopped(host, chunkSizes);
  Reading whole = ReadWhole(host);
  Reading inPieces = ReadWhole(chopped);
  fuzz::Require(inPieces == whole, "short reads change the lines:", Describe(inPieces) + " against " + Describe(whole));
  Reading byRule = ReadByRule(bytes);
  fuzz::Require(whole == byRule, "the lines differ from the DOS text rules:", Describe(whole) + " against " + Describe(byRule));
  sandbox.Clear();
  sandbox.CheckTree();
  return 0;
}
