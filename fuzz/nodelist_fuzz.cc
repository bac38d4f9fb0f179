// SPDX-License-Identifier: GPL-2.0-or-later
// The nodelist reader over arbitrary bytes: the index built from them, and
// the same bytes with every CR LF made a lone LF. Besides never crashing:
// both readings agree (where the input holds no CR CR LF) (the same systems, zones and unreadable lines); every
// system the index holds is the first data line of its address, as a plain
// walk of the lines with ReadNodelistLine places it; a field it hands out
// holds no comma and no control byte; and an unreadable line is kept by its
// number only up to the bound.
//
// Input: the list's bytes. A byte 0xFF at the start asks for one long line
// of the second byte in the middle, beyond the longest readable line.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "nodelist/nodelist_index.h"

namespace {

using namespace kestro;
using nodelist::NodeAddress;

constexpr unsigned char LongLineMark = 0xFF;
constexpr size_t LongLineLength = 3 * nodelist::MaxLineLength;

std::string LineFeedsOnly(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

uint64_t KeyOf(NodeAddress a) { return (uint64_t{a.zone} << 32) | (uint64_t{a.net} << 16) | a.node; }

// The first data line of each address, by a walk of the lines.
std::map<uint64_t, nodelist::DataFields> FirstLineOfEachAddress(std::string_view text) {
  std::map<uint64_t, nodelist::DataFields> first;
  bool inZone = false;
  uint16_t zone = 0, net = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    nodelist::LineReading reading = nodelist::ReadNodelistLine(line);
    if (reading.kind != nodelist::LineKind::Data) continue;
    nodelist::Keyword keyword = reading.fields.keyword;
    uint16_t number = reading.fields.number;
    if (keyword == nodelist::Keyword::Zone) {
      inZone = true;
      zone = net = number;
    } else if (!inZone) {
      continue;
    }
    bool netLine = keyword == nodelist::Keyword::Region || keyword == nodelist::Keyword::Host;
    if (netLine) net = number;
    NodeAddress address{zone, net, keyword == nodelist::Keyword::Zone || netLine ? uint16_t{0} : number};
    first.emplace(KeyOf(address), reading.fields);
  }
  return first;
}

void RequireCleanField(std::string_view field) {
  for (char c : field) {
    auto byte = static_cast<unsigned char>(c);
    fuzz::Require(c != ',' && byte >= 32 && byte != 127, "a field holds a comma or a control byte");
  }
}

bool SameUnreadable(const nodelist::NodelistIndex& a, const nodelist::NodelistIndex& b) {
  if (a.UnreadableCount() != b.UnreadableCount() || a.UnreadableLines().size() != b.UnreadableLines().size()) {
    return false;
  }
  for (size_t i = 0; i < a.UnreadableLines().size(); ++i) {
    if (a.UnreadableLines()[i].number != b.UnreadableLines()[i].number ||
        a.UnreadableLines()[i].problem != b.UnreadableLines()[i].problem) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == LongLineMark) {
    char byte = text[1];
    text = text.substr(2);
    text.insert(text.size() / 2, std::string(LongLineLength, byte));
  }
  nodelist::NodelistIndex index(text);
  // A CR before a CR LF is read as part of its line, which a lone LF
  // cannot say: such input is left out of the comparison.
  bool comparable = text.find("\r\r\n") == std::string::npos;
  nodelist::NodelistIndex lineFeeds(comparable ? LineFeedsOnly(text) : text);
  fuzz::Require(index.SystemCount() == lineFeeds.SystemCount(), "CR LF and LF give other systems");
  fuzz::Require(index.Zones() == lineFeeds.Zones(), "CR LF and LF give other zones");
  fuzz::Require(SameUnreadable(index, lineFeeds), "CR LF and LF give other unreadable lines");
  fuzz::Require(index.UnreadableLines().size() <= nodelist::MaxUnreadableLinesKept, "unreadable lines kept past the bound");
  for (const auto& [key, fields] : FirstLineOfEachAddress(text)) {
    NodeAddress address{static_cast<uint16_t>(key >> 32), static_cast<uint16_t>(key >> 16),
                        static_cast<uint16_t>(key)};
    std::optional<nodelist::ListedSystem> found = index.Find(address);
    fuzz::Require(found.has_value(), "a listed address is not found");
    fuzz::Require(found->keyword == fields.keyword && found->sysop == fields.sysop &&
                      found->system == fields.system && found->location == fields.location,
                  "an address finds another line than its first");
    RequireCleanField(found->system);
    RequireCleanField(found->location);
    RequireCleanField(found->sysop);
    fuzz::Require(lineFeeds.Find(address).has_value(), "a listed address is lost with LF line ends");
  }
  return 0;
}
