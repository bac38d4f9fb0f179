// SPDX-License-Identifier: GPL-2.0-or-later
#include "helpers/zip_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace kestro::testing {
namespace {

// Builds a ZIP archive in memory with libarchive. ZipArchive opens a writer whose output callback,
// Append, adds each block to a string, passes the members through WriteMember in order, and closes
// the writer before returning the string. The two deleters release libarchive's objects when an
// exception cuts this short.
struct ArchiveFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

la_ssize_t Append(archive*, void* target, const void* bytes, size_t size) {
  static_cast<std::string*>(target)->append(static_cast<const char*>(bytes), size);
  return static_cast<la_ssize_t>(size);
}

void Check(archive* writer, int result) {
  // libarchive's errors are negative, and ARCHIVE_WARN is -20: a warning passes, while
  // ARCHIVE_FAILED (-25) and ARCHIVE_FATAL (-30) throw.
  if (result < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer));
}

void WriteMember(archive* writer, const ZipMember& member) {
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  // A name such as "LISTS/" gives a directory of size 0, and its bytes are ignored.
  bool directory = !member.name.empty() && member.name.back() == '/';
  archive_entry_set_pathname(entry.get(), member.name.c_str());
  archive_entry_set_filetype(entry.get(), directory ? AE_IFDIR : AE_IFREG);
  archive_entry_set_perm(entry.get(), directory ? 0755 : 0644);
  archive_entry_set_size(entry.get(), directory ? 0 : static_cast<la_int64_t>(member.bytes.size()));
  Check(writer, archive_write_header(writer, entry.get()));
  if (!directory && archive_write_data(writer, member.bytes.data(), member.bytes.size()) < 0) {
    throw std::runtime_error(archive_error_string(writer));
  }
}

}  // namespace

std::string ZipArchive(const std::vector<ZipMember>& members) {
  // Declared before the writer so that it outlives it: freeing an unclosed writer can still call
  // Append.
  std::string bytes;
  std::unique_ptr<archive, ArchiveFree> writer(archive_write_new());
  Check(writer.get(), archive_write_set_format_zip(writer.get()));
  // A last block size of 1 keeps libarchive from padding the end of the archive.
  Check(writer.get(), archive_write_set_bytes_in_last_block(writer.get(), 1));
  Check(writer.get(), archive_write_open(writer.get(), &bytes, nullptr, Append, nullptr));
  for (const ZipMember& member : members) WriteMember(writer.get(), member);
  // Closing writes the ZIP central directory and flushes what is buffered, so bytes is complete
  // only after it.
  Check(writer.get(), archive_write_close(writer.get()));
  return bytes;
}

}  // namespace kestro::testing
