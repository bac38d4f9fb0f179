// SPDX-License-Identifier: GPL-2.0-or-later
// Dispatch in process, on the fakes of the console's devices and a fixed
// clock: the pending list answered against the history, the stored messages
// written, the history extended, the lines shown; and the address of an
// entry read as dispatch reads it. Linked with dispatch's layer alone: a
// call of dispatch into the scan or the driver is a link error here.
#include "dispatch/dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "helpers/run_rig.h"
#include "helpers/temporary_directory.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

using Lines = std::vector<std::string>;

using testing::CrLf;

const DispatchSettings Settings{"NETMAIL", "FILES.ZIP", "Node 2:250/101 File Desk", "YES", 2, 250, 101};

TEST(DispatchUnitTest, AnswersEachSystemNotInTheHistoryOnce) {
  testing::TemporaryDirectory node;
  node.MakeDirectory("NETMAIL");
  node.Write("MESSAGE.TXT", CrLf({"Thank you for calling."}));
  node.Write("log.spm", CrLf({"Log file Started 03-05-1996, at 14:07:33", "3:640/12  |THIRD SYSOP   |"}));
  node.Write("kestro.log", CrLf({"1:105/42  |First Sysop   |", " 3:640/12  |Third Sysop   | ", "1:105/42  |FIRST SYSOP   |"}));
  testing::RunRig rig(node.path());
  testing::FixedWallClock clock({1996, 5, 3, 14, 7, 33, 0});
  DispatchServices services{rig.files, rig.lookup, rig.screen, clock};
  DispatchPending(services, Settings);
  rig.screen.Finish();

  EXPECT_EQ(node.List("NETMAIL"), (Lines{"1.msg"})) << "the repeat within the run is answered once";
  std::string message = node.Read("NETMAIL/1.msg");
  ASSERT_GT(message.size(), 190U);
  EXPECT_EQ(message.substr(36, 12), std::string("FIRST SYSOP") + '\0') << "the name of the entry as read back";
  EXPECT_NE(message.find("Thank you for calling.\r\n"), std::string::npos);
  EXPECT_EQ(node.Read("log.spm"), CrLf({"Log file Started 03-05-1996, at 14:07:33", "3:640/12  |THIRD SYSOP   |",
                                        "1:105/42  |FIRST SYSOP   |", "3:640/12  |THIRD SYSOP   |",
                                        "1:105/42  |FIRST SYSOP   |"}));
  std::string shown = rig.terminal.Output();
  size_t answered = shown.find("Writting Auto Message to: 1:105/42\r\n");
  size_t skipped = shown.find("Skipping dupe send to: 3:640/12\r\n");
  size_t repeat = shown.find("Skipping dupe send to: 1:105/42\r\n");
  EXPECT_NE(answered, std::string::npos) << shown;
  EXPECT_LT(answered, skipped) << shown;
  EXPECT_LT(skipped, repeat) << shown;
  EXPECT_EQ(rig.files.FreeFileNumber(), 1) << "nothing stays open";
}

// The address of an entry as read back (trimmed, upper-cased), and the
// failure each broken one stops the run with.
TEST(DispatchUnitTest, TheAddressOfAnEntry) {
  struct Case {
    const char* entry;
    std::string stopOrAddress;  // the failure's message, or zone:net/node.point
  } cases[] = {
      {"1:105/42  |FIRST SYSOP   |", "1:105/42.0"},
      {"2:5020/7.1  |POINT SYSOP   |", "2:5020/7.1"},
      {"1:105-42  |NO NET END   |", "Illegal function call"},
      {"1:105/40000  |TOO FAR   |", "Overflow"},
      {"NOZONE/1  |X   |", "Illegal function call"},
  };
  for (const Case& c : cases) {
    std::string read;
    std::optional<Failure> stop = FailureOf([&] {
      MessageAddress a = DestinationOfEntry(c.entry);
      read = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
             std::to_string(a.point);
    });
    EXPECT_EQ(stop ? stop->message : read, c.stopOrAddress) << c.entry;
  }
}

}  // namespace
}  // namespace kestro
