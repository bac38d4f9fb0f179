// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/error_output.h"

#include <unistd.h>

#include <cerrno>

namespace kestro::platform {

// Bytes go unbuffered to a descriptor that is borrowed, never closed here.
PosixErrorOutput::PosixErrorOutput() : PosixErrorOutput(STDERR_FILENO) {}

PosixErrorOutput::PosixErrorOutput(int fd) : fd_(fd), isTerminal_(isatty(fd) == 1) {}

PosixErrorOutput PosixErrorOutput::StandardOutput() { return PosixErrorOutput(STDOUT_FILENO); }

void PosixErrorOutput::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      // After a partial write the loop sends only the rest.
      bytes.remove_prefix(static_cast<size_t>(written));
    } else if (written == 0 || errno != EINTR) {
      return;
    }
  }
}

}  // namespace kestro::platform
