/*
 * Checks the text line of a failure, the address it gets from the place that raises it, and how
 * running code inside a module changes the module it reports.
 */
#include "support/failure.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Both calls go through the one StopWithFailure below, so their failures must carry the same
// address. The empty Failure is returned only if nothing was thrown.
Failure Raise(std::string_view message) {
  try {
    StopWithFailure(message);
  } catch (const Failure& failure) {
    return failure;
  }
  return {};
}

TEST(FailureTest, LineNamesMessageModuleAndAddress) {
  Failure failure{"File not found", Module::Kestro, 0x1A2B, 0x003C};
  EXPECT_EQ(failure.Line(), "File not found in module KESTRO   at address 1A2B:003C");
  failure.module = Module::Fido;
  EXPECT_EQ(failure.Line(), "File not found in module FIDO     at address 1A2B:003C");
}

TEST(FailureTest, EachRaisingPlaceHasItsOwnFixedAddress) {
  Failure first = Raise("x");
  Failure second = Raise("x");
  // Raised from a second place with the same message, so only the place can make the offset
  // differ.
  Failure other;
  try {
    StopWithFailure("x");
  } catch (const Failure& failure) {
    other = failure;
  }
  EXPECT_EQ(first.offset, second.offset);
  EXPECT_EQ(first.segment, second.segment);
  EXPECT_NE(first.offset, other.offset);
}

TEST(FailureTest, InModuleRetagsOnlyFailuresRaisedInside) {
  try {
    InModule(Module::Fido, [] { StopWithFailure(msg::PathNotFound); });
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.module, Module::Fido);
    EXPECT_EQ(failure.message, "Path not found");
  }
  // Without a failure, the callable's result comes back through InModule.
  EXPECT_EQ(InModule(Module::Fido, [] { return 3; }), 3);
}

}  // namespace
}  // namespace kestro
