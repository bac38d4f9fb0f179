// SPDX-License-Identifier: GPL-2.0-or-later
#include "dispatch/answer_template.h"

#include <algorithm>

#include "console/screen_renderer.h"
#include "fido/control_lines.h"
#include "platform/dos_messages.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good.
namespace steps {
constexpr Step FillTemplateLength{0xCC46, 0x00A1, "filling in the answer template"};
}  // namespace steps

struct Placeholder {
  std::string_view name;
  std::optional<Text> TemplateValues::*value;
};

constexpr Placeholder Placeholders[] = {
    {"@sysop@", &TemplateValues::sysop},       {"@system@", &TemplateValues::system},
    {"@location@", &TemplateValues::location}, {"@address@", &TemplateValues::address},
    {"@date@", &TemplateValues::date},
};

// The known placeholder `rest` starts with, if any.
const Placeholder* KnownAt(std::string_view rest, const TemplateValues& values) {
  for (const Placeholder& placeholder : Placeholders) {
    if (rest.starts_with(placeholder.name) && (values.*placeholder.value).has_value()) return &placeholder;
  }
  return nullptr;
}

bool HasHighByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
}

// A value in the answer's charset: the lists and the logs write code page
// bytes, which an answer written in UTF-8 carries as their UTF-8 glyphs.
void AppendValue(Text& filled, std::string_view value, bool utf8Answer) {
  value = value.substr(0, MaxTemplateValueLength);
  if (!utf8Answer) {
    filled.append(value);
    return;
  }
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (byte > 127) {
      filled += Cp850Glyph(byte);
    } else {
      filled += c;
    }
  }
}

}  // namespace

Text FillTemplate(std::string_view body, const TemplateValues& values) {
  bool utf8Answer = HasHighByte(body) && IsUtf8(body);
  Text filled;
  size_t at = 0;
  while (at < body.size()) {
    size_t mark = std::min(body.find('@', at), body.size());
    filled.append(body.substr(at, mark - at));
    if (mark == body.size()) break;
    const Placeholder* known = KnownAt(body.substr(mark), values);
    if (known) {
      AppendValue(filled, *(values.*known->value), utf8Answer);
    } else {
      filled += '@';
    }
    at = mark + (known ? known->name.size() : 1);
  }
  if (filled.size() > static_cast<size_t>(MaxTextLength)) {
    StopWithFailure(msg::IllegalFunctionCall, steps::FillTemplateLength);
  }
  return filled;
}

}  // namespace kestro
