// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

#include "platform/signal_ending.h"

namespace kestro::platform {
namespace {

// Long enough for a key still held from the work before the failure to be
// released and then discarded, short enough not to be noticed.
constexpr std::chrono::milliseconds KeyWaitPause{500};

constexpr std::string_view HideCursorSequence = "\x1b[?25l";
constexpr std::string_view ShowCursorSequence = "\x1b[?25h";

// Standard output may have been left non-blocking by whoever started us.
void WaitUntilWritable(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

PosixTerminal::PosixTerminal() : PosixTerminal(STDIN_FILENO, STDOUT_FILENO) {}

PosixTerminal::PosixTerminal(int inputFd, int outputFd)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      standardInputIsTerminal_(isatty(inputFd) == 1),
      standardOutputIsTerminal_(isatty(outputFd) == 1) {}

TerminalSize PosixTerminal::Size() const {
  winsize size{};
  if (ioctl(outputFd_, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

void PosixTerminal::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(outputFd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitUntilWritable(outputFd_);
    } else if (written == 0 || errno != EINTR) {
      if (firstWriteFailure_.empty()) firstWriteFailure_ = std::strerror(written == 0 ? EIO : errno);
      return;
    }
  }
}

void PosixTerminal::HideCursor() {
  cursorHidden_ = true;
  RegisterSignalEnding();
  Write(HideCursorSequence);
}

void PosixTerminal::ShowCursor() {
  Write(ShowCursorSequence);
  cursorHidden_ = false;
  RegisterSignalEnding();
}

void PosixTerminal::EndOnSignalWith(std::string_view bytes) {
  endingBytes_ = bytes;
  RegisterSignalEnding();
}

bool PosixTerminal::TakeContinued() {
  if (!platform::TakeContinued()) return false;
  if (cursorHidden_) Write(HideCursorSequence);
  return true;
}

void PosixTerminal::RegisterSignalEnding() {
  std::string bytes = endingBytes_;
  if (cursorHidden_) bytes += ShowCursorSequence;
  SetSignalEndingOutput(outputFd_, bytes);
}

int PosixTerminal::WaitForKey() {
  if (!standardInputIsTerminal_) return -1;
  std::this_thread::sleep_for(KeyWaitPause);
  termios saved{};
  if (tcgetattr(inputFd_, &saved) != 0) return -1;
  SetSignalEndingSettings(inputFd_, saved);
  termios keyMode = saved;
  // ISIG off as well: Ctrl-C is then a key like any other, and the settings
  // are always restored.
  keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;
  // TCSAFLUSH discards the keys typed so far.
  tcsetattr(inputFd_, TCSAFLUSH, &keyMode);
  unsigned char key = 0;
  ssize_t got;
  while ((got = read(inputFd_, &key, 1)) < 0 && errno == EINTR) {
  }
  // The rest of a key that sends several bytes (arrows, function keys).
  tcflush(inputFd_, TCIFLUSH);
  tcsetattr(inputFd_, TCSANOW, &saved);
  ClearSignalEndingSettings();
  return got == 1 ? key : -1;
}

}  // namespace kestro::platform
