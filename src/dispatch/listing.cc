#include "dispatch/listing.h"

namespace kestro {
namespace {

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
  Text name = ToUpper(TrimBoth(nodelist::SpacedName(sysop)));
  if (name.empty() || name.find('|') != Text::npos) return std::nullopt;
  return name;
}

Text WithName(std::string_view entry, std::string_view name) {
  return Text(AddressPart(entry)) + "  |" + Text(name) + "   |";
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

}  // namespace kestro
