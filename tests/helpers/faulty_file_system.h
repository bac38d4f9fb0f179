// SPDX-License-Identifier: GPL-2.0-or-later
// A FileSystem that hands every call on to another one, except the calls a
// test tells it to fail: those fail with the Status that a chosen host error
// (errno value) maps to, as the real host would report it. A failing write
// may first write part of its bytes, as a disk that fills up part way does.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kestro::testing {

class FaultyFileSystem final : public platform::FileSystem {
 public:
  enum class Call {
    Resolve, FindFiles, IsReadOnly, Open, Create, CreateHidden, ReadAt, WriteAt, Size,
    Sync, Truncate, Delete, Link,
  };

  explicit FaultyFileSystem(platform::FileSystem& inner) : inner_(inner) {}

  // From now on every call of kind `call` fails with host error `error`,
  // once `passes` further calls of that kind have gone through. A failing
  // WriteAt first writes its first `bytesWrittenFirst` bytes.
  void FailCall(Call call, int error, int passes = 0, size_t bytesWrittenFirst = 0) {
    faults_[call] = {error, passes, bytesWrittenFirst};
  }
  void HealCall(Call call) { faults_.erase(call); }

  const std::string& CurrentDirectory() const override {
    return inner_.CurrentDirectory();
  }
  platform::Status Resolve(std::string_view preparedPath,
                           platform::HostPath& path) override {
    if (Fault* fault = Due(Call::Resolve)) return Fail(*fault);
    return inner_.Resolve(preparedPath, path);
  }
  platform::Status FindFiles(std::string_view preparedPattern,
                             std::vector<platform::FoundFile>& found) override {
    if (Fault* fault = Due(Call::FindFiles)) return Fail(*fault);
    return inner_.FindFiles(preparedPattern, found);
  }
  // Call::FindFiles stands for every listing of a directory.
  platform::Status FindFileNames(std::string_view preparedPattern,
                                 std::vector<std::string>& aliases) override {
    if (Fault* fault = Due(Call::FindFiles)) return Fail(*fault);
    return inner_.FindFileNames(preparedPattern, aliases);
  }
  platform::Status FindNames(std::string_view preparedPattern,
                             std::vector<platform::NameCells>& names) override {
    if (Fault* fault = Due(Call::FindFiles)) return Fail(*fault);
    return inner_.FindNames(preparedPattern, names);
  }
  platform::Status IsReadOnly(const std::string& hostPath, bool& readOnly) override {
    if (Fault* fault = Due(Call::IsReadOnly)) return Fail(*fault);
    return inner_.IsReadOnly(hostPath, readOnly);
  }
  platform::Status IsTrustedOwner(platform::FileHandle handle, bool& trusted) override {
    return inner_.IsTrustedOwner(handle, trusted);
  }
  platform::Status Open(const std::string& hostPath, platform::Access access,
                        platform::FileHandle& handle) override {
    if (Fault* fault = Due(Call::Open)) return Fail(*fault);
    return inner_.Open(hostPath, access, handle);
  }
  platform::Status Create(const std::string& hostPath,
                          platform::FileHandle& handle) override {
    if (Fault* fault = Due(Call::Create)) return Fail(*fault);
    return inner_.Create(hostPath, handle);
  }
  platform::Status CreateHidden(const std::string& hostDirectory,
                                platform::FileHandle& handle,
                                std::string& hostPath) override {
    if (Fault* fault = Due(Call::CreateHidden)) return Fail(*fault);
    return inner_.CreateHidden(hostDirectory, handle, hostPath);
  }
  void RemoveAbandonedHidden(const std::string& hostDirectory) override {
    inner_.RemoveAbandonedHidden(hostDirectory);
  }
  platform::Status ReadAt(platform::FileHandle handle, int64_t offset,
                          char* buffer, size_t size, size_t& count) override {
    if (Fault* fault = Due(Call::ReadAt)) return Fail(*fault);
    return inner_.ReadAt(handle, offset, buffer, size, count);
  }
  platform::Status WriteAt(platform::FileHandle handle, int64_t offset,
                           std::string_view bytes) override {
    return Written(bytes, [&](std::string_view some) { return inner_.WriteAt(handle, offset, some); });
  }
  // Call::WriteAt stands for every write.
  platform::Status AppendAt(platform::FileHandle handle, int64_t length,
                            std::string_view bytes) override {
    return Written(bytes, [&](std::string_view some) { return inner_.AppendAt(handle, length, some); });
  }
  platform::Status Size(platform::FileHandle handle, int64_t& size) override {
    if (Fault* fault = Due(Call::Size)) return Fail(*fault);
    return inner_.Size(handle, size);
  }
  platform::Status Truncate(platform::FileHandle handle, int64_t size) override {
    if (Fault* fault = Due(Call::Truncate)) return Fail(*fault);
    return inner_.Truncate(handle, size);
  }
  platform::Status Sync(platform::FileHandle handle) override {
    if (Fault* fault = Due(Call::Sync)) return Fail(*fault);
    return inner_.Sync(handle);
  }
  // A fault of Sync is one of either sync.
  platform::Status SyncFileSystem(const std::string& hostDirectory) override {
    if (Fault* fault = Due(Call::Sync)) return Fail(*fault);
    return inner_.SyncFileSystem(hostDirectory);
  }
  void Close(platform::FileHandle handle) override { inner_.Close(handle); }
  platform::Status Delete(const std::string& hostPath) override {
    if (Fault* fault = Due(Call::Delete)) return Fail(*fault);
    return inner_.Delete(hostPath);
  }
  platform::Status LinkWithoutReplace(const std::string& from,
                                      const std::string& to,
                                      bool& nameTaken) override {
    if (Fault* fault = Due(Call::Link)) return Fail(*fault);
    return inner_.LinkWithoutReplace(from, to, nameTaken);
  }

 private:
  struct Fault {
    int error;
    int passes;
    size_t bytesWrittenFirst;
  };

  // The fault to apply to this call of kind `call`, if one is due.
  Fault* Due(Call call) {
    auto found = faults_.find(call);
    if (found == faults_.end()) return nullptr;
    if (found->second.passes > 0) {
      --found->second.passes;
      return nullptr;
    }
    return &found->second;
  }
  // `write` of `bytes`; when a fault of Call::WriteAt is due, of its first
  // bytes alone, and then the fault.
  template <typename Write>
  platform::Status Written(std::string_view bytes, Write write) {
    Fault* fault = Due(Call::WriteAt);
    if (!fault) return write(bytes);
    std::string_view part = bytes.substr(0, fault->bytesWrittenFirst);
    if (!part.empty()) (void)write(part);
    return Fail(*fault);
  }
  static platform::Status Fail(const Fault& fault) {
    return platform::HostFailure(fault.error);
  }

  platform::FileSystem& inner_;
  std::map<Call, Fault> faults_;
};

}  // namespace kestro::testing
