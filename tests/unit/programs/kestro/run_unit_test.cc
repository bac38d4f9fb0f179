// SPDX-License-Identifier: GPL-2.0-or-later
// The run sequence in process, on the fakes of every host device: an
// ordinary run from the configuration to the answers, a run stopped at a
// failure with its failure line, its explanation and status 255, and the
// check's statuses. Linked with kestro's own library and the layers below it
// only.
#include "programs/kestro/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/fake_devices.h"
#include "helpers/temporary_directory.h"
#include "platform/packet_spool.h"
#include "platform/posix_file_system.h"

namespace kestro {
namespace {

using Lines = std::vector<std::string>;

using testing::CrLf;

void WriteNode(const testing::TemporaryDirectory& node) {
  node.Write("KESTRO.CFG", CrLf({"NETMAIL", "2", "250", "101", "FILES.ZIP", "Node 2:250/101 File Desk", "2:250/",
                                 "YES", ""}));
  node.Write("logfile.cfg", CrLf({"MAILER.LOG"}));
  node.Write("MAILER.LOG", CrLf({"+ 10:41:25  SysOp: First Sysop", "+ 10:41:25  IMFILREQ 0B27A411.REQ",
                                 "+ 10:41:25  From 1:105/42, 1 file(s) requested"}));
  node.Write("MESSAGE.TXT", CrLf({"Thank you for calling."}));
  node.MakeDirectory("NETMAIL");
  node.Write("NETMAIL/1.msg", "");
}

struct Ran {
  int status = -1;
  std::string output, errors;
};

Ran RunIn(const testing::TemporaryDirectory& node, bool errorsOnTheConsole = false) {
  platform::PosixFileSystem fileSystem(node.path());
  testing::FakeTerminal terminal(false);
  testing::RecordingSpeaker speaker;
  testing::InstantStepClock steps;
  testing::FixedWallClock clock({1996, 5, 3, 14, 7, 33, 0});
  testing::RecordingErrorOutput errors(errorsOnTheConsole);
  platform::PosixPacketSpool spool(node.path());
  Host host{fileSystem, terminal, speaker, steps, clock, errors, spool};
  int status = RunKestro(host, {});
  return {status, terminal.Output(), errors.Written()};
}

TEST(RunUnitTest, AnOrdinaryRunAnswersAndEndsWithStatus0) {
  testing::TemporaryDirectory node;
  WriteNode(node);
  Ran run = RunIn(node);
  EXPECT_EQ(run.status, ExitOrdinary);
  EXPECT_NE(run.output.find("Processing Completed!\r\n  KESTRO.LOG Updated!\r\n\r\n"
                            "Writting Auto Message to: 1:105/42\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(node.List("NETMAIL"), (Lines{"1.msg", "2.msg"}));
  EXPECT_EQ(node.Read("log.spm"), CrLf({"Log file Started 05-03-1996, at 14:07:33", "1:105/42  |FIRST SYSOP   |"}));
}

// A failure anywhere ends the run with its failure line and status 255; its
// explanation goes to standard error unless that is the console.
TEST(RunUnitTest, AFailureStopsTheRunWithItsLineItsExplanationAndStatus255) {
  for (bool console : {false, true}) {
    testing::TemporaryDirectory node;
    WriteNode(node);
    node.Write("MAILER.LOG", CrLf({"+ 10:41:25  IMFILREQ x", "+ 10:41:25  From 1:105/42 without a comma"}));
    Ran run = RunIn(node, console);
    EXPECT_EQ(run.status, ExitFailure);
    EXPECT_NE(run.output.find("\r\nIllegal function call in module KESTRO   at address CDCC:0066\r\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.errors, console ? ""
                                  : "kestro: MAILER.LOG, line 2: scanning a log: the From line of a request has "
                                    "no comma at or after column 18; it stops every run until the log changes "
                                    "(run kestro --check)\n");
    EXPECT_FALSE(node.Exists("kestro.log")) << "nothing was queued";
  }
}

TEST(RunUnitTest, TheCheckSaysWhetherItFoundAProblem) {
  testing::TemporaryDirectory node;
  WriteNode(node);
  platform::PosixFileSystem fileSystem(node.path());
  testing::FakeTerminal terminal(false);
  EXPECT_EQ(CheckKestro(fileSystem, terminal), ExitOrdinary) << terminal.Output();
  node.Remove("MESSAGE.TXT");
  EXPECT_EQ(CheckKestro(fileSystem, terminal), ExitWithProblems) << terminal.Output();
}

}  // namespace
}  // namespace kestro
