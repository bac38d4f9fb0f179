// SPDX-License-Identifier: GPL-2.0-or-later
// Standard input and output as the console: whether each is a terminal, raw
// byte output, the text cursor, and the single key press that a failure stop
// waits for. The screen model and its renderer sit on top of this; nothing
// here knows about cells or colours.
#pragma once

#include <string>
#include <string_view>

namespace kestro::platform {

// The size of the terminal on standard output. Zero when it is unknown.
struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Whether standard output / standard input is a terminal. Decided once,
  // when the implementation is built.
  virtual bool StandardOutputIsTerminal() const = 0;
  virtual bool StandardInputIsTerminal() const = 0;

  virtual TerminalSize Size() const = 0;

  // Writes every byte to standard output, in order, before returning. A
  // write the host refuses (a closed pipe, a full disk behind a redirection)
  // drops the bytes and never stops the run: losing the transcript is no
  // reason to leave requests unanswered. The first such failure is kept.
  virtual void Write(std::string_view bytes) = 0;

  // The host's words for the first failed write ("No space left on
  // device"); empty while every write has succeeded.
  virtual std::string FirstWriteFailure() const = 0;

  // Hide and show the terminal's text cursor. Showing it again leaves it in
  // the shape it had before. While it is hidden, a signal that ends the
  // process (platform/signal_ending.h) shows it again.
  virtual void HideCursor() = 0;
  virtual void ShowCursor() = 0;

  // The bytes that leave the terminal as the end of a run leaves it (the
  // colour reset, the cursor below the screen), written when a signal ends
  // the process from now on, before the cursor is shown. Replaces the bytes
  // given before.
  virtual void EndOnSignalWith(std::string_view bytes) = 0;

  // Whether the process was stopped (Ctrl-Z) and went on since the last
  // call: while it was stopped the terminal was left as the end of a run
  // leaves it, and what it shows now is the shell's. The cursor is hidden
  // again here when it was hidden.
  virtual bool TakeContinued() = 0;

  // The key wait of the failure stop: pauses about half a second, discards
  // every key typed so far, waits for one key press without showing it,
  // discards whatever was typed with or after it, and leaves the terminal
  // settings as they were, also when a signal ends the process meanwhile.
  // Ctrl-C counts as a key. Returns the first byte of the key; -1 when
  // standard input ends, and at once when it is no terminal.
  virtual int WaitForKey() = 0;
};

// The process's own standard input and output (or, for tests, any pair of
// descriptors, such as both ends of a pseudo-terminal).
class PosixTerminal final : public Terminal {
 public:
  PosixTerminal();
  PosixTerminal(int inputFd, int outputFd);

  bool StandardOutputIsTerminal() const override {
    return standardOutputIsTerminal_;
  }
  bool StandardInputIsTerminal() const override {
    return standardInputIsTerminal_;
  }
  TerminalSize Size() const override;
  void Write(std::string_view bytes) override;
  std::string FirstWriteFailure() const override { return firstWriteFailure_; }
  void HideCursor() override;
  void ShowCursor() override;
  void EndOnSignalWith(std::string_view bytes) override;
  bool TakeContinued() override;
  int WaitForKey() override;

 private:
  // Registers what a signal ending writes: the bytes given, then the cursor
  // shown when it is hidden.
  void RegisterSignalEnding();

  int inputFd_;
  int outputFd_;
  bool standardInputIsTerminal_;
  bool standardOutputIsTerminal_;
  bool cursorHidden_ = false;
  std::string endingBytes_;
  std::string firstWriteFailure_;
};

}  // namespace kestro::platform
