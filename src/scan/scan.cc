// SPDX-License-Identifier: GPL-2.0-or-later
#include "scan/scan.h"

#include "console/screen.h"
#include "console/screen_layout.h"
#include "console/tone_player.h"
#include "dosfs/file_table.h"
#include "journal/request_journal.h"
#include "runtime/number.h"
#include "workfiles/pending_entry.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step ChirpUp{0xCDCC, 0x0026, "chirping for a request"};
constexpr Step ChirpDown{0xCDCC, 0x0027, "chirping for a request"};
constexpr Step ShowCreditColour{0xCDCC, 0x002C, "showing the credit and the advertisement"};
constexpr Step ShowCreditPlace{0xCDCC, 0x002D, "showing the credit and the advertisement"};
constexpr Step ShowAdvertisementColour{0xCDCC, 0x0031, "showing the credit and the advertisement"};
constexpr Step ShowAdvertisementPlace{0xCDCC, 0x0032, "showing the credit and the advertisement"};
constexpr Step QueueRequestSetColour{0xCDCC, 0x004C, "queueing a request"};
constexpr Step QueueRequestPlaceCursor{0xCDCC, 0x004D, "queueing a request"};
constexpr Step QueueRequestConcatText{0xCDCC, 0x004F, "queueing a request"};
constexpr Step ShowHeadingSetColour{0xCDCC, 0x006E, "showing the heading of a log"};
constexpr Step ShowHeadingPlaceCursor{0xCDCC, 0x006F, "showing the heading of a log"};
constexpr Step ShowHeadingConcatText{0xCDCC, 0x0070, "showing the heading of a log"};
constexpr Step ScanLogsConcatText{0xCDCC, 0x0097, "reading the log list"};
}  // namespace steps
static_assert(steps::ChirpUp.segment == ScanSegment);

constexpr std::string_view CreditLine =
    "KESTRO answers file requests from outside your net - a KESTRO project tool";
constexpr std::string_view AdvertisementLine =
    "Need a custom FidoNet program for your node? Ask the KESTRO project.";
constexpr double CreditLineNumber = 500;
constexpr double AdvertisementLineNumber = 1000;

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

void QueueRequest(ScanServices& services, LineAppender& appends, std::string_view entryText, ScanState& state) {
  appends.AppendToEach({PendingListName, ReportName}, entryText);
  Chirp(services.tones);
  services.screen.SetColour(layout::colour::RequestCount, steps::QueueRequestSetColour);
  services.screen.PlaceCursor(layout::row::RequestCount, 1, steps::QueueRequestPlaceCursor);
  state.freqCount += 1;
  services.screen.PrintLine(ConcatText("# of FREQ's not in your net: ", NumberText(state.freqCount),
                                       steps::QueueRequestConcatText));
}

void ShowHeading(Screen& screen, double logNumber) {
  screen.SetColour(layout::colour::Heading, steps::ShowHeadingSetColour);
  screen.PlaceCursor(layout::row::Heading, 1, steps::ShowHeadingPlaceCursor);
  screen.PrintLine(
      ConcatText(ConcatText("Processing Log File ", NumberText(logNumber), steps::ShowHeadingConcatText),
                 "  ...", steps::ShowHeadingConcatText));
  screen.PrintLine("");
}

// What the run does with the walk: each log's heading, the line counter
// with its notices, and every request found queued with a chirp. The
// pending list and the report stay open for the requests' lines until the
// walk ends, when dispatch reads the pending list.
class RunScan : public LogVisitor {
 public:
  RunScan(ScanServices& services, ScanState& state) : services_(services), state_(state), appends_(services.files) {}

  bool Missing(const Text& logName) override {
    services_.screen.PrintLine(ConcatText(logName, " not found!!", steps::ScanLogsConcatText));
    return true;
  }
  void Opened(const Text& /*logName*/) override { ShowHeading(services_.screen, state_.logNumber); }
  void Counted(size_t count) override { CountLines(services_.screen, state_.lineNumber, count); }
  void Found(const Text& entry, int64_t /*number*/) override { QueueRequest(services_, appends_, entry, state_); }
  void PassedOver(std::string_view address, std::string_view sysopName) override {
    if (!services_.journal) return;
    EntryRequester requester = RequesterOfEntry(ComposeEntry(address, sysopName, ComposingARequestEntry));
    services_.journal->Note(requester.address, requester.name, Way::Log, JournalDecision::OwnNet);
  }

 private:
  ScanServices& services_;
  ScanState& state_;
  LineAppender appends_;
};

}  // namespace

void ScanLogs(ScanServices& services, std::string_view ownNetMatch, ScanState& state,
              const std::vector<std::string>& moreOwnNets) {
  RunScan scan(services, state);
  WalkLogs(services.files, services.lookup, OwnNetTexts(ownNetMatch, moreOwnNets), state, scan);
}

}  // namespace kestro
