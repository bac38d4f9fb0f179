// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/svg_chart.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kestro {
namespace {

// Draws the tally as one SVG string to which the drawing helpers append, so the order of the calls
// is the order of painting: background, title, legend, grid, then the bars over the grid. SvgChart
// first finds the busiest day, because the axis top taken from it scales the grid lines and the
// bars alike. SVG counts y downward, so a larger count gets a smaller y, measured up from
// PlotBottom.
constexpr double Width = 900;
constexpr double Height = 440;
constexpr double PlotLeft = 70;
constexpr double PlotRight = 880;
constexpr double PlotTop = 70;
constexpr double PlotBottom = 370;
constexpr size_t MostDateLabels = 14;
constexpr int TickCount = 5;

// One colour per decision, in AllDecisions order: green, blue, grey, red, orange.
constexpr std::array<std::string_view, DecisionCount> Colours = {"#2e7d32", "#1565c0", "#9e9e9e", "#c62828",
                                                                  "#ef6c00"};

std::string Fixed(double value) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.2f", value);
  return text.data();
}

// A step of 1, 2 or 5 times a power of ten that divides `highest` into about
// TickCount parts.
uint64_t TickStep(uint64_t highest) {
  uint64_t step = 1;
  while (step * 5 * TickCount < highest) step *= 10;
  // The loop above ends with 25 * step at or above the highest count, so factor 5 is enough at the
  // latest. For 137 it stops at step 10; steps of 10 and 20 reach only 50 and 100, so 50 is
  // returned.
  for (uint64_t factor : {1, 2, 5}) {
    if (step * factor * TickCount >= highest) return step * factor;
  }
  return step * 10;
}

void Label(std::string& svg, double x, double y, std::string_view anchor, std::string_view text) {
  // The text goes in unescaped, so a caller must not pass an ampersand or a less-than sign.
  svg += "<text x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\" text-anchor=\"" + std::string(anchor) + "\">" +
         std::string(text) + "</text>\n";
}

void Axes(std::string& svg, uint64_t top) {
  // SvgChart rounds the busiest count up to at most five of its steps. The same step comes out
  // here, so the last tick lands exactly on top.
  uint64_t step = TickStep(top);
  for (uint64_t tick = 0; tick <= top; tick += step) {
    double y = PlotBottom - (PlotBottom - PlotTop) * static_cast<double>(tick) / static_cast<double>(top);
    svg += "<line x1=\"" + Fixed(PlotLeft) + "\" y1=\"" + Fixed(y) + "\" x2=\"" + Fixed(PlotRight) + "\" y2=\"" +
           Fixed(y) + "\" stroke=\"#dddddd\"/>\n";
    Label(svg, PlotLeft - 6, y + 4, "end", std::to_string(tick));
  }
  svg += "<line x1=\"" + Fixed(PlotLeft) + "\" y1=\"" + Fixed(PlotBottom) + "\" x2=\"" + Fixed(PlotRight) +
         "\" y2=\"" + Fixed(PlotBottom) + "\" stroke=\"#000000\"/>\n";
  svg += "<line x1=\"" + Fixed(PlotLeft) + "\" y1=\"" + Fixed(PlotTop) + "\" x2=\"" + Fixed(PlotLeft) + "\" y2=\"" +
         Fixed(PlotBottom) + "\" stroke=\"#000000\"/>\n";
  std::string middle = Fixed((PlotTop + PlotBottom) / 2);
  svg += "<text x=\"22\" y=\"" + middle + "\" text-anchor=\"middle\" transform=\"rotate(-90 22 " + middle +
         ")\">requests</text>\n";
}

void Legend(std::string& svg) {
  double x = PlotLeft;
  for (JournalDecision decision : AllDecisions) {
    svg += "<rect x=\"" + Fixed(x) + "\" y=\"44\" width=\"12\" height=\"12\" fill=\"" +
           std::string(Colours[static_cast<size_t>(decision)]) + "\"/>\n";
    Label(svg, x + 16, 54, "start", DecisionWords(decision));
    // No text is measured: 7 units a character is an estimate, and 34 covers the colour square and
    // the gaps. Words of 10 characters advance x by 104.
    x += 34 + 7.0 * static_cast<double>(DecisionWords(decision).size());
  }
}

// The day's bar, its decisions stacked from the axis up in AllDecisions
// order.
void Bar(std::string& svg, int64_t day, const DecisionCounts& counts, double x, double width, uint64_t top) {
  double base = PlotBottom;
  for (JournalDecision decision : AllDecisions) {
    uint64_t count = CountOf(counts, decision);
    if (count == 0) continue;
    double height = (PlotBottom - PlotTop) * static_cast<double>(count) / static_cast<double>(top);
    // The y of a rect is its upper edge, so base moves up before the part is drawn. With top 150,
    // counts of 100 and 50 are 200 and 100 high and start at y 170 and 70, the latter being
    // PlotTop.
    base -= height;
    svg += "<rect class=\"bar\" data-day=\"" + DateText(day) + "\" data-decision=\"" +
           std::string(DecisionToken(decision)) + "\" data-count=\"" + std::to_string(count) + "\" x=\"" +
           Fixed(x) + "\" y=\"" + Fixed(base) + "\" width=\"" + Fixed(width) + "\" height=\"" + Fixed(height) +
           "\" fill=\"" + std::string(Colours[static_cast<size_t>(decision)]) + "\"/>\n";
  }
}

}  // namespace

std::string SvgChart(const RequestTally& tally) {
  auto days = tally.Days();
  uint64_t busiest = 0;
  for (const auto& [day, counts] : days) busiest = std::max(busiest, Total(counts));
  uint64_t step = TickStep(std::max<uint64_t>(busiest, 1));
  // Rounded up to a whole step, so that no bar rises above the plot: 137 with step 50 gives 186 /
  // 50 * 50 = 150. Taking at least 1 keeps Axes and Bar from dividing by zero on a span without
  // requests.
  uint64_t top = (std::max<uint64_t>(busiest, 1) + step - 1) / step * step;
  std::string title = "File requests per day, " + DateText(tally.span().since) + " to " +
                      DateText(tally.span().until) + " (UTC)";
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fixed(Width) + "\" height=\"" +
                    Fixed(Height) + "\" viewBox=\"0 0 " + Fixed(Width) + " " + Fixed(Height) +
                    "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>" + title + "</title>\n" +
                    "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  Label(svg, Width / 2, 24, "middle", title);
  Legend(svg);
  Axes(svg, top);
  double slot = (PlotRight - PlotLeft) / static_cast<double>(std::max<size_t>(days.size(), 1));
  // Rounded up, so that at most 14 dates are written: 30 days give 43 / 14 = 3, with labels at
  // indexes 0, 3 and so on to 27.
  size_t labelEvery = (days.size() + MostDateLabels - 1) / MostDateLabels;
  for (size_t i = 0; i < days.size(); ++i) {
    double x = PlotLeft + slot * static_cast<double>(i);
    Bar(svg, days[i].first, days[i].second, x + slot * 0.1, slot * 0.8, top);
    if (i % std::max<size_t>(labelEvery, 1) == 0) {
      Label(svg, x + slot / 2, PlotBottom + 18, "middle", DateText(days[i].first).substr(5));
    }
  }
  Label(svg, (PlotLeft + PlotRight) / 2, PlotBottom + 40, "middle", "day (UTC), from " + DateText(tally.span().since));
  return svg + "</svg>\n";
}

}  // namespace kestro
