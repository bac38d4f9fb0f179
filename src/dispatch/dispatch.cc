#include "dispatch/dispatch.h"

#include <algorithm>

#include "console/screen.h"
#include "console/screen_layout.h"
#include "dosfs/file_table.h"
#include "fido/stored_message.h"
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

// True when `line`, trimmed and upper-cased, is `entry`. Upper-casing keeps
// the length, so lines of another trimmed length are passed over without
// building any text: the history is read whole for every entry.
bool MatchesEntry(std::string_view line, std::string_view entry) {
  size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return entry.empty();
  size_t last = line.find_last_not_of(' ');
  std::string_view trimmed = line.substr(first, last - first + 1);
  if (trimmed.size() != entry.size()) return false;
  for (size_t i = 0; i < entry.size(); ++i) {
    if (UpperByte(static_cast<unsigned char>(trimmed[i])) != static_cast<unsigned char>(entry[i])) {
      return false;
    }
  }
  return true;
}

// The longest start of `entry`, up to a mark's length, whose bytes are the
// upper case of themselves only, such as "2:5020/12  |": a history line
// that matches the entry holds it as it stands.
std::string_view FixedStart(std::string_view entry) {
  size_t most = std::min(entry.size(), LineMarks::MaxMarkLength);
  size_t length = 0;
  while (length < most && IsOnlyUpperOfItself(entry[length])) ++length;
  return entry.substr(0, length);
}

// Lines that do not hold the entry's fixed start cannot match it: they are
// passed over in bulk, and only the others read and compared. The history
// is read afresh for every entry.
bool FoundInHistory(FileTable& files, std::string_view entry) {
  int history = files.FreeFileNumber();
  files.OpenFile(HistoryLookupName, FileMode::ReadText, history);
  LineMarks start{FixedStart(entry)};
  bool found = false;
  Text line;
  while (!found && !files.AtEndOfFile(history)) {
    files.PassPlainLines(history, start);
    if (files.AtEndOfFile(history)) break;
    files.ReadLine(history, line);
    found = MatchesEntry(line, entry);
  }
  files.CloseFile(history);
  return found;
}

// An answer text too long for one text stops the run while it is read.
Text AnswerBody(FileTable& files) {
  int answer = files.FreeFileNumber();
  files.OpenFile(AnswerTextName, FileMode::ReadText, answer);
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

void ShowDispatched(Screen& screen, bool answered, const EntryParts& parts) {
  screen.SetColour(answered ? layout::colour::Answered : layout::colour::Skipped);
  Text address = ConcatText(ConcatText(ConcatText(ConcatText(parts.destZoneText, ":"), parts.destNetText), "/"),
                            parts.destNodeText);
  // "Writting" is the system's own spelling: operators' scripts and
  // scheduler mail filters look for this line as it stands. Keep it.
  screen.PrintLine(ConcatText(answered ? "Writting Auto Message to: " : "Skipping dupe send to: ", address));
}

void DispatchEntry(DispatchServices& services, const DispatchSettings& settings, const Text& entry) {
  bool sent = FoundInHistory(services.files, entry);
  EntryParts parts = CutEntry(entry);
  StoredMessage message = Answer(settings, parts, AnswerBody(services.files));
  if (!sent) {
    // An answer whose entry the history refused would go out again with
    // every run: the history must take lines before the answer is written.
    CheckCanAppend(services.files, HistoryName);
    WriteStoredMessage(services.files, services.lookup, services.clock, message);
  }
  AppendLine(services.files, HistoryName, entry);
  ShowDispatched(services.screen, !sent, parts);
}

}  // namespace

MessageAddress DestinationOfEntry(std::string_view entry) { return Destination(CutEntry(entry)); }

Text FlagsText(std::string_view sendDirect) {
  return TextEquals(ToUpper(TrimBoth(sendDirect)), "YES") ? "DIR" : " ";
}

void DispatchPending(DispatchServices& services, const DispatchSettings& settings) {
  FileTable& files = services.files;
  int pending = files.FreeFileNumber();
  files.OpenFile(PendingListName, FileMode::ReadText, pending);
  while (!files.AtEndOfFile(pending)) {
    Text entry = ToUpper(TrimBoth(files.ReadLine(pending)));
    // A failure that concerns no other file concerns this entry.
    ConcerningFile(PendingListName, files.LinesRead(pending), [&] { DispatchEntry(services, settings, entry); });
  }
  files.CloseFile(pending);
}

}  // namespace kestro
