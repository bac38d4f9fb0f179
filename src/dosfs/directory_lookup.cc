#include "dosfs/directory_lookup.h"

#include "dosfs/prepare_path.h"

#include "platform/dos_name.h"
#include "platform/file_system.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

constexpr std::string_view EveryFile = "*.*";
}  // namespace

DirectoryLookup::DirectoryLookup(platform::FileSystem& fs) : fs_(fs) {}

Text DirectoryLookup::FindFirstFile(std::string_view pattern, CallSite where) {
  std::vector<platform::FoundFile> found;
  ConcerningFile(pattern, 0, [&] {
    Text prepared = PreparePath(fs_, pattern, where);
    if (platform::IsSeparator(prepared.back())) prepared += EveryFile;
    platform::Status listed = fs_.FindFiles(prepared, found);
    if (listed.IsDeviceFailure()) StopWithFailure(listed.message(), where);
  });
  names_.clear();
  for (platform::FoundFile& file : found) names_.push_back(std::move(file.alias));
  next_ = 0;
  running_ = true;
  return FindNextFile(where);
}

Text DirectoryLookup::FindNextFile(CallSite where) {
  if (!running_) StopWithFailure(msg::IllegalFunctionCall, where);
  if (next_ == names_.size()) {
    running_ = false;
    return Text();
  }
  return names_[next_++];
}

bool DirectoryLookup::FileExists(std::string_view name, CallSite where) {
  return !FindFirstFile(name, where).empty();
}

}  // namespace kestro
