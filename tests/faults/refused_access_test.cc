// SPDX-License-Identifier: GPL-2.0-or-later
// Files and directories that other programs or the operator changed under
// the node, met by the built program: read-only work files, a netmail
// directory that refuses new files (by its permissions or as a read-only
// medium) or is gone, a log that may not be read, a history that is another
// user's link, files that steer a run owned by another user, a history with
// a second hard link. Each case starts from a
// node that ran once normally; a new system then asks; the run under test
// meets the fault. A stop must come before the new system is answered or
// added to the history, and once the fault is repaired the next run answers
// it exactly once. A listed log that was removed is no failure (the last
// test).
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "faults/fault_run.h"
#include "faults/node_checks.h"

namespace kestro::faults {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const System NewSystem = {"1:105/42", "NEW SYSOP"};

// A node in outer/node, where a program copied to outer can be run as
// another user.
struct Node {
  e2e::NodeDir outer;
  std::string path = outer.PathOf("node");
  RunLimits limits;
  std::unique_ptr<SmallFileSystem> netmailMount;

  std::string PathOf(const std::string& name) const { return path + "/" + name; }
  void Append(const std::string& name, const std::vector<std::string>& lines) const {
    std::ofstream(PathOf(name), std::ios::binary | std::ios::app) << e2e::CrLf(lines);
  }
  // Both return the empty text: nothing stands in the way here.
  std::string SetMode(const std::string& name, fs::perms perms) const {
    fs::permissions(PathOf(name), perms);
    return "";
  }
  std::string Rename(const std::string& from, const std::string& to) const {
    fs::rename(PathOf(from), PathOf(to));
    return "";
  }
  std::string GiveTo(const std::string& name, uid_t owner) const {
    return lchown(PathOf(name).c_str(), owner, static_cast<gid_t>(-1)) == 0 ? "" : "lchown refused";
  }
  // The first log moved into a directory outside the node that a link LOGS,
  // owned by `owner`, leads to; the log list names it through the link.
  std::string LogThroughLinkedDirectory(uid_t owner) const {
    if (!fs::exists(PathOf("LOGS"))) {
      fs::create_directory(outer.PathOf("logs"));
      fs::rename(PathOf("FIRST.LOG"), outer.PathOf("logs/FIRST.LOG"));
      fs::create_directory_symlink(outer.PathOf("logs"), PathOf("LOGS"));
      std::ofstream(PathOf("logfile.cfg"), std::ios::binary | std::ios::trunc) << e2e::CrLf({"LOGS\\FIRST.LOG", "SECOND.LOG"});
    }
    return GiveTo("LOGS", owner);
  }
  // Moves `name` out of the node and leaves a link to it in its place, owned
  // by `owner`.
  std::string LinkFromOutside(const std::string& name, uid_t owner) const {
    std::string outside = outer.PathOf(name + ".outside");
    if (!fs::exists(outside)) {
      fs::rename(PathOf(name), outside);
      fs::create_symlink(outside, PathOf(name));
    }
    return lchown(PathOf(name).c_str(), owner, static_cast<gid_t>(-1)) == 0 ? "" : "lchown refused";
  }
};

// Gives `name` to the unprivileged user.
std::string ForeignOwner(const Node& node, const std::string& name) {
  std::optional<HostUser> nobody = UnprivilegedUser();
  return nobody ? node.GiveTo(name, nobody->uid) : "needs root to give a file to another user";
}

constexpr fs::perms ReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms ReadWrite = ReadOnly | fs::perms::owner_write;
constexpr fs::perms ReadOnlyDirectory = ReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
constexpr fs::perms Directory = ReadOnlyDirectory | fs::perms::owner_write;

struct RefusalCase {
  const char* name;  // letters, digits and spaces: the test's name
  // Runs the node as an unprivileged user when the tests run as root, so
  // that permissions count (root reads and writes whatever it likes).
  bool unprivileged;
  // Makes the fault; returns why it cannot be made here, or nothing.
  std::function<std::string(Node&)> refuse;
  int status;
  const char* stop;  // the failure line's start; "" when the run ends normally
  std::function<void(Node&)> repair;  // none: the run under test is the last
  // What kestro --check says of the fault, when it names it.
  const char* checkSays = "";
};

const RefusalCase Cases[] = {
    {"read-only history", false, [](Node& n) { return n.SetMode("log.spm", ReadOnly); }, 255,
     "Path/File access error in module KESTRO", [](Node& n) { n.SetMode("log.spm", ReadWrite); }},
    {"read-only pending list", false, [](Node& n) { return n.SetMode("kestro.log", ReadOnly); }, 255,
     "Path/File access error in module KESTRO", [](Node& n) { n.SetMode("kestro.log", ReadWrite); }},
    {"read-only report", false, [](Node& n) { return n.SetMode("kestro.msg", ReadOnly); }, 255,
     "Path/File access error in module KESTRO", [](Node& n) { n.SetMode("kestro.msg", ReadWrite); }},
    {"netmail directory gone", false, [](Node& n) { return n.Rename("NETMAIL", "NETMAIL.OLD"); },
     255, "Path not found in module FIDO",
     [](Node& n) { n.Rename("NETMAIL.OLD", "NETMAIL"); }},
    {"netmail directory refusing new files", true, [](Node& n) { return n.SetMode("NETMAIL", ReadOnlyDirectory); }, 255,
     "Path/File access error in module FIDO", [](Node& n) { n.SetMode("NETMAIL", Directory); }},
    {"netmail directory on a write-protected medium", false,
     [](Node& n) {
       n.netmailMount = std::make_unique<SmallFileSystem>(n.PathOf("NETMAIL"), 64 * 1024);
       return n.netmailMount->MakeReadOnly() ? "" : "the tests may not mount a file system here";
     },
     255, "Permission denied in module FIDO", [](Node& n) { n.netmailMount.reset(); }},
    // Root reads a log whatever its permissions say, and so does KESTRO run by root.
    {"log without read permission, read by root", false,
     [](Node& n) {
       return geteuid() == 0 ? n.SetMode("FIRST.LOG", fs::perms::none) : std::string("needs the tests to run as root");
     },
     0, "", nullptr},
    // The mailer's account, which may write the node directory, puts a link
    // to a file of its choice in the place of the history; the operator's
    // own link is the repair (a history kept elsewhere on purpose).
    {"history a link of another user", false,
     [](Node& n) {
       std::optional<HostUser> nobody = UnprivilegedUser();
       return nobody ? n.LinkFromOutside("log.spm", nobody->uid) : "needs root to give a link to another user";
     },
     255, "Path/File access error in module KESTRO", [](Node& n) { n.LinkFromOutside("log.spm", geteuid()); }},
    // The same account links the answer text to a file it may not read
    // itself: a run by root would send that file's text to every new system.
    {"answer text a link of another user", false,
     [](Node& n) {
       std::optional<HostUser> nobody = UnprivilegedUser();
       return nobody ? n.LinkFromOutside("MESSAGE.TXT", nobody->uid) : "needs root to give a link to another user";
     },
     255, "Path/File access error in module KESTRO", [](Node& n) { n.LinkFromOutside("MESSAGE.TXT", geteuid()); }},
    // An account that may write the node directory puts files of its own in
    // the place of those that steer a run, or links where a run writes or
    // reads; chown to the running user, or the running user's own link, is
    // the repair.
    {"configuration of another user", false, [](Node& n) { return ForeignOwner(n, "KESTRO.CFG"); }, 255,
     "Path/File access error in module KESTRO", [](Node& n) { n.GiveTo("KESTRO.CFG", geteuid()); },
     "KESTRO.CFG: belongs to another user"},
    {"log list of another user", false, [](Node& n) { return ForeignOwner(n, "logfile.cfg"); }, 255,
     "Path/File access error in module KESTRO", [](Node& n) { n.GiveTo("logfile.cfg", geteuid()); },
     "logfile.cfg: belongs to another user"},
    {"answer text of another user", false, [](Node& n) { return ForeignOwner(n, "MESSAGE.TXT"); }, 255,
     "Path/File access error in module KESTRO", [](Node& n) { n.GiveTo("MESSAGE.TXT", geteuid()); },
     "MESSAGE.TXT: belongs to another user"},
    {"netmail directory a link of another user", false,
     [](Node& n) {
       std::optional<HostUser> nobody = UnprivilegedUser();
       return nobody ? n.LinkFromOutside("NETMAIL", nobody->uid) : "needs root to give a link to another user";
     },
     255, "Path/File access error in module FIDO", [](Node& n) { n.LinkFromOutside("NETMAIL", geteuid()); },
     "NETMAIL: a symbolic link of another user on the way to the netmail directory"},
    {"log directory a link of another user", false,
     [](Node& n) {
       std::optional<HostUser> nobody = UnprivilegedUser();
       return nobody ? n.LogThroughLinkedDirectory(nobody->uid) : "needs root to give a link to another user";
     },
     255, "Path/File access error in module KESTRO", [](Node& n) { n.LogThroughLinkedDirectory(geteuid()); },
     "LOGS: a symbolic link of another user on the way to the log LOGS\\FIRST.LOG"},
    // A second name for the history, which a write through the node's name
    // would reach too.
    {"history with a second hard link", false,
     [](Node& n) {
       fs::create_hard_link(n.PathOf("log.spm"), n.outer.PathOf("elsewhere"));
       return "";
     },
     255, "Path/File access error in module KESTRO", [](Node& n) { fs::remove(n.outer.PathOf("elsewhere")); },
     "log.spm: has 2 hard links"},
    {"log without read permission", true, [](Node& n) { return n.SetMode("FIRST.LOG", fs::perms::none); }, 255,
     "Path/File access error in module KESTRO", [](Node& n) { n.SetMode("FIRST.LOG", ReadWrite); }},
};

std::string Tail(const std::string& output) { return output.substr(output.size() > 300 ? output.size() - 300 : 0); }

// The systems answered since `before`, with repeats.
std::multiset<System> AnsweredSince(const Netmail& before, const Netmail& now) {
  std::multiset<System> since;
  std::set_difference(now.answered.begin(), now.answered.end(), before.answered.begin(), before.answered.end(),
                      std::inserter(since, since.end()));
  return since;
}

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusedAccessTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedAccessTest, AStopComesBeforeAnythingIsAnsweredAndTheRepairedNodeAnswersOnce) {
  const RefusalCase& c = GetParam();
  Node node;
  fs::create_directory(node.path);
  WriteNodeFiles(node.path, {.netmailDir = "NETMAIL", .logs = {"FIRST.LOG", "SECOND.LOG"}});
  node.Append("FIRST.LOG", e2e::Session("First Sysop", "2:251/101"));
  node.Append("SECOND.LOG", e2e::Session("Second Sysop", "3:640/12"));
  ASSERT_EQ(RunKestroIn(node.path).status, ExitOrdinary);
  Netmail before = ReadNetmail(node.PathOf("NETMAIL"), ReadHostFile(node.PathOf("MESSAGE.TXT")), Origin);
  size_t historyBefore = ReadHostFile(node.PathOf("log.spm")).size();

  // The new system comes first, so that it is the first entry dispatched.
  std::string first = ReadHostFile(node.PathOf("FIRST.LOG"));
  std::ofstream(node.PathOf("FIRST.LOG"), std::ios::binary | std::ios::trunc)
      << e2e::CrLf(e2e::Session("New Sysop", NewSystem.address)) << first;
  if (c.unprivileged && geteuid() == 0) {
    std::optional<HostUser> nobody = UnprivilegedUser();
    if (!nobody) GTEST_SKIP() << "no unprivileged user to run as";
    node.limits.user = nobody;
    node.limits.binary = CopyOfKestro(node.outer.path());
    fs::permissions(node.outer.path(), Directory);
    GiveTo(node.path, *nobody);
    std::cout << "[ info     ] " << c.name << ": run as user " << nobody->uid << "\n";
  }
  if (std::string cannot = c.refuse(node); !cannot.empty()) GTEST_SKIP() << cannot;

  if (*c.checkSays != '\0') {
    RunLimits check = node.limits;
    check.arguments = {"--check"};
    e2e::RunResult checked = RunKestroIn(node.path, check);
    EXPECT_EQ(checked.status, 1);
    EXPECT_THAT(checked.output, HasSubstr(c.checkSays));
  }
  e2e::RunResult refused = RunKestroIn(node.path, node.limits);
  EXPECT_EQ(refused.status, c.status) << Tail(refused.output);
  if (*c.stop != '\0') {
    EXPECT_THAT(refused.output, HasSubstr(std::string("\r\n") + c.stop)) << Tail(refused.output);
    // Stopped before the new system was answered or added to the history.
    EXPECT_EQ(SystemsIn(ReadHostFile(node.PathOf("log.spm")).substr(historyBefore)).count(NewSystem), 0u);
    EXPECT_EQ(AnsweredSince(before, ReadNetmail(node.PathOf("NETMAIL"), ReadHostFile(node.PathOf("MESSAGE.TXT")), Origin)),
              std::multiset<System>{});
  }
  if (c.repair) {
    ExpectNothingLost(node.path, {}, historyBefore);
    c.repair(node);
    e2e::RunResult repaired = RunKestroIn(node.path, node.limits);
    EXPECT_EQ(repaired.status, ExitOrdinary) << Tail(repaired.output);
  }
  Netmail after = ExpectNothingLost(node.path, {}, historyBefore);
  EXPECT_EQ(AnsweredSince(before, after), std::multiset<System>{NewSystem});
}

// "read-only history" is the test ReadOnlyHistory.
std::string CaseName(const ::testing::TestParamInfo<RefusalCase>& param) {
  std::string name;
  bool upper = true;
  for (const char* c = param.param.name; *c != '\0'; ++c) {
    if (*c == ' ' || *c == '-' || *c == ',') {
      upper = true;
    } else {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
      upper = false;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusedAccessTest, ::testing::ValuesIn(Cases), CaseName);

// Not a failure: the list ends at the missing log, and what was queued is dispatched.
TEST(RemovedLogTest, EndsTheListAndTheRestIsDispatched) {
  Node node;
  fs::create_directory(node.path);
  WriteNodeFiles(node.path, {.netmailDir = "NETMAIL", .logs = {"FIRST.LOG", "SECOND.LOG"}});
  node.Append("FIRST.LOG", e2e::Session("First Sysop", "2:251/101"));
  node.Append("SECOND.LOG", e2e::Session("Second Sysop", "3:640/12"));
  ASSERT_EQ(RunKestroIn(node.path).status, ExitOrdinary);
  fs::remove(node.PathOf("SECOND.LOG"));
  e2e::RunResult run = RunKestroIn(node.path);
  EXPECT_EQ(run.status, ExitOrdinary);
  EXPECT_THAT(run.output, HasSubstr("SECOND.LOG not found!!\r\n"));
  EXPECT_EQ(ReadHostFile(node.PathOf("kestro.log")), e2e::CrLf({"2:251/101  |First Sysop   |"}));
  EXPECT_THAT(run.output, HasSubstr("Skipping dupe send to: 2:251/101\r\n"));
  ExpectNothingLost(node.path);
}

}  // namespace
}  // namespace kestro::faults
