// SPDX-License-Identifier: GPL-2.0-or-later
// The fixed messages of the failure line, the texts DOS reports for each
// failure. They live at the bottom of the system because the host-error table
// of this layer speaks them too; each is named once here.
#pragma once

#include <string_view>

namespace kestro {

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

// Every message above: the failure stop shows no other. A message added
// above belongs here too.
inline constexpr std::string_view All[] = {
    IllegalFunctionCall, Overflow,
    TypeMismatch,        OutOfStringSpace,
    FileNotFound,        PathNotFound,
    TooManyFiles,        PermissionDenied,
    PathFileAccessError, BadFileNameOrNumber,
    BadFileName,         FileAlreadyOpen,
    InputPastEndOfFile,  BadFileMode,
    BadRecordNumber,     DiskFull,
    DiskNotReady,        DiskMediaError,
    DeviceUnavailable,   DeviceFault,
    DeviceIOError,       FeatureUnavailable,
};
}  // namespace msg

}  // namespace kestro
