// What the benchmarks share: a temporary node directory, mailer log lines of
// the shape the scan meets (a 12-byte flag-and-time prefix, 30 to 90 bytes,
// now and then a "SysOp:", "IMFILREQ" or From line) and pending entries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::bench {

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const;
  void Write(std::string_view name, std::string_view bytes) const;
  void MakeDirectory(std::string_view name) const;

 private:
  std::string path_;
};

// `count` log lines (no line ends), the same every time. About one line in
// a hundred is a request: an "IMFILREQ" line, then a From line.
std::vector<std::string> MailerLogLines(size_t count);

// The lines, each followed by CR LF.
std::string CrLfJoined(const std::vector<std::string>& lines);

// A pending-list entry "zone:net/node  |NAME   |" as dispatch reads it back,
// trimmed and upper-cased; distinct numbers give distinct entries.
std::string PendingEntry(int number);

}  // namespace kestro::bench
