// SPDX-License-Identifier: GPL-2.0-or-later
#include "fido/message_numbering.h"

#include <algorithm>
#include <string>

#include "dosfs/file_table.h"
#include "runtime/failure.h"
#include "runtime/number.h"
#include "runtime/text.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step MessageFileNameConcatText{0xB2E6, 0x0016, "naming a stored message"};
constexpr Step MessageNumberOfNumber{0xB2E6, 0x001C, "reading the number of a stored message"};
constexpr Step HighestMessageNumberFirst{0xB2E6, 0x0022,
                                         "finding the highest message number in the netmail directory"};
constexpr Step HighestMessageNumberName{0xB2E6, 0x0024,
                                        "finding the highest message number in the netmail directory"};
constexpr Step HighestMessageNumberNext{0xB2E6, 0x0028,
                                        "finding the highest message number in the netmail directory"};
constexpr Step WriteNextOverflow{0xB2E6, 0x0036, "writing a stored message"};
constexpr Step WriteNextCreateWholeFileUnlisted{0xB2E6, 0x003A, "writing a stored message"};
constexpr Step ListDirectoryNamesTaken{0xB2E6, 0x0043, "listing the netmail directory"};
}  // namespace steps

constexpr std::string_view StoredMessages = "\\*.MSG";

// The bare name of message `number`: the number in plain decimal, ".MSG".
Text MessageName(int16_t number) { return std::to_string(number) + ".MSG"; }

// Its name in the netmail directory: the directory as configured, "\", the
// bare name.
Text MessageFileName(std::string_view netmailDir, int16_t number) {
  return ConcatText(ConcatText(netmailDir, "\\", steps::MessageFileNameConcatText), MessageName(number),
                    steps::MessageFileNameConcatText);
}

}  // namespace

int16_t MessageNumberOf(std::string_view name) {
  return ToInt16(ParseNumber(name.substr(0, name.find('.')), steps::MessageNumberOfNumber),
                 steps::MessageNumberOfNumber);
}

int16_t HighestMessageNumber(DirectoryLookup& lookup, std::string_view netmailDir) {
  return InModule(Module::Fido, [&] {
    int16_t highest = 0;
    Text name = lookup.FindFirstFile(ConcatText(netmailDir, StoredMessages, steps::HighestMessageNumberFirst),
                                     steps::HighestMessageNumberFirst);
    for (int examined = 1; !name.empty(); ++examined) {
      int16_t number =
          ConcerningFile(ConcatText(ConcatText(netmailDir, "\\", steps::HighestMessageNumberName), name,
                                    steps::HighestMessageNumberName),
                         0, [&] { return MessageNumberOf(name); });
      highest = std::max(highest, number);
      if (examined == MaxNamesExamined) break;
      name = lookup.FindNextFile(steps::HighestMessageNumberNext);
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
        ConcerningFile(MessageFileName(netmailDir, number), 0,
                       [] { StopWithFailure(msg::Overflow, steps::WriteNextOverflow); });
      }
      ++number;
      if (taken_.Holds(MessageName(number))) continue;
      if (files_.CreateWholeFileUnlisted(MessageFileName(netmailDir, number), bytes,
                                         steps::WriteNextCreateWholeFileUnlisted))
        break;
    }
    last_ = number;
    return number;
  });
}

void MessageNumbering::ListDirectory(std::string_view netmailDir) {
  last_ = HighestMessageNumber(lookup_, netmailDir);
  taken_ = lookup_.NamesTaken(ConcatText(netmailDir, StoredMessages, steps::ListDirectoryNamesTaken),
                              steps::ListDirectoryNamesTaken);
  listedDirectory_ = Text(netmailDir);
  listed_ = true;
}

}  // namespace kestro
