// SPDX-License-Identifier: GPL-2.0-or-later
// MSGID serials never repeat: over 10,000 answers in many runs of one node
// directory (most of them within the same second), over node directories
// that share a sequence directory and run at the same moment, and after
// the node directory's counter was lost or restored from a backup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include "e2e/node_fixture.h"
#include "faults/fault_run.h"

namespace kestro::faults {
namespace {

using e2e::CrLf;
using e2e::NodeDir;
using Lines = std::vector<std::string>;

// A node directory whose log holds `count` requesters not answered before
// (zone 1, net `net`).
void WriteNode(const NodeDir& node, int net, int count, const std::string& settings) {
  node.Write("KESTRO.CFG", CrLf({"NETMAIL", "2", "250", "101", "FILES", "Desk", "2:250/", "NO", ""}));
  node.MakeDirectory("NETMAIL");
  Lines log;
  for (int i = 1; i <= count; ++i) {
    for (const std::string& line : e2e::Session("Sysop", "1:" + std::to_string(net) + "/" + std::to_string(i))) {
      log.push_back(line);
    }
  }
  node.Write("MAILER.LOG", CrLf(log));
  node.Write("logfile.cfg", CrLf({"MAILER.LOG"}));
  node.Write("MESSAGE.TXT", CrLf({"Hello."}));
  node.Write("kestro.conf", settings);
}

// The serials of the MSGID lines of every stored message in the directory.
std::vector<std::string> SerialsIn(const std::string& netmail) {
  std::vector<std::string> serials;
  for (const auto& entry : std::filesystem::directory_iterator(netmail)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::string message((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t at = message.find("\x01MSGID: ");
    if (at == std::string::npos) continue;
    size_t end = message.find('\r', at);
    serials.push_back(message.substr(message.rfind(' ', end) + 1, end - message.rfind(' ', end) - 1));
  }
  return serials;
}

// Adds `serials` to `seen`; each must be new.
void ExpectNew(std::set<std::string>& seen, const std::vector<std::string>& serials) {
  for (const std::string& serial : serials) EXPECT_TRUE(seen.insert(serial).second) << "serial " << serial << " again";
}

TEST(MsgidSerialsTest, TenThousandAnswersInTwentyRunsHaveTenThousandSerials) {
  constexpr int Runs = 20, AnswersPerRun = 500;
  std::set<std::string> seen;
  NodeDir node;
  for (int run = 0; run < Runs; ++run) {
    // Each run's log holds systems the history does not know yet.
    WriteNode(node, 100 + run, AnswersPerRun, "kludges yes\n");
    e2e::RunResult result = e2e::RunBuiltKestro(node, {"--quiet"});
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    std::vector<std::string> serials = SerialsIn(node.PathOf("NETMAIL"));
    ASSERT_EQ(serials.size(), size_t{AnswersPerRun});
    ExpectNew(seen, serials);
    std::filesystem::remove_all(node.PathOf("NETMAIL"));
  }
  EXPECT_EQ(seen.size(), size_t{Runs * AnswersPerRun});
}

TEST(MsgidSerialsTest, NodesSharingASequenceDirectoryAndStartedAtOnceShareNoSerial) {
  constexpr int Nodes = 4, AnswersPerNode = 300;
  NodeDir sequence;
  std::vector<std::unique_ptr<NodeDir>> nodes;
  for (int n = 0; n < Nodes; ++n) {
    nodes.push_back(std::make_unique<NodeDir>());
    WriteNode(*nodes.back(), 100 + n, AnswersPerNode, "kludges yes\nmsgid-sequence " + sequence.path() + "\n");
  }
  RunLimits quiet;
  quiet.arguments = {"--quiet"};
  std::vector<std::unique_ptr<KestroProcess>> runs;
  for (const auto& node : nodes) runs.push_back(std::make_unique<KestroProcess>(node->path(), quiet));
  for (const auto& run : runs) EXPECT_EQ(run->Wait().status, 0);
  std::set<std::string> seen;
  for (const auto& node : nodes) {
    std::vector<std::string> serials = SerialsIn(node->PathOf("NETMAIL"));
    EXPECT_EQ(serials.size(), size_t{AnswersPerNode});
    ExpectNew(seen, serials);
    EXPECT_FALSE(node->Exists(".kestro.msgid")) << "the sequence directory counts, not the node";
  }
  EXPECT_EQ(sequence.List().size(), 1u) << "one file, renamed";
}

// A counter lost with the node directory, or put back from a backup: the
// clock starts the next run above what the last one used.
TEST(MsgidSerialsTest, ALostOrRestoredCounterStartsAboveWhatWasUsed) {
  NodeDir node;
  WriteNode(node, 100, 10, "kludges yes\n");
  ASSERT_EQ(e2e::RunBuiltKestro(node, {"--quiet"}).status, 0);
  std::string backup = node.Read(".kestro.msgid");
  std::set<std::string> seen;
  ExpectNew(seen, SerialsIn(node.PathOf("NETMAIL")));
  for (const char* loss : {"restored", "lost"}) {
    SCOPED_TRACE(loss);
    // A block of 16 is half a second of the clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    std::filesystem::remove_all(node.PathOf("NETMAIL"));
    node.MakeDirectory("NETMAIL");
    node.Remove("log.spm");
    if (std::string(loss) == "restored") {
      node.Write(".kestro.msgid", backup);
    } else {
      node.Remove(".kestro.msgid");
    }
    ASSERT_EQ(e2e::RunBuiltKestro(node, {"--quiet"}).status, 0);
    ExpectNew(seen, SerialsIn(node.PathOf("NETMAIL")));
  }
  EXPECT_EQ(seen.size(), 30u);
}

}  // namespace
}  // namespace kestro::faults
