#include "dispatch/answer_template.h"

#include <algorithm>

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

}  // namespace

Text FillTemplate(std::string_view body, const TemplateValues& values) {
  Text filled;
  size_t at = 0;
  while (at < body.size()) {
    size_t mark = std::min(body.find('@', at), body.size());
    filled.append(body.substr(at, mark - at));
    if (mark == body.size()) break;
    const Placeholder* known = KnownAt(body.substr(mark), values);
    std::string_view value = known ? std::string_view(*(values.*known->value)) : body.substr(mark, 1);
    filled.append(value.substr(0, MaxTemplateValueLength));
    at = mark + (known ? known->name.size() : 1);
  }
  if (filled.size() > static_cast<size_t>(MaxTextLength)) StopWithFailure(msg::IllegalFunctionCall, steps::FillTemplateLength);
  return filled;
}

}  // namespace kestro
