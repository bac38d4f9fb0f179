// SPDX-License-Identifier: GPL-2.0-or-later
// A run by root in a node directory of another user (the mailer's account)
// would leave its work files, history and answers as root's, and every later
// run as that user would stop on them: it is refused before it touches
// anything, with the command that runs it as the owner. And files of another
// user in a node directory are named by the check with the chown that gives
// them back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/node_fixture.h"
#include "faults/fault_run.h"
#include "platform/exit_status.h"

namespace kestro::faults {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr fs::perms Open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;

class RunAsOwnerTest : public e2e::NodeTest {
 protected:
  void SetUp() override {
    std::optional<HostUser> user = UnprivilegedUser();
    if (!user) GTEST_SKIP() << "needs root and the user nobody";
    owner = *user;
    Configure();
    AnswerText({"Hello."});
    Logs({{"MAILER.LOG", e2e::Session("First Sysop", "1:105/42")}});
    for (const std::string& directory : {node.path(), programs.path()}) fs::permissions(directory, Open);
    GiveTo(node.path(), owner);
  }

  std::string OwnerName() const { return getpwuid(owner.uid)->pw_name; }
  std::string GroupName() const { return getgrgid(owner.gid)->gr_name; }

  HostUser owner{};
  e2e::NodeDir programs;  // where the owner can run a copy of kestro
};

TEST_F(RunAsOwnerTest, RootIsRefusedBeforeAnythingIsTouched) {
  struct Case {
    std::vector<std::string> arguments;
    std::string directory;  // the run's working directory
    std::string suggested;  // the command after "runuser -u OWNER -- kestro"
  } cases[] = {
      {{}, node.path(), " -C " + node.path()},
      {{"--check"}, node.path(), " --check -C " + node.path()},
      {{"-q", "-C", node.path()}, programs.path(), " -q -C " + node.path()},
  };
  std::string before = e2e::Snapshot(node.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suggested);
    RunLimits root;
    root.arguments = c.arguments;
    root.standardError = programs.PathOf("errors");
    e2e::RunResult run = RunKestroIn(c.directory, root);
    EXPECT_EQ(run.status, ExitNotPermitted);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(programs.Read("errors"), "kestro: " + node.path() + " belongs to " + OwnerName() +
                              ", and what a run by root writes there stops every later run as " + OwnerName() +
                              "; run kestro as that user: runuser -u " + OwnerName() + " -- kestro" + c.suggested +
                              "\n");
    EXPECT_EQ(e2e::Snapshot(node.path()), before);
  }
}

TEST_F(RunAsOwnerTest, TheCheckNamesFilesOfAnotherUserWithTheChownThatGivesThemBack) {
  // What one run by root by hand left behind.
  node.Write("log.spm", "");
  node.Write("kestro.out", "");
  ASSERT_EQ(lchown(node.PathOf("log.spm").c_str(), 0, 0), 0);
  ASSERT_EQ(lchown(node.PathOf("kestro.out").c_str(), 0, 0), 0);
  RunLimits asOwner;
  asOwner.user = owner;
  asOwner.binary = CopyOfKestro(programs.path());
  asOwner.arguments = {"--check"};
  asOwner.standardError = programs.PathOf("errors");
  e2e::RunResult check = RunKestroIn(node.path(), asOwner);
  EXPECT_EQ(check.status, ExitWithProblems);
  std::string chown = "; as root: chown -h " + OwnerName() + ":" + GroupName() + " ";
  std::string whose = ": belongs to root, not to " + OwnerName() + ", who owns the node directory";
  EXPECT_THAT(check.output, HasSubstr("log.spm" + whose + ", so every run as " + OwnerName() +
                                      " stops with \"Path/File access error\" when it writes it" + chown +
                                      "log.spm\n"));
  EXPECT_THAT(check.output, HasSubstr("kestro.out" + whose + chown + "kestro.out\n"));
  // chmod is no fix the owner may make: the check does not offer it.
  EXPECT_THAT(check.output, Not(HasSubstr("chmod")));
  EXPECT_THAT(check.output, HasSubstr("2 problems found (1 note)"));

  asOwner.arguments = {};
  EXPECT_EQ(RunKestroIn(node.path(), asOwner).status, ExitFailure) << "and a run stops there";
  ASSERT_EQ(lchown(node.PathOf("log.spm").c_str(), owner.uid, owner.gid), 0);
  EXPECT_EQ(RunKestroIn(node.path(), asOwner).status, ExitOrdinary) << "until the file is given back";
}

}  // namespace
}  // namespace kestro::faults
