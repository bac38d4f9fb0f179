// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/text_report.h"

#include <gtest/gtest.h>

#include <vector>

#include "report/svg_chart.h"

namespace kestro {
namespace {

// Renders tallies as a text report and as an SVG chart and searches the output for exact pieces.
// One tally is filled with overlong and non-ASCII names to test the width limit; small ones have
// counts that can be worked out by hand. The text report is made in ASCII and in code page 437,
// which share a layout but draw bars with different characters.
constexpr int64_t Dec20 = 20807;  // 2026-12-20, a Sunday

// Expects every line, the last one included, to end with LF, because the next line's start is
// taken from the LF just found.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A tally whose every name, address and network is as hostile as the
// journal lets it be: as long as a line takes, and every byte above 127.
RequestTally HostileTally() {
  static const std::string longName(400, 'W');
  static std::string highBytes;
  // Each byte from 128 to 255 once, 128 bytes in all, none of which may reach an ASCII report.
  for (int byte = 128; byte < 256; ++byte) highBytes += static_cast<char>(byte);
  static const std::string longNetwork(24, 'n');
  RequestTally tally({Dec20, Dec20 + 6}, Dec20 + 6);
  // Thirty long network names and "fidonet" make 31 networks. The report is expected to end its
  // list with "19 more networks", so it shows 12 by name.
  for (int i = 0; i < 30; ++i) {
    std::string network = longNetwork + std::to_string(i);
    // 10 + i runs from 10 to 39, always two digits, so each address is 64 characters long and they
    // differ only in the last two. A column that cuts them cannot tell them apart, but the tally
    // must.
    std::string longAddress = "2:5020/" + std::string(55, '9') + std::to_string(10 + i);
    for (int day = 0; day < 7; ++day) {
      tally.Take({(Dec20 + day) * 86400, 0, longAddress, network, longName, Way::Log, JournalDecision::Answered});
      tally.Take({(Dec20 + day) * 86400, 0, highBytes, "fidonet", highBytes, Way::Hook, JournalDecision::Refused});
    }
  }
  return tally;
}

TEST(TextReport, EveryLineFitsWhateverTheNames) {
  RequestTally tally = HostileTally();
  for (ReportCharset charset : {ReportCharset::Ascii, ReportCharset::Cp437}) {
    std::string report = ReportText(tally, 1234567, charset);
    for (const std::string& line : LinesOf(report)) {
      SCOPED_TRACE(line);
      // The size in bytes is the width in columns, since both character sets use one byte per
      // character.
      EXPECT_LE(line.size(), ReportWidth);
      if (charset == ReportCharset::Ascii) {
        for (char c : line) EXPECT_LT(static_cast<unsigned char>(c), 128);
      }
    }
    // A name that does not fit is cut, and a tilde marks the cut.
    EXPECT_NE(report.find("WWWW~"), std::string::npos);
    EXPECT_NE(report.find("19 more networks  "), std::string::npos);
    EXPECT_NE(report.find("1234567 journal lines skipped"), std::string::npos);
  }
}

TEST(TextReport, ShowsTheCountsAndTheDayBars) {
  RequestTally tally({Dec20, Dec20 + 1}, Dec20 + 1);
  // Three requests answered and one answered before, all on Sunday from one system; the refused
  // one below falls on Monday.
  for (int i = 0; i < 4; ++i) tally.Take({Dec20 * 86400, 0, "2:250/101", "fidonet", "First Sysop", Way::Log,
                                          i < 3 ? JournalDecision::Answered : JournalDecision::AnsweredBefore});
  tally.Take({(Dec20 + 1) * 86400, 0, "21:1/2", "fsxnet", "Second", Way::Hook, JournalDecision::Refused});
  std::string ascii = ReportText(tally, 0, ReportCharset::Ascii);
  std::vector<std::string> lines = LinesOf(ascii);
  EXPECT_EQ(lines[0], "KESTRO file requests, 2026-12-20 to 2026-12-21 (UTC)");
  EXPECT_NE(ascii.find("\n5 requests from 2 systems\n"), std::string::npos);
  EXPECT_NE(ascii.find("\nanswered before                        1\n"), std::string::npos);
  EXPECT_NE(ascii.find("\nfidonet                          4         1         3\n"), std::string::npos);
  EXPECT_NE(ascii.find("  1  2:250/101            First Sysop                            4         3\n"),
            std::string::npos);
  // The busiest day's bar is the whole width, three quarters of it answered.
  EXPECT_NE(ascii.find("Sun 2026-12-20        4  " + std::string(39, '#') + std::string(13, '+') + "\n"),
            std::string::npos);
  // Bars share one scale: Monday's single request gets a quarter of the width, all '+' because it
  // was refused.
  EXPECT_NE(ascii.find("Mon 2026-12-21        1  " + std::string(13, '+') + "\n"), std::string::npos);
  // With no skipped lines the report leaves that remark out instead of printing a zero.
  EXPECT_EQ(ascii.find("skipped"), std::string::npos);

  std::string cp437 = ReportText(tally, 0, ReportCharset::Cp437);
  EXPECT_NE(cp437.find(std::string(39, '\xDB') + std::string(13, '\xB1')), std::string::npos);
  // The rule is 52 characters long, the same as the title line checked above.
  EXPECT_NE(cp437.find("\n" + std::string(52, '\xCD') + "\n"), std::string::npos);
}

TEST(SvgChart, EveryBarPartStandsForItsDayAndDecision) {
  RequestTally tally({Dec20, Dec20 + 1}, Dec20 + 1);
  tally.Take({Dec20 * 86400, 0, "2:1/1", "fidonet", "A", Way::Log, JournalDecision::Answered});
  tally.Take({Dec20 * 86400, 0, "2:1/1", "fidonet", "A", Way::Log, JournalDecision::Answered});
  tally.Take({Dec20 * 86400, 0, "2:1/2", "fidonet", "B", Way::Log, JournalDecision::Left});
  std::string svg = SvgChart(tally);
  EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\""));
  EXPECT_NE(svg.find("data-day=\"2026-12-20\" data-decision=\"answered\" data-count=\"2\""), std::string::npos);
  EXPECT_NE(svg.find("data-day=\"2026-12-20\" data-decision=\"left\" data-count=\"1\""), std::string::npos);
  // Monday is inside the span but had no requests, so no bar part is drawn for it.
  EXPECT_EQ(svg.find("data-day=\"2026-12-21\""), std::string::npos);
  // The chart declares UTF-8, and plain ASCII is valid UTF-8 as it stands.
  for (char c : svg) EXPECT_LT(static_cast<unsigned char>(c), 128);
  EXPECT_EQ(svg.find("href"), std::string::npos);
}

}  // namespace
}  // namespace kestro
