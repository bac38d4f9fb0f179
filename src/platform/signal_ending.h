// SPDX-License-Identifier: GPL-2.0-or-later
// A run ended from outside by SIGINT (Ctrl-C), SIGTERM (a scheduler's stop)
// or SIGHUP (a closed terminal) puts right what it changed before it ends:
// the terminal settings of the key wait, the hidden cursor, the colours and
// the cursor place on the screen, and the temporary file of a stored message
// being written. It then ends by the same signal, with the default action, so
// that whoever started it sees what a shell reports as status 128 + n.
// SIGTSTP (Ctrl-Z) leaves the terminal the same way before the process
// stops, and on SIGCONT the run goes on: TakeContinued tells the screen to
// draw itself again.
//
// What to put right is registered as the run goes, by the implementations of
// the terminal and of the file system here in platform; each registration
// replaces the one before it. The handler is given nothing but the signal's
// number, so what it undoes can only be reached through static storage: that
// is the one piece of global state of the program, and it holds only fixed
// copies (bytes, a descriptor, the settings, a path). It is changed on the
// main thread with the four signals held off there, and the handler does
// its work on the main thread only (another thread that receives one of the
// signals passes it on), so the handler never meets a registration half
// made. The handlers call only async-signal-safe functions: tcgetattr,
// tcsetattr, write, unlink, sigaction, raise, pthread_sigmask, pthread_kill.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace kestro::platform {

// Installs the handlers of SIGINT, SIGTERM, SIGHUP and SIGTSTP, except for a signal
// that the process was started with ignored (nohup; a scheduler that wants it
// ignored): it stays ignored. REQUIRES: called once, on the main thread,
// before the run starts.
void EndRunsCleanlyOnSignals();

// Holds SIGINT, SIGTERM, SIGHUP and SIGTSTP off the calling thread while it
// lives; one that arrives meanwhile ends (or stops) the run as soon as it
// goes. Used for the
// registrations here, so that the handler never meets one half made, and
// around each step of a run that a signal must not cut in two: an answer and
// the history line that says it was sent, a line appended to a work file.
// Holds nest: each gives back the mask it found.
class SignalsHeldOff {
 public:
  SignalsHeldOff();
  ~SignalsHeldOff();
  SignalsHeldOff(const SignalsHeldOff&) = delete;
  SignalsHeldOff& operator=(const SignalsHeldOff&) = delete;

 private:
  sigset_t before_;
};

// Whether the process was stopped by SIGTSTP and went on since the last
// call: what the terminal showed meanwhile is the shell's.
bool TakeContinued();

// The bytes a signal ending writes to `fd`, at most MaxSignalEndingOutput
// (more are cut off). Empty: nothing.
inline constexpr size_t MaxSignalEndingOutput = 96;
void SetSignalEndingOutput(int fd, std::string_view bytes);

// The terminal settings a signal ending restores on `fd` (the key wait's
// raw mode undone), until ClearSignalEndingSettings.
void SetSignalEndingSettings(int fd, const termios& settings);
void ClearSignalEndingSettings();

// The file a signal ending removes: a hidden temporary file being written.
// Empty: none. A longer path than the host allows is not registered.
void SetSignalEndingRemoval(std::string_view hostPath);

}  // namespace kestro::platform
