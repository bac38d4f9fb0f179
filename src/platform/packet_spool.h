// SPDX-License-Identifier: GPL-2.0-or-later
// The spool of the file-request hook: a directory inside the node directory
// where each answer waits as a packet file until the mailer has sent it (and
// erased it), or until a run delivers what was left over. Names are the
// packets' own, eight hexadecimal digits and ".pkt"; nothing else in the
// directory is touched, and nothing is looked up by DOS alias: the mailer is
// handed the host path itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_error.h"

namespace kestro::platform {

// The spool directory's name in the node directory.
inline constexpr std::string_view SpoolDirectoryName = "spool";

// The largest packet a spool hands back: an answer is far smaller (its text
// is at most 32,767 bytes).
inline constexpr size_t MaxSpooledPacketSize = 64 * 1024;

// A packet still in the spool this long after it was written belongs to a
// session long over (sessions last minutes): the mailer will not send it,
// and the next run delivers it through the netmail directory instead. One
// younger than that is left alone, since the mailer may be sending it.
inline constexpr int64_t LeftoverAgeSeconds = 60 * 60;

struct SpooledPacket {
  std::string name;    // such as "6a5c0d1e.pkt"
  int64_t ageSeconds;  // since it was last written, by the host's clock
};

class PacketSpool {
 public:
  virtual ~PacketSpool() = default;

  // The spool directory's host path.
  virtual const std::string& Directory() const = 0;

  // Writes `bytes` as a new packet under a name no file of the spool has,
  // whole or not at all (a hidden file written, synced, then linked to the
  // name), creating the spool directory (mode 0777 under the umask) when it
  // is missing.
  // Success: `name` is the packet's name.
  // Failures: as HostFailure maps; "Path/File access error" when the spool is
  // no directory of the running user (a link, another user's directory).
  virtual Status Put(std::string_view bytes, std::string& name) = 0;

  // The packets of the spool (regular files named as Put names them), in
  // name order; none when the spool directory is missing.
  // Failures: "Path/File access error" when the spool is no directory of
  // the running user; a listing failed as HostFailure maps it.
  virtual Status List(std::vector<SpooledPacket>& packets) = 0;

  // The bytes of packet `name`; a link is not followed.
  // Failures: "File not found" when it is gone, "Path/File access error"
  // when it is larger than MaxSpooledPacketSize, and as HostFailure maps.
  virtual Status Read(const std::string& name, std::string& bytes) = 0;

  // Removes packet `name`. Failures: "File not found" when it is gone, and
  // as HostFailure maps.
  virtual Status Remove(const std::string& name) = 0;
};

// Whether `name` is one a packet of the spool has: eight hexadecimal digits
// (lower case) and ".pkt".
bool IsSpooledPacketName(std::string_view name);

// The spool directory of the node directory `nodeDirectory` on the host.
class PosixPacketSpool final : public PacketSpool {
 public:
  explicit PosixPacketSpool(const std::string& nodeDirectory);

  const std::string& Directory() const override { return directory_; }
  Status Put(std::string_view bytes, std::string& name) override;
  Status List(std::vector<SpooledPacket>& packets) override;
  Status Read(const std::string& name, std::string& bytes) override;
  Status Remove(const std::string& name) override;

 private:
  Status MakeSureOfDirectory();
  // Whether the spool, which exists, is a directory of the running user.
  Status OwnDirectory() const;
  // Writes the hidden file whose name Put links to a packet's.
  Status WriteHidden(std::string_view bytes, std::string& hidden);

  std::string directory_;
  unsigned hiddenFilesCreated_ = 0;
};

}  // namespace kestro::platform
