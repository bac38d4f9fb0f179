// SPDX-License-Identifier: GPL-2.0-or-later
// Where a run puts things on the 80-by-25 screen, and in which colours of the
// PC palette. Every row and colour of the run is named here, so the screen
// plan reads in one place:
//
//   row 1    "Processing Log File N  ..."              Heading
//   row 2    the line counter from column 2            Counter
//   row 4    the credit line (from line 500 of a log)  Credit
//   row 7    the advertisement (from line 1000)        Advertisement
//   row 8    " Nothing to send!"                       (colour of the count)
//   row 9    "# of FREQ's not in your net: N"          RequestCount
//   row 10   "Processing Completed!" and what follows  Completed
//            then one line per dispatched system       Answered / Skipped /
//                                                      NotAnswered
#pragma once

#include <cstdint>

namespace kestro::layout {

namespace row {
inline constexpr int16_t Heading = 1;
inline constexpr int16_t Counter = 2;
inline constexpr int16_t Credit = 4;
inline constexpr int16_t Advertisement = 7;
inline constexpr int16_t NothingToSend = 8;
inline constexpr int16_t RequestCount = 9;
inline constexpr int16_t Completed = 10;
}  // namespace row

// The counter stands from this column of its row.
inline constexpr int16_t CounterColumn = 2;
// The width blanked on the counter row before the scan begins.
inline constexpr int CounterPlaceWidth = 23;

namespace colour {
// The colour a run starts in, and the one it leaves after " Nothing to send!".
inline constexpr int16_t Start = 7;
inline constexpr int16_t Heading = 12;
inline constexpr int16_t Counter = 5;
inline constexpr int16_t Credit = 14;
inline constexpr int16_t Advertisement = 2;
inline constexpr int16_t RequestCount = 11;
inline constexpr int16_t Completed = 6;
inline constexpr int16_t Answered = 6;
inline constexpr int16_t Skipped = 5;
// A system the nodelists say not to answer.
inline constexpr int16_t NotAnswered = 5;
}  // namespace colour

}  // namespace kestro::layout
