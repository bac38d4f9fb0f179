#include "scan/scan.h"

#include "fido/lookup.h"
#include "support/files.h"
#include "support/number.h"
#include "support/screen.h"
#include "support/tone_player.h"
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

namespace colour {
constexpr int16_t Heading = 12;
constexpr int16_t Counter = 5;
constexpr int16_t Credit = 14;
constexpr int16_t Advertisement = 2;
constexpr int16_t RequestCount = 11;
}  // namespace colour

bool HoldsFromText(std::string_view line) {
  static constexpr std::string_view FromTexts[] = {"From 1", "From 2", "From 3",
                                                   "From 4", "From 5", "From 6"};
  for (std::string_view from : FromTexts) {
    if (FindText(line, from) > 0) return true;
  }
  return false;
}

// The request chirp: two loops over a single-precision frequency, each tone
// lasting f / 10000 ticks (500, 5500 Hz up; 9000, 4000 Hz down).
void Chirp(TonePlayer& tones) {
  for (float f = 500; f <= 9000; f += 5000) tones.Tone(static_cast<int16_t>(f), f / 10000);
  for (float f = 9000; f >= 500; f -= 5000) tones.Tone(static_cast<int16_t>(f), f / 10000);
}

void ShowProgress(Screen& screen, double lineNumber) {
  screen.PlaceCursor(2, 2);
  screen.SetColour(colour::Counter);
  screen.ShowCounter(lineNumber);
  if (lineNumber == CreditLineNumber) {
    screen.SetColour(colour::Credit);
    screen.PlaceCursor(4, 1);
    screen.PrintLine(CreditLine);
  }
  if (lineNumber == AdvertisementLineNumber) {
    screen.SetColour(colour::Advertisement);
    screen.PlaceCursor(7, 1);
    screen.PrintLine(AdvertisementLine);
  }
}

// Reads on to the request's From line. A log that ends first ends the request
// with nothing found: false.
bool ReadToFromLine(FileTable& files, int log, Text& line) {
  while (!files.AtEndOfFile(log)) {
    files.ReadLine(log, line);
    if (HoldsFromText(line)) return true;
  }
  return false;
}

void QueueRequest(ScanServices& services, std::string_view entryText, ScanState& state) {
  AppendLine(services.files, PendingListName, entryText);
  AppendLine(services.files, ReportName, entryText);
  Chirp(services.tones);
  services.screen.SetColour(colour::RequestCount);
  services.screen.PlaceCursor(9, 1);
  state.freqCount += 1;
  services.screen.PrintLine(ConcatText("# of FREQ's not in your net: ", NumberText(state.freqCount)));
}

void ScanLog(ScanServices& services, int log, std::string_view ownNet, ScanState& state) {
  Text line;
  while (!services.files.AtEndOfFile(log)) {
    state.lineNumber += 1;
    ShowProgress(services.screen, state.lineNumber);
    services.files.ReadLine(log, line);
    if (FindText(line, "SysOp:") > 0) state.sysopName = TrimBoth(MidText(line, SysopNameColumn));
    if (FindText(line, "IMFILREQ") == 0) continue;
    if (!ReadToFromLine(services.files, log, line)) return;
    Text address = TextUntil(line, AddressColumn, ',');
    Text entryText = ConcatText(ConcatText(ConcatText(address, "  |"), state.sysopName), "   |");
    if (FindText(line, ownNet) > 0) continue;
    QueueRequest(services, entryText, state);
  }
}

void ShowHeading(Screen& screen, double logNumber) {
  screen.SetColour(colour::Heading);
  screen.PlaceCursor(1, 1);
  screen.PrintLine(ConcatText(ConcatText("Processing Log File ", NumberText(logNumber)), "  ..."));
  screen.PrintLine("");
}

}  // namespace

void ScanLogs(ScanServices& services, std::string_view ownNetMatch, ScanState& state) {
  FileTable& files = services.files;
  const Text ownNet = TrimBoth(ownNetMatch);
  int list = files.FreeFileNumber();
  files.OpenFile(LogListName, FileMode::ReadText, list);
  while (!files.AtEndOfFile(list)) {
    Text listLine = files.ReadLine(list);
    state.logNumber += 1;
    state.lineNumber = 0;
    Text logName = ToUpper(TrimBoth(listLine));
    if (!services.lookup.FileExists(logName)) {
      services.screen.PrintLine(ConcatText(logName, " not found!!"));
      break;
    }
    int log = files.FreeFileNumber();
    files.OpenFile(logName, FileMode::ReadText, log);
    ShowHeading(services.screen, state.logNumber);
    ScanLog(services, log, ownNet, state);
    files.CloseFile(log);
  }
  files.CloseFile(list);
}

}  // namespace kestro
