// SPDX-License-Identifier: GPL-2.0-or-later
// Two runs of the built program started at once in the same node directory,
// twenty rounds on a fresh node and on one that ran before. A run holds the
// node directory (an advisory lock on its file .kestro.lock, the running
// user's own, mode 0600) for its whole length, so the second waits until the first has ended and then does an
// ordinary run: it finds every system the first answered in the history.
// What must hold, every round: both runs end normally, every system asking
// is answered exactly once, and every line of the history and the pending
// list is whole. With --no-wait a second run ends at once instead, with
// status 75, having changed nothing; without it, it waits for as long as the
// directory is held. No other account can hold the runs off: the directory
// itself locked is no lock, and a lock file of another user ends a run at
// once (status 73), named by --check. The mailer's file-request hook runs
// sessions in parallel: calls at once for the same system answer it once.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "faults/fault_run.h"
#include "faults/node_checks.h"

namespace kestro::faults {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int Rounds = 20;
constexpr std::string_view AnswerLine = "Writting Auto Message to: ";

size_t Occurrences(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Lines that are neither the history's start line nor an entry: what is
// left of lines two runs wrote over one another.
size_t BrokenLines(const std::string& workFile) {
  size_t broken = 0;
  for (const std::string& line : LinesOf(workFile).lines) {
    if (!line.starts_with("Log file Started ") && !SystemOfEntry(line)) ++broken;
  }
  return broken;
}

TEST(ConcurrentRunsTest, TwoRunsAtOnceAnswerEverySystemExactlyOnce) {
  e2e::NodeDir logs;
  GenerateLog(logs.PathOf("BIG.LOG"), 20000, 1500, 11);
  RunLimits limits;
  limits.standardError = logs.PathOf("errors");
  int waited = 0;
  for (int round = 0; round < Rounds; ++round) {
    bool ranBefore = round % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(round) + (ranBefore ? ", on a node that ran before" : ", on a fresh node"));
    e2e::NodeDir node;
    WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {"BIG.LOG"}});
    fs::copy_file(logs.PathOf("BIG.LOG"), node.PathOf("BIG.LOG"));
    if (ranBefore) {
      ASSERT_EQ(RunKestroIn(node.path()).status, ExitOrdinary);
      for (const auto& message : fs::directory_iterator(node.PathOf("NETMAIL"))) fs::remove(message);
      fs::remove(node.PathOf("log.spm"));  // as if the systems asked for the first time
    }

    e2e::RunResult first, second;
    {
      KestroProcess a(node.path(), limits), b(node.path(), limits);
      first = a.Wait();
      second = b.Wait();
    }
    waited += static_cast<int>(Occurrences(ReadHostFile(logs.PathOf("errors")), "waiting for it to end"));
    EXPECT_EQ(first.status, ExitOrdinary);
    EXPECT_EQ(second.status, ExitOrdinary);
    Netmail netmail = ExpectNothingLost(node.path());
    std::set<System> asking = SystemsIn(ReadHostFile(node.PathOf("kestro.log")));
    ASSERT_FALSE(asking.empty());
    for (const System& system : asking) {
      EXPECT_EQ(netmail.answered.count(system), 1u) << system << " is not answered exactly once";
    }
    EXPECT_EQ(netmail.answered.size(), asking.size()) << "answers to systems that did not ask";
    EXPECT_EQ(Occurrences(first.output, AnswerLine) + Occurrences(second.output, AnswerLine), asking.size());
    EXPECT_EQ(BrokenLines(ReadHostFile(node.PathOf("log.spm"))), 0u) << "broken lines in the history";
    EXPECT_EQ(BrokenLines(ReadHostFile(node.PathOf("kestro.log"))), 0u) << "broken lines in the pending list";
  }
  std::cout << "[ info     ] " << Rounds << " rounds of two runs at once; the later run said it waited in " << waited
            << "\n";
}

TEST(ConcurrentRunsTest, TwelveHookCallsAtOnceForEightSystemsGiveEightAnswers) {
  constexpr int Calls = 12, Systems = 8;
  e2e::NodeDir node, inbound;
  WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {}});
  std::vector<std::unique_ptr<KestroProcess>> calls;
  for (int call = 0; call < Calls; ++call) {
    std::string name = std::to_string(call);
    std::ofstream(inbound.PathOf(name + ".srf"))
        << "Sysop Sysop " << call % Systems << "\nAKA 1:106/" << call % Systems << "@fidonet\nResponseList "
        << inbound.PathOf(name + ".rsp") << "\nRemoteStatus UNPROTECTED\n";
  }
  RunLimits limits;
  for (int call = 0; call < Calls; ++call) {
    limits.arguments = {"--srif", inbound.PathOf(std::to_string(call) + ".srf")};
    calls.push_back(std::make_unique<KestroProcess>(node.path(), limits));
  }
  for (auto& call : calls) EXPECT_EQ(call->Wait().status, ExitOrdinary);

  std::set<std::string> listed;
  for (int call = 0; call < Calls; ++call) {
    std::string response = ReadHostFile(inbound.PathOf(std::to_string(call) + ".rsp"));
    if (!response.empty()) listed.insert(response);
  }
  EXPECT_EQ(listed.size(), static_cast<size_t>(Systems)) << "one packet listed for each system";
  EXPECT_EQ(node.List("spool").size(), static_cast<size_t>(Systems));
  std::vector<std::string> history = LinesOf(ReadHostFile(node.PathOf("log.spm"))).lines;
  std::set<System> answered;
  for (const std::string& line : history) {
    if (std::optional<System> system = SystemOfEntry(line)) answered.insert(*system);
  }
  EXPECT_EQ(history.size(), static_cast<size_t>(Systems) + 1) << "the start line and one line per answer";
  EXPECT_EQ(answered.size(), static_cast<size_t>(Systems));
  EXPECT_EQ(LinesOf(ReadHostFile(node.PathOf("srif.log"))).lines.size(), static_cast<size_t>(Calls));
}

// A file locked (flock) by the test itself: the lock file of a node
// directory, held as a run holds it, or the directory itself, as any account
// that may open it can.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | (fs::is_directory(path) ? 0 : O_CREAT), 0600)) {
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
  }
  ~HeldLock() { Release(); }
  bool held() const { return held_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

TEST(ConcurrentRunsTest, ASecondRunWaitsForTheNodeDirectoryOrWithNoWaitEndsAtOnce) {
  e2e::NodeDir node, errors;
  WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {"MAILER.LOG"}});
  std::ofstream(node.PathOf("MAILER.LOG"), std::ios::binary) << e2e::CrLf(e2e::Session("New Sysop", "1:105/42"));
  HeldLock other(node.PathOf(".kestro.lock"));
  ASSERT_TRUE(other.held());

  RunLimits noWait;
  noWait.arguments = {"--no-wait"};
  noWait.standardError = errors.PathOf("no-wait");
  e2e::RunResult busy = RunKestroIn(node.path(), noWait);
  EXPECT_EQ(busy.status, ExitBusy);
  EXPECT_EQ(busy.output, "");
  EXPECT_THAT(ReadHostFile(errors.PathOf("no-wait")),
              HasSubstr("kestro: another run is working in " + node.path() + "; ending at once (--no-wait)\n"));
  EXPECT_EQ(node.List(), (std::vector<std::string>{".kestro.lock", "KESTRO.CFG", "MAILER.LOG", "MESSAGE.TXT",
                                                   "NETMAIL", "logfile.cfg"}))
      << "a run that did not wait changed the node";
  RunLimits check;
  check.arguments = {"--check"};
  EXPECT_THAT(RunKestroIn(node.path(), check).output,
              HasSubstr(".kestro.lock: a run is working in the node directory now"));

  RunLimits waits;
  waits.standardError = errors.PathOf("waiting");
  KestroProcess waiting(node.path(), waits);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(waiting.Ended()) << "did not wait for the node directory";
  EXPECT_FALSE(fs::exists(node.PathOf("log.spm")));
  other.Release();
  EXPECT_EQ(waiting.Wait().status, ExitOrdinary);
  EXPECT_THAT(ReadHostFile(errors.PathOf("waiting")),
              HasSubstr("kestro: another run is working in " + node.path() + "; waiting for it to end\n"));
  EXPECT_EQ(ExpectNothingLost(node.path()).answered, (std::multiset<System>{{"1:105/42", "NEW SYSOP"}}));
}

// What any account that may open the node directory can do: lock the
// directory itself. A run does not care.
TEST(ConcurrentRunsTest, TheDirectoryLockedByAnotherAccountHoldsNoRunOff) {
  e2e::NodeDir node;
  WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {"MAILER.LOG"}});
  std::ofstream(node.PathOf("MAILER.LOG"), std::ios::binary) << e2e::CrLf(e2e::Session("New Sysop", "1:105/42"));
  HeldLock directory(node.path());
  ASSERT_TRUE(directory.held());
  RunLimits noWait;
  noWait.arguments = {"--no-wait"};
  EXPECT_EQ(RunKestroIn(node.path(), noWait).status, ExitOrdinary);
  struct stat lock;
  ASSERT_EQ(stat(node.PathOf(".kestro.lock").c_str(), &lock), 0) << "no lock file";
  EXPECT_EQ(lock.st_mode & 07777, 0600u);
  EXPECT_EQ(lock.st_uid, geteuid());
  // Left by the run, it is simply locked again by the next.
  EXPECT_EQ(RunKestroIn(node.path(), noWait).status, ExitOrdinary);
}

// The user's own lock file with other permissions (made by hand, or under
// another umask) is narrowed to the owner's reading and writing, which is
// all a lock needs: another account that could open it could lock it. (One
// its owner may not write cannot be opened to be locked, except by root:
// the run goes on without the lock, its mode as it was.)
TEST(ConcurrentRunsTest, TheUsersOwnLockFileIsNarrowedToItsOwner) {
  for (mode_t mode : {0644u, 0666u, 0700u, 0660u, 02600u}) {
    e2e::NodeDir node;
    WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {"MAILER.LOG"}});
    std::ofstream(node.PathOf("MAILER.LOG"), std::ios::binary) << e2e::CrLf(e2e::Session("New Sysop", "1:105/42"));
    std::ofstream(node.PathOf(".kestro.lock")) << "";
    ASSERT_EQ(chmod(node.PathOf(".kestro.lock").c_str(), mode), 0);
    EXPECT_EQ(RunKestroIn(node.path(), RunLimits{}).status, ExitOrdinary) << std::oct << mode;
    struct stat lock;
    ASSERT_EQ(stat(node.PathOf(".kestro.lock").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 07777, 0600u) << std::oct << mode;
  }
}

// An account that may write the node directory puts a lock file of its own
// there (which it could hold), or a link: the run ends at once, having
// changed nothing, and names it; --check names it too.
TEST(ConcurrentRunsTest, ALockFileThatIsNotTheRunnersOwnEndsTheRunAtOnce) {
  std::optional<HostUser> nobody = UnprivilegedUser();
  struct Case {
    const char* name;
    std::function<std::string(const e2e::NodeDir&)> plant;  // returns why it cannot, or nothing
    const char* what;
  };
  const Case cases[] = {
      {"another user's file",
       [&](const e2e::NodeDir& n) -> std::string {
         if (!nobody) return "needs root to give a file to another user";
         std::ofstream(n.PathOf(".kestro.lock")) << "";
         return chown(n.PathOf(".kestro.lock").c_str(), nobody->uid, nobody->gid) == 0 ? "" : "chown refused";
       },
       "belongs to another user"},
      {"a symbolic link",
       [](const e2e::NodeDir& n) -> std::string {
         fs::create_symlink(n.PathOf("elsewhere"), n.PathOf(".kestro.lock"));
         return "";
       },
       "is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::NodeDir node, errors;
    WriteNodeFiles(node.path(), {.netmailDir = "NETMAIL", .logs = {"MAILER.LOG"}});
    std::ofstream(node.PathOf("MAILER.LOG"), std::ios::binary) << e2e::CrLf(e2e::Session("New Sysop", "1:105/42"));
    if (std::string cannot = c.plant(node); !cannot.empty()) {
      std::cout << "[ info     ] " << c.name << ": " << cannot << "\n";
      continue;
    }
    std::string before = e2e::Snapshot(node.path());
    RunLimits run;
    run.standardError = errors.PathOf("run");
    e2e::RunResult refused = RunKestroIn(node.path(), run);
    EXPECT_EQ(refused.status, ExitLockRefused);
    EXPECT_EQ(refused.output, "");
    EXPECT_THAT(ReadHostFile(errors.PathOf("run")),
                HasSubstr(node.PathOf(".kestro.lock") + ": the lock file " + c.what));
    EXPECT_EQ(e2e::Snapshot(node.path()), before) << "the refused run changed the node";
    RunLimits check;
    check.arguments = {"--check"};
    e2e::RunResult checked = RunKestroIn(node.path(), check);
    EXPECT_EQ(checked.status, ExitWithProblems);
    EXPECT_THAT(checked.output, HasSubstr(".kestro.lock: the lock file " + std::string(c.what)));
  }
}

}  // namespace
}  // namespace kestro::faults
