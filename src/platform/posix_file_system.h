// The file system of a POSIX host, as platform/file_system.h describes it.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kestro::platform {

class PosixFileSystem final : public FileSystem {
 public:
  // REQUIRES: `workingDirectory` is an absolute host path. It need not exist
  // (names relative to a missing directory fail with "Path not found").
  explicit PosixFileSystem(std::string workingDirectory);

  const std::string& CurrentDirectory() const override;
  Status Resolve(std::string_view preparedPath, HostPath& path) override;
  Status FindFiles(std::string_view preparedPattern,
                   std::vector<FoundFile>& found) override;
  Status IsReadOnly(const std::string& hostPath, bool& readOnly) override;
  Status Open(const std::string& hostPath, Access access,
              FileHandle& handle) override;
  Status Create(const std::string& hostPath, FileHandle& handle) override;
  Status CreateHidden(const std::string& hostDirectory, FileHandle& handle,
                      std::string& hostPath) override;
  void RemoveAbandonedHidden(const std::string& hostDirectory) override;
  Status ReadAt(FileHandle handle, int64_t offset, char* buffer, size_t size,
                size_t& count) override;
  Status Truncate(FileHandle handle, int64_t size) override;
  Status WriteAt(FileHandle handle, int64_t offset,
                 std::string_view bytes) override;
  Status Size(FileHandle handle, int64_t& size) override;
  Status Sync(FileHandle handle) override;
  void Close(FileHandle handle) override;
  Status Delete(const std::string& hostPath) override;
  Status LinkWithoutReplace(const std::string& from, const std::string& to,
                            bool& nameTaken) override;

 private:
  // The host directory that the directory components of a prepared path
  // lead to.
  Status ResolveDirectory(const std::vector<std::string_view>& components,
                          std::string& directory) const;
  // How many leading `components` spell the working directory's DOS form.
  size_t WorkingDirectoryPrefix(
      const std::vector<std::string_view>& components) const;

  std::string workingDirectory_;
  std::vector<std::string> workingHostNames_;
  std::vector<std::string> workingDosNames_;
  unsigned hiddenFilesCreated_ = 0;
  // The hidden file made last, until it is deleted: a signal that ends the
  // run meanwhile removes it (platform/signal_ending.h).
  std::string hiddenBeingWritten_;
};

}  // namespace kestro::platform
