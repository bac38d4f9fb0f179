// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/archive_library.h"

#include <dlfcn.h>

#include <utility>

namespace kestro::platform {
namespace {

// The dynamic linker's own description of its last failure.
std::string LinkerError() {
  const char* why = dlerror();
  return why != nullptr ? why : "unknown error";
}

// `name` of `library` as `function`, whose type archive.h declares.
template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  void* address = dlsym(library, name);
  if (address == nullptr) return false;
  function = reinterpret_cast<Function>(address);
  return true;
}

// Every function of `functions` from `library`; false at the first one
// missing.
bool FindAll(void* library, ArchiveFunctions& functions) {
  return Find(library, "archive_read_new", functions.readNew) &&
         Find(library, "archive_read_support_format_zip", functions.supportFormatZip) &&
         Find(library, "archive_read_open_memory", functions.openMemory) &&
         Find(library, "archive_read_next_header", functions.nextHeader) &&
         Find(library, "archive_read_data", functions.readData) &&
         Find(library, "archive_error_string", functions.errorString) &&
         Find(library, "archive_read_free", functions.readFree) &&
         Find(library, "archive_entry_filetype", functions.entryFiletype);
}

}  // namespace

DynamicArchiveLibrary::DynamicArchiveLibrary(std::string soname) : soname_(std::move(soname)) {}

StreamStatus DynamicArchiveLibrary::Load(const ArchiveFunctions*& functions) {
  if (!loaded_) loaded_ = Open();
  if (loaded_->ok()) functions = &functions_;
  return *loaded_;
}

// A library that lacks a function is left loaded: its constructors have
// run, and unloading a library is never quite safe.
StreamStatus DynamicArchiveLibrary::Open() {
  void* library = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library != nullptr && FindAll(library, functions_)) return {};
  return StreamStatus::Failed(LinkerError() + "; a packed list needs " + soname_ + ": install the Debian package " +
                              std::string(ArchiveLibraryPackage));
}

}  // namespace kestro::platform
