// SPDX-License-Identifier: GPL-2.0-or-later
// The journal reader over arbitrary bytes, fed in pieces of a size the input
// chooses, and the report and the chart drawn from what it read. Besides
// the crash property: the reading is the same whatever the pieces, every
// line read is either taken or skipped, what is taken holds no control
// byte, and every report line fits its width whatever the names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "journal/journal_reader.h"
#include "report/svg_chart.h"
#include "report/text_report.h"

namespace {

using namespace kestro;

// Copies of what the reader took, with the tally beside it.
class Recorder final : public JournalSink {
 public:
  // Eight years to 2026-12-25: time enough to draw.
  Recorder() : tally({Today - 3000, Today}, Today) {}
  static constexpr int64_t Today = 20812;
  void Take(const JournalRecord& record) override {
    taken.push_back(std::string(record.address) + " " + std::string(record.network) + " " +
                    std::string(record.name) + " " + std::to_string(record.second));
    tally.Take(record);
  }
  std::vector<std::string> taken;
  RequestTally tally;
};

JournalReading Read(std::string_view journal, size_t piece, Recorder& recorder) {
  JournalReading reading;
  JournalScanner scanner(recorder, reading, (Recorder::Today + 1) * 86400);
  for (size_t at = 0; at < journal.size(); at += piece) scanner.Feed(journal.substr(at, piece));
  scanner.Finish();
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = 1 + data[0] % 97;
  std::string_view journal(reinterpret_cast<const char*>(data) + 1, size - 1);
  Recorder whole;
  Recorder pieces;
  JournalReading all = Read(journal, journal.size() + 1, whole);
  JournalReading cut = Read(journal, piece, pieces);
  fuzz::Require(all.lines == cut.lines && all.skipped == cut.skipped && whole.taken == pieces.taken,
                "the reading depends on the pieces it was fed in");
  fuzz::Require(all.lines == all.skipped + whole.taken.size(), "a line was neither taken nor skipped");
  for (const std::string& record : whole.taken) {
    fuzz::Require(!HoldsControlByte(record), "a record taken holds a control byte:", record);
  }
  for (ReportCharset charset : {ReportCharset::Ascii, ReportCharset::Cp437}) {
    std::string report = ReportText(whole.tally, all.skipped, charset);
    for (size_t start = 0; start < report.size();) {
      size_t end = report.find('\n', start);
      fuzz::Require(end != std::string::npos && end - start <= ReportWidth, "a report line too wide:",
                    report.substr(start, 100));
      start = end + 1;
    }
  }
  (void)SvgChart(whole.tally);
  return 0;
}
