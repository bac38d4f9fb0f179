#include "dispatch/dispatch.h"

#include <optional>
#include <utility>

#include "config/configuration.h"
#include "dispatch/answer_batch.h"
#include "dispatch/history_pass.h"
#include "dosfs/file_table.h"
#include "fido/message_numbering.h"
#include "fido/stored_message.h"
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

// Makes the history's batch the entries of the pending list from `offset`
// on (after its first `linesBefore` lines), `entry` (the one read last)
// first, as many as a batch holds. A line too long to read ends them: the
// dispatch stops there when it reaches it.
void LookForEntriesFrom(FileTable& files, HistoryPass& history, const Text& entry, int64_t offset,
                        int64_t linesBefore) {
  history.NewBatch();
  history.AddToBatch(entry);
  int pending = files.FreeFileNumber(steps::EntriesFromFreeFileNumber);
  files.OpenFile(PendingListName, FileMode::ReadText, pending, steps::EntriesFromOpenFile);
  files.SetOffset(pending, offset, linesBefore, steps::EntriesFromSetOffset);
  Text line;
  while (!files.AtEndOfFile(pending, steps::EntriesFromAtEndOfFile) &&
         files.TryReadLine(pending, line, steps::EntriesFromTryReadLine) &&
         history.AddToBatch(ToUpper(TrimBoth(line)))) {
  }
  files.CloseFile(pending);
}

// What one dispatch keeps for every entry.
struct DispatchRun {
  DispatchServices& services;
  const DispatchSettings& settings;
  MessageNumbering& numbering;
  HistoryPass& history;
  AnswerBatch& batch;
  // MESSAGE.TXT, read for the first entry.
  std::optional<Text> body;
};

void DispatchEntry(DispatchRun& run, const Text& entry) {
  // The history must hold the batch's line of an entry before it is asked
  // about the entry again.
  if (run.batch.Holds(entry)) run.batch.Flush();
  bool sent = run.history.Found(entry);
  EntryParts parts = CutEntry(entry);
  if (!run.body) run.body = AnswerBody(run.services.files);
  StoredMessage message = Answer(run.settings, parts, *run.body);
  if (!sent) {
    run.batch.BeforeAnswer();
    // An answer whose entry the history refused would go out again with
    // every run: the history must take lines before the answer is written.
    CheckCanAppend(run.services.files, HistoryName);
    WriteStoredMessage(run.numbering, run.services.clock, message);
  }
  run.batch.Add(entry, std::move(parts), !sent);
  // A history whose last line an append continues would answer a later
  // lookup otherwise than it does now: the line goes in at once.
  if (!run.history.EndsInLineEnd()) run.batch.Flush();
}

}  // namespace

MessageAddress DestinationOfEntry(std::string_view entry) { return Destination(CutEntry(entry)); }

DispatchSettings DispatchSettingsOf(const Configuration& config) {
  return {config.netmailDir, config.answerSubject, config.answerFrom, config.sendDirect,
          config.ownZone,    config.ownNet,        config.ownNode};
}

StoredMessage AnswerToEntry(FileTable& files, const DispatchSettings& settings, std::string_view entry) {
  return Answer(settings, CutEntry(entry), AnswerBody(files));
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
  AnswerBatch batch(files, services.screen);
  DispatchRun run{services, settings, numbering, history, batch, std::nullopt};
  int pending = files.FreeFileNumber(steps::DispatchPendingFreeFileNumber);
  files.OpenFile(PendingListName, FileMode::ReadText, pending, steps::DispatchPendingOpenFile);
  try {
    while (!files.AtEndOfFile(pending, steps::DispatchPendingAtEndOfFile)) {
      Text entry = EntryAsRead(files.ReadLine(pending, steps::DispatchPendingReadLine));
      // A failure that concerns no other file concerns this entry.
      ConcerningFile(PendingListName, files.LinesRead(pending), [&] {
        if (!history.LooksFor(entry)) {
          LookForEntriesFrom(files, history, entry, files.Offset(pending, steps::DispatchPendingOffset),
                             files.LinesRead(pending));
        }
        DispatchEntry(run, entry);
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
