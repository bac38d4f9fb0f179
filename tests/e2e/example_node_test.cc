// SPDX-License-Identifier: GPL-2.0-or-later
// The example node as the repository holds it: the check finds nothing, and
// a run answers from 2.msg on, leaving the tosser's empty 1.msg alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

TEST(ExampleNodeTest, ChecksCleanAndAnswersFromTwoOn) {
  NodeDir node;
  std::filesystem::copy(KESTRO_EXAMPLE_NODE, node.path(), std::filesystem::copy_options::recursive);
  RunResult check = RunBuiltKestro(node, {"--check"});
  EXPECT_EQ(check.status, ExitOrdinary);
  EXPECT_EQ(check.output, "kestro --check: nothing found that would stop or mislead a run in " + node.path() + "\n");

  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary) << run.output;
  EXPECT_EQ(node.List("NETMAIL"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));
  EXPECT_EQ(node.Read("NETMAIL/1.msg"), "");
  EXPECT_EQ(RunBuiltKestro(node, {"--check"}).status, ExitOrdinary) << "and after a run";
}

}  // namespace
}  // namespace kestro::e2e
