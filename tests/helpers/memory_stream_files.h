// SPDX-License-Identifier: GPL-2.0-or-later
// StreamFiles in memory for the converter's tests: named inputs with their
// bytes, handed out a few bytes per read so that lines cross every chunk
// boundary; standard input; one output file that a replace puts in place;
// and failures injected where a test asks for them.
#pragma once

#include <algorithm>
#include <map>
#include <string>

#include "platform/stream_files.h"

namespace kestro::convert::testing {

class MemoryStreamFiles final : public platform::StreamFiles {
 public:
  static constexpr platform::StreamHandle StandardInputHandle = 0;
  static constexpr platform::StreamHandle StandardOutputHandle = 1;
  static constexpr platform::StreamHandle HiddenFileHandle = 2;

  std::map<std::string, std::string> inputs;  // by path; missing: "No such file or directory"
  std::string standardInput, standardOutput;
  std::map<std::string, std::string> files;  // what replaces put in place, by path
  size_t bytesPerRead = 7;
  // Failures to inject: after this many bytes of the hidden file, writes fail
  // with "No space left on device"; reads of `unreadable` fail.
  size_t roomForBytes = std::string::npos;
  std::string unreadable;
  bool hiddenFileLeft() const { return hiddenOpen_ || !hiddenRemoved_; }

  platform::StreamStatus OpenInput(const std::string& path, platform::StreamHandle& handle) override {
    auto found = inputs.find(path);
    if (found == inputs.end()) return platform::StreamStatus::Failed("No such file or directory");
    handle = 10 + static_cast<int>(std::distance(inputs.begin(), found));
    offsets_[handle] = 0;
    paths_[handle] = path;
    return {};
  }
  platform::StreamHandle StandardInput() override {
    paths_[StandardInputHandle] = std::string(1, '-');
    return StandardInputHandle;
  }
  platform::StreamStatus Read(platform::StreamHandle handle, char* buffer, size_t size,
                              size_t& count) override {
    const std::string& path = paths_[handle];
    if (!unreadable.empty() && path == unreadable) {
      return platform::StreamStatus::Failed("Input/output error");
    }
    const std::string& bytes = handle == StandardInputHandle ? standardInput : inputs[path];
    size_t& offset = offsets_[handle];
    count = std::min({size, bytesPerRead, bytes.size() - offset});
    bytes.copy(buffer, count, offset);
    offset += count;
    return {};
  }
  void CloseInput(platform::StreamHandle) override {}

  // Two names lead to one file when `sameFiles` pairs them (either way).
  std::multimap<std::string, std::string> sameFiles;
  bool SameFile(const std::string& a, const std::string& b) override {
    if (a == b) return inputs.contains(a) || files.contains(a);
    for (auto [first, second] : sameFiles) {
      if ((first == a && second == b) || (first == b && second == a)) return true;
    }
    return false;
  }
  platform::StreamStatus CreateBeside(const std::string& target, platform::StreamHandle& handle,
                                      std::string& path, std::string& replaced) override {
    replaced = target;
    path = target;
    path += ".hidden";
    hidden_.clear();
    hiddenOpen_ = true;
    hiddenRemoved_ = false;
    handle = HiddenFileHandle;
    return {};
  }
  platform::StreamHandle StandardOutput() override { return StandardOutputHandle; }
  platform::StreamStatus Write(platform::StreamHandle handle, std::string_view bytes) override {
    if (handle == StandardOutputHandle) {
      standardOutput.append(bytes);
      return {};
    }
    size_t room = roomForBytes == std::string::npos ? bytes.size() : roomForBytes - hidden_.size();
    hidden_.append(bytes.substr(0, std::min(room, bytes.size())));
    if (room < bytes.size()) return platform::StreamStatus::Failed("No space left on device");
    return {};
  }
  platform::StreamStatus Sync(platform::StreamHandle) override { return {}; }
  platform::StreamStatus CloseOutput(platform::StreamHandle handle) override {
    if (handle == HiddenFileHandle) hiddenOpen_ = false;
    return {};
  }
  platform::StreamStatus Replace(const std::string&, const std::string& to) override {
    files[to] = hidden_;
    hiddenRemoved_ = true;
    return {};
  }
  void Remove(const std::string&) override { hiddenRemoved_ = true; }

 private:
  std::map<platform::StreamHandle, size_t> offsets_;
  std::map<platform::StreamHandle, std::string> paths_;
  std::string hidden_;
  bool hiddenOpen_ = false, hiddenRemoved_ = true;
};

}  // namespace kestro::convert::testing
