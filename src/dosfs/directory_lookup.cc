// SPDX-License-Identifier: GPL-2.0-or-later
#include "dosfs/directory_lookup.h"

#include <algorithm>

#include "dosfs/prepare_path.h"

#include "platform/dos_name.h"
#include "platform/file_system.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

// Stands in for a missing last component, so a pattern prepared as "C:\MAIL\" is looked up as
// "C:\MAIL\*.*".
constexpr std::string_view EveryFile = "*.*";
}  // namespace

NameSet::NameSet(std::vector<platform::NameCells> names) : cells_(std::move(names)) {
  // Holds searches by halves, so cells_ must stay sorted; a name that comes twice does no harm.
  std::sort(cells_.begin(), cells_.end());
}

bool NameSet::Holds(std::string_view name) const {
  return std::binary_search(cells_.begin(), cells_.end(), platform::CellsOf(name));
}

DirectoryLookup::DirectoryLookup(platform::FileSystem& fs) : fs_(fs) {}

Text DirectoryLookup::FindFirstFile(std::string_view pattern, Step where) {
  std::vector<Text> names;
  ConcerningFile(pattern, 0, [&] {
    Text prepared = PreparePath(fs_, pattern, where);
    if (platform::IsSeparator(prepared.back())) prepared += EveryFile;
    platform::Status listed = fs_.FindFileNames(prepared, names);
    if (listed.StopsLookups()) StopWithFailure(listed.message(), where);
  });
  // Replaced only after the listing is through, so a lookup that stops on a failure leaves the
  // earlier one as it was.
  names_ = std::move(names);
  next_ = 0;
  // Set even when nothing matched: FindNextFile then returns the empty text and ends the lookup,
  // instead of stopping with "Illegal function call".
  running_ = true;
  return FindNextFile(where);
}

Text DirectoryLookup::FindNextFile(Step where) {
  if (!running_) StopWithFailure(msg::IllegalFunctionCall, where);
  if (next_ == names_.size()) {
    running_ = false;
    names_ = std::vector<Text>();  // freed: a netmail directory may hold tens of thousands of names
    return Text();
  }
  return names_[next_++];
}

NameSet DirectoryLookup::NamesTaken(std::string_view pattern, Step where) {
  std::vector<platform::NameCells> names;
  ConcerningFile(pattern, 0, [&] {
    Text prepared = PreparePath(fs_, pattern, where);
    if (platform::IsSeparator(prepared.back())) prepared += EveryFile;
    platform::Status listed = fs_.FindNames(prepared, names);
    if (listed.StopsLookups()) StopWithFailure(listed.message(), where);
    // Names gathered before the refusal are dropped, so that the set is empty rather than partial.
    if (!listed.ok()) names.clear();
  });
  return NameSet(std::move(names));
}

bool DirectoryLookup::FileExists(std::string_view name, Step where) {
  // A hit leaves the new lookup running: a later FindNextFile goes on from `name`, not from the
  // earlier pattern.
  return !FindFirstFile(name, where).empty();
}

}  // namespace kestro
