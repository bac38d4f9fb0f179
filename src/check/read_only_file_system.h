// SPDX-License-Identifier: GPL-2.0-or-later
// A view of a file system through which nothing can be changed: every read
// goes through to the file system it wraps, every call that would create,
// write, cut, delete or link is refused with "Permission denied". The check of a node directory looks at the directory only
// through such a view, so that it cannot change a byte of it even where its
// own code went wrong.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kestro {

class ReadOnlyFileSystem final : public platform::FileSystem {
 public:
  explicit ReadOnlyFileSystem(platform::FileSystem& viewed) : viewed_(viewed) {}

  const std::string& CurrentDirectory() const override { return viewed_.CurrentDirectory(); }
  platform::Status Resolve(std::string_view preparedPath, platform::HostPath& path) override;
  platform::Status FindFiles(std::string_view preparedPattern, std::vector<platform::FoundFile>& found) override;
  platform::Status FindFileNames(std::string_view preparedPattern, std::vector<std::string>& aliases) override;
  platform::Status FindNames(std::string_view preparedPattern, std::vector<platform::NameCells>& names) override;
  platform::Status IsReadOnly(const std::string& hostPath, bool& readOnly) override;
  platform::Status IsTrustedOwner(platform::FileHandle handle, bool& trusted) override;
  // Read access only; any other is refused.
  platform::Status Open(const std::string& hostPath, platform::Access access,
                        platform::FileHandle& handle) override;
  platform::Status ReadAt(platform::FileHandle handle, int64_t offset, char* buffer, size_t size,
                          size_t& count) override;
  platform::Status Size(platform::FileHandle handle, int64_t& size) override;
  void Close(platform::FileHandle handle) override;

  // Refused.
  platform::Status Create(const std::string& hostPath, platform::FileHandle& handle) override;
  platform::Status CreateHidden(const std::string& hostDirectory, platform::FileHandle& handle,
                                std::string& hostPath) override;
  platform::Status WriteAt(platform::FileHandle handle, int64_t offset, std::string_view bytes) override;
  platform::Status AppendAt(platform::FileHandle handle, int64_t length, std::string_view bytes) override;
  platform::Status Truncate(platform::FileHandle handle, int64_t size) override;
  platform::Status Sync(platform::FileHandle handle) override;
  platform::Status SyncFileSystem(const std::string& hostDirectory) override;
  platform::Status Delete(const std::string& hostPath) override;
  platform::Status LinkWithoutReplace(const std::string& from, const std::string& to, bool& nameTaken) override;
  // Removes nothing.
  void RemoveAbandonedHidden(const std::string& hostDirectory) override;

 private:
  static platform::Status Refuse();

  platform::FileSystem& viewed_;
};

}  // namespace kestro
