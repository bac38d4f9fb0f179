// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/archive_library.h"

#include <gtest/gtest.h>

#include <string>

#include "helpers/zip_archive.h"

namespace kestro::platform {
namespace {

// Checks the run-time loading of libarchive through DynamicArchiveLibrary, both when it works and
// when it fails. Load hands out a pointer to a table of functions, and a second Load must give the
// same table. The table is then used in the order libarchive asks for: create a reader, enable the
// format, open the memory, step through headers and data, and free the reader. The failing test
// needs the linker's reason and the advice on what to install in one message.
TEST(ArchiveLibraryTest, LoadsOnceAndItsFunctionsUnpackAnArchive) {
  DynamicArchiveLibrary library;
  const ArchiveFunctions* functions = nullptr;
  ASSERT_TRUE(library.Load(functions).ok());
  ASSERT_NE(functions, nullptr);
  const ArchiveFunctions* again = nullptr;
  ASSERT_TRUE(library.Load(again).ok());
  EXPECT_EQ(again, functions);

  std::string packed = testing::ZipArchive({{"lists/", ""}, {"lists/NODELIST.052", "Zone,2,E,E,Z,-,300\r\n"}});
  archive* reader = functions->readNew();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(functions->supportFormatZip(reader), ARCHIVE_OK);
  // The reader works on the bytes in place, so packed must stay alive and unchanged until
  // readFree.
  ASSERT_EQ(functions->openMemory(reader, packed.data(), packed.size()), ARCHIVE_OK)
      << functions->errorString(reader);
  archive_entry* entry = nullptr;
  ASSERT_EQ(functions->nextHeader(reader, &entry), ARCHIVE_OK);
  // The directory comes as an entry of its own, so code looking for a list has to pass over
  // entries that are not regular files.
  EXPECT_EQ(functions->entryFiletype(entry), static_cast<mode_t>(AE_IFDIR));
  ASSERT_EQ(functions->nextHeader(reader, &entry), ARCHIVE_OK);
  EXPECT_EQ(functions->entryFiletype(entry), static_cast<mode_t>(AE_IFREG));
  // Zeroed and larger than the member, so the 20 bytes read (18 characters and CR LF) are followed
  // by a NUL and can be taken as a C string.
  char member[64] = {};
  EXPECT_EQ(functions->readData(reader, member, sizeof member), 20);
  EXPECT_EQ(std::string(member), "Zone,2,E,E,Z,-,300\r\n");
  EXPECT_EQ(functions->nextHeader(reader, &entry), ARCHIVE_EOF);
  EXPECT_EQ(functions->readFree(reader), ARCHIVE_OK);
}

// Two ways to fail: the file cannot be opened, or it opens but lacks the functions. Both must
// leave the caller's pointer null.
TEST(ArchiveLibraryTest, AMissingOrAWrongLibrarySaysWhatToInstall) {
  const struct {
    const char* soname;
    std::string_view linkerSays;
  } rows[] = {
      {"libarchive.so.0-not-installed", "libarchive.so.0-not-installed: cannot open shared object file"},
      // A library that loads but is none of libarchive's.
      {"libm.so.6", "undefined symbol: archive_read_new"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.soname);
    DynamicArchiveLibrary library(row.soname);
    const ArchiveFunctions* functions = nullptr;
    StreamStatus status = library.Load(functions);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(functions, nullptr);
    // The linker's text is searched for and not compared whole, because what surrounds it can
    // differ between systems.
    EXPECT_NE(status.reason().find(row.linkerSays), std::string::npos) << status.reason();
    EXPECT_TRUE(status.reason().ends_with(std::string("; a packed list needs ") + row.soname +
                                          ": install the Debian package libarchive13"))
        << status.reason();
    // Tried once: the same answer again, without the linker's next error.
    EXPECT_EQ(library.Load(functions).reason(), status.reason());
  }
}

}  // namespace
}  // namespace kestro::platform
