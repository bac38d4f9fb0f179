#include "nodelist/nodelists.h"

namespace kestro::nodelist {
namespace {

// The number at the start of `text` up to `delimiter` (or the end when the
// delimiter is NUL), removed from `text` with its delimiter.
bool TakeNumber(std::string_view& text, char delimiter, uint16_t& number) {
  size_t end = delimiter == '\0' ? text.size() : text.find(delimiter);
  if (end == std::string_view::npos || end == 0 || end > 5) return false;
  unsigned value = 0;
  for (char c : text.substr(0, end)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > MaxNumber) return false;
  number = static_cast<uint16_t>(value);
  text.remove_prefix(end == text.size() ? end : end + 1);
  return true;
}

bool DomainsMeet(std::string_view listDomain, std::string_view requestDomain) {
  return listDomain.empty() || requestDomain.empty() || SameIgnoringCase(listDomain, requestDomain);
}

TakenList TakeList(platform::HostDirectory& directories, platform::StreamFiles& files,
                   const NodelistSetting& setting, ListDay today) {
  TakenList list{setting, {}, {}, {}};
  platform::StreamStatus status = FindListFile(directories, setting.path, today, list.file);
  std::string bytes;
  if (status.ok()) status = ReadListBytes(files, list.file.path, bytes);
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
  RequestAddress address;
  size_t at = text.find('@');
  if (at != std::string_view::npos) {
    address.domain = text.substr(at + 1);
    text = text.substr(0, at);
  }
  bool hasPoint = text.find('.') != std::string_view::npos;
  if (!TakeNumber(text, ':', address.boss.zone) || !TakeNumber(text, '/', address.boss.net) ||
      !TakeNumber(text, hasPoint ? '.' : '\0', address.boss.node) ||
      (hasPoint && !TakeNumber(text, '\0', address.point)) || !text.empty()) {
    return std::nullopt;
  }
  return address;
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

Nodelists::Nodelists(platform::HostDirectory& directories, platform::StreamFiles& files,
                     const std::vector<NodelistSetting>& settings, ListDay today) {
  for (const NodelistSetting& setting : settings) lists_.push_back(TakeList(directories, files, setting, today));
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
    judgement.standing = Standing::Unlisted;
    judgement.system = list.index.Find(address->boss);
    if (judgement.system) {
      judgement.standing = judgement.system->keyword == Keyword::Down ? Standing::Down : Standing::Listed;
      return judgement;
    }
  }
  return judgement;
}

}  // namespace kestro::nodelist
