// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/signal_ending.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/exit_status.h"

namespace kestro::platform {
namespace {

constexpr int EndingSignals[] = {SIGHUP, SIGINT, SIGTERM};
// Ctrl-Z, which stops the process for a while.
constexpr int StoppingSignal = SIGTSTP;

// What a signal ending puts right; see the header for why this is static.
struct SignalEnding {
  pthread_t mainThread{};
  int outputFd = -1;
  size_t outputLength = 0;
  char output[MaxSignalEndingOutput] = {};
  bool settingsKept = false;
  int settingsFd = -1;
  termios settings{};
  char removal[PATH_MAX] = {};  // empty: none
  // Set when the process went on after a stop (TakeContinued).
  volatile sig_atomic_t continued = 0;
};

SignalEnding ending;

// Every signal a handler here takes: the handlers never run inside one
// another, and a hold keeps them all off.
sigset_t HandledSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : EndingSignals) sigaddset(&set, signal);
  sigaddset(&set, StoppingSignal);
  return set;
}

void InstallUnlessIgnored(int signal, void (*handler)(int)) {
  struct sigaction inherited = {};
  if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = HandledSignalSet();
  // Threads that only pass a signal on go on with what they were waiting for.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

// The file goes first: writing to a terminal that was stopped (Ctrl-S) can
// wait, removing a file cannot.
void PutRight() {
  if (ending.removal[0] != '\0') unlink(ending.removal);
  if (ending.settingsKept) tcsetattr(ending.settingsFd, TCSANOW, &ending.settings);
  if (ending.outputLength > 0) WriteAll(ending.outputFd, ending.output, ending.outputLength);
}

// Ends the process by `signal` with its default action. The signal is held
// off while its handler runs, so the raise stays pending until this thread
// lets it through.
[[noreturn]] void EndBy(int signal) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(ExitOnSignal(signal));  // not reached: the default action ends the process
}

extern "C" void EndBySignal(int signal) {
  if (!pthread_equal(pthread_self(), ending.mainThread)) {
    pthread_kill(ending.mainThread, signal);
    return;
  }
  PutRight();
  EndBy(signal);
}

// Stops the process as the default action of SIGTSTP does, the terminal
// left meanwhile as the end of a run leaves it (the settings of the key
// wait undone, the cursor shown, the colour reset) for the shell that takes
// it over. Going on (SIGCONT), it puts back the settings of the moment it
// stopped and marks the stop for TakeContinued; the screen is drawn again
// from there.
extern "C" void StopBySignal(int signal) {
  if (!pthread_equal(pthread_self(), ending.mainThread)) {
    pthread_kill(ending.mainThread, signal);
    return;
  }
  int savedErrno = errno;
  termios atStop{};
  bool settingsRead = ending.settingsKept && tcgetattr(ending.settingsFd, &atStop) == 0;
  if (ending.settingsKept) tcsetattr(ending.settingsFd, TCSANOW, &ending.settings);
  if (ending.outputLength > 0) WriteAll(ending.outputFd, ending.output, ending.outputLength);
  struct sigaction stopping = {}, handler = {};
  stopping.sa_handler = SIG_DFL;
  sigemptyset(&stopping.sa_mask);
  sigaction(signal, &stopping, &handler);
  // Held off while this handler runs, the raised signal stops the process
  // once it is let through, and the process goes on from there.
  raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
  sigaction(signal, &handler, nullptr);
  if (settingsRead) tcsetattr(ending.settingsFd, TCSANOW, &atStop);
  ending.continued = 1;
  errno = savedErrno;
}

}  // namespace

SignalsHeldOff::SignalsHeldOff() {
  sigset_t set = HandledSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, &before_);
}

SignalsHeldOff::~SignalsHeldOff() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void EndRunsCleanlyOnSignals() {
  ending.mainThread = pthread_self();
  for (int signal : EndingSignals) InstallUnlessIgnored(signal, EndBySignal);
  InstallUnlessIgnored(StoppingSignal, StopBySignal);
}

bool TakeContinued() {
  if (ending.continued == 0) return false;
  ending.continued = 0;
  return true;
}

void SetSignalEndingOutput(int fd, std::string_view bytes) {
  SignalsHeldOff held;
  ending.outputFd = fd;
  ending.outputLength = std::min(bytes.size(), MaxSignalEndingOutput);
  std::memcpy(ending.output, bytes.data(), ending.outputLength);
}

void SetSignalEndingSettings(int fd, const termios& settings) {
  SignalsHeldOff held;
  ending.settingsFd = fd;
  ending.settings = settings;
  ending.settingsKept = true;
}

void ClearSignalEndingSettings() {
  SignalsHeldOff held;
  ending.settingsKept = false;
}

void SetSignalEndingRemoval(std::string_view hostPath) {
  SignalsHeldOff held;
  size_t length = hostPath.size() < sizeof ending.removal ? hostPath.size() : 0;
  std::memcpy(ending.removal, hostPath.data(), length);
  ending.removal[length] = '\0';
}

}  // namespace kestro::platform
