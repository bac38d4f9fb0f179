// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "runtime/count_text.h"
#include "runtime/number.h"

namespace kestro {
namespace {

// The stepped text must always be the one NumberText gives, through every
// carry, up to the last number that still shows as digits. Where a step
// would need a digit more, the text is set afresh, as the screen does.
TEST(CountTextTest, SteppedTextIsTheNumberTextOfTheNewValue) {
  struct Case {
    double start;
    double by;
    int steps;
  } cases[] = {
      {0, 1, 2500},                       // 9 to 10, 99 to 100, 999 to 1000
      {9'999'990, 1, 30},                 // into eight digits
      {1'234'567, 7, 1000},               // carries of more than one
      {199, 1, 1},                        // " 199" to " 200"
      {90, 9, 1},                         // the last two digits both change
      {0, 999, 3},                        // " 0" to " 999": only the digit count changes
      {999'999'999'999'990, 1, 12},       // past 10^15 - 1
      {123'456'789'012, 987'654'321, 3},  // a long step
  };
  for (const Case& c : cases) {
    CountText count;
    count.Set(c.start);
    EXPECT_EQ(count.text(), NumberText(c.start)) << c.start;
    int stepped = 0;
    for (int i = 0; i < c.steps; ++i) {
      double next = count.value() + c.by;
      if (count.CanStep(c.by)) {
        count.Step(c.by);
        ++stepped;
      } else {
        count.Set(next);
      }
      ASSERT_EQ(count.value(), next);
      ASSERT_EQ(count.text(), NumberText(next)) << "from " << c.start << " by " << c.by;
    }
    EXPECT_GT(stepped, 0) << c.start;
  }
}

TEST(CountTextTest, StepsOnlyWhereTheNextTextHasAsManyDigits) {
  struct Case {
    double value;
    double by;
    bool canStep;
  } cases[] = {
      {8, 1, true},
      {9, 1, false},                     // " 10" has a digit more
      {99'995, 4, true},
      {99'995, 5, false},
      {999'999'999'999'998, 1, true},
      {999'999'999'999'999, 1, false},   // 10^15 shows as " 1D+15"
      {-5, 1, false},                    // the sign byte would change
      {0.5, 1, false},                   // not whole
      {1e15, 1, false},                  // shown in the exponent form
      {1e20, 1, false},
  };
  for (const Case& c : cases) {
    CountText count;
    count.Set(c.value);
    EXPECT_EQ(count.CanStep(c.by), c.canStep) << c.value << " + " << c.by;
  }
  CountText empty;
  EXPECT_FALSE(empty.CanStep(1)) << "no text yet";
  EXPECT_FALSE(empty.Holds(0));
}

TEST(CountTextTest, SetConvertsAnyValue) {
  for (double value : {0.0, -0.0, 1.0, -1.0, 0.25, -12345.678, 1e15, 1.5e-15, -1.7976931348623157e308}) {
    CountText count;
    count.Set(value);
    EXPECT_EQ(count.text(), NumberText(value)) << value;
    EXPECT_TRUE(count.Holds(value)) << value;
  }
}

}  // namespace
}  // namespace kestro
