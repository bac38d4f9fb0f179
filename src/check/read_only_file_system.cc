// SPDX-License-Identifier: GPL-2.0-or-later
#include "check/read_only_file_system.h"

#include "platform/dos_messages.h"

namespace kestro {

using platform::Status;

// Wraps another file system so that a check can look through it without changing anything.
// Lookups, reads, sizes and closes go straight to the wrapped one, with its handles and statuses
// passed through as they are. The operations that write are answered here and do not reach it;
// those that return a status share the one from Refuse.
Status ReadOnlyFileSystem::Resolve(std::string_view preparedPath, platform::HostPath& path) {
  return viewed_.Resolve(preparedPath, path);
}

Status ReadOnlyFileSystem::FindFiles(std::string_view preparedPattern, std::vector<platform::FoundFile>& found) {
  return viewed_.FindFiles(preparedPattern, found);
}

Status ReadOnlyFileSystem::FindFileNames(std::string_view preparedPattern, std::vector<std::string>& aliases) {
  return viewed_.FindFileNames(preparedPattern, aliases);
}

Status ReadOnlyFileSystem::FindNames(std::string_view preparedPattern, std::vector<platform::NameCells>& names) {
  return viewed_.FindNames(preparedPattern, names);
}

Status ReadOnlyFileSystem::IsReadOnly(const std::string& hostPath, bool& readOnly) {
  return viewed_.IsReadOnly(hostPath, readOnly);
}

Status ReadOnlyFileSystem::IsTrustedOwner(platform::FileHandle handle, bool& trusted) {
  return viewed_.IsTrustedOwner(handle, trusted);
}

Status ReadOnlyFileSystem::Open(const std::string& hostPath, platform::Access access,
                                platform::FileHandle& handle) {
  // Refused before the wrapped file system sees the call, so no handle that could write is ever
  // given out.
  if (access != platform::Access::Read) return Refuse();
  return viewed_.Open(hostPath, access, handle);
}

Status ReadOnlyFileSystem::ReadAt(platform::FileHandle handle, int64_t offset, char* buffer, size_t size,
                                  size_t& count) {
  return viewed_.ReadAt(handle, offset, buffer, size, count);
}

Status ReadOnlyFileSystem::Size(platform::FileHandle handle, int64_t& size) { return viewed_.Size(handle, size); }

// Handles come from the wrapped file system's Open, so they have to go back to it to be released.
void ReadOnlyFileSystem::Close(platform::FileHandle handle) { viewed_.Close(handle); }

// The handle is left as the caller had it, so the returned status has to be looked at before the
// handle is used.
Status ReadOnlyFileSystem::Create(const std::string&, platform::FileHandle&) { return Refuse(); }

Status ReadOnlyFileSystem::CreateHidden(const std::string&, platform::FileHandle&, std::string&) {
  return Refuse();
}

Status ReadOnlyFileSystem::WriteAt(platform::FileHandle, int64_t, std::string_view) { return Refuse(); }

Status ReadOnlyFileSystem::AppendAt(platform::FileHandle, int64_t, std::string_view) { return Refuse(); }

Status ReadOnlyFileSystem::Truncate(platform::FileHandle, int64_t) { return Refuse(); }

Status ReadOnlyFileSystem::Sync(platform::FileHandle) { return Refuse(); }

Status ReadOnlyFileSystem::SyncFileSystem(const std::string&) { return Refuse(); }

Status ReadOnlyFileSystem::Delete(const std::string&) { return Refuse(); }

// The flag is not set on this refusal; only the status tells the caller that no link was made.
Status ReadOnlyFileSystem::LinkWithoutReplace(const std::string&, const std::string&, bool&) { return Refuse(); }

// With no status to return, this cannot refuse and does nothing instead. The temporary files stay
// in place, where NoteTemporaries can still find and name them.
void ReadOnlyFileSystem::RemoveAbandonedHidden(const std::string&) {}

// Callers see an ordinary failed status with the message for denied permission, so a refusal takes
// the same path as a real one from the platform.
Status ReadOnlyFileSystem::Refuse() { return Status::Failed(msg::PermissionDenied); }

}  // namespace kestro
