// SPDX-License-Identifier: GPL-2.0-or-later
// The nodelists a node is configured with, read once per run, and what they
// say of a requesting system: whether it may be answered, and the sysop's
// name where the request gave none. A list covers the zones it has Zone
// lines for (within its network, when the list names its domain); for a
// system of a zone no list covers, the lists say nothing.
//
// Whether a system is answered, by its listing: a node marked Down may get
// no mail at all (nor sent nor routed), a node that no covering list holds
// is no known system (answered only when the operator asks for it), Hold
// and Pvt nodes get their mail through their hub or host like any other.
// A point is judged by its boss node, which is what the list holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/list_file.h"
#include "nodelist/nodelist_index.h"
#include "settings/settings.h"

namespace kestro::nodelist {

// What became of one setting.
struct TakenList {
  NodelistSetting setting;
  ListFile file;            // empty path when none was found
  std::string problem;      // why the list is not taken; empty when it is
  NodelistIndex index;
  bool taken() const { return problem.empty(); }
  // The day the list is of: its first line's day number, else its name's.
  int DayNumber() const { return index.DayNumber() != 0 ? index.DayNumber() : file.nameDay; }
};

// A requester's address as a log gives it: zone:net/node, a point after a
// dot, a domain after "@" (ParseAddress reads it).
struct RequestAddress {
  NodeAddress boss;
  uint16_t point = 0;
  std::string_view domain;
};
// Nothing when the text is no such address.
std::optional<RequestAddress> ReadRequestAddress(std::string_view text);

enum class Standing : uint8_t {
  Uncovered,  // no list covers its zone: handled as without lists
  Listed,     // listed, and not Down
  Down,       // listed as Down
  Unlisted,   // its zone is covered, its node is in no covering list
};

struct Judgement {
  Standing standing = Standing::Uncovered;
  std::optional<ListedSystem> system;  // for Listed and Down
};

// Whether a system of `standing` is answered.
bool IsAnswered(Standing standing, bool answerUnlisted);

// The names a mailer puts where the remote gave none: empty, "Sysop",
// "SysOp" (letter case ignored, as work files hold names in capitals).
bool IsPlaceholderName(std::string_view name);

// Where the lists are found and read, and what unpacks a packed one.
struct ListSources {
  platform::DirectoryListing& directories;
  platform::StreamFiles& files;
  platform::ArchiveLibrary& archives;
};

class Nodelists {
 public:
  Nodelists() = default;
  // Reads each setting's list; one that cannot be found or read is kept
  // with its problem and covers nothing.
  Nodelists(const ListSources& sources, const std::vector<NodelistSetting>& settings, ListDay today);

  bool empty() const { return lists_.empty(); }
  const std::vector<TakenList>& Lists() const { return lists_; }
  // The day the lists were chosen for.
  ListDay Today() const { return today_; }

  // What the lists say of the system at `addressText`; Uncovered for a text
  // that is no address.
  Judgement Judge(std::string_view addressText) const;

 private:
  std::vector<TakenList> lists_;
  ListDay today_;
};

}  // namespace kestro::nodelist
