// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace kestro::platform {
namespace {

using namespace std::chrono_literals;

// Both ends of a pseudo-terminal: the program sees the slave as its
// terminal, the test plays the operator on the master.
class PseudoTerminal {
 public:
  // A failed openpty leaves both ends at -1, so that ok() is false and the destructor closes
  // nothing; the tests assert ok() before they use either end.
  PseudoTerminal() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      master_ = slave_ = -1;
    }
  }
  ~PseudoTerminal() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  bool ok() const { return master_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }

  void Type(std::string_view keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // What the terminal shows, as far as it begins within `wait`.
  std::string Screen(std::chrono::milliseconds wait) {
    std::string shown;
    pollfd entry{master_, POLLIN, 0};
    char buffer[256];
    // The first poll waits up to `wait`; once something has been shown, 20 ms of silence end the
    // reading. What is read is gone from the master, so a later call returns only what came after
    // it.
    while (poll(&entry, 1, shown.empty() ? static_cast<int>(wait.count()) : 20) > 0) {
      ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      shown.append(buffer, static_cast<size_t>(got));
    }
    return shown;
  }

  // The modes belong to the terminal and not to a descriptor, so what PosixTerminal sets through
  // its own use of the slave is seen here.
  tcflag_t LocalModes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes.c_lflag;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

bool WaitFor(auto condition) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(PosixTerminalTest, TellsTerminalsFromOtherFiles) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  PosixTerminal onTerminal(pty.slave(), pty.slave());
  PosixTerminal onPipe(pipeEnds[0], pipeEnds[1]);
  EXPECT_TRUE(onTerminal.StandardOutputIsTerminal());
  EXPECT_TRUE(onTerminal.StandardInputIsTerminal());
  EXPECT_FALSE(onPipe.StandardOutputIsTerminal());
  EXPECT_FALSE(onPipe.StandardInputIsTerminal());
  // The pipe is empty and its write end still open: a read would block, so the -1 has to come
  // without one.
  EXPECT_EQ(onPipe.WaitForKey(), -1);

  winsize size{30, 100, 0, 0};
  ASSERT_EQ(ioctl(pty.master(), TIOCSWINSZ, &size), 0);
  EXPECT_EQ(onTerminal.Size().rows, 30);
  EXPECT_EQ(onTerminal.Size().columns, 100);
  EXPECT_EQ(onPipe.Size().rows, 0);

  onPipe.Write("bytes\r\n");
  char buffer[16] = {};
  // Five letters, CR and LF are 7 bytes; the zeroed buffer ends the string for the comparison
  // after it.
  EXPECT_EQ(read(pipeEnds[0], buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "bytes\r\n");
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST(PosixTerminalTest, CursorSequencesReachTheTerminal) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  PosixTerminal terminal(pty.slave(), pty.slave());
  terminal.HideCursor();
  terminal.ShowCursor();
  EXPECT_EQ(pty.Screen(200ms), "\x1b[?25l\x1b[?25h");
}

// Keys typed before the wait are dropped; the key that ends it is not
// shown; the terminal is left in the modes it had.
TEST(PosixTerminalTest, KeyWaitDiscardsTypedAheadAndRestoresTheTerminal) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  tcflag_t before = pty.LocalModes();
  ASSERT_TRUE(before & ICANON);
  ASSERT_TRUE(before & ECHO);
  pty.Type("x");
  // Seeing the echo shows that the terminal has taken in the x before the wait starts, so it is
  // truly typed ahead.
  ASSERT_EQ(pty.Screen(1000ms).substr(0, 1), "x") << "typed ahead, echoed";

  PosixTerminal terminal(pty.slave(), pty.slave());
  int key = 0;
  std::thread wait([&] { key = terminal.WaitForKey(); });
  // The k is typed only once line mode is off, as a key typed sooner could be dropped with the x.
  // A timeout fails an EXPECT, not an ASSERT: returning here with the thread unjoined would end
  // the whole test program.
  EXPECT_TRUE(WaitFor([&] { return !(pty.LocalModes() & ICANON); }));
  pty.Type("k");
  wait.join();
  EXPECT_EQ(key, 'k');
  EXPECT_EQ(pty.LocalModes(), before);
  EXPECT_EQ(pty.Screen(100ms).find('k'), std::string::npos) << "not echoed";
}

}  // namespace
}  // namespace kestro::platform
