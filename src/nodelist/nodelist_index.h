// SPDX-License-Identifier: GPL-2.0-or-later
// One nodelist read whole and indexed by address. The list's own zone and
// net lines say where each node stands: "Zone" sets the zone and the net
// (the zone's number), "Region" and "Host" set the net, and every other
// line is a node of the net last set. Points are not listed; a point is
// known by its boss node.
//
// The index keeps the list's text and, for each system, where its fields
// stand in it: one allocation for the text and one for the entries, so
// that a list of 150,000 lines is indexed in a few milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/nodelist_line.h"

namespace kestro::nodelist {

struct NodeAddress {
  uint16_t zone = 0, net = 0, node = 0;
};

// A listed system, its fields as views into the index's text (underscores
// kept); valid while the index lives.
struct ListedSystem {
  Keyword keyword = Keyword::Node;
  std::string_view system, location, sysop;
};

// A line the index could not read: its number (from 1) and why.
struct UnreadableLine {
  long number = 0;
  std::string_view problem;
};

// At most this many unreadable lines are kept by number; the others are
// only counted, so that a hostile list cannot make the index grow with
// its lines.
inline constexpr size_t MaxUnreadableLinesKept = 100;

class NodelistIndex {
 public:
  NodelistIndex() = default;
  // Reads every line of `text`, a whole list. Lines end in LF, a CR before
  // it cut off (CR LF and LF alone both serve). A data line before the first
  // Zone line is unreadable; of two lines with one address the first counts.
  explicit NodelistIndex(std::string text);

  // The system listed at `address`, if any.
  std::optional<ListedSystem> Find(NodeAddress address) const;
  // Whether the list has a Zone line for `zone`.
  bool CoversZone(uint16_t zone) const;
  const std::vector<uint16_t>& Zones() const { return zones_; }

  // The day number the first line names, 0 when none.
  int DayNumber() const { return dayNumber_; }
  // Whether the checksum the first line names is the list's; nothing when
  // the first line names none.
  std::optional<bool> ChecksumMatches() const { return checksumMatches_; }

  size_t SystemCount() const { return entries_.size(); }
  // The first MaxUnreadableLinesKept unreadable lines, and how many there were.
  const std::vector<UnreadableLine>& UnreadableLines() const { return unreadable_; }
  size_t UnreadableCount() const { return unreadableCount_; }

 private:
  struct Span {
    uint32_t at = 0;
    uint16_t size = 0;
  };
  struct Entry {
    uint64_t key = 0;
    Span system, location, sysop;
    Keyword keyword = Keyword::Node;
  };
  // Where the lines so far have set the zone and the net.
  struct Position {
    bool inZone = false;
    uint16_t zone = 0, net = 0;
  };

  void TakeLine(std::string_view line, long number, Position& position);
  void Add(const DataFields& fields, NodeAddress address);
  void NoteUnreadable(long number, std::string_view problem);
  void ReadHeader(std::string_view firstLine);
  void SortEntries();
  Span SpanOf(std::string_view field) const;
  std::string_view TextOf(Span span) const;

  std::string text_;
  std::vector<Entry> entries_;
  bool sorted_ = true;
  std::vector<uint16_t> zones_;
  int dayNumber_ = 0;
  std::optional<bool> checksumMatches_;
  std::vector<UnreadableLine> unreadable_;
  size_t unreadableCount_ = 0;
};

}  // namespace kestro::nodelist
