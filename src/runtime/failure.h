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
#include <source_location>
#include <string>
#include <string_view>

#include "platform/dos_messages.h"

namespace kestro {

// The two program modules named in the failure line.
enum class Module { Kestro, Fido };

struct Failure {
  std::string message;
  Module module = Module::Kestro;
  // The failing step: a fixed value derived from the place that raised it.
  uint16_t segment = 0;
  uint16_t offset = 0;
  // The function of the failing step as the compiler names it, such as
  // "kestro::Configuration kestro::LoadConfiguration(kestro::FileTable&)".
  const char* function = "";
  // The file the failing step worked on, as the run names it ("KESTRO.CFG",
  // "log.spm", a log as logfile.cfg lists it), and its line, counted from 1,
  // when a line was being read or was at fault; 0 when none. Empty when the
  // failure concerns no file.
  std::string file = {};
  int64_t line = 0;

  // "<message> in module <8-char module> at address SSSS:OOOO", without the
  // CR LF that surrounds it on output.
  std::string Line() const;

  // Gives the failure the address of the place `where`.
  void LocateAt(std::source_location where);
};

// The segment of every failure address in the source file `path`: derived
// from its last path component only, so the same source gives the same
// addresses wherever the tree was checked out. The offset is the line.
uint16_t AddressSegmentOf(std::string_view path);

// The bare name of a function as Failure::function holds it: the identifier
// before its parameter list ("LoadConfiguration").
std::string_view BareFunctionName(std::string_view function);

// The place in the program that asked for an operation. Operations that can
// fail take it as a defaulted last argument, so that a failure inside them is
// located at the step of the program that failed, not inside the operation:
// every failing step has its own address. Leaf operations hand it to
// StopWithFailure; the file operations, whose failures come from deep
// inside, relocate a failure at their boundary (Failure::LocateAt).
using CallSite = std::source_location;

// Stops the run: throws a Failure carrying `message`, module KESTRO and a
// location derived from `where`.
[[noreturn]] void StopWithFailure(
    std::string_view message,
    std::source_location where = std::source_location::current());

// Runs `step`; a failure raised inside it is reported in `module`. The
// stored-message writer and its numbering run inside InModule(Module::Fido).
template <typename Step>
decltype(auto) InModule(Module module, Step&& step) {
  try {
    return step();
  } catch (Failure& failure) {
    failure.module = module;
    throw;
  }
}

// Runs `step`; a failure raised inside it is located at `where`, the step of
// the program that asked for the operation.
template <typename Step>
decltype(auto) LocatedAt(CallSite where, Step&& step) {
  try {
    return step();
  } catch (Failure& failure) {
    failure.LocateAt(where);
    throw;
  }
}

// Runs `step` and hands back the failure it stopped with, or nothing when it
// ran through: the one way to take a failure as a value. Tests check
// failures so, and the check of a node directory tries the run's own
// operations on what it read (a listed name, a number line, a log line) and
// takes the failure one of them raises as a finding: the run would stop
// there, the check goes on.
template <typename Step>
std::optional<Failure> FailureOf(Step&& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

// Runs `step`; a failure raised inside it that names no file yet names
// `file` and its line `line` (0 for none). The innermost step that knows the
// file wins: a failure of the file layer already names the file it worked
// on. An empty `file` names nothing.
template <typename Step>
decltype(auto) ConcerningFile(std::string_view file, int64_t line, Step&& step) {
  try {
    return step();
  } catch (Failure& failure) {
    if (failure.file.empty()) {
      failure.file = std::string(file);
      failure.line = line;
    }
    throw;
  }
}

}  // namespace kestro
