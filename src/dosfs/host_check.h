// SPDX-License-Identifier: GPL-2.0-or-later
// The one way the file layer turns the outcome of a host call into the
// failure stop.
#pragma once

#include "platform/host_error.h"
#include "runtime/failure.h"

namespace kestro {

// Stops the run with the failure of a host call, located where it was made.
inline void CheckHostCall(const platform::Status& status, Step where = {}) {
  if (!status.ok()) StopWithFailure(status.message(), where);
}

}  // namespace kestro
