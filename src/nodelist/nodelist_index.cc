// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/nodelist_index.h"

#include <algorithm>
#include <cstring>

namespace kestro::nodelist {
namespace {

// Turns a list's text into entries sorted by address, so that a system is found by binary search.
// The constructor takes the lines in order, since the zone and net set by one line place the lines
// below it. Entries hold offsets into the kept text, which a lookup turns back into views. A key
// has the zone in its highest bits and the node in its lowest, so comparing keys orders entries by
// zone, then net, then node.
uint64_t KeyOf(NodeAddress address) {
  return (uint64_t{address.zone} << 32) | (uint64_t{address.net} << 16) | address.node;
}

// The address a data line stands for, and the zone and net it sets for the
// lines after it.
NodeAddress AddressOf(const DataFields& fields, uint16_t& zone, uint16_t& net) {
  // The references carry the state on: Zone 2 gives 2:2/0, a Host 5020 below it gives 2:5020/0,
  // and a plain line numbered 100 after that gives 2:5020/100.
  switch (fields.keyword) {
    case Keyword::Zone:
      zone = net = fields.number;
      return {zone, net, 0};
    case Keyword::Region:
    case Keyword::Host:
      net = fields.number;
      return {zone, net, 0};
    default:
      return {zone, net, fields.number};
  }
}

}  // namespace

NodelistIndex::NodelistIndex(std::string text) : text_(std::move(text)) {
  // A list has a line of about 100 bytes per system.
  entries_.reserve(text_.size() / 64);
  Position position;
  std::string_view rest = text_;
  for (long number = 1; !rest.empty(); ++number) {
    const char* end = static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size()));
    size_t length = end == nullptr ? rest.size() : static_cast<size_t>(end - rest.data());
    std::string_view line = rest.substr(0, length);
    rest.remove_prefix(end == nullptr ? length : length + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (number == 1) ReadHeader(line);
    TakeLine(line, number, position);
  }
  if (!sorted_) SortEntries();
}

void NodelistIndex::ReadHeader(std::string_view firstLine) {
  dayNumber_ = HeaderDayNumber(firstLine);
  long named = HeaderChecksum(firstLine);
  if (named >= 0) checksumMatches_ = named == ListChecksum(text_);
}

void NodelistIndex::TakeLine(std::string_view line, long number, Position& position) {
  LineReading reading = ReadNodelistLine(line);
  if (reading.kind == LineKind::Unreadable) return NoteUnreadable(number, reading.problem);
  if (reading.kind != LineKind::Data) return;
  if (reading.fields.keyword == Keyword::Zone) {
    position.inZone = true;
    if (!CoversZone(reading.fields.number)) zones_.push_back(reading.fields.number);
  } else if (!position.inZone) {
    return NoteUnreadable(number, "a system before the first Zone line");
  }
  Add(reading.fields, AddressOf(reading.fields, position.zone, position.net));
}

void NodelistIndex::Add(const DataFields& fields, NodeAddress address) {
  Entry entry{KeyOf(address), SpanOf(fields.system), SpanOf(fields.location), SpanOf(fields.sysop),
              fields.keyword};
  // Comparing with the last entry is enough: when each key is above the one before it, the whole
  // list is in order and the sort can be skipped.
  if (!entries_.empty() && entries_.back().key >= entry.key) sorted_ = false;
  entries_.push_back(entry);
}

void NodelistIndex::NoteUnreadable(long number, std::string_view problem) {
  ++unreadableCount_;
  if (unreadable_.size() < MaxUnreadableLinesKept) unreadable_.push_back({number, problem});
}

// Entries stand in the order of their lines, and so of their text: of two
// lines with one address the first stays first.
void NodelistIndex::SortEntries() {
  // std::sort may reorder equal elements, so the text offset has to break the tie.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.system.at < b.system.at;
  });
}

// `field` must be a view into text_, as the pointers are subtracted. The size fits 16 bits because
// a line over MaxLineLength yields no fields.
NodelistIndex::Span NodelistIndex::SpanOf(std::string_view field) const {
  return {static_cast<uint32_t>(field.data() - text_.data()), static_cast<uint16_t>(field.size())};
}

std::string_view NodelistIndex::TextOf(Span span) const {
  return std::string_view(text_).substr(span.at, span.size);
}

std::optional<ListedSystem> NodelistIndex::Find(NodeAddress address) const {
  uint64_t key = KeyOf(address);
  auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const Entry& entry, uint64_t wanted) { return entry.key < wanted; });
  // The search stops at the first entry not below the key: the earliest line of a repeated
  // address, but for an absent address a higher one or the end.
  if (found == entries_.end() || found->key != key) return std::nullopt;
  return ListedSystem{found->keyword, TextOf(found->system), TextOf(found->location), TextOf(found->sysop)};
}

bool NodelistIndex::CoversZone(uint16_t zone) const {
  return std::find(zones_.begin(), zones_.end(), zone) != zones_.end();
}

}  // namespace kestro::nodelist
