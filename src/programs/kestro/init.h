// SPDX-License-Identifier: GPL-2.0-or-later
// kestro --init DIR: a new node directory for a binkd node with crashmail,
// made from the example node's files with the operator's values put in:
// KESTRO.CFG (CR LF lines), MESSAGE.TXT, a logfile.cfg naming the converted
// log BINKD.LOG (empty until kestro-convert writes it), the netmail directory
// NETMAIL with crashmail's empty 1.msg, kestro.conf with the request journal
// on (journal yes), crashmail.prefs for that netmail area and binkd's Debian
// outbound, and crashmail/ for crashmail's own files. It passes kestro
// --check as it stands.
#pragma once

#include <string>

#include "platform/error_output.h"
#include "platform/new_node.h"
#include "programs/kestro/options.h"

namespace kestro {

// Makes the node directory `directory` (an absolute host path; missing, or
// an empty directory) with the values `given`; a value not given is asked
// through `host` on a terminal, or else taken from the example node.
// Returns the exit status: ExitOrdinary, with what was made said on `out`;
// ExitUsage for a value that is wrong (said on `errors`, nothing made);
// ExitCannotCreate when the directory holds anything already (nothing
// touched) or a file cannot be made (said on `errors`).
int InitNodeDirectory(platform::NewNode& host, const std::string& directory, const NodeValues& given,
                      platform::ErrorOutput& out, platform::ErrorOutput& errors);

}  // namespace kestro
