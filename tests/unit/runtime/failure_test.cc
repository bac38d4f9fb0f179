#include "runtime/failure.h"

#include <gtest/gtest.h>

#include <optional>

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

// The explanation of a failure names the file of the innermost step that
// knew it: the file layer's own name wins over the step around it, and a
// step around a failure that names no file gives it its own.
TEST(FailureTest, ConcerningFileNamesTheInnermostFile) {
  std::optional<Failure> inner = FailureOf([] {
    ConcerningFile("logfile.cfg", 2, [] {
      ConcerningFile("MAILER.LOG", 57, [] { StopWithFailure(msg::IllegalFunctionCall); });
    });
  });
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->file, "MAILER.LOG");
  EXPECT_EQ(inner->line, 57);

  std::optional<Failure> outer =
      FailureOf([] { ConcerningFile("logfile.cfg", 2, [] { ConcerningFile("", 0, [] { StopWithFailure(msg::BadFileNameOrNumber); }); }); });
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->file, "logfile.cfg") << "an empty name names nothing";
  EXPECT_EQ(outer->line, 2);

  EXPECT_EQ(ConcerningFile("KESTRO.CFG", 3, [] { return 7; }), 7);
}

TEST(FailureTest, FailureNamesTheFunctionOfItsStep) {
  Failure failure = MidTextFailure();
  EXPECT_EQ(BareFunctionName(failure.function), "TestBody");
  struct Case {
    const char* function;
    const char* bare;
  } cases[] = {
      {"kestro::Configuration kestro::LoadConfiguration(kestro::FileTable&)", "LoadConfiguration"},
      {"kestro::Text kestro::{anonymous}::AnswerBody(kestro::FileTable&)", "AnswerBody"},
      {"kestro::WriteStoredMessage(kestro::FileTable&, const kestro::StoredMessage&)::<lambda()>",
       "WriteStoredMessage"},
      {"void kestro::Screen::SetColour(int16_t, kestro::CallSite)", "SetColour"},
      {"ScanLog", "ScanLog"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BareFunctionName(c.function), c.bare) << c.function;
}

TEST(FailureTest, AddressSegmentComesFromTheFileNameAlone) {
  EXPECT_EQ(AddressSegmentOf("/home/a/src/scan/scan.cc"), AddressSegmentOf("scan.cc"));
  EXPECT_NE(AddressSegmentOf("scan.cc"), AddressSegmentOf("dispatch.cc"));
}

}  // namespace
}  // namespace kestro
