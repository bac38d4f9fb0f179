// SPDX-License-Identifier: GPL-2.0-or-later
// PreparePath over arbitrary names. Besides the failure property (and only
// "Bad file name" or "Device unavailable" may stop it): the prepared path is
// absolute on drive C: or a network path, at most 129 bytes, upper case,
// free of the bytes DOS refuses in a name, and preparing it again changes
// nothing a lookup could tell apart (AsPreparedAgain).
//
// Cutting a name to 8.3 can leave a base or an extension ending in spaces
// (ABCDEFGHIJ K gives ABCDEFGH.IJ and a space); DOS pads 8.3 names with
// spaces, so lookups see both as the same name, and a second preparation
// drops such spaces at the end as trailing blanks.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "dosfs/file_table.h"
#include "dosfs/prepare_path.h"
#include "platform/dos_name.h"

namespace {

using namespace kestro;

constexpr size_t LongestPreparedPath = 129;
// The working directory is only a text here: preparing a name never looks at
// the host.
constexpr std::string_view WorkingDirectory = "/home/op/bbs";
constexpr std::string_view RefusedInNames = "\"+,;<=>[]|:";

bool IsNetworkPath(std::string_view path) {
  return path.size() >= 2 && platform::IsSeparator(path[0]) && platform::IsSeparator(path[1]);
}

// A network path whose only components are "." (such as \\.) keeps a lone
// separator: the root, as the network path's host root is.
bool IsLoneRoot(std::string_view path) { return path.size() == 1 && platform::IsSeparator(path[0]); }

bool StartsAbsolute(std::string_view path) {
  bool onDriveC = path.size() >= 3 && path.starts_with("C:") && platform::IsSeparator(path[2]);
  return IsNetworkPath(path) || onDriveC || IsLoneRoot(path);
}

// What a second preparation makes of a prepared path: the spaces at its end
// go as trailing blanks, and with them an extension that held only spaces,
// whose "." then ends the name and is dropped (FOO. is FOO); a lone root
// gains the drive.
Text AsPreparedAgain(const Text& prepared) {
  if (IsLoneRoot(prepared)) return "C:" + prepared;
  Text again = prepared.substr(0, prepared.find_last_not_of(' ') + 1);
  if (again.size() < prepared.size() && again.ends_with('.')) again.pop_back();
  return again;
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
  Text expected = AsPreparedAgain(prepared);
  fuzz::Require(stopAgain.empty() && again == expected, "preparing a prepared path changes it:",
                prepared + " -> " + again);
  return 0;
}
