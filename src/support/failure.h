// The failure stop. KESTRO has no error codes: any step that cannot go on
// calls StopWithFailure, which throws a Failure. The Failure unwinds to the run
// driver (or to a test, which checks it as a value); nothing else catches it,
// apart from the stored-message module, which only retags it (InModule).
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace kestro {

// The fixed messages of the failure line. Each is named once here.
namespace msg {
inline constexpr std::string_view IllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view Overflow = "Overflow";
inline constexpr std::string_view TypeMismatch = "Type mismatch";
inline constexpr std::string_view OutOfStringSpace = "Out of string space";
inline constexpr std::string_view FileNotFound = "File not found";
inline constexpr std::string_view PathNotFound = "Path not found";
inline constexpr std::string_view TooManyFiles = "Too many files";
inline constexpr std::string_view PermissionDenied = "Permission denied";
inline constexpr std::string_view PathFileAccessError = "Path/File access error";
inline constexpr std::string_view BadFileNameOrNumber = "Bad file name or number";
inline constexpr std::string_view BadFileName = "Bad file name";
inline constexpr std::string_view FileAlreadyOpen = "File already open";
inline constexpr std::string_view InputPastEndOfFile = "Input past end of file";
inline constexpr std::string_view BadFileMode = "Bad file mode";
inline constexpr std::string_view BadRecordNumber = "Bad record number";
inline constexpr std::string_view DiskFull = "Disk full";
inline constexpr std::string_view DiskNotReady = "Disk not ready";
inline constexpr std::string_view DiskMediaError = "Disk-media error";
inline constexpr std::string_view DeviceUnavailable = "Device unavailable";
inline constexpr std::string_view DeviceFault = "Device fault";
inline constexpr std::string_view DeviceIOError = "Device I/O error";
inline constexpr std::string_view FeatureUnavailable = "Feature unavailable";
}  // namespace msg

// The two program modules named in the failure line.
enum class Module { Kestro, Fido };

struct Failure {
  std::string message;
  Module module = Module::Kestro;
  // The failing step: a fixed value derived from the place that raised it.
  uint16_t segment = 0;
  uint16_t offset = 0;

  // "<message> in module <8-char module> at address SSSS:OOOO", without the
  // CR LF that surrounds it on output.
  std::string Line() const;

  // Gives the failure the address of the place `where`.
  void LocateAt(std::source_location where);
};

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

}  // namespace kestro
