// SPDX-License-Identifier: GPL-2.0-or-later
// The pending entry composed into a text kept from one request to the next:
// what a request before left in it never shows, and the longest entry a text
// may hold is made while one byte more stops the run at the caller's step.
#include "workfiles/pending_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "runtime/failure.h"

namespace kestro {
namespace {

constexpr Step Composing{0x0001, 0x0002, "composing a test entry"};

TEST(PendingEntryTest, ComposedIntoAKeptTextAsComposedAfresh) {
  // Length of the parts around the name: "  |" and "   |".
  const size_t around = 7;
  const std::string longAddress(MaxTextLength - around - 4, '1');
  struct Case {
    const char* what;
    std::string_view address, name;
    bool stops;
  } cases[] = {
      {"an entry of the usual length", "1:105/42", "First Sysop", false},
      {"a shorter one after it", "1:1/1", "", false},
      {"no name at all (a view of nothing)", "1:1/2", std::string_view(), false},
      {"the longest a text holds", longAddress, "Name", false},
      {"one byte longer", longAddress, "Names", true},
      {"a short one after a long one", "2:250/7", "X", false},
  };
  Text kept = "left from before";
  for (const Case& c : cases) {
    std::optional<Failure> stop = FailureOf([&] { ComposeEntryInto(kept, c.address, c.name, Composing); });
    EXPECT_EQ(stop.has_value(), c.stops) << c.what;
    if (stop) {
      EXPECT_EQ(stop->step, Composing) << c.what;
      EXPECT_EQ(stop->message, msg::IllegalFunctionCall) << c.what;
      continue;
    }
    EXPECT_EQ(kept, std::string(c.address) + "  |" + std::string(c.name) + "   |") << c.what;
  }
}

}  // namespace
}  // namespace kestro
