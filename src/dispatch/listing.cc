// SPDX-License-Identifier: GPL-2.0-or-later
#include "dispatch/listing.h"

#include "workfiles/pending_entry.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good.
namespace steps {
constexpr Step ListedNameEntry{0xCC46, 0x00A2, "taking the operator's name from the nodelist"};
}  // namespace steps

// The address part of an entry: up to the first blank or bar.
std::string_view AddressPart(std::string_view entry) { return entry.substr(0, entry.find_first_of(" |")); }

// The name between the entry's two bars, blanks cut; nothing when the
// entry has no two bars.
std::optional<Text> NamePart(std::string_view entry) {
  size_t open = entry.find('|');
  size_t close = open == std::string_view::npos ? open : entry.find('|', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return TrimBoth(entry.substr(open + 1, close - open - 1));
}

// A list's name as an entry holds it; nothing for one that would break the
// entry's shape.
std::optional<Text> EntryName(std::string_view sysop) {
  Text name = TrimBoth(nodelist::SpacedName(sysop));
  if (name.empty() || name.find('|') != Text::npos) return std::nullopt;
  return name;
}

Text WithName(std::string_view entry, std::string_view name) {
  return EntryAsRead(ComposeEntry(AddressPart(entry), name, steps::ListedNameEntry));
}

}  // namespace

EntryListing ListingOf(const nodelist::Nodelists* lists, bool answerUnlisted, const Text& entry) {
  EntryListing listing;
  listing.entry = entry;
  if (lists == nullptr || lists->empty()) return listing;
  std::string_view address = AddressPart(entry);
  nodelist::Judgement judgement = lists->Judge(address);
  listing.standing = judgement.standing;
  listing.answered = nodelist::IsAnswered(judgement.standing, answerUnlisted);
  std::optional<nodelist::RequestAddress> read = nodelist::ReadRequestAddress(address);
  if (!judgement.system || !read || read->point != 0) return listing;
  listing.system = judgement.system;
  std::optional<Text> requestName = NamePart(entry);
  std::optional<Text> listName = EntryName(judgement.system->sysop);
  if (requestName && nodelist::IsPlaceholderName(*requestName) && listName) {
    listing.entry = WithName(entry, *listName);
  }
  return listing;
}

Text NotAnsweredLine(nodelist::Standing standing, std::string_view address) {
  Text line = standing == nodelist::Standing::Down ? "Not sending to Down node: " : "Not sending to unlisted node: ";
  return line.append(address);
}

Text NotAnsweredReason(nodelist::Standing standing) {
  return standing == nodelist::Standing::Down ? "marked Down in the nodelist"
                                              : "not in the nodelist of its zone (unlisted answer not set)";
}

}  // namespace kestro
