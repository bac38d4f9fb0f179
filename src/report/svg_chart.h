// SPDX-License-Identifier: GPL-2.0-or-later
// The span as a chart: one bar per day, its height the day's requests,
// stacked by decision in one colour each, with a legend and axes (dates
// below, requests at the side). A self-contained SVG document: no script,
// no font, no link to anything outside it; every text in it is ASCII. Each
// part of a bar carries what it stands for (data-day, data-decision,
// data-count), so that a reader of the file can check it.
#pragma once

#include <string>

#include "report/request_tally.h"

namespace kestro {

std::string SvgChart(const RequestTally& tally);

}  // namespace kestro
