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

// The bare name of message `number`: the number in plain decimal, ".MSG".
Text MessageName(int16_t number) { return std::to_string(number) + ".MSG"; }

// Its name in the netmail directory: the directory as configured, "\", the
// bare name.
Text MessageFileName(std::string_view netmailDir, int16_t number) {
  return ConcatText(ConcatText(netmailDir, "\\"), MessageName(number));
}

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

MessageNumbering::MessageNumbering(FileTable& files, DirectoryLookup& lookup) : files_(files), lookup_(lookup) {}

int16_t MessageNumbering::WriteNext(std::string_view netmailDir, std::string_view bytes) {
  return InModule(Module::Fido, [&] {
    if (!listed_ || listedDirectory_ != netmailDir) ListDirectory(netmailDir);
    int16_t number = last_;
    while (true) {
      if (number == LastMessageNumber) {
        ConcerningFile(MessageFileName(netmailDir, number), 0, [] { StopWithFailure(msg::Overflow); });
      }
      ++number;
      if (taken_.Holds(MessageName(number))) continue;
      if (files_.CreateWholeFileUnlisted(MessageFileName(netmailDir, number), bytes)) break;
    }
    last_ = number;
    return number;
  });
}

void MessageNumbering::ListDirectory(std::string_view netmailDir) {
  last_ = HighestMessageNumber(lookup_, netmailDir);
  taken_ = lookup_.NamesTaken(ConcatText(netmailDir, StoredMessages));
  listedDirectory_ = Text(netmailDir);
  listed_ = true;
}

}  // namespace kestro
