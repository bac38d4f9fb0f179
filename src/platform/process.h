// SPDX-License-Identifier: GPL-2.0-or-later
// The process around a run: its working directory, a directory named on the
// command line, and the signals the run must not die of.
#pragma once

#include <string>

#include "platform/host_error.h"

namespace kestro::platform {

// The host's working directory of this process. A working directory removed
// under the process has no name any more: then the kernel's own link to it,
// which still leads there (every open in it then fails).
std::string ProcessWorkingDirectory();

// `directory` as an absolute host path, taken against `workingDirectory`
// when it is relative. Failures: "Path not found" when it does not exist or
// is no directory, "Path/File access error" when it cannot be searched.
Status AbsoluteDirectory(const std::string& directory, const std::string& workingDirectory,
                         std::string& absolute);

// A standard descriptor (0, 1, 2) that the caller left closed is taken by
// /dev/null, opened the wrong way round (standard output and error for
// reading, standard input for writing), so that it still fails as a closed
// one does, and no file the program opens later becomes standard output or
// error: a line meant for the terminal must never land in a work file.
void KeepStandardDescriptorsTaken();

// Output that nobody reads any more (a closed pipe) comes back as a failed
// write instead of ending the process.
void IgnoreBrokenPipes();

}  // namespace kestro::platform
