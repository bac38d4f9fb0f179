// The outcome of a call into the host, and the one table that turns host
// errors (errno values) into the DOS failure messages that the rest of the
// system reports. Calls of the platform layer never stop the run themselves:
// they hand back a Status, and the caller decides whether the run stops.
#pragma once

#include <string_view>

namespace kestro::platform {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  // A failure with one of the DOS messages of platform/dos_messages.h (msg::).
  static Status Failed(std::string_view message) { return Status(message); }

  bool ok() const { return message_.empty(); }
  // The DOS message; empty on success.
  std::string_view message() const { return message_; }

  // The device itself failed (not ready, unknown medium, I/O error, ...),
  // as opposed to a refusal of the name, the path or the access asked for.
  // Lookups report only these as failures.
  bool IsDeviceFailure() const;
  // The host refused the access asked for (permissions, a directory, a
  // write-protected medium); asking for less may succeed.
  bool IsAccessRefusal() const;

 private:
  explicit Status(std::string_view message) : message_(message) {}
  std::string_view message_;
};

// What a failing call was working on: a missing entry (ENOENT) is "Path not
// found" when it is a directory named in a path, "File not found" when it is
// the file itself.
enum class ErrorSubject { File, Directory };

// The failure that host error `error` (an errno value) stands for. Any error
// the table does not name is "Device I/O error", as DOS reports any other
// failure of the device.
Status HostFailure(int error, ErrorSubject subject = ErrorSubject::File);

}  // namespace kestro::platform
