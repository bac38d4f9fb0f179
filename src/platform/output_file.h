// SPDX-License-Identifier: GPL-2.0-or-later
// A file replaced whole or not at all (the converted requests, so that a
// KESTRO run reading them never sees half a conversion; the hook's response
// file, read by the mailer), or standard output. The file is written under a
// hidden name in its own directory (a name beginning with "." has no 8.3
// alias, so KESTRO never sees it), synced and renamed over the old file at
// the end; a run that fails leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>

#include "platform/stream_files.h"

namespace kestro::platform {

class OutputFile {
 public:
  // `path` empty: standard output.
  OutputFile(platform::StreamFiles& files, std::string path);

  // Creates the hidden file beside `path` (nothing for standard output).
  // Failures: those of StreamFiles::CreateBeside.
  platform::StreamStatus Open();

  // Adds `bytes`, written in large blocks. The first failure is kept; later
  // writes do nothing, and Commit reports it.
  void Write(std::string_view bytes);
  bool failed() const { return !status_.ok(); }

  // Writes what is left, syncs and closes the file and renames it over
  // `path`. Failures: a write, the sync, the close or the rename; the
  // hidden file is then removed and `path` is as it was.
  platform::StreamStatus Commit();

  // Drops what was written: the hidden file is removed, `path` untouched.
  void Abandon();

  // The name to show in messages: the path, or "standard output".
  std::string DisplayName() const;

 private:
  void Flush();

  platform::StreamFiles& files_;
  std::string path_;
  std::string hiddenPath_;
  std::string replaced_;  // the file the hidden one replaces
  platform::StreamHandle handle_ = -1;
  bool open_ = false;
  std::string pending_;
  platform::StreamStatus status_;
};

}  // namespace kestro::platform
