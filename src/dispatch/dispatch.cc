#include "dispatch/dispatch.h"

#include <vector>

#include "console/screen.h"
#include "console/screen_layout.h"
#include "dispatch/answer_template.h"
#include "dispatch/history_pass.h"
#include "dispatch/listing.h"
#include "dosfs/file_table.h"
#include "fido/message_numbering.h"
#include "fido/stored_message.h"
#include "platform/signal_ending.h"
#include "runtime/clock_text.h"
#include "runtime/number.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

// The parts of a pending entry "zone:net/node  |NAME   |".
struct EntryParts {
  Text destZoneText;
  Text destNetText;
  Text destNodeText;
  Text toName;
};

// Each part ends at its delimiter; a delimiter that never comes stops the run
// with "Illegal function call".
EntryParts CutEntry(std::string_view entry) {
  EntryParts parts;
  parts.destZoneText = TextUntil(entry, 1, ':');
  parts.destNetText = TextUntil(entry, ToArgument16(TextLength(parts.destZoneText) + 2), '/');
  parts.destNodeText = TextUntil(entry, ToArgument16(FindText(entry, "/") + 1), ' ');
  parts.toName = TextUntil(entry, ToArgument16(FindText(entry, "|") + 1), '|');
  return parts;
}

// An answer text too long for one text stops the run while it is read.
Text AnswerBody(FileTable& files) {
  int answer = files.FreeFileNumber();
  files.OpenTrustedFile(AnswerTextName, answer);
  Text body;
  ConcerningFile(AnswerTextName, 0, [&] {
    while (!files.AtEndOfFile(answer)) body = ConcatText(ConcatText(body, files.ReadLine(answer)), "\r\n");
  });
  files.CloseFile(answer);
  return body;
}

int16_t NumberOf(std::string_view text) { return ToInt16(ParseNumber(text)); }

// A point address such as 567.8 is node 567, point 8.
MessageAddress Destination(const EntryParts& parts) {
  MessageAddress address;
  address.zone = NumberOf(parts.destZoneText);
  address.net = NumberOf(parts.destNetText);
  int16_t dot = FindText(parts.destNodeText, ".");
  if (dot == 0) {
    address.node = NumberOf(parts.destNodeText);
  } else {
    address.node = NumberOf(LeftText(parts.destNodeText, ToArgument16(dot - 1)));
    address.point = NumberOf(MidText(parts.destNodeText, ToArgument16(dot + 1)));
  }
  return address;
}

StoredMessage Answer(const DispatchSettings& settings, const EntryParts& parts, Text body) {
  StoredMessage message;
  message.netmailDir = settings.netmailDir;
  message.body = std::move(body);
  message.fromName = settings.answerFrom;
  message.toName = parts.toName;
  message.subject = settings.answerSubject;
  message.destination = Destination(parts);
  message.origin = {settings.ownZone, settings.ownNet, settings.ownNode, 0};
  message.attribute = AnswerAttribute;
  message.flagsText = FlagsText(settings.sendDirect);
  return message;
}

Text AddressText(const EntryParts& parts) {
  return ConcatText(ConcatText(ConcatText(ConcatText(parts.destZoneText, ":"), parts.destNetText), "/"),
                    parts.destNodeText);
}

// The placeholders from the entry and its listing: the list's own spelling
// of the name where the entry holds the list's name.
TemplateValues TemplateValuesOf(const EntryListing& listing, const EntryParts& parts,
                                const platform::WallClock& clock) {
  TemplateValues values{TrimBoth(parts.toName), std::nullopt, std::nullopt, AddressText(parts), DateText(clock)};
  if (!listing.system) return values;
  Text listName = nodelist::SpacedName(listing.system->sysop);
  if (ToUpper(TrimBoth(listName)) == *values.sysop) values.sysop = TrimBoth(listName);
  values.system = nodelist::SpacedName(listing.system->system);
  values.location = nodelist::SpacedName(listing.system->location);
  return values;
}

void ShowNotAnswered(Screen& screen, const EntryListing& listing) {
  screen.SetColour(layout::colour::NotAnswered);
  screen.PrintLine(NotAnsweredLine(listing.standing, listing.entry.substr(0, listing.entry.find_first_of(" |"))));
}

void ShowDispatched(Screen& screen, bool answered, const EntryParts& parts) {
  screen.SetColour(answered ? layout::colour::Answered : layout::colour::Skipped);
  Text address = AddressText(parts);
  // "Writting" is the system's own spelling: operators' scripts and
  // scheduler mail filters look for this line as it stands. Keep it.
  screen.PrintLine(ConcatText(answered ? "Writting Auto Message to: " : "Skipping dupe send to: ", address));
}

// The entries of the pending list from `offset` on (after its first
// `linesBefore` lines), `entry` (the one read last) first, as many as a batch
// of the history lookup holds. A line too long to read ends them: the
// dispatch stops there when it reaches it.
std::vector<Text> EntriesFrom(DispatchServices& services, const DispatchSettings& settings, const Text& entry,
                              int64_t offset, int64_t linesBefore) {
  FileTable& files = services.files;
  std::vector<Text> entries = {entry};
  int pending = files.FreeFileNumber();
  files.OpenFile(PendingListName, FileMode::ReadText, pending);
  files.SetOffset(pending, offset, linesBefore);
  Text line;
  while (entries.size() < HistoryPass::MaxEntriesLookedFor && !files.AtEndOfFile(pending) &&
         files.TryReadLine(pending, line)) {
    entries.push_back(ListingOf(services.nodelists, settings.answerUnlisted, ToUpper(TrimBoth(line))).entry);
  }
  files.CloseFile(pending);
  return entries;
}

void DispatchEntry(DispatchServices& services, const DispatchSettings& settings, MessageNumbering& numbering,
                   const EntryListing& listing, bool sent) {
  const Text& entry = listing.entry;
  EntryParts parts = CutEntry(entry);
  Text body = AnswerBody(services.files);
  if (settings.answerTemplate) body = FillTemplate(body, TemplateValuesOf(listing, parts, services.clock));
  StoredMessage message = Answer(settings, parts, std::move(body));
  // A run ended by a signal between the answer and its history line would
  // leave the system to be answered again by the next run: a signal waits
  // until both are written.
  platform::SignalsHeldOff held;
  if (!sent) {
    // An answer whose entry the history refused would go out again with
    // every run: the history must take lines before the answer is written.
    CheckCanAppend(services.files, HistoryName);
    WriteStoredMessage(numbering, services.clock, message);
  }
  AppendLine(services.files, HistoryName, entry);
  ShowDispatched(services.screen, !sent, parts);
}

}  // namespace

MessageAddress DestinationOfEntry(std::string_view entry) { return Destination(CutEntry(entry)); }

Text FlagsText(std::string_view sendDirect) {
  return TextEquals(ToUpper(TrimBoth(sendDirect)), "YES") ? "DIR" : " ";
}

// The history is looked up for many entries at once: those of the pending
// list from the entry on that the last batch did not hold.
void DispatchPending(DispatchServices& services, const DispatchSettings& settings) {
  FileTable& files = services.files;
  MessageNumbering numbering(files, services.lookup);
  HistoryPass history(files);
  int pending = files.FreeFileNumber();
  files.OpenFile(PendingListName, FileMode::ReadText, pending);
  while (!files.AtEndOfFile(pending)) {
    Text read = ToUpper(TrimBoth(files.ReadLine(pending)));
    // A failure that concerns no other file concerns this entry.
    ConcerningFile(PendingListName, files.LinesRead(pending), [&] {
      EntryListing listing = ListingOf(services.nodelists, settings.answerUnlisted, read);
      if (!listing.answered) return ShowNotAnswered(services.screen, listing);
      if (!history.LooksFor(listing.entry)) {
        history.LookFor(EntriesFrom(services, settings, listing.entry, files.Offset(pending), files.LinesRead(pending)));
      }
      DispatchEntry(services, settings, numbering, listing, history.Found(listing.entry));
    });
  }
  files.CloseFile(pending);
}

}  // namespace kestro
