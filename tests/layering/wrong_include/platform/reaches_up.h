// SPDX-License-Identifier: GPL-2.0-or-later
// A platform header that reaches up into a program: the include check must
// refuse it.
#pragma once

#include "platform/file_system.h"
#include "programs/kestro/run.h"
