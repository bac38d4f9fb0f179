// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/text_report.h"

#include <algorithm>

namespace kestro {
namespace {

// Writes the report section by section into one Lines buffer, in the order ReportText calls them.
// Lines also carries the character set and its glyphs, so that names, rules and bars follow one
// choice. The sections only read the tally and build their rows from Column, which makes a text
// exactly as wide as asked, and Number, which pads on the left. The widths below must therefore
// add up to rows within ReportWidth.
constexpr size_t BarWidth = 52;
constexpr size_t AddressWidth = 20;
constexpr size_t NameWidth = 30;
constexpr size_t NetworkWidth = 24;
constexpr size_t NumberWidth = 10;
constexpr char CutMark = '~';

// The characters that differ between the two sets.
struct Glyphs {
  char doubleRule;
  char rule;
  char answeredBar;
  char otherBar;
};
constexpr Glyphs AsciiGlyphs = {'=', '-', '#', '+'};
// Code page 437: double and single horizontal box lines, full block, medium shade.
constexpr Glyphs Cp437Glyphs = {'\xCD', '\xC4', '\xDB', '\xB1'};

class Lines {
 public:
  explicit Lines(ReportCharset charset) : charset_(charset), glyphs_(charset == ReportCharset::Cp437 ? Cp437Glyphs : AsciiGlyphs) {}

  void Add(const std::string& line) { text_.append(line).append("\n"); }
  void Rule(size_t width) { Add(std::string(width, glyphs_.rule)); }
  void DoubleRule(size_t width) { Add(std::string(width, glyphs_.doubleRule)); }
  const Glyphs& glyphs() const { return glyphs_; }
  ReportCharset charset() const { return charset_; }
  // Moves the text out, so it comes after the last Add.
  std::string Take() { return std::move(text_); }

 private:
  ReportCharset charset_;
  Glyphs glyphs_;
  std::string text_;
};

// `text` in exactly `width` columns: padded with spaces, or cut with the
// cut mark last.
std::string Column(std::string_view text, size_t width, ReportCharset charset) {
  std::string shown(text.substr(0, std::min(text.size(), width)));
  if (charset == ReportCharset::Ascii) {
    // A plain char may be signed, and bytes above 127 would then compare as negative; hence the
    // cast.
    std::replace_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }, '?');
  }
  // Set after the replacement and judged by the full text, so a text that just fits stays whole.
  // In 4 columns "Kestrel" becomes "Kes~". A text can only be cut to a width of at least 1.
  if (text.size() > width) shown.back() = CutMark;
  shown.resize(width, ' ');
  return shown;
}

std::string Number(uint64_t value, size_t width = NumberWidth) {
  std::string digits = std::to_string(value);
  // Compared before subtracting, as the unsigned difference would wrap. 42 in 10 columns gets 8
  // spaces; a number too wide is written whole and pushes the row to the right.
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

void Heading(Lines& lines, const RequestTally& tally) {
  std::string title = "KESTRO file requests, " + DateText(tally.span().since) + " to " +
                      DateText(tally.span().until) + " (UTC)";
  lines.Add(title);
  lines.DoubleRule(title.size());
  lines.Add("");
  lines.Add(Plural(Total(tally.totals()), "request", "requests") + " from " +
            Plural(tally.systems(), "system", "systems"));
  lines.Add("");
}

void Decisions(Lines& lines, const RequestTally& tally) {
  lines.Add(Column("What became of them", NetworkWidth + 6, lines.charset()) + "  Requests");
  lines.Rule(NetworkWidth + 16);
  for (JournalDecision decision : AllDecisions) {
    lines.Add(Column(DecisionWords(decision), NetworkWidth + 6, lines.charset()) +
              Number(CountOf(tally.totals(), decision)));
  }
  lines.Add("");
}

void NetworkRow(Lines& lines, const NetworkTally& network) {
  lines.Add(Column(network.network, NetworkWidth, lines.charset()) + Number(network.requests) +
            Number(network.systems) + Number(network.answered));
}

// The busiest networks by name; the rest share one row.
void Networks(Lines& lines, const RequestTally& tally) {
  // The three headings are right-aligned in 10 characters each, so they must change along with
  // NumberWidth.
  lines.Add(Column("Network", NetworkWidth, lines.charset()) + "  Requests   Systems  Answered");
  lines.Rule(NetworkWidth + 3 * NumberWidth);
  std::vector<NetworkTally> networks = tally.Networks();
  for (size_t i = 0; i < std::min(networks.size(), ShownNetworkCount); ++i) NetworkRow(lines, networks[i]);
  if (networks.size() > ShownNetworkCount) {
    // The counts start at zero from the member defaults and are summed below. With 15 networks the
    // row is named "3 more networks".
    NetworkTally others{Plural(networks.size() - ShownNetworkCount, "more network", "more networks")};
    for (size_t i = ShownNetworkCount; i < networks.size(); ++i) {
      others.requests += networks[i].requests;
      others.systems += networks[i].systems;
      others.answered += networks[i].answered;
    }
    NetworkRow(lines, others);
  }
  lines.Add("");
}

void TopRequesters(Lines& lines, const RequestTally& tally) {
  lines.Add(Column("Top requesters", 5 + AddressWidth + 1 + NameWidth, lines.charset()) + "  Requests  Answered");
  lines.Rule(5 + AddressWidth + 1 + NameWidth + 2 * NumberWidth);
  size_t rank = 0;
  for (const RequesterTally& requester : tally.TopRequesters(TopRequesterCount)) {
    // 3 + 2 + 20 + 1 + 30 + 10 + 10 makes 76 columns, the length of the rule above.
    lines.Add(Number(++rank, 3) + "  " + Column(requester.address, AddressWidth, lines.charset()) + " " +
              Column(requester.name, NameWidth, lines.charset()) + Number(Total(requester.counts)) +
              Number(CountOf(requester.counts, JournalDecision::Answered)));
  }
  lines.Add("");
}

// One bar per day, as long as its requests against the busiest day's, its
// answered part drawn apart from the rest.
void DayBars(Lines& lines, const RequestTally& tally) {
  const Glyphs& glyphs = lines.glyphs();
  lines.Add(std::string("Requests per day     ") + glyphs.answeredBar + " answered  " + glyphs.otherBar +
            " other decisions");
  lines.Rule(26 + BarWidth);
  auto days = tally.Days();
  uint64_t busiest = 0;
  for (const auto& [day, counts] : days) busiest = std::max(busiest, Total(counts));
  for (const auto& [day, counts] : days) {
    uint64_t requests = Total(counts);
    // Rounded up, so that a day with even one request gets a mark, while the busiest gets all 52.
    // Against a busiest day of 200, 50 requests give (2600 + 199) / 200 = 13.
    size_t length = busiest == 0 ? 0 : static_cast<size_t>((requests * BarWidth + busiest - 1) / busiest);
    // Rounded down and at most length, so the subtraction below cannot wrap. If 30 of those 50
    // were answered, 30 * 13 / 50 = 7 marks show them and 6 the rest; a very small answered part
    // can get no mark.
    size_t answered = requests == 0 ? 0 : static_cast<size_t>(CountOf(counts, JournalDecision::Answered) * length / requests);
    lines.Add(std::string(WeekdayText(day)) + " " + DateText(day) + Number(requests, 9) + "  " +
              std::string(answered, glyphs.answeredBar) + std::string(length - answered, glyphs.otherBar));
  }
}

}  // namespace

std::string ReportText(const RequestTally& tally, uint64_t skipped, ReportCharset charset) {
  Lines lines(charset);
  Heading(lines, tally);
  Decisions(lines, tally);
  Networks(lines, tally);
  TopRequesters(lines, tally);
  DayBars(lines, tally);
  if (skipped > 0) {
    // DayBars ends without an empty line, unlike the sections before it, so one is added here.
    lines.Add("");
    lines.Add(Plural(skipped, "journal line", "journal lines") +
              " skipped: not well formed, cut off or out of date order.");
  }
  return lines.Take();
}

}  // namespace kestro
