// The one place outside the driver where the failure stop is caught. The
// check of a node directory tries the run's own operations on what it read
// (a listed name through PreparePath, a number line through ParseNumber and
// ToInt16, a log line through the line reader) and takes the failure one of
// them raises as a finding: the run would stop there. The check itself goes
// on.
#pragma once

#include <optional>

#include "runtime/failure.h"

namespace kestro {

// The failure `step` stops with; nothing when it goes through.
template <typename Step>
std::optional<Failure> FailureOf(Step&& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

}  // namespace kestro
