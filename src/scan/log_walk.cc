// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/log_walk.h"

#include <algorithm>

#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "workfiles/pending_entry.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step HoldsFromTextFindText{0xCDCC, 0x001C, "looking for the From line of a request"};
constexpr Step ScanLogAtEnd{0xCDCC, 0x0058, "scanning a log"};
constexpr Step ScanLogLineLeft{0xCDCC, 0x005F, "scanning a log"};
constexpr Step ScanLogReadLine{0xCDCC, 0x0062, "scanning a log"};
constexpr Step ScanLogSysopMark{0xCDCC, 0x0063, "scanning a log"};
constexpr Step ScanLogRequestMark{0xCDCC, 0x0064, "scanning a log"};
constexpr Step SysopNameMidText{0xCDCC, 0x0076, "taking the operator's name"};
constexpr Step ReadToFromLineAtEndOfFile{0xCDCC, 0x0079, "reading on to the From line of a request"};
constexpr Step ReadToFromLineReadLine{0xCDCC, 0x007A, "reading on to the From line of a request"};
constexpr Step IsFromOwnNetFindText{0xCDCC, 0x0086, "telling own-net requests apart"};
constexpr Step ScanLogsListNumber{0xCDCC, 0x008B, "reading the log list"};
constexpr Step ScanLogsOpenList{0xCDCC, 0x008C, "reading the log list"};
constexpr Step ScanLogsAtEndOfFile{0xCDCC, 0x008E, "reading the log list"};
constexpr Step ScanLogsReadLine{0xCDCC, 0x008F, "reading the log list"};
constexpr Step ScanLogsLogNumber{0xCDCC, 0x009B, "reading the log list"};
constexpr Step ScanLogsOpenLog{0xCDCC, 0x009C, "reading the log list"};
}  // namespace steps
static_assert(steps::ScanLogReadLine.segment == ScanSegment);

constexpr int16_t AddressColumn = 18;
constexpr int16_t SysopNameColumn = 20;

constexpr std::string_view From = "From ";

// Whether the line holds one of "From 1" to "From 6": "From " with a digit
// from 1 to 6 after it, looked for once rather than six times. `firstFrom`
// is where the first "From " stands when the reader knows, or 0.
bool HoldsFromText(std::string_view line, size_t firstFrom) {
  int16_t at = firstFrom > 0 ? ToArgument16(static_cast<int64_t>(firstFrom))
                             : FindText(line, From, steps::HoldsFromTextFindText);
  for (; at > 0; at = FindText(ToArgument16(at + 1), line, From, steps::HoldsFromTextFindText)) {
    size_t digit = static_cast<size_t>(at - 1) + From.size();
    if (digit < line.size() && line[digit] >= '1' && line[digit] <= '6') return true;
  }
  return false;
}

// The operator's name on a SysOp line, as a view into it.
std::string_view SysopName(std::string_view sysopLine) {
  return TrimBothView(MidTextView(sysopLine, SysopNameColumn, steps::SysopNameMidText));
}

// The marks a log is read by: those of the lines the walk looks at, and
// the "From " of the lines on the way to a request's From line.
struct WalkMarks {
  // A "SysOp:" line only names the requester of a request that may follow:
  // it is passed with the plain lines, the last one noted.
  LineMarks lines = LineMarks({RequestMark}, SysopMark);
  LineMarks fromText = LineMarks({From});
};

// Reads on from a line holding RequestMark to the request's From line, into
// `line` (a view into the log's buffer or `spare`). False when the log ends
// first, which ends the request unanswered. The lines without "From " on
// the way are passed in bulk.
bool ReadToFromLine(FileTable& files, int log, const WalkMarks& marks, std::string_view& line, Text& spare,
                    LogVisitor& visitor) {
  while (true) {
    // Passing looks only at what was read: the end is known after it.
    files.PassPlainLines(log, marks.fromText);
    if (files.AtEndOfFile(log, steps::ReadToFromLineAtEndOfFile)) return false;
    size_t firstFrom = files.StopMarkColumn(log);
    line = files.ReadLineView(log, spare, steps::ReadToFromLineReadLine);
    visitor.Read(line, files.LinesRead(log));
    if (HoldsFromText(line, firstFrom)) return true;
  }
}

// The request of the From line `fromLine`, at the log's line `number`: its
// address up to the comma and its entry (composed into `entry` for a request
// that is answered), each failure naming that line.
void TakeRequest(std::string_view fromLine, int64_t number, std::string_view logName,
                 const std::vector<Text>& ownNets, const ScanState& state, Text& entry, LogVisitor& visitor) {
  // Telling the own nets apart never fails: it may come first.
  bool ownNet = IsFromAnyOwnNet(fromLine, ownNets);
  std::string_view address;
  std::string_view name;
  ConcerningFile(logName, number, [&] {
    address = TextUntilView(fromLine, AddressColumn, ',', ReadingARequestAddress);
    name = SysopName(state.sysopLine);
    if (ownNet) {
      CheckEntryLength(address, name, ComposingARequestEntry);
    } else {
      ComposeEntryInto(entry, address, name, ComposingARequestEntry);
    }
  });
  if (ownNet) {
    visitor.PassedOver(address, name);
  } else {
    visitor.Found(entry, number);
  }
}

void WalkLog(FileTable& files, int log, std::string_view logName, const std::vector<Text>& ownNets,
             ScanState& state, LogVisitor& visitor) {
  Text spare;
  Text entry;
  const WalkMarks marks;
  while (!files.AtEndOfFile(log, steps::ScanLogAtEnd)) {
    // Most lines hold no request: they are only counted, and taken in bulk.
    // Reading them cannot fail, so counting each one after it was taken
    // shows what counting it before would have. The next line, if any, is
    // counted with them and then read.
    size_t plain = files.PassPlainLines(log, marks.lines, &state.sysopLine);
    // Passing nothing leaves the end where the loop's test found it.
    bool lineLeft = plain == 0 || !files.AtEndOfFile(log, steps::ScanLogLineLeft);
    visitor.Counted(plain + (lineLeft ? 1 : 0));
    if (!lineLeft) break;
    // A line the pass stopped at for its request mark holds one.
    bool request = files.StopMarkColumn(log) > 0;
    std::string_view line = files.ReadLineView(log, spare, steps::ScanLogReadLine);
    visitor.Read(line, files.LinesRead(log));
    if (FindText(line, SysopMark, steps::ScanLogSysopMark) > 0) state.sysopLine = line;
    if (!request && FindText(line, RequestMark, steps::ScanLogRequestMark) == 0) continue;
    if (!ReadToFromLine(files, log, marks, line, spare, visitor)) return;
    TakeRequest(line, files.LinesRead(log), logName, ownNets, state, entry, visitor);
  }
}

// The listed log `listed`: looked up, and walked when found. True when the
// walk ends here.
bool WalkListedLog(FileTable& files, DirectoryLookup& lookup, const Text& listed,
                   const std::vector<Text>& ownNets, ScanState& state, LogVisitor& visitor) {
  state.logNumber += 1;
  state.lineNumber = 0;
  Text logName = ToUpper(TrimBoth(listed));
  if (!lookup.FileExists(logName, LookingUpAListedLog)) return visitor.Missing(logName);
  int log = files.FreeFileNumber(steps::ScanLogsLogNumber);
  files.OpenFile(logName, FileMode::ReadText, log, steps::ScanLogsOpenLog);
  visitor.Opened(logName);
  WalkLog(files, log, logName, ownNets, state, visitor);
  files.CloseFile(log);
  return false;
}

}  // namespace

std::vector<Text> OwnNetTexts(std::string_view ownNetMatch, const std::vector<std::string>& moreOwnNets) {
  std::vector<Text> texts = {TrimBoth(ownNetMatch)};
  texts.insert(texts.end(), moreOwnNets.begin(), moreOwnNets.end());
  return texts;
}

bool IsFromAnyOwnNet(std::string_view fromLine, const std::vector<Text>& ownNets) {
  return std::any_of(ownNets.begin(), ownNets.end(), [&](const Text& ownNet) {
    return FindText(fromLine, ownNet, steps::IsFromOwnNetFindText) > 0;
  });
}

void WalkLogs(FileTable& files, DirectoryLookup& lookup, const std::vector<Text>& ownNets, ScanState& state,
              LogVisitor& visitor) {
  int list = files.FreeFileNumber(steps::ScanLogsListNumber);
  files.OpenTrustedFile(LogListName, list, steps::ScanLogsOpenList);
  bool listEnded = false;
  while (!listEnded && !files.AtEndOfFile(list, steps::ScanLogsAtEndOfFile)) {
    Text listed = files.ReadLine(list, steps::ScanLogsReadLine);
    int64_t listLine = files.LinesRead(list);
    // A failure that concerns no other file concerns this line of the list
    // (a blank line is an empty name).
    visitor.Listed(listed, listLine, [&] {
      ConcerningFile(LogListName, listLine, [&] {
        listEnded = WalkListedLog(files, lookup, listed, ownNets, state, visitor);
      });
    });
  }
  files.CloseFile(list);
}

}  // namespace kestro
