// SPDX-License-Identifier: GPL-2.0-or-later
// The spool of the file-request hook (spool/ in the node directory): a spool
// the hook cannot use, and (notes) answers the mailer has not sent that the
// next run delivers and files in it that no run delivers. The spool is only
// listed and read.
#pragma once

#include "check/check_context.h"

namespace kestro {

namespace platform {
class PacketSpool;
}

// Nothing is looked at when `spool` is null.
void CheckSpool(CheckRun& run, platform::PacketSpool* spool);

}  // namespace kestro
