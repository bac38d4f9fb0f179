// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/failure.h"

#include <gtest/gtest.h>

#include <optional>

#include "runtime/text.h"

namespace kestro {
namespace {

constexpr Step Calling{0x1A2B, 0x003C, "calling for a test"};
constexpr Step Inner{0x0BAD, 0x0001, "failing inside an operation"};

TEST(FailureTest, LineNamesMessageModuleAndAddress) {
  Failure failure{"File not found", Module::Kestro, Calling};
  EXPECT_EQ(failure.Line(), "File not found in module KESTRO   at address 1A2B:003C");
  failure.module = Module::Fido;
  EXPECT_EQ(failure.Line(), "File not found in module FIDO     at address 1A2B:003C");
}

// A failure inside an operation names the program step that called it, with
// its address and its words; LocatedAt, at an operation's boundary, gives a
// failure from deep inside the caller's step.
TEST(FailureTest, FailureNamesTheCallingStep) {
  std::optional<Failure> direct = FailureOf([] { MidText("abc", 0, 1, Calling); });
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->message, msg::IllegalFunctionCall);
  EXPECT_EQ(direct->step, Calling);
  EXPECT_EQ(direct->step.words, "calling for a test");

  std::optional<Failure> relocated =
      FailureOf([] { LocatedAt(Calling, [] { StopWithFailure(msg::FileNotFound, Inner); }); });
  ASSERT_TRUE(relocated);
  EXPECT_EQ(relocated->Line(), "File not found in module KESTRO   at address 1A2B:003C");
  EXPECT_EQ(LocatedAt(Calling, [] { return 3; }), 3);

  std::optional<Failure> unnamed = FailureOf([] { MidText("abc", 0, 1); });
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->step, Step{}) << "only a test leaves the step out";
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

}  // namespace
}  // namespace kestro
