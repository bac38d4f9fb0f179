#include "scan/scan.h"

#include "console/screen.h"
#include "console/screen_layout.h"
#include "console/tone_player.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "runtime/number.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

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
  for (int16_t at = FindText(line, From); at > 0; at = FindText(ToArgument16(at + 1), line, From)) {
    size_t digit = static_cast<size_t>(at - 1) + From.size();
    if (digit < line.size() && line[digit] >= '1' && line[digit] <= '6') return true;
  }
  return false;
}

// The request chirp: two loops over a single-precision frequency, each tone
// lasting f / 10000 ticks (500, 5500 Hz up; 9000, 4000 Hz down).
void Chirp(TonePlayer& tones) {
  for (float f = 500; f <= 9000; f += 5000) tones.Tone(static_cast<int16_t>(f), f / 10000);
  for (float f = 9000; f >= 500; f -= 5000) tones.Tone(static_cast<int16_t>(f), f / 10000);
}

void ShowNotices(Screen& screen, double lineNumber) {
  if (lineNumber == CreditLineNumber) {
    screen.SetColour(layout::colour::Credit);
    screen.PlaceCursor(layout::row::Credit, 1);
    screen.PrintNotice(CreditLine);
  }
  if (lineNumber == AdvertisementLineNumber) {
    screen.SetColour(layout::colour::Advertisement);
    screen.PlaceCursor(layout::row::Advertisement, 1);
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
  services.screen.SetColour(layout::colour::RequestCount);
  services.screen.PlaceCursor(layout::row::RequestCount, 1);
  state.freqCount += 1;
  services.screen.PrintLine(ConcatText("# of FREQ's not in your net: ", NumberText(state.freqCount)));
}

void ScanLog(ScanServices& services, int log, std::string_view logName, std::string_view ownNet, ScanState& state) {
  FileTable& files = services.files;
  Text line;
  // A "SysOp:" line only names the requester of a request that may follow:
  // it is passed with the plain lines, the last one noted.
  LineMarks marks({RequestMark}, SysopMark);
  while (!files.AtEndOfFile(log)) {
    // Most lines hold no request: they are only counted and shown, and
    // taken in bulk. Reading them cannot fail, so showing each one's number
    // after it was taken shows what showing it before would have. The next
    // line, if any, is counted with them and then read.
    size_t plain = files.PassPlainLines(log, marks, &state.sysopLine);
    // Passing nothing leaves the end where the loop's test found it.
    bool lineLeft = plain == 0 || !files.AtEndOfFile(log);
    CountLines(services.screen, state.lineNumber, plain + (lineLeft ? 1 : 0));
    if (!lineLeft) break;
    files.ReadLine(log, line);
    if (FindText(line, SysopMark) > 0) state.sysopLine = line;
    if (FindText(line, RequestMark) == 0) continue;
    if (!ReadToFromLine(files, log, line)) return;
    Text address = ConcerningFile(logName, files.LinesRead(log), [&] { return RequestAddress(line); });
    Text entryText = RequestEntry(address, SysopName(state.sysopLine));
    if (IsFromOwnNet(line, ownNet)) continue;
    QueueRequest(services, entryText, state);
  }
}

void ShowHeading(Screen& screen, double logNumber) {
  screen.SetColour(layout::colour::Heading);
  screen.PlaceCursor(layout::row::Heading, 1);
  screen.PrintLine(ConcatText(ConcatText("Processing Log File ", NumberText(logNumber)), "  ..."));
  screen.PrintLine("");
}

}  // namespace

Text SysopName(std::string_view sysopLine) { return TrimBoth(MidText(sysopLine, SysopNameColumn)); }
bool ReadToFromLine(FileTable& files, int log, Text& line) {
  const LineMarks noFromText({From});  // the lines without it are passed in bulk
  while (!files.AtEndOfFile(log) && (files.PassPlainLines(log, noFromText) == 0 || !files.AtEndOfFile(log))) {
    files.ReadLine(log, line);
    if (HoldsFromText(line)) return true;
  }
  return false;
}

Text RequestAddress(std::string_view fromLine, CallSite where) { return TextUntil(fromLine, AddressColumn, ',', where); }

Text RequestEntry(std::string_view address, std::string_view sysopName, CallSite where) {
  return ConcatText(ConcatText(ConcatText(address, "  |", where), sysopName, where), "   |", where);
}

bool IsFromOwnNet(std::string_view fromLine, std::string_view ownNet) { return FindText(fromLine, ownNet) > 0; }

void ScanLogs(ScanServices& services, std::string_view ownNetMatch, ScanState& state) {
  FileTable& files = services.files;
  const Text ownNet = TrimBoth(ownNetMatch);
  int list = files.FreeFileNumber();
  files.OpenFile(LogListName, FileMode::ReadText, list);
  bool listEnded = false;
  while (!listEnded && !files.AtEndOfFile(list)) {
    Text listLine = files.ReadLine(list);
    // A failure that concerns no other file concerns this line of the list
    // (a blank line is an empty name).
    ConcerningFile(LogListName, files.LinesRead(list), [&] {
      state.logNumber += 1;
      state.lineNumber = 0;
      Text logName = ToUpper(TrimBoth(listLine));
      if (!services.lookup.FileExists(logName)) {
        services.screen.PrintLine(ConcatText(logName, " not found!!"));
        listEnded = true;
        return;
      }
      int log = files.FreeFileNumber();
      files.OpenFile(logName, FileMode::ReadText, log);
      ShowHeading(services.screen, state.logNumber);
      ScanLog(services, log, logName, ownNet, state);
      files.CloseFile(log);
    });
  }
  files.CloseFile(list);
}

}  // namespace kestro
