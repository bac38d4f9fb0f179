// SPDX-License-Identifier: GPL-2.0-or-later
// One line of the request journal (kestro.jnl in the node directory): every
// request KESTRO decides on, dated in UTC, one line each, appended and never
// rewritten. A line is six fields, separated by single spaces, and a line
// feed:
//
//   2026-12-25T09:30:00Z 2:250/101 fidonet log answered First Sysop
//
// the time, the requesting system's address, its network (the address's
// domain, or from its zone), the way the request came, the decision, and the
// operator's name as the mailer logged it. The first five fields never hold
// a space; the name is the rest of the line and may be empty. Every byte
// below 32 and byte 127 is written in caret notation, so a line never holds
// one: a journal that does was edited, and its reader skips that line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "journal/calendar.h"
#include "runtime/text.h"

namespace kestro {

// The journal's host name in the node directory. Its 8.3 alias, KESTRO.JNL,
// is no name a run otherwise uses.
inline constexpr std::string_view JournalFileName = "kestro.jnl";

// What became of a request.
enum class JournalDecision : uint8_t {
  Answered,        // an answer was written
  AnsweredBefore,  // the history held the system: no second answer
  OwnNet,          // from the operator's own net: never queued
  Refused,         // not to be answered: unlisted, or by the hook's rules
  Left,            // a node the nodelist marks Down: answered once it is up
};
inline constexpr size_t DecisionCount = 5;
inline constexpr std::array<JournalDecision, DecisionCount> AllDecisions = {
    JournalDecision::Answered, JournalDecision::AnsweredBefore, JournalDecision::OwnNet, JournalDecision::Refused, JournalDecision::Left};

// How the request reached KESTRO: found in a mailer log by a run, or handed
// over by the mailer during the session.
enum class Way : uint8_t { Log, Hook };

// The decision as the journal writes it: "answered", "answered-before",
// "own-net", "refused", "left".
std::string_view DecisionToken(JournalDecision decision);
// The decision in words, as a report shows it: "answered", "answered
// before", "own net", "refused", "left for a later run".
std::string_view DecisionWords(JournalDecision decision);
// "log", "hook".
std::string_view WayToken(Way way);

// A UTC time to the second.
struct UtcTime {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Seconds from 1970-01-01T00:00:00Z.
int64_t SecondsOf(const UtcTime& time);

// The network of a FidoNet address as the journal names it: the domain
// after an "@" (lower-cased, up to its first "." as in "fidonet.org"), else
// "fidonet" for zones 1 to 6 and "zone" and the number for any other zone,
// else "unknown".
Text NetworkOf(std::string_view address);

// The journal line, line feed included, of a request from `address` with
// operator `name`: both as the mailer logged them. The address has its
// spaces written as "_"; both are cut to bounds that keep the line well
// under MaxJournalLine.
Text JournalLine(const UtcTime& when, std::string_view address, std::string_view name, Way way, JournalDecision decision);

// The longest line a reader takes, line feed not counted.
inline constexpr size_t MaxJournalLine = 512;

// One line as read back. The views point into the line given to
// ParseJournalLine.
struct JournalRecord {
  int64_t second = 0;  // SecondsOf the time
  int64_t offset = 0;  // where the line begins in the journal (set by its reader)
  std::string_view address;
  std::string_view network;
  std::string_view name;
  Way way = Way::Log;
  JournalDecision decision = JournalDecision::Answered;
};

// `line` (without its line feed) read back; nothing when it is not a line
// JournalLine could have written: a field missing or malformed, a date that
// does not exist, an unknown way or decision, a byte below 32 or 127, longer
// than MaxJournalLine.
std::optional<JournalRecord> ParseJournalLine(std::string_view line);

}  // namespace kestro
