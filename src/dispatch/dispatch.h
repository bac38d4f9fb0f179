// SPDX-License-Identifier: GPL-2.0-or-later
// Dispatch: every entry of the pending list is looked up in the history; a
// system not found there is answered with a stored message built from
// MESSAGE.TXT (read once a run, for its first entry) and the configuration.
// Every entry joins the history once its answer is written and made durable,
// a batch at a time (AnswerBatch), or its skip decided, so a system whose
// answer could not be written is tried again by the next run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fido/stored_message.h"
#include "runtime/text.h"
#include "settings/settings.h"

namespace kestro {

class FileTable;
class DirectoryLookup;
class MessageIdSerials;
struct Configuration;
struct EntryListing;
class Screen;
class RequestJournal;
namespace platform {
class WallClock;
}
namespace nodelist {
class Nodelists;
}

inline constexpr std::string_view AnswerTextName = "MESSAGE.TXT";
// FTS-0001 attribute bits 0 (Private) and 8 (Local); Local is what makes a
// tosser export the message.
inline constexpr int16_t AnswerAttribute = 257;

// The control lines an answer carries beyond INTL, FLAGS and TOPT, when
// the settings file asks for them (fido/control_lines.h).
struct AnswerKludges {
  Text programId;      // the PID: "KESTRO 1.1"
  Text legacyCharset;  // the CHRS of a text that is not UTF-8; empty: none
  Text serialCounter;  // where the MSGID serials come from, as a failure names it
};

// What dispatch takes from the configuration, as read, and the settings.
struct DispatchSettings {
  Text netmailDir;
  Text answerSubject;
  Text answerFrom;
  Text sendDirect;
  int16_t ownZone = 0;
  int16_t ownNet = 0;
  int16_t ownNode = 0;
  std::optional<AnswerKludges> kludges = {};
  // The node's addresses in other networks (the settings file's), each
  // with its domain; empty: every answer goes out from ownZone:ownNet/ownNode.
  std::vector<MessageAddress> addresses = {};
  // From the settings file: whether a system of a covered zone that no
  // list holds is answered, and whether MESSAGE.TXT is a template
  // (dispatch/answer_template.h).
  bool answerUnlisted = false;
  bool answerTemplate = false;
};

struct DispatchServices {
  FileTable& files;
  DirectoryLookup& lookup;
  Screen& screen;
  const platform::WallClock& clock;
  // The MSGID serials; needed only with DispatchSettings::kludges.
  MessageIdSerials* serials = nullptr;
  // The nodelists of the run, none when null: a system a list marks Down,
  // or one of a covered zone that no list holds (unless answerUnlisted), is
  // neither answered nor recorded, and its line says why.
  const nodelist::Nodelists* nodelists = nullptr;
  // Where each entry's decision is noted, when the node keeps a journal.
  RequestJournal* journal = nullptr;
};

// The system a pending entry "zone:net/node  |NAME   |" (trimmed and
// upper-cased) is answered at, cut and read as dispatch does it: the zone
// before the first ":", the net up to the "/" after it, the node after the
// first "/" up to the next space (a point after a "." in it), each read with
// ParseNumber and ToInt16. A delimiter that never comes stops the run with
// "Illegal function call", a part outside 16 bits with "Overflow".
MessageAddress DestinationOfEntry(std::string_view entry);

// What dispatch takes from `config` and from the settings file.
DispatchSettings DispatchSettingsOf(const Configuration& config, const Settings& settings = {});

// With kludges on in `settings`, gives `message` its MSGID, PID, TZUTC and
// CHRS lines (fido/control_lines.h), the serial taken from `serials` and the
// offset from `clock` now; otherwise leaves it as it is. The run and the
// file-request hook both compose their answers so, just before they write
// them: a serial is taken (and its counter written) only for an answer that
// goes out. A counter that refuses stops with its message, naming it.
void AddAnswerControlLines(StoredMessage& message, const DispatchSettings& settings, MessageIdSerials* serials,
                           const platform::WallClock& clock);

// The address an answer to `destination` goes out from: the first of
// `settings.addresses` in the destination's zone, where the requester's
// `domain` is known the first of that zone and domain (the first of the zone
// when none has that domain); KESTRO.CFG's address when none is in the zone.
MessageAddress OriginFor(const DispatchSettings& settings, const MessageAddress& destination,
                         std::string_view domain = {});

// The answer to the pending entry of `listing` (dispatch/listing.h), as
// dispatch writes it: to the system and operator cut from the entry
// (DestinationOfEntry), from OriginFor (with the requester's `domain`, where
// known), with MESSAGE.TXT read afresh as its body, filled in when it is a
// template. Stops as dispatch stops on the same entry and answer text.
StoredMessage AnswerToEntry(FileTable& files, const platform::WallClock& clock, const DispatchSettings& settings,
                            const EntryListing& listing, std::string_view domain = {});

// "DIR" when sendDirect, trimmed and upper-cased, is "YES"; otherwise " ".
Text FlagsText(std::string_view sendDirect);

// Runs the whole phase over KESTRO.LOG.
void DispatchPending(DispatchServices& services, const DispatchSettings& settings);

}  // namespace kestro
