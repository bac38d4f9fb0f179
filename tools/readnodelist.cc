// SPDX-License-Identifier: GPL-2.0-or-later
// kestro-readnodelist: reads nodelists as a run of KESTRO reads them (a
// file, or a base name whose newest .nnn or .Znn is taken), and says for
// each what it found and how long reading, checking and indexing took. For
// bench/run, which times it against grep over the same file (for a packed
// list, the archive library's loading included).
//
//   kestro-readnodelist PATH...
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "nodelist/nodelists.h"
#include "platform/archive_library.h"
#include "platform/wall_clock.h"

namespace {

using namespace kestro;

void Describe(const nodelist::TakenList& list) {
  if (!list.taken()) {
    std::printf("%s: %s\n", list.setting.path.c_str(), list.problem.c_str());
    return;
  }
  std::optional<bool> checksum = list.index.ChecksumMatches();
  std::printf("%s: day %d, %zu systems, %zu unreadable lines, checksum %s\n", list.file.path.c_str(),
              list.DayNumber(), list.index.SystemCount(), list.index.UnreadableCount(),
              !checksum ? "none" : *checksum ? "right" : "wrong");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: kestro-readnodelist PATH...\n");
    return 2;
  }
  std::vector<NodelistSetting> settings;
  for (int i = 1; i < argc; ++i) settings.push_back({argv[i], ""});
  platform::PosixDirectoryListing directories;
  platform::PosixStreamFiles files;
  platform::DynamicArchiveLibrary archives;
  platform::RealWallClock clock;
  auto start = std::chrono::steady_clock::now();
  nodelist::Nodelists lists({directories, files, archives}, settings, nodelist::ListDayOf(clock.Now()));
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  for (const nodelist::TakenList& list : lists.Lists()) Describe(list);
  std::printf("read in %.2f ms\n", elapsed.count());
  return 0;
}
