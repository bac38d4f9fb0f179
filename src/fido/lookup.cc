#include "fido/lookup.h"

#include <algorithm>

#include "platform/dos_name.h"
#include "platform/file_system.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/number.h"

namespace kestro {
namespace {

constexpr std::string_view EveryFile = "*.*";
constexpr std::string_view StoredMessages = "\\*.MSG";

int16_t MessageNumberOf(std::string_view name) {
  return ToInt16(ParseNumber(name.substr(0, name.find('.'))));
}

}  // namespace

DirectoryLookup::DirectoryLookup(platform::FileSystem& fs) : fs_(fs) {}

Text DirectoryLookup::FindFirstFile(std::string_view pattern, CallSite where) {
  Text prepared = PreparePath(fs_, pattern, where);
  if (platform::IsSeparator(prepared.back())) prepared += EveryFile;
  std::vector<platform::FoundFile> found;
  platform::Status listed = fs_.FindFiles(prepared, found);
  if (listed.IsDeviceFailure()) StopWithFailure(listed.message(), where);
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

int16_t HighestMessageNumber(DirectoryLookup& lookup, std::string_view netmailDir) {
  return InModule(Module::Fido, [&] {
    int16_t highest = 0;
    Text name = lookup.FindFirstFile(ConcatText(netmailDir, StoredMessages));
    for (int examined = 1; !name.empty(); ++examined) {
      highest = std::max(highest, MessageNumberOf(name));
      if (examined == MaxNamesExamined) break;
      name = lookup.FindNextFile();
    }
    return highest;
  });
}

}  // namespace kestro
