// PreparePath over arbitrary names. Besides the failure property (and only
// "Bad file name" or "Device unavailable" may stop it): the prepared path is
// absolute on drive C: or a network path, at most 129 bytes, upper case,
// free of the bytes DOS refuses in a name, and preparing it again changes
// nothing but spaces at its end. (Cutting an extension to three characters
// can leave one ending in a space, ABCDEFGHIJ K giving ABCDEFGH.IJ followed
// by a space; a second preparation drops it as trailing blanks. DOS pads
// 8.3 names with spaces, so lookups see both as the same name.)
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/dos_name.h"
#include "support/files.h"

namespace {

using namespace kestro;

constexpr size_t LongestPreparedPath = 129;
// The working directory is only a text here: preparing a name never looks at
// the host.
constexpr std::string_view WorkingDirectory = "/home/op/bbs";
constexpr std::string_view RefusedInNames = "\"+,;<=>[]|:";

bool StartsAbsolute(std::string_view path) {
  bool network = path.size() >= 2 && platform::IsSeparator(path[0]) && platform::IsSeparator(path[1]);
  bool onDriveC = path.size() >= 3 && path.starts_with("C:") && platform::IsSeparator(path[2]);
  return network || onDriveC;
}

void CheckPrepared(const Text& path) {
  fuzz::Require(path.size() <= LongestPreparedPath, "a prepared path over 129 bytes:", path);
  fuzz::Require(StartsAbsolute(path), "a prepared path that is not absolute:", path);
  std::string_view afterDrive = std::string_view(path).substr(path.starts_with("C:") ? 2 : 0);
  for (unsigned char byte : afterDrive) {
    fuzz::Require(byte >= ' ', "a control byte in a prepared path:", path);
    fuzz::Require(byte < 'a' || byte > 'z', "a lower-case letter in a prepared path:", path);
    fuzz::Require(RefusedInNames.find(static_cast<char>(byte)) == std::string_view::npos,
                  "a refused byte in a prepared path:", path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::PosixFileSystem fs{std::string(WorkingDirectory)};
  std::string_view name(reinterpret_cast<const char*>(data), size);
  Text prepared;
  std::string_view stop = fuzz::StopMessageOf([&] { prepared = PreparePath(fs, name); });
  if (!stop.empty()) {
    fuzz::Require(stop == msg::BadFileName || stop == msg::DeviceUnavailable, "PreparePath stopped with", stop);
    return 0;
  }
  CheckPrepared(prepared);
  Text again;
  std::string_view stopAgain = fuzz::StopMessageOf([&] { again = PreparePath(fs, prepared); });
  Text withoutTrailingSpaces = prepared.substr(0, prepared.find_last_not_of(' ') + 1);
  fuzz::Require(stopAgain.empty() && again == withoutTrailingSpaces, "preparing a prepared path changes it:",
                prepared + " -> " + again);
  return 0;
}
