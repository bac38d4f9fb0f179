// SPDX-License-Identifier: GPL-2.0-or-later
// What every fuzz target shares: the property that a call either returns or
// stops through the failure stop with one of the system's own messages, a
// node directory in a scratch tree that is checked after every input, a file
// system that refuses to let the system write anywhere else, and console
// devices that never block.
//
// A property that does not hold aborts the process: libFuzzer then keeps the
// input that broke it as a crash.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/tone_player.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "helpers/fake_devices.h"
#include "helpers/temporary_directory.h"
#include "platform/posix_file_system.h"
#include "platform/step_clock.h"
#include "runtime/failure.h"

namespace kestro::fuzz {

[[noreturn]] inline void Broken(std::string_view what, std::string_view detail = "") {
  std::fprintf(stderr, "property broken: %.*s %.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void Require(bool holds, std::string_view what, std::string_view detail = "") {
  if (!holds) Broken(what, detail);
}

// Runs `step`. Returns the message of the failure it stopped with, or the
// empty text when it returned; a failure whose message is not one of
// msg::All breaks the property. Any other exception escapes and ends the
// process, which libFuzzer reports as a crash.
template <typename Step>
std::string_view StopMessageOf(Step&& step) {
  try {
    step();
  } catch (const Failure& failure) {
    auto own = std::find(std::begin(msg::All), std::end(msg::All), failure.message);
    if (own == std::end(msg::All)) Broken("failure with a foreign message:", failure.message);
    return *own;
  }
  return {};
}

// A scratch tree made once per process: <root>/node is the node directory,
// <root>/neighbour a file beside it that must never change. On tmpfs where
// there is one, so that the stored messages' syncs cost nothing.
class Sandbox {
 public:
  static constexpr std::string_view NeighbourBytes = "not the node's\r\n";

  Sandbox()
      : root_(std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string()),
        node_(root_.PathOf("node")) {
    root_.MakeDirectory("node");
    WriteHostFile(root_.PathOf("neighbour"), NeighbourBytes);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& node() const { return node_; }
  std::string PathOf(std::string_view name) const { return node_ + "/" + std::string(name); }

  // True when `hostPath` names the node directory or something inside it.
  bool Holds(const std::string& hostPath) const {
    std::string normal = std::filesystem::path(hostPath).lexically_normal().string();
    return normal == node_ || normal.starts_with(node_ + "/");
  }

  // Empties the node directory for the next input.
  void Clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(node_)) {
      std::filesystem::remove_all(entry.path());
    }
  }

  // Nothing but the node directory and its untouched neighbour stands in the
  // scratch tree.
  void CheckTree() const {
    Require(root_.List() == std::vector<std::string>{"neighbour", "node"}, "something was written beside the node directory");
    Require(ReadHostFile(root_.PathOf("neighbour")) == NeighbourBytes, "the file beside the node directory changed");
  }

  static void WriteHostFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Broken("cannot write", path);
  }
  static std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  testing::TemporaryDirectory root_;
  std::string node_;
};

// The host file system seen from the node directory, fenced in: a name that
// leads outside the node directory is not there (so that an input's outcome
// never depends on the machine's files), and a change to anything outside it
// breaks the property.
class FencedFileSystem final : public platform::FileSystem {
 public:
  explicit FencedFileSystem(const Sandbox& sandbox)
      : sandbox_(sandbox), inner_(sandbox.node()) {}

  const std::string& CurrentDirectory() const override { return inner_.CurrentDirectory(); }

  platform::Status Resolve(std::string_view preparedPath, platform::HostPath& path) override {
    platform::Status resolved = inner_.Resolve(preparedPath, path);
    if (resolved.ok() && !sandbox_.Holds(path.Full())) {
      return platform::HostFailure(ENOENT, platform::ErrorSubject::Directory);
    }
    return resolved;
  }
  platform::Status FindFiles(std::string_view preparedPattern,
                             std::vector<platform::FoundFile>& found) override {
    platform::Status listed = inner_.FindFiles(preparedPattern, found);
    std::erase_if(found, [&](const platform::FoundFile& file) { return !sandbox_.Holds(file.hostPath); });
    return listed;
  }
  // The names of a directory outside the node directory are not there.
  platform::Status FindFileNames(std::string_view preparedPattern,
                                 std::vector<std::string>& aliases) override {
    platform::Status listed = inner_.FindFileNames(preparedPattern, aliases);
    if (!DirectoryInside(preparedPattern)) aliases.clear();
    return listed;
  }
  platform::Status FindNames(std::string_view preparedPattern,
                             std::vector<platform::NameCells>& names) override {
    platform::Status listed = inner_.FindNames(preparedPattern, names);
    if (!DirectoryInside(preparedPattern)) names.clear();
    return listed;
  }
  platform::Status IsReadOnly(const std::string& hostPath, bool& readOnly) override {
    return inner_.IsReadOnly(hostPath, readOnly);
  }
  platform::Status IsTrustedOwner(platform::FileHandle handle, bool& trusted) override {
    return inner_.IsTrustedOwner(handle, trusted);
  }
  platform::Status Open(const std::string& hostPath, platform::Access access,
                        platform::FileHandle& handle) override {
    if (access != platform::Access::Read) RequireInside(hostPath);
    return inner_.Open(hostPath, access, handle);
  }
  platform::Status Create(const std::string& hostPath, platform::FileHandle& handle) override {
    RequireInside(hostPath);
    return inner_.Create(hostPath, handle);
  }
  platform::Status CreateHidden(const std::string& hostDirectory, platform::FileHandle& handle,
                                std::string& hostPath) override {
    RequireInside(hostDirectory);
    return inner_.CreateHidden(hostDirectory, handle, hostPath);
  }
  void RemoveAbandonedHidden(const std::string& hostDirectory) override {
    if (sandbox_.Holds(hostDirectory)) inner_.RemoveAbandonedHidden(hostDirectory);
  }
  platform::Status ReadAt(platform::FileHandle handle, int64_t offset, char* buffer, size_t size,
                          size_t& count) override {
    return inner_.ReadAt(handle, offset, buffer, size, count);
  }
  platform::Status WriteAt(platform::FileHandle handle, int64_t offset,
                           std::string_view bytes) override {
    return inner_.WriteAt(handle, offset, bytes);
  }
  platform::Status AppendAt(platform::FileHandle handle, int64_t length,
                            std::string_view bytes) override {
    return inner_.AppendAt(handle, length, bytes);
  }
  platform::Status Size(platform::FileHandle handle, int64_t& size) override {
    return inner_.Size(handle, size);
  }
  platform::Status Truncate(platform::FileHandle handle, int64_t size) override {
    return inner_.Truncate(handle, size);
  }
  platform::Status Sync(platform::FileHandle handle) override { return inner_.Sync(handle); }
  platform::Status SyncFileSystem(const std::string& directory) override {
    RequireInside(directory);
    return inner_.SyncFileSystem(directory);
  }
  void Close(platform::FileHandle handle) override { inner_.Close(handle); }
  platform::Status Delete(const std::string& hostPath) override {
    RequireInside(hostPath);
    return inner_.Delete(hostPath);
  }
  platform::Status LinkWithoutReplace(const std::string& from, const std::string& to,
                                      bool& nameTaken) override {
    RequireInside(from);
    RequireInside(to);
    return inner_.LinkWithoutReplace(from, to, nameTaken);
  }

 private:
  // Whether the directory of a pattern lies inside the node directory: then
  // every file it lists does.
  bool DirectoryInside(std::string_view preparedPattern) {
    platform::HostPath path;
    return inner_.Resolve(preparedPattern.substr(0, preparedPattern.find_last_of("\\/") + 1), path).ok() &&
           sandbox_.Holds(path.Full());
  }

  // Writes go only through handles opened by the calls above, so checking
  // the names there covers every change.
  void RequireInside(const std::string& hostPath) const {
    Require(sandbox_.Holds(hostPath), "a change outside the node directory:", hostPath);
  }

  const Sandbox& sandbox_;
  platform::PosixFileSystem inner_;
};

// The lines of a file KESTRO wrote: whole CR LF lines, or the property is
// broken.
inline std::vector<std::string> WholeLines(std::string_view bytes, std::string_view file) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    size_t end = bytes.find("\r\n");
    Require(end != std::string_view::npos, "a line without its CR LF in", file);
    lines.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 2);
  }
  return lines;
}

// Cuts a fuzz input into parts at each Separator: a log list, logs, a
// pending list... The separator is a line of its own in the seed files, so
// they stay readable.
inline constexpr std::string_view Separator = "\n~~~~\n";

inline std::vector<std::string_view> Parts(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (true) {
    size_t end = input.find(Separator);
    parts.push_back(input.substr(0, end));
    if (end == std::string_view::npos) return parts;
    input.remove_prefix(end + Separator.size());
  }
}

// The services of one in-process run over the sandbox: files fenced into it,
// a speaker that only records, chirps that never wait and redirected screen
// output, so nothing but the input decides what the run does.
struct RunRig {
  explicit RunRig(Sandbox& sandbox)
      : host(sandbox), files(host), lookup(host), tones(speaker, steps), terminal(false),
        screen(terminal, tones) {}

  FencedFileSystem host;
  FileTable files;
  DirectoryLookup lookup;
  testing::RecordingSpeaker speaker;
  testing::InstantStepClock steps;
  TonePlayer tones;
  testing::FakeTerminal terminal;
  Screen screen;
};

}  // namespace kestro::fuzz
