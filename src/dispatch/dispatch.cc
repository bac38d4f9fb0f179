// SPDX-License-Identifier: GPL-2.0-or-later
#include "dispatch/dispatch.h"

#include <optional>
#include <utility>

#include "config/configuration.h"
#include "console/screen.h"
#include "console/screen_layout.h"
#include "dispatch/answer_batch.h"
#include "dispatch/answer_template.h"
#include "dispatch/history_pass.h"
#include "dispatch/listing.h"
#include "dosfs/file_table.h"
#include "fido/control_lines.h"
#include "fido/message_id_serials.h"
#include "fido/message_numbering.h"
#include "fido/stored_message.h"
#include "journal/request_journal.h"
#include "runtime/clock_text.h"
#include "settings/settings.h"
#include "platform/serial_counter.h"
#include "platform/wall_clock.h"
#include "runtime/number.h"
#include "workfiles/pending_entry.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step AnswerBodyFreeFileNumber{0xCC46, 0x0026, "reading the answer text"};
constexpr Step AnswerBodyOpenFile{0xCC46, 0x0027, "reading the answer text"};
constexpr Step AnswerBodyReadLines{0xCC46, 0x002A, "reading the answer text"};
constexpr Step NumberOfNumber{0xCC46, 0x0030, "reading an address number of a pending entry"};
constexpr Step DestinationFindText{0xCC46, 0x0037, "reading the address of a pending entry"};
constexpr Step DestinationLeftText{0xCC46, 0x003B, "reading the address of a pending entry"};
constexpr Step DestinationMidText{0xCC46, 0x003C, "reading the address of a pending entry"};
constexpr Step EntriesFromFreeFileNumber{0xCC46, 0x005E, "reading ahead in the pending list"};
constexpr Step EntriesFromOpenFile{0xCC46, 0x005F, "reading ahead in the pending list"};
constexpr Step EntriesFromSetOffset{0xCC46, 0x0060, "reading ahead in the pending list"};
constexpr Step EntriesFromAtEndOfFile{0xCC46, 0x0062, "reading ahead in the pending list"};
constexpr Step EntriesFromTryReadLine{0xCC46, 0x0063, "reading ahead in the pending list"};
constexpr Step DispatchPendingFreeFileNumber{0xCC46, 0x0086, "answering the pending list"};
constexpr Step DispatchPendingOpenFile{0xCC46, 0x0087, "answering the pending list"};
constexpr Step DispatchPendingAtEndOfFile{0xCC46, 0x0088, "answering the pending list"};
constexpr Step DispatchPendingReadLine{0xCC46, 0x0089, "answering the pending list"};
constexpr Step DispatchPendingOffset{0xCC46, 0x008D, "answering the pending list"};
constexpr Step ShowNotAnsweredSetColour{0xCC46, 0x00A0, "showing a system not answered"};
}  // namespace steps

// An answer text too long for one text stops the run while it is read.
Text AnswerBody(FileTable& files) {
  int answer = files.FreeFileNumber(steps::AnswerBodyFreeFileNumber);
  files.OpenTrustedFile(AnswerTextName, answer, steps::AnswerBodyOpenFile);
  Text body;
  ConcerningFile(AnswerTextName, 0, [&] {
    while (!files.AtEndOfFile(answer, steps::AnswerBodyReadLines)) {
      Text line = files.ReadLine(answer, steps::AnswerBodyReadLines);
      body = ConcatText(ConcatText(body, line, steps::AnswerBodyReadLines), "\r\n", steps::AnswerBodyReadLines);
    }
  });
  files.CloseFile(answer);
  return body;
}

int16_t NumberOf(std::string_view text) {
  return ToInt16(ParseNumber(text, steps::NumberOfNumber), steps::NumberOfNumber);
}

// A point address such as 567.8 is node 567, point 8.
MessageAddress Destination(const EntryParts& parts) {
  MessageAddress address;
  address.zone = NumberOf(parts.destZoneText);
  address.net = NumberOf(parts.destNetText);
  int16_t dot = FindText(parts.destNodeText, ".", steps::DestinationFindText);
  if (dot == 0) {
    address.node = NumberOf(parts.destNodeText);
  } else {
    address.node = NumberOf(LeftText(parts.destNodeText, ToArgument16(dot - 1), steps::DestinationLeftText));
    address.point = NumberOf(MidText(parts.destNodeText, ToArgument16(dot + 1), steps::DestinationMidText));
  }
  return address;
}

StoredMessage Answer(const DispatchSettings& settings, const EntryParts& parts, Text body,
                     std::string_view domain) {
  StoredMessage message;
  message.netmailDir = settings.netmailDir;
  message.body = std::move(body);
  message.fromName = settings.answerFrom;
  message.toName = parts.toName;
  message.subject = settings.answerSubject;
  message.destination = Destination(parts);
  message.origin = OriginFor(settings, message.destination, domain);
  message.attribute = AnswerAttribute;
  message.flagsText = FlagsText(settings.sendDirect);
  return message;
}

// The placeholders from the entry and its listing: the list's own spelling
// of the name where the entry holds the list's name.
TemplateValues TemplateValuesOf(const EntryListing& listing, const EntryParts& parts,
                                const platform::WallClock& clock) {
  Text address = parts.destZoneText + ":" + parts.destNetText + "/" + parts.destNodeText;
  TemplateValues values{TrimBoth(parts.toName), std::nullopt, std::nullopt, address, DateText(clock)};
  if (!listing.system) return values;
  Text listName = TrimBoth(nodelist::SpacedName(listing.system->sysop));
  if (ToUpper(listName) == *values.sysop) values.sysop = listName;
  values.system = nodelist::SpacedName(listing.system->system);
  values.location = nodelist::SpacedName(listing.system->location);
  return values;
}

void ShowNotAnswered(Screen& screen, const EntryListing& listing) {
  screen.SetColour(layout::colour::NotAnswered, steps::ShowNotAnsweredSetColour);
  screen.PrintLine(NotAnsweredLine(listing.standing, listing.entry.substr(0, listing.entry.find_first_of(" |"))));
}

// Makes the history's batch the entries of the pending list from `offset`
// on (after its first `linesBefore` lines), `entry` (the one read last)
// first, as many as a batch holds. A line too long to read ends them: the
// dispatch stops there when it reaches it.
void LookForEntriesFrom(DispatchServices& services, const DispatchSettings& settings, HistoryPass& history,
                        const Text& entry, int64_t offset, int64_t linesBefore) {
  FileTable& files = services.files;
  history.NewBatch();
  history.AddToBatch(entry);
  int pending = files.FreeFileNumber(steps::EntriesFromFreeFileNumber);
  files.OpenFile(PendingListName, FileMode::ReadText, pending, steps::EntriesFromOpenFile);
  files.SetOffset(pending, offset, linesBefore, steps::EntriesFromSetOffset);
  Text line;
  while (!files.AtEndOfFile(pending, steps::EntriesFromAtEndOfFile) &&
         files.TryReadLine(pending, line, steps::EntriesFromTryReadLine) &&
         history.AddToBatch(ListingOf(services.nodelists, settings.answerUnlisted, EntryAsRead(line)).entry)) {
  }
  files.CloseFile(pending);
}

// The journal's line for the entry as the scan wrote it (`line`, in the
// case the mailer logged it).
void NoteInJournal(RequestJournal& journal, std::string_view line, JournalDecision decision) {
  EntryRequester requester = RequesterOfEntry(line);
  journal.Note(requester.address, requester.name, Way::Log, decision);
}

// What one dispatch keeps for every entry.
struct DispatchRun {
  DispatchServices& services;
  const DispatchSettings& settings;
  MessageNumbering& numbering;
  HistoryPass& history;
  LineAppender& historyAppends;
  AnswerBatch& batch;
  // MESSAGE.TXT, read for the first entry.
  std::optional<Text> body;
};

StoredMessage AnswerTo(Text body, const platform::WallClock& clock, const DispatchSettings& settings,
                       const EntryListing& listing, const EntryParts& parts, std::string_view domain = {}) {
  if (settings.answerTemplate) body = FillTemplate(body, TemplateValuesOf(listing, parts, clock));
  return Answer(settings, parts, std::move(body), domain);
}

// `line` is the entry as the scan wrote it.
void DispatchEntry(DispatchRun& run, const Text& line, const EntryListing& listing) {
  const Text& entry = listing.entry;
  // The history must hold the batch's line of an entry before it is asked
  // about the entry again.
  if (run.batch.Holds(entry)) run.batch.Flush();
  bool sent = run.history.Found(entry);
  EntryParts parts = CutEntry(entry);
  if (!run.body) run.body = AnswerBody(run.services.files);
  StoredMessage message = AnswerTo(*run.body, run.services.clock, run.settings, listing, parts);
  if (!sent) {
    run.batch.BeforeAnswer();
    // An answer whose entry the history refused would go out again with
    // every run: the history must take lines before the answer is written.
    run.historyAppends.CheckCanAppend(HistoryName);
    AddAnswerControlLines(message, run.settings, run.services.serials, run.services.clock);
    WriteStoredMessage(run.numbering, run.services.clock, message);
  }
  run.batch.Add(entry, line, std::move(parts), !sent);
  // A history whose last line an append continues would answer a later
  // lookup otherwise than it does now: the line goes in at once.
  if (!run.history.EndsInLineEnd()) run.batch.Flush();
}

}  // namespace

MessageAddress DestinationOfEntry(std::string_view entry) { return Destination(CutEntry(entry)); }

DispatchSettings DispatchSettingsOf(const Configuration& config, const Settings& settings) {
  DispatchSettings dispatch{config.netmailDir, config.answerSubject, config.answerFrom, config.sendDirect,
                            config.ownZone,    config.ownNet,        config.ownNode};
  for (const NodeAddress& own : settings.addresses) {
    const FtnAddress& a = own.address;
    dispatch.addresses.push_back({static_cast<int16_t>(a.zone), static_cast<int16_t>(a.net),
                                  static_cast<int16_t>(a.node), static_cast<int16_t>(a.point), own.domain});
  }
  dispatch.answerUnlisted = settings.unlisted == UnlistedSystems::Answer;
  dispatch.answerTemplate = settings.answerTemplate;
  if (settings.kludges) {
    Text counter = settings.msgidSequence.path.empty() ? Text(platform::NodeSerialFileName) : settings.msgidSequence.path;
    dispatch.kludges = AnswerKludges{"KESTRO " KESTRO_VERSION, settings.charset.identifier, counter};
  }
  return dispatch;
}

void AddAnswerControlLines(StoredMessage& message, const DispatchSettings& settings, MessageIdSerials* serials,
                           const platform::WallClock& clock) {
  if (!settings.kludges) return;
  KludgeFacts facts;
  facts.serial = ConcerningFile(settings.kludges->serialCounter, 0, [&] { return serials->NextSerial(); });
  facts.programId = settings.kludges->programId;
  facts.utcOffsetMinutes = clock.Now().utcOffsetMinutes;
  facts.legacyCharset = settings.kludges->legacyCharset;
  message.moreControlLines = AnswerControlLines(message, facts);
}

StoredMessage AnswerToEntry(FileTable& files, const platform::WallClock& clock, const DispatchSettings& settings,
                            const EntryListing& listing, std::string_view domain) {
  return AnswerTo(AnswerBody(files), clock, settings, listing, CutEntry(listing.entry), domain);
}

MessageAddress OriginFor(const DispatchSettings& settings, const MessageAddress& destination,
                         std::string_view domain) {
  const MessageAddress* inZone = nullptr;
  for (const MessageAddress& address : settings.addresses) {
    if (address.zone != destination.zone) continue;
    if (domain.empty() || ToUpper(address.domain) == ToUpper(domain)) return address;
    if (!inZone) inZone = &address;
  }
  if (inZone) return *inZone;
  return {settings.ownZone, settings.ownNet, settings.ownNode, 0};
}

Text FlagsText(std::string_view sendDirect) {
  return TextEquals(ToUpper(TrimBoth(sendDirect)), "YES") ? "DIR" : " ";
}

// The history is looked up for many entries at once: those of the pending
// list from the entry on that the last batch did not hold.
void DispatchPending(DispatchServices& services, const DispatchSettings& settings) {
  FileTable& files = services.files;
  MessageNumbering numbering(files, services.lookup);
  HistoryPass history(files);
  LineAppender historyAppends(files);
  AnswerBatch batch(files, historyAppends, services.screen, [&](std::string_view line, bool answered) {
    if (services.journal) {
      NoteInJournal(*services.journal, line, answered ? JournalDecision::Answered : JournalDecision::AnsweredBefore);
    }
  });
  DispatchRun run{services, settings, numbering, history, historyAppends, batch, std::nullopt};
  int pending = files.FreeFileNumber(steps::DispatchPendingFreeFileNumber);
  files.OpenFile(PendingListName, FileMode::ReadText, pending, steps::DispatchPendingOpenFile);
  try {
    while (!files.AtEndOfFile(pending, steps::DispatchPendingAtEndOfFile)) {
      Text line = files.ReadLine(pending, steps::DispatchPendingReadLine);
      Text read = EntryAsRead(line);
      // A failure that concerns no other file concerns this entry.
      ConcerningFile(PendingListName, files.LinesRead(pending), [&] {
        EntryListing listing = ListingOf(services.nodelists, settings.answerUnlisted, read);
        if (!listing.answered) {
          // Noted and shown in its place among the entries before it.
          batch.Flush();
          // A Down node is answered once it is up again; an unlisted one is
          // refused for as long as the lists leave it out.
          JournalDecision decision =
              listing.standing == nodelist::Standing::Down ? JournalDecision::Left : JournalDecision::Refused;
          if (services.journal) NoteInJournal(*services.journal, line, decision);
          return ShowNotAnswered(services.screen, listing);
        }
        const Text& entry = listing.entry;
        if (!history.LooksFor(entry)) {
          LookForEntriesFrom(services, settings, history, entry, files.Offset(pending, steps::DispatchPendingOffset),
                             files.LinesRead(pending));
        }
        DispatchEntry(run, line, listing);
      });
    }
  } catch (...) {
    // The entries before the one that failed are recorded and shown first,
    // as they were dispatched before it.
    batch.Flush();
    throw;
  }
  batch.Flush();
  files.CloseFile(pending);
}

}  // namespace kestro
