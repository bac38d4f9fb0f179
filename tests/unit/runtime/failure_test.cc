#include "runtime/failure.h"

#include <gtest/gtest.h>

#include "runtime/text.h"

namespace kestro {
namespace {

// The failure that MidText raised when called from `where`.
Failure MidTextFailure(std::source_location where = std::source_location::current()) {
  try {
    MidText("abc", 0, 1, where);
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

// A failure inside an operation is located at the program step that called
// it: two calls from different lines fail at different addresses, the same
// call always at the same one.
TEST(FailureTest, FailureIsLocatedAtTheCallingStep) {
  const uint32_t firstLine = __LINE__ + 1;
  Failure first = MidTextFailure();
  Failure second = MidTextFailure();
  EXPECT_EQ(first.message, msg::IllegalFunctionCall);
  EXPECT_EQ(first.offset, firstLine);
  EXPECT_EQ(second.offset, firstLine + 1);
  EXPECT_EQ(first.segment, second.segment);
  for (int i = 0; i < 2; ++i) {
    Failure again = MidTextFailure(std::source_location::current());
    EXPECT_EQ(again.offset, __LINE__ - 1);
  }
}

TEST(FailureTest, InModuleRetagsOnlyFailuresRaisedInside) {
  try {
    InModule(Module::Fido, [] { StopWithFailure(msg::PathNotFound); });
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.module, Module::Fido);
    EXPECT_EQ(failure.message, "Path not found");
  }
  EXPECT_EQ(InModule(Module::Fido, [] { return 3; }), 3);
}

}  // namespace
}  // namespace kestro
