// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/nodelists.h"

#include "ftn/ftn_address.h"

namespace kestro::nodelist {
namespace {

// Loads the configured lists and judges a requester's address by them. Each setting becomes one
// list, kept in the order of the settings, and a failure is stored as that list's problem instead
// of stopping the rest. Judging goes through the lists in that order and passes over those with a
// problem, of another domain or without the zone. A missing domain on either side counts as a
// match.
bool DomainsMeet(std::string_view listDomain, std::string_view requestDomain) {
  return listDomain.empty() || requestDomain.empty() || SameIgnoringCase(listDomain, requestDomain);
}

TakenList TakeList(const ListSources& sources, const NodelistSetting& setting, ListDay today) {
  TakenList list{setting, {}, {}, {}};
  platform::StreamStatus status = FindListFile(sources.directories, setting.path, today, list.file);
  std::string bytes;
  // Reading is tried only after a file was found, and one status carries the reason of whichever
  // step failed.
  if (status.ok()) status = ReadListBytes(sources.files, sources.archives, list.file.path, bytes);
  if (!status.ok()) {
    list.problem = status.reason();
    return list;
  }
  list.index = NodelistIndex(std::move(bytes));
  if (list.index.Zones().empty()) list.problem = "no Zone line";
  return list;
}

}  // namespace

std::optional<RequestAddress> ReadRequestAddress(std::string_view text) {
  std::optional<FtnAddress> parsed = ParseAddress(text);
  if (!parsed) return std::nullopt;
  size_t at = text.find('@');
  // The domain stays a view into `text`, so the result must not outlive it.
  std::string_view domain = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  NodeAddress boss{static_cast<uint16_t>(parsed->zone), static_cast<uint16_t>(parsed->net),
                   static_cast<uint16_t>(parsed->node)};
  return RequestAddress{boss, static_cast<uint16_t>(parsed->point), domain};
}

bool IsAnswered(Standing standing, bool answerUnlisted) {
  switch (standing) {
    case Standing::Down:
      return false;
    case Standing::Unlisted:
      return answerUnlisted;
    default:
      return true;
  }
}

bool IsPlaceholderName(std::string_view name) { return name.empty() || SameIgnoringCase(name, "sysop"); }

Nodelists::Nodelists(const ListSources& sources, const std::vector<NodelistSetting>& settings, ListDay today)
    : today_(today) {
  for (const NodelistSetting& setting : settings) lists_.push_back(TakeList(sources, setting, today));
}

Judgement Nodelists::Judge(std::string_view addressText) const {
  std::optional<RequestAddress> address = ReadRequestAddress(addressText);
  if (!address) return {};
  Judgement judgement;
  for (const TakenList& list : lists_) {
    if (!list.taken() || !DomainsMeet(list.setting.domain, address->domain) ||
        !list.index.CoversZone(address->boss.zone)) {
      continue;
    }
    // Provisional: a later list that holds the node replaces it, while a later one that does not
    // cover the zone leaves it standing.
    judgement.standing = Standing::Unlisted;
    judgement.system = list.index.Find(address->boss);
    if (judgement.system) {
      judgement.standing = judgement.system->keyword == Keyword::Down ? Standing::Down : Standing::Listed;
      // The first list that holds the node decides, even if a later one lists it differently. The
      // views in the result point into that list's text, so they need this object alive.
      return judgement;
    }
  }
  return judgement;
}

}  // namespace kestro::nodelist
