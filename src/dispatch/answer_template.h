// SPDX-License-Identifier: GPL-2.0-or-later
// MESSAGE.TXT as a template (the setting "template yes"): @sysop@,
// @system@, @location@, @address@ and @date@ are filled in for each answer
// from the request and the nodelist. A field that is not known (a system
// no list holds has no @system@) is left as written, so the operator sees
// in the answer what was not filled in.
#pragma once

#include <optional>
#include <string_view>

#include "runtime/text.h"

namespace kestro {

struct TemplateValues {
  std::optional<Text> sysop, system, location, address, date;
};

// A value longer than this is cut: a list's field cannot make an answer
// text grow past what a text holds.
inline constexpr size_t MaxTemplateValueLength = 72;

// `body` with every known placeholder replaced, left to right; a value is
// never searched for placeholders again. In a body written in UTF-8 (well
// formed, with a byte above 127) a value's code page 850 bytes become their
// UTF-8 characters, so that the answer stays in one charset. A result longer than a text may be
// stops the run with "Illegal function call", as an answer text too long
// does.
Text FillTemplate(std::string_view body, const TemplateValues& values);

}  // namespace kestro
