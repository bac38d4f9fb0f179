// SPDX-License-Identifier: GPL-2.0-or-later
// The failure stop. KESTRO has no error codes: any step that cannot go on
// calls StopWithFailure, which throws a Failure carrying its message, module
// and address. The Failure unwinds to the run driver, which writes the failure
// line and ends the run with status 255 (tests, and the check of a node
// directory, catch it instead and take it as a value). Nothing else handles
// it: on the way up only three helpers touch it, and each rethrows at once.
// LocatedAt, at the boundary of an operation that can fail deep inside (the
// file layer, number reading), gives it the address of the program step that
// called the operation; InModule, around the stored-message writer, names
// module FIDO in it; ConcerningFile, around a step that works on a file,
// names that file (and line) for the explanation written beside the failure
// line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_messages.h"

namespace kestro {

// The two program modules named in the failure line.
enum class Module { Kestro, Fido };

// One step of the program that can fail, named by a constant where it stands
// (`steps::ScanLogReadLine`): the address a failure there shows, fixed for
// good so that a sysop who noted it finds the same step after an upgrade that
// moved, reformatted or renamed the code, and what the step does, in the
// words of the failure's explanation ("scanning a log"). Operations that can
// fail take the step of their caller as their last argument, so that a
// failure inside them names the step of the program that failed, not a place
// inside the operation. Only a test leaves it out (the unnamed step, address
// 0000:0000); kestro-failure-addresses fails on a call of the program that
// names no step, and on two steps with one address.
struct Step {
  uint16_t segment = 0;
  uint16_t offset = 0;
  std::string_view words = {};

  bool operator==(const Step& other) const { return segment == other.segment && offset == other.offset; }
};

struct Failure {
  std::string message;
  Module module = Module::Kestro;
  // The failing step: its address and its words.
  Step step = {};
  // The file the failing step worked on, as the run names it ("KESTRO.CFG",
  // "log.spm", a log as logfile.cfg lists it), and its line, counted from 1,
  // when a line was being read or was at fault; 0 when none. Empty when the
  // failure concerns no file.
  std::string file = {};
  int64_t line = 0;

  // "<message> in module <8-char module> at address SSSS:OOOO", without the
  // CR LF that surrounds it on output.
  std::string Line() const;
};

// Stops the run: throws a Failure carrying `message`, module KESTRO and the
// step `where`.
[[noreturn]] void StopWithFailure(std::string_view message, Step where = {});

// Runs `operation`; a failure raised inside it is reported in `module`. The
// stored-message writer and its numbering run inside InModule(Module::Fido).
template <typename Operation>
decltype(auto) InModule(Module module, Operation&& operation) {
  try {
    return operation();
  } catch (Failure& failure) {
    failure.module = module;
    throw;
  }
}

// Runs `operation`; a failure raised inside it is located at `where`, the
// step of the program that asked for the operation.
template <typename Operation>
decltype(auto) LocatedAt(Step where, Operation&& operation) {
  try {
    return operation();
  } catch (Failure& failure) {
    failure.step = where;
    throw;
  }
}

// Runs `operation` and hands back the failure it stopped with, or nothing when it
// ran through: the one way to take a failure as a value. Tests check
// failures so, and the check of a node directory tries the run's own
// operations on what it read (a listed name, a number line, a log line) and
// takes the failure one of them raises as a finding: the run would stop
// there, the check goes on.
template <typename Operation>
std::optional<Failure> FailureOf(Operation&& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

// Runs `operation`; a failure raised inside it that names no file yet names
// `file` and its line `line` (0 for none). The innermost step that knows the
// file wins: a failure of the file layer already names the file it worked
// on. An empty `file` names nothing.
template <typename Operation>
decltype(auto) ConcerningFile(std::string_view file, int64_t line, Operation&& operation) {
  try {
    return operation();
  } catch (Failure& failure) {
    if (failure.file.empty()) {
      failure.file = std::string(file);
      failure.line = line;
    }
    throw;
  }
}

}  // namespace kestro
