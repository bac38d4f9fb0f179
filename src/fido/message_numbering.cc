#include "fido/message_numbering.h"

#include <algorithm>
#include <string>

#include "dosfs/file_table.h"
#include "runtime/failure.h"
#include "runtime/number.h"
#include "runtime/text.h"

namespace kestro {
namespace {

constexpr std::string_view StoredMessages = "\\*.MSG";
constexpr int16_t LastMessageNumber = 32767;

int16_t MessageNumberOf(std::string_view name) {
  return ToInt16(ParseNumber(name.substr(0, name.find('.'))));
}

// The bare name of message `number`: the number in plain decimal, ".MSG".
Text MessageName(int16_t number) { return std::to_string(number) + ".MSG"; }

}  // namespace

int16_t HighestMessageNumber(DirectoryLookup& lookup, std::string_view netmailDir) {
  return InModule(Module::Fido, [&] {
    int16_t highest = 0;
    Text name = lookup.FindFirstFile(ConcatText(netmailDir, StoredMessages));
    for (int examined = 1; !name.empty(); ++examined) {
      highest = std::max(highest, MessageNumberOf(name));
      if (examined == MaxNamesExamined) break;
      name = lookup.FindNextFile();
    }
    return highest;
  });
}

MessageNumbering::MessageNumbering(FileTable& files, DirectoryLookup& lookup) : files_(files), lookup_(lookup) {}

int16_t MessageNumbering::WriteNext(std::string_view netmailDir, std::string_view bytes) {
  return InModule(Module::Fido, [&] {
    if (!listed_ || listedDirectory_ != netmailDir) List(netmailDir);
    int16_t number = last_;
    while (true) {
      if (number == LastMessageNumber) StopWithFailure(msg::Overflow);
      ++number;
      Text name = MessageName(number);
      if (taken_.Holds(name)) continue;
      if (files_.CreateWholeFileUnlisted(ConcatText(ConcatText(netmailDir, "\\"), name), bytes)) break;
    }
    last_ = number;
    return number;
  });
}

void MessageNumbering::List(std::string_view netmailDir) {
  last_ = HighestMessageNumber(lookup_, netmailDir);
  taken_ = lookup_.NamesTaken(ConcatText(netmailDir, StoredMessages));
  listedDirectory_ = Text(netmailDir);
  listed_ = true;
}

}  // namespace kestro
