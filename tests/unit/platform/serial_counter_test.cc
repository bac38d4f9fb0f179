// SPDX-License-Identifier: GPL-2.0-or-later
// The counters MSGID serials come from, on the host: the node directory's
// own file and a sequence directory shared with other programs.
#include "platform/serial_counter.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "helpers/temporary_directory.h"

namespace kestro::platform {
namespace {

using kestro::testing::TemporaryDirectory;

uint32_t Take(SerialCounter& counter, uint32_t floor, uint32_t count) {
  uint32_t first = 0;
  Status taken = counter.Take(floor, count, first);
  EXPECT_TRUE(taken.ok()) << taken.message();
  return first;
}

TEST(SerialCounterTest, TheNodeCounterKeepsTheLastSerialTaken) {
  TemporaryDirectory node;
  std::unique_ptr<SerialCounter> counter = NodeSerialCounter(node.path());
  EXPECT_EQ(Take(*counter, 1000, 16), 1000u) << "a new counter starts at the clock";
  EXPECT_EQ(node.Read(".kestro.msgid"), "000003f7\n");
  EXPECT_EQ(Take(*counter, 1000, 16), 1016u);
  EXPECT_EQ(Take(*counter, 5000, 1), 5000u) << "the clock ahead of the counter";
  EXPECT_EQ(Take(*NodeSerialCounter(node.path()), 10, 1), 5001u) << "a counter ahead of the clock";
  EXPECT_EQ(node.List(), (std::vector<std::string>{".kestro.msgid"})) << "nothing left beside it";
}

TEST(SerialCounterTest, ANodeCounterThatHoldsNoSerialStartsAtTheClock) {
  TemporaryDirectory node;
  node.Write(".kestro.msgid", "garbage\n");
  EXPECT_EQ(Take(*NodeSerialCounter(node.path()), 7000, 1), 7000u);
  EXPECT_EQ(node.Read(".kestro.msgid"), "00001b58\n");
}

TEST(SerialCounterTest, ANodeCounterThatCannotBeWrittenGivesNoSerial) {
  TemporaryDirectory node;
  node.MakeDirectory(".kestro.msgid");
  uint32_t first = 0;
  EXPECT_FALSE(NodeSerialCounter(node.path())->Take(1, 1, first).ok());
}

// Another account that may write the node directory puts a link to a file
// of its choice in the counter's place: nothing is written through it, and
// no serial is taken.
TEST(SerialCounterTest, ALinkInThePlaceOfTheCounterIsNotWrittenThrough) {
  TemporaryDirectory node;
  TemporaryDirectory elsewhere;
  elsewhere.Write("precious", "keep me\n");
  for (bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    node.Remove(".kestro.msgid");
    std::string target = elsewhere.PathOf("precious");
    std::string place = node.PathOf(".kestro.msgid");
    ASSERT_EQ(hard ? link(target.c_str(), place.c_str()) : symlink(target.c_str(), place.c_str()), 0);
    uint32_t first = 0;
    EXPECT_FALSE(NodeSerialCounter(node.path())->Take(1000, 1, first).ok());
    EXPECT_EQ(elsewhere.Read("precious"), "keep me\n");
  }
}

// The file's name is read as the last serial taken and written as the one
// after the last taken.
TEST(SerialCounterTest, TheSequenceDirectoryIsOneFileRenamedUpwards) {
  TemporaryDirectory sequence;
  std::unique_ptr<SerialCounter> counter = SequenceDirectoryCounter(sequence.path());
  EXPECT_EQ(Take(*counter, 0x100, 16), 0x100u);
  EXPECT_EQ(sequence.List(), (std::vector<std::string>{"00000110.seq"}));
  // Another program takes 0x111 to 0x200 and leaves the name it reads as
  // its last.
  std::rename(sequence.PathOf("00000110.seq").c_str(), sequence.PathOf("00000200.seq").c_str());
  EXPECT_EQ(Take(*counter, 0x100, 4), 0x201u);
  EXPECT_EQ(sequence.List(), (std::vector<std::string>{"00000205.seq"}));
  // Names that are no serials are passed over; the highest serial counts.
  sequence.Write("0000A000.seq", "");
  sequence.Write("notes.txt", "");
  sequence.Write("zzzzzzzz.seq", "");
  EXPECT_EQ(Take(*counter, 0x100, 1), 0xa001u);
}

TEST(SerialCounterTest, AMissingSequenceDirectoryGivesNoSerial) {
  TemporaryDirectory base;
  uint32_t first = 0;
  EXPECT_EQ(SequenceDirectoryCounter(base.PathOf("none"))->Take(1, 1, first).message(), "Path not found");
}

// Programs that share the directory take from it at the same time and
// never get the same serial.
TEST(SerialCounterTest, ProcessesSharingTheSequenceDirectoryNeverShareASerial) {
  TemporaryDirectory sequence;
  constexpr int Processes = 8, Blocks = 50, BlockSize = 3;
  std::vector<pid_t> children;
  for (int p = 0; p < Processes; ++p) {
    pid_t child = fork();
    if (child == 0) {
      std::unique_ptr<SerialCounter> counter = SequenceDirectoryCounter(sequence.path());
      std::string taken;
      for (int b = 0; b < Blocks; ++b) {
        uint32_t first = 0;
        if (!counter->Take(1000, BlockSize, first).ok()) _exit(1);
        taken += std::to_string(first) + "\n";
      }
      sequence.Write("taken-" + std::to_string(p), taken);
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<uint32_t> serials;
  for (int p = 0; p < Processes; ++p) {
    std::string taken = sequence.Read("taken-" + std::to_string(p));
    for (size_t at = 0, end; (end = taken.find('\n', at)) != std::string::npos; at = end + 1) {
      uint32_t first = static_cast<uint32_t>(std::stoul(taken.substr(at, end - at)));
      for (uint32_t s = first; s < first + BlockSize; ++s) EXPECT_TRUE(serials.insert(s).second) << s;
    }
  }
  EXPECT_EQ(serials.size(), size_t{Processes * Blocks * BlockSize});
}

}  // namespace
}  // namespace kestro::platform
