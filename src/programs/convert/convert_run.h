// SPDX-License-Identifier: GPL-2.0-or-later
// One run of kestro-convert: the logs read in order as one stream, every
// session that ends with a request arrived written as a request, the output
// replaced at the end. Warnings and the failure line go to `diagnostics`.
#pragma once

#include <ostream>

#include "platform/exit_status.h"
#include "platform/stream_files.h"
#include "programs/convert/options.h"

namespace kestro::convert {

// Returns the exit status: ExitOrdinary; ExitUsage when the output file is
// one of the inputs (whatever path leads to it), with nothing written;
// ExitWithProblems when an input could not be opened or read (no regular
// file, no line end in its first megabyte) or the output could not be
// written (the output file then stays as it was).
int ConvertLogs(const Options& options, platform::StreamFiles& files, std::ostream& diagnostics);

}  // namespace kestro::convert
