// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/failure.h"

#include <cstdio>

namespace kestro {

// Formats a failure as its one-line text, with module names padded to eight characters, and raises
// new failures by throwing them.
std::string Failure::Line() const {
  // Two groups of four hexadecimal digits, the colon and the closing null fill it exactly.
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", step.segment, step.offset);
  std::string moduleName = module == Module::Fido ? "FIDO    " : "KESTRO  ";
  return message + " in module " + moduleName + " at address " + address;
}

void StopWithFailure(std::string_view message, Step where) {
  Failure failure;
  failure.message = std::string(message);
  failure.step = where;
  throw failure;
}

}  // namespace kestro
