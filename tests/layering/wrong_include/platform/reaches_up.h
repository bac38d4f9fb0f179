// A platform header that reaches up into the driver: the include check must
// refuse it.
#pragma once

#include "driver/run.h"
#include "platform/file_system.h"
