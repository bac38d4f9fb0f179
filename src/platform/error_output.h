// SPDX-License-Identifier: GPL-2.0-or-later
// Standard error, where a stopped run explains its failure in words for a
// scheduler's mail or a log, beside the failure line on standard output.
#pragma once

#include <string_view>

namespace kestro::platform {

class ErrorOutput {
 public:
  virtual ~ErrorOutput() = default;

  // Whether standard error is a terminal. Decided once, when the
  // implementation is built.
  virtual bool IsTerminal() const = 0;

  // Writes every byte, in order, before returning. A write the host
  // refuses drops the bytes: there is nowhere left to report it.
  virtual void Write(std::string_view bytes) = 0;
};

// The process's own standard error (or, for tests, any descriptor).
class PosixErrorOutput final : public ErrorOutput {
 public:
  PosixErrorOutput();
  explicit PosixErrorOutput(int fd);
  // Standard output, written the same way: for a program's few lines there.
  static PosixErrorOutput StandardOutput();

  bool IsTerminal() const override { return isTerminal_; }
  void Write(std::string_view bytes) override;

 private:
  int fd_;
  bool isTerminal_;
};

}  // namespace kestro::platform
