// SPDX-License-Identifier: GPL-2.0-or-later
// The archive library (libarchive), which unpacks the ZIP archives that
// networks publish their nodelists in. It is loaded the first time a
// packed list is read, not linked: it pulls in a dozen more libraries
// (XML, ICU, every compressor) that would otherwise be mapped into every
// run, a megabyte or three of resident memory for nothing on a node whose
// lists are plain or that has none. The functions used are resolved by
// name into a table whose types are those of the library's own header, so
// that a prototype that changes fails the build here.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/stream_files.h"

namespace kestro::platform {

// The shared library by its soname, and the Debian package that has it.
inline constexpr std::string_view ArchiveLibraryName = "libarchive.so.13";
inline constexpr std::string_view ArchiveLibraryPackage = "libarchive13";

// What of the library is called, by the names of archive.h.
struct ArchiveFunctions {
  decltype(&::archive_read_new) readNew = nullptr;
  decltype(&::archive_read_support_format_zip) supportFormatZip = nullptr;
  decltype(&::archive_read_open_memory) openMemory = nullptr;
  decltype(&::archive_read_next_header) nextHeader = nullptr;
  decltype(&::archive_read_data) readData = nullptr;
  decltype(&::archive_error_string) errorString = nullptr;
  decltype(&::archive_read_free) readFree = nullptr;
  decltype(&::archive_entry_filetype) entryFiletype = nullptr;
};

class ArchiveLibrary {
 public:
  virtual ~ArchiveLibrary() = default;

  // The library's functions, loaded at the first call and kept.
  // Failures: the library cannot be loaded, or lacks one of the functions;
  // the reason says which package to install.
  virtual StreamStatus Load(const ArchiveFunctions*& functions) = 0;
};

// The library found by the dynamic linker, by soname, loaded once and kept
// until the process ends (as a linked library would be).
class DynamicArchiveLibrary final : public ArchiveLibrary {
 public:
  // `soname` is the library to load; another than ArchiveLibraryName only
  // to see how a missing or a wrong library is reported.
  explicit DynamicArchiveLibrary(std::string soname = std::string(ArchiveLibraryName));
  StreamStatus Load(const ArchiveFunctions*& functions) override;

 private:
  StreamStatus Open();

  std::string soname_;
  ArchiveFunctions functions_;
  std::optional<StreamStatus> loaded_;  // the outcome, once tried
};

}  // namespace kestro::platform
