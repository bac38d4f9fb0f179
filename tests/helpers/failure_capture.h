// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a step that may stop the run and hands back what the stop said, so a
// test checks a failure as a value.
#pragma once

#include <optional>
#include <string>

#include "runtime/failure.h"

namespace kestro::testing {

// The Failure that `step` raised, or nullopt when it ran through.
using kestro::FailureOf;

// The message of the failure `step` raised; "" when it ran through.
template <typename Step>
std::string FailureMessageOf(Step&& step) {
  std::optional<Failure> failure = FailureOf(step);
  return failure ? failure->message : "";
}

}  // namespace kestro::testing
