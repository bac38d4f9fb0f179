// SPDX-License-Identifier: GPL-2.0-or-later
// kestro.conf: the optional settings file of a node directory (or the file
// --config names), where everything beyond KESTRO.CFG's nine lines is
// switched on. Without the file every setting keeps its default, and a run
// is what it is without settings, byte for byte.
//
// The file holds lines "keyword value": the keyword, blanks (spaces or
// tabs), the value up to the end of the line, trailing blanks cut. Blank
// lines and lines whose first non-blank byte is "#" are passed over.
// Keywords ignore case. Lines end in LF or CR LF.
//
// Adding a setting: a member of Settings below, and one row of the keyword
// table in settings.cc naming the keyword and that member. The member's
// type says how the value is read (setting_values.h); a list member (a
// std::vector) takes the keyword once per line, any other member at most
// once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/setting_values.h"

namespace kestro {

namespace platform {
class FileSystem;
}

inline constexpr std::string_view SettingsFileName = "kestro.conf";

struct Settings {
  // kludges yes: every answer carries MSGID, PID, TZUTC and CHRS after its
  // other control lines.
  bool kludges = false;
  // charset NAME: the CHRS of an answer whose text is not UTF-8.
  Charset charset;
  // msgid-sequence DIR: MSGID serials from this sequence directory (shared
  // with the Husky tools), not from the node directory's own counter.
  HostDirectory msgidSequence;
  // address Z:N/F[.P][@domain]: the node's addresses in other networks
  // (AKAs), beside KESTRO.CFG's; an answer goes out from the one in the
  // requester's zone.
  std::vector<NodeAddress> addresses;
  // own-net TEXT: further texts that mark a requester as one of the own
  // nets, beside KESTRO.CFG's line 7; a node in several networks has one
  // per network.
  std::vector<std::string> ownNets;
  // nodelist PATH [DOMAIN]: the lists that say whom to answer.
  std::vector<NodelistSetting> nodelists;
  // unlisted answer|skip: whether a system the lists do not hold is answered.
  UnlistedSystems unlisted = UnlistedSystems::Skip;
  // template yes|no: whether @sysop@, @system@, @location@, @address@ and
  // @date@ in MESSAGE.TXT are filled in for each answer.
  bool answerTemplate = false;
  // journal yes: every request a run decides on gets a dated line in the
  // request journal kestro.jnl (journal/journal_line.h).
  bool journal = false;
  // journal-keep DAYS: a run drops the journal's months that end more
  // than DAYS days ago.
  int journalKeepDays = 400;
  // report-area DIR: the directory of the *.msg area kestro --report
  // --post writes the report into.
  std::string reportArea;
  // report-to NAME: whom a posted report is addressed to.
  std::string reportTo = "All";
};

// What is wrong with a settings file: where, and what.
struct SettingsProblem {
  std::string file;  // the host path, as it was named
  int line = 0;      // counted from 1; 0 when the file as a whole is wrong
  std::string what;  // such as: unknown keyword "kludge"
};

// "FILE, line N: WHAT" (or "FILE: WHAT"), every control byte in caret
// notation: the one line that a run and the check both show.
std::string SettingsProblemLine(const SettingsProblem& problem);

struct SettingsRead {
  Settings settings;  // the defaults where the file said nothing
  std::optional<SettingsProblem> problem;
};

// Reads the settings from the bytes of the file `file`. The first problem
// found ends the reading; the settings are then of no use.
SettingsRead ParseSettings(std::string_view file, std::string_view bytes);

// Reads the settings file at host path `file` through `fileSystem`, which
// opens it as KESTRO opens what the operator wrote (no link of another
// user, no directory, FIFO or device). `mustExist` false: a missing file
// gives the defaults. A file that cannot be read, or one larger than
// MaxSettingsBytes, is a problem of the file as a whole.
SettingsRead ReadSettingsFile(platform::FileSystem& fileSystem, const std::string& file, bool mustExist);

inline constexpr size_t MaxSettingsBytes = 1 << 20;
inline constexpr size_t MaxSettingsLineBytes = 1024;

// Every keyword the file may hold, in the order kestro.conf(5) lists them.
std::vector<std::string_view> SettingsKeywords();

}  // namespace kestro
