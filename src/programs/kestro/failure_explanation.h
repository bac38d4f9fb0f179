// SPDX-License-Identifier: GPL-2.0-or-later
// The failure of a stopped run explained in words, for standard error when
// that is not the console (a scheduler's mail, a log): which file and which
// step, and the likely cause, in one line. The failure line on standard
// output stays as it is; this line stands beside it.
#pragma once

#include "runtime/failure.h"
#include "runtime/text.h"

namespace kestro {

// "kestro: FILE[, line N]: STEP: CAUSE" and a line end, such as
// "kestro: KESTRO.CFG: reading the configuration: 8 lines, 9 are needed; a
// file saved with LF-only line ends reads as one line (run kestro --check)".
// Control bytes of a file name are shown in caret notation.
Text FailureExplanation(const Failure& failure);

}  // namespace kestro
