#include "scan/scan.h"

#include <algorithm>

#include "console/screen.h"
#include "console/screen_layout.h"
#include "console/tone_player.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "runtime/number.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step HoldsFromTextFindText{0xCDCC, 0x001C, "looking for the From line of a request"};
constexpr Step ChirpUp{0xCDCC, 0x0026, "chirping for a request"};
constexpr Step ChirpDown{0xCDCC, 0x0027, "chirping for a request"};
constexpr Step ShowCreditColour{0xCDCC, 0x002C, "showing the credit and the advertisement"};
constexpr Step ShowCreditPlace{0xCDCC, 0x002D, "showing the credit and the advertisement"};
constexpr Step ShowAdvertisementColour{0xCDCC, 0x0031, "showing the credit and the advertisement"};
constexpr Step ShowAdvertisementPlace{0xCDCC, 0x0032, "showing the credit and the advertisement"};
constexpr Step QueueRequestSetColour{0xCDCC, 0x004C, "queueing a request"};
constexpr Step QueueRequestPlaceCursor{0xCDCC, 0x004D, "queueing a request"};
constexpr Step QueueRequestConcatText{0xCDCC, 0x004F, "queueing a request"};
constexpr Step ScanLogAtEnd{0xCDCC, 0x0058, "scanning a log"};
constexpr Step ScanLogLineLeft{0xCDCC, 0x005F, "scanning a log"};
constexpr Step ScanLogReadLine{0xCDCC, 0x0062, "scanning a log"};
constexpr Step ScanLogSysopMark{0xCDCC, 0x0063, "scanning a log"};
constexpr Step ScanLogRequestMark{0xCDCC, 0x0064, "scanning a log"};
constexpr Step ScanLogRequestAddress{0xCDCC, 0x0066, "scanning a log"};
constexpr Step ScanLogRequestEntry{0xCDCC, 0x0067, "scanning a log"};
constexpr Step ShowHeadingSetColour{0xCDCC, 0x006E, "showing the heading of a log"};
constexpr Step ShowHeadingPlaceCursor{0xCDCC, 0x006F, "showing the heading of a log"};
constexpr Step ShowHeadingConcatText{0xCDCC, 0x0070, "showing the heading of a log"};
constexpr Step SysopNameMidText{0xCDCC, 0x0076, "taking the operator's name"};
constexpr Step ReadToFromLineAtEndOfFile{0xCDCC, 0x0079, "reading on to the From line of a request"};
constexpr Step ReadToFromLineReadLine{0xCDCC, 0x007A, "reading on to the From line of a request"};
constexpr Step IsFromOwnNetFindText{0xCDCC, 0x0086, "telling own-net requests apart"};
constexpr Step ScanLogsListNumber{0xCDCC, 0x008B, "reading the log list"};
constexpr Step ScanLogsOpenList{0xCDCC, 0x008C, "reading the log list"};
constexpr Step ScanLogsAtEndOfFile{0xCDCC, 0x008E, "reading the log list"};
constexpr Step ScanLogsReadLine{0xCDCC, 0x008F, "reading the log list"};
constexpr Step ScanLogsFileExists{0xCDCC, 0x0096, "reading the log list"};
constexpr Step ScanLogsConcatText{0xCDCC, 0x0097, "reading the log list"};
constexpr Step ScanLogsLogNumber{0xCDCC, 0x009B, "reading the log list"};
constexpr Step ScanLogsOpenLog{0xCDCC, 0x009C, "reading the log list"};
}  // namespace steps
static_assert(steps::ScanLogReadLine.segment == ScanSegment);

constexpr std::string_view CreditLine =
    "KESTRO answers file requests from outside your net - a KESTRO project tool";
constexpr std::string_view AdvertisementLine =
    "Need a custom FidoNet program for your node? Ask the KESTRO project.";
constexpr double CreditLineNumber = 500;
constexpr double AdvertisementLineNumber = 1000;

constexpr int16_t AddressColumn = 18;
constexpr int16_t SysopNameColumn = 20;

// Whether the line holds one of "From 1" to "From 6": "From " with a digit
// from 1 to 6 after it, looked for once rather than six times.
constexpr std::string_view From = "From ";

bool HoldsFromText(std::string_view line) {
  for (int16_t at = FindText(line, From, steps::HoldsFromTextFindText); at > 0;
       at = FindText(ToArgument16(at + 1), line, From, steps::HoldsFromTextFindText)) {
    size_t digit = static_cast<size_t>(at - 1) + From.size();
    if (digit < line.size() && line[digit] >= '1' && line[digit] <= '6') return true;
  }
  return false;
}

// The request chirp: two loops over a single-precision frequency, each tone
// lasting f / 10000 ticks (500, 5500 Hz up; 9000, 4000 Hz down).
void Chirp(TonePlayer& tones) {
  for (float f = 500; f <= 9000; f += 5000) tones.Tone(static_cast<int16_t>(f), f / 10000, steps::ChirpUp);
  for (float f = 9000; f >= 500; f -= 5000) tones.Tone(static_cast<int16_t>(f), f / 10000, steps::ChirpDown);
}

void ShowNotices(Screen& screen, double lineNumber) {
  if (lineNumber == CreditLineNumber) {
    screen.SetColour(layout::colour::Credit, steps::ShowCreditColour);
    screen.PlaceCursor(layout::row::Credit, 1, steps::ShowCreditPlace);
    screen.PrintNotice(CreditLine);
  }
  if (lineNumber == AdvertisementLineNumber) {
    screen.SetColour(layout::colour::Advertisement, steps::ShowAdvertisementColour);
    screen.PlaceCursor(layout::row::Advertisement, 1, steps::ShowAdvertisementPlace);
    screen.PrintNotice(AdvertisementLine);
  }
}

// Counts `count` lines more, showing each one's number at row 2, column 2,
// with the credit line after line 500 and the advertisement after line 1000.
void CountLines(Screen& screen, double& lineNumber, size_t count) {
  while (count > 0) {
    size_t run = count;
    for (double notice : {CreditLineNumber, AdvertisementLineNumber}) {
      if (lineNumber < notice && notice <= lineNumber + static_cast<double>(run)) {
        run = static_cast<size_t>(notice - lineNumber);
      }
    }
    screen.ShowCounters(layout::row::Counter, layout::CounterColumn, layout::colour::Counter, lineNumber + 1, run);
    lineNumber += static_cast<double>(run);
    count -= run;
    ShowNotices(screen, lineNumber);
  }
}

void QueueRequest(ScanServices& services, std::string_view entryText, ScanState& state) {
  AppendLine(services.files, PendingListName, entryText);
  AppendLine(services.files, ReportName, entryText);
  Chirp(services.tones);
  services.screen.SetColour(layout::colour::RequestCount, steps::QueueRequestSetColour);
  services.screen.PlaceCursor(layout::row::RequestCount, 1, steps::QueueRequestPlaceCursor);
  state.freqCount += 1;
  services.screen.PrintLine(ConcatText("# of FREQ's not in your net: ", NumberText(state.freqCount),
                                       steps::QueueRequestConcatText));
}

void ScanLog(ScanServices& services, int log, std::string_view logName, const std::vector<Text>& ownNets,
             ScanState& state) {
  FileTable& files = services.files;
  Text line;
  // A "SysOp:" line only names the requester of a request that may follow:
  // it is passed with the plain lines, the last one noted.
  LineMarks marks({RequestMark}, SysopMark);
  while (!files.AtEndOfFile(log, steps::ScanLogAtEnd)) {
    // Most lines hold no request: they are only counted and shown, and
    // taken in bulk. Reading them cannot fail, so showing each one's number
    // after it was taken shows what showing it before would have. The next
    // line, if any, is counted with them and then read.
    size_t plain = files.PassPlainLines(log, marks, &state.sysopLine);
    // Passing nothing leaves the end where the loop's test found it.
    bool lineLeft = plain == 0 || !files.AtEndOfFile(log, steps::ScanLogLineLeft);
    CountLines(services.screen, state.lineNumber, plain + (lineLeft ? 1 : 0));
    if (!lineLeft) break;
    files.ReadLine(log, line, steps::ScanLogReadLine);
    if (FindText(line, SysopMark, steps::ScanLogSysopMark) > 0) state.sysopLine = line;
    if (FindText(line, RequestMark, steps::ScanLogRequestMark) == 0) continue;
    if (!ReadToFromLine(files, log, line)) return;
    Text address = ConcerningFile(logName, files.LinesRead(log),
                                  [&] { return RequestAddress(line, steps::ScanLogRequestAddress); });
    Text entryText = RequestEntry(address, SysopName(state.sysopLine), steps::ScanLogRequestEntry);
    if (IsFromAnyOwnNet(line, ownNets)) continue;
    QueueRequest(services, entryText, state);
  }
}

void ShowHeading(Screen& screen, double logNumber) {
  screen.SetColour(layout::colour::Heading, steps::ShowHeadingSetColour);
  screen.PlaceCursor(layout::row::Heading, 1, steps::ShowHeadingPlaceCursor);
  screen.PrintLine(
      ConcatText(ConcatText("Processing Log File ", NumberText(logNumber), steps::ShowHeadingConcatText),
                 "  ...", steps::ShowHeadingConcatText));
  screen.PrintLine("");
}

}  // namespace

Text SysopName(std::string_view sysopLine) {
  return TrimBoth(MidText(sysopLine, SysopNameColumn, steps::SysopNameMidText));
}

bool ReadToFromLine(FileTable& files, int log, Text& line) {
  // A line without "From " is no From line: such lines are passed in bulk.
  const LineMarks noFromText({From});
  while (!files.AtEndOfFile(log, steps::ReadToFromLineAtEndOfFile)) {
    if (files.PassPlainLines(log, noFromText) > 0 && files.AtEndOfFile(log, steps::ReadToFromLineAtEndOfFile)) {
      return false;
    }
    files.ReadLine(log, line, steps::ReadToFromLineReadLine);
    if (HoldsFromText(line)) return true;
  }
  return false;
}

Text RequestAddress(std::string_view fromLine, Step where) {
  return TextUntil(fromLine, AddressColumn, ',', where);
}

Text RequestEntry(std::string_view address, std::string_view sysopName, Step where) {
  return ConcatText(ConcatText(ConcatText(address, "  |", where), sysopName, where), "   |", where);
}

bool IsFromOwnNet(std::string_view fromLine, std::string_view ownNet) {
  return FindText(fromLine, ownNet, steps::IsFromOwnNetFindText) > 0;
}

std::vector<Text> OwnNetTexts(std::string_view ownNetMatch, const std::vector<std::string>& moreOwnNets) {
  std::vector<Text> texts = {TrimBoth(ownNetMatch)};
  texts.insert(texts.end(), moreOwnNets.begin(), moreOwnNets.end());
  return texts;
}

bool IsFromAnyOwnNet(std::string_view fromLine, const std::vector<Text>& ownNets) {
  return std::any_of(ownNets.begin(), ownNets.end(), [&](const Text& ownNet) { return IsFromOwnNet(fromLine, ownNet); });
}

void ScanLogs(ScanServices& services, std::string_view ownNetMatch, ScanState& state,
              const std::vector<std::string>& moreOwnNets) {
  FileTable& files = services.files;
  const std::vector<Text> ownNets = OwnNetTexts(ownNetMatch, moreOwnNets);
  int list = files.FreeFileNumber(steps::ScanLogsListNumber);
  files.OpenTrustedFile(LogListName, list, steps::ScanLogsOpenList);
  bool listEnded = false;
  while (!listEnded && !files.AtEndOfFile(list, steps::ScanLogsAtEndOfFile)) {
    Text listLine = files.ReadLine(list, steps::ScanLogsReadLine);
    // A failure that concerns no other file concerns this line of the list
    // (a blank line is an empty name).
    ConcerningFile(LogListName, files.LinesRead(list), [&] {
      state.logNumber += 1;
      state.lineNumber = 0;
      Text logName = ToUpper(TrimBoth(listLine));
      if (!services.lookup.FileExists(logName, steps::ScanLogsFileExists)) {
        services.screen.PrintLine(ConcatText(logName, " not found!!", steps::ScanLogsConcatText));
        listEnded = true;
        return;
      }
      int log = files.FreeFileNumber(steps::ScanLogsLogNumber);
      files.OpenFile(logName, FileMode::ReadText, log, steps::ScanLogsOpenLog);
      ShowHeading(services.screen, state.logNumber);
      ScanLog(services, log, logName, ownNets, state);
      files.CloseFile(log);
    });
  }
  files.CloseFile(list);
}

}  // namespace kestro
