#include "fido/message_numbering.h"

#include <algorithm>

#include "runtime/failure.h"
#include "runtime/number.h"
#include "runtime/text.h"

namespace kestro {
namespace {

constexpr std::string_view StoredMessages = "\\*.MSG";

}  // namespace

int16_t MessageNumberOf(std::string_view name) {
  return ToInt16(ParseNumber(name.substr(0, name.find('.'))));
}

int16_t HighestMessageNumber(DirectoryLookup& lookup, std::string_view netmailDir) {
  return InModule(Module::Fido, [&] {
    int16_t highest = 0;
    Text name = lookup.FindFirstFile(ConcatText(netmailDir, StoredMessages));
    for (int examined = 1; !name.empty(); ++examined) {
      int16_t number = ConcerningFile(ConcatText(ConcatText(netmailDir, "\\"), name), 0,
                                      [&] { return MessageNumberOf(name); });
      highest = std::max(highest, number);
      if (examined == MaxNamesExamined) break;
      name = lookup.FindNextFile();
    }
    return highest;
  });
}

}  // namespace kestro
