// SPDX-License-Identifier: GPL-2.0-or-later
#include "workfiles/pending_entry.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step CutEntryZone{0xCC46, 0x001D, "cutting a pending entry into address and name"};
constexpr Step CutEntryNet{0xCC46, 0x001E, "cutting a pending entry into address and name"};
constexpr Step CutEntryNode{0xCC46, 0x001F, "cutting a pending entry into address and name"};
constexpr Step CutEntryName{0xCC46, 0x0020, "cutting a pending entry into address and name"};
}  // namespace steps

constexpr std::string_view AfterAddress = "  |";
constexpr std::string_view AfterName = "   |";

}  // namespace

Text ComposeEntry(std::string_view address, std::string_view sysopName, Step where) {
  Text entry;
  ComposeEntryInto(entry, address, sysopName, where);
  return entry;
}

void ComposeEntryInto(Text& entry, std::string_view address, std::string_view sysopName, Step where) {
  CheckEntryLength(address, sysopName, where);
  // assign keeps the room the text already has.
  entry.assign(address).append(AfterAddress).append(sysopName).append(AfterName);
}

void CheckEntryLength(std::string_view address, std::string_view sysopName, Step where) {
  // Joined piece by piece, the entry would stop at the first piece that
  // made it too long: the same step, with the same failure, as the whole.
  if (address.size() + AfterAddress.size() + sysopName.size() + AfterName.size() > static_cast<size_t>(MaxTextLength)) {
    StopWithFailure(msg::IllegalFunctionCall, where);
  }
}

Text EntryAsRead(std::string_view line) { return ToUpper(TrimBoth(line)); }

EntryParts CutEntry(std::string_view entry) {
  EntryParts parts;
  parts.destZoneText = TextUntil(entry, 1, ':', steps::CutEntryZone);
  parts.destNetText =
      TextUntil(entry, ToArgument16(TextLength(parts.destZoneText) + 2), '/', steps::CutEntryNet);
  parts.destNodeText =
      TextUntil(entry, ToArgument16(FindText(entry, "/", steps::CutEntryNode) + 1), ' ', steps::CutEntryNode);
  parts.toName =
      TextUntil(entry, ToArgument16(FindText(entry, "|", steps::CutEntryName) + 1), '|', steps::CutEntryName);
  return parts;
}

EntryRequester RequesterOfEntry(std::string_view entry) {
  size_t bar = entry.find('|');
  std::string_view name = bar == std::string_view::npos ? "" : entry.substr(bar + 1);
  return {TrimBoth(entry.substr(0, bar)), TrimBoth(name.substr(0, name.find('|')))};
}

}  // namespace kestro
