// SPDX-License-Identifier: GPL-2.0-or-later
// The outcome of a call into the host, and the one table that turns host
// errors (errno values) into the DOS failure messages that the rest of the
// system reports. Calls of the platform layer never stop the run themselves:
// they hand back a Status, and the caller decides whether the run stops.
#pragma once

#include <span>
#include <string_view>

namespace kestro::platform {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  // A failure with one of the DOS messages of platform/dos_messages.h (msg::).
  static Status Failed(std::string_view message) { return Status(message); }
  // "Path/File access error" for a file or link that belongs to a user whom
  // a run does not trust (file_system.h says whom).
  static Status Distrusted();

  bool ok() const { return message_.empty(); }
  // The DOS message; empty on success.
  std::string_view message() const { return message_; }

  // The device itself failed (not ready, unknown medium, I/O error, ...),
  // as opposed to a refusal of the name, the path or the access asked for.
  bool IsDeviceFailure() const;
  // A lookup reports only a device failure or a refused trust as a failure:
  // any other refusal is a file it does not find.
  bool StopsLookups() const { return distrusted_ || IsDeviceFailure(); }
  bool IsDistrusted() const { return distrusted_; }
  // The host refused the access asked for (permissions, a directory, a
  // write-protected medium); asking for less may succeed.
  bool IsAccessRefusal() const;

 private:
  explicit Status(std::string_view message, bool distrusted = false)
      : message_(message), distrusted_(distrusted) {}
  std::string_view message_;
  bool distrusted_ = false;
};

// What a failing call was working on: a missing entry (ENOENT) is "Path not
// found" when it is a directory named in a path, "File not found" when it is
// the file itself.
enum class ErrorSubject { File, Directory };

// The failure that host error `error` (an errno value) stands for. Any error
// the table does not name is "Device I/O error", as DOS reports any other
// failure of the device.
Status HostFailure(int error, ErrorSubject subject = ErrorSubject::File);

// The table itself, one row per host error the system names, for the tests
// that hold it to its rules.
struct HostErrorRow {
  int error;
  std::string_view message;
};
std::span<const HostErrorRow> HostErrorTable();

}  // namespace kestro::platform
