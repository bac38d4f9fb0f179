// SPDX-License-Identifier: GPL-2.0-or-later
// Plain host files as the companion programs use them: inputs read from the
// start to the end in chunks (a named file or standard input), and an output
// that replaces a file whole or not at all (a new file written beside it,
// synced, then renamed over it), or standard output.
//
// Unlike the DOS file layer (platform/file_system.h) names are host paths
// taken as given, and a failure carries the host's own description of the
// error (strerror), since these programs speak to a Unix operator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace kestro::platform {

// The outcome of one call: ok, or failed with the host's description.
class [[nodiscard]] StreamStatus {
 public:
  StreamStatus() = default;
  static StreamStatus Failed(std::string reason) { return StreamStatus(std::move(reason)); }

  bool ok() const { return reason_.empty(); }
  // Such as "No such file or directory"; empty on success.
  const std::string& reason() const { return reason_; }

 private:
  explicit StreamStatus(std::string reason) : reason_(std::move(reason)) {}
  std::string reason_;
};

// A number that StreamFiles hands out for an open input or output.
using StreamHandle = int;

// How the hidden files that CreateBeside makes are named: by the process
// id and a count, so that one a killed process left is known as such.
inline constexpr std::string_view ConvertTemporaryPrefix = ".convert-";
inline constexpr std::string_view ConvertTemporarySuffix = ".tmp";

class StreamFiles {
 public:
  virtual ~StreamFiles() = default;

  // Opens the file at host path `path` for reading.
  // Failures: the host's reason, such as "No such file or directory",
  // "Permission denied" or "Is a directory"; a FIFO, socket or device is
  // refused as no regular file (it may never end, or never begin).
  virtual StreamStatus OpenInput(const std::string& path, StreamHandle& handle) = 0;

  // The process's standard input, read as any other input.
  virtual StreamHandle StandardInput() = 0;

  // Reads up to `size` bytes into `buffer`.
  // Success: `count` bytes; 0 only at the end of the input.
  // Failures: a read error, such as "Input/output error".
  virtual StreamStatus Read(StreamHandle handle, char* buffer, size_t size, size_t& count) = 0;

  // Closes an input (standard input stays open).
  virtual void CloseInput(StreamHandle handle) = 0;

  // Whether host paths `a` and `b` lead to one existing file (the same
  // device and inode), links followed.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;

  // Creates a new empty file beside the file that host path `target` (which
  // need not exist) names, under a fresh name beginning with "." (a hidden
  // file: ConvertTemporaryPrefix, the process id, "-", a count and
  // ConvertTemporarySuffix), and opens it for writing. The file `target`
  // names is `target` itself, or, when `target` is a symbolic link of the
  // running user, where it leads. It gets the mode (and, where the host
  // lets, the owner) of that file when it exists, mode 0666 under the umask
  // otherwise. First the hidden files there of processes that no longer
  // exist are removed; until this one is replaced or removed, a signal that
  // ends the process removes it (signal_ending.h).
  // Success: `path` is its host path, `replaced` that of the file it is to
  // replace.
  // Failures: the host's reason ("Permission denied", "No such file or
  // directory" for a missing directory, ...); a symbolic link of another
  // user is never written through.
  virtual StreamStatus CreateBeside(const std::string& target, StreamHandle& handle, std::string& path,
                                    std::string& replaced) = 0;

  // The process's standard output.
  virtual StreamHandle StandardOutput() = 0;

  // Writes all of `bytes`.
  // Failures: "No space left on device", "Disk quota exceeded", a broken
  // pipe and the like; some of the bytes may have been written.
  virtual StreamStatus Write(StreamHandle handle, std::string_view bytes) = 0;

  // Returns once every byte written to the file is on the medium.
  // Failures: the host's reason, a full disk included.
  virtual StreamStatus Sync(StreamHandle handle) = 0;

  // Closes an output (standard output stays open).
  // Failures: an error the host reports only on close.
  virtual StreamStatus CloseOutput(StreamHandle handle) = 0;

  // Renames `from` to `to` in one step, replacing any file `to`, and syncs
  // the directory so that the new name survives a crash.
  // REQUIRES: both in the same directory.
  virtual StreamStatus Replace(const std::string& from, const std::string& to) = 0;

  // Removes `path`; a failure is of no consequence to the caller.
  virtual void Remove(const std::string& path) = 0;
};

// The whole input at host path `path` into `bytes`, read in chunks through
// `files`, when it holds at most `most` bytes.
// Failures: OpenInput's and Read's; a longer input as "larger than 64 KiB"
// (the bound in KiB or MiB where it is a whole number of them, else in
// bytes), with only its first bytes read.
StreamStatus ReadWholeInput(StreamFiles& files, const std::string& path, size_t most, std::string& bytes);

// The real host files.
class PosixStreamFiles final : public StreamFiles {
 public:
  StreamStatus OpenInput(const std::string& path, StreamHandle& handle) override;
  StreamHandle StandardInput() override;
  StreamStatus Read(StreamHandle handle, char* buffer, size_t size, size_t& count) override;
  void CloseInput(StreamHandle handle) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  StreamStatus CreateBeside(const std::string& target, StreamHandle& handle, std::string& path,
                            std::string& replaced) override;
  StreamHandle StandardOutput() override;
  StreamStatus Write(StreamHandle handle, std::string_view bytes) override;
  StreamStatus Sync(StreamHandle handle) override;
  StreamStatus CloseOutput(StreamHandle handle) override;
  StreamStatus Replace(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;

 private:
  unsigned namesTried_ = 0;
};

}  // namespace kestro::platform
